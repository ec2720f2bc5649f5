// The strict reading of a device-path text: where the library's conversion
// would quietly build something other than what the text says. These are
// the findings `devpath --strict` refuses and the C API's strict flag
// refuses, and the ones `devpath --json` lists as warnings; they are made
// here alone.
//
// Host code: the texts are UCS-2 as the library takes them, the messages
// UTF-8. The conversion needs the library's pool (a firmware stand-in, or
// the host library's allocator) set up by the caller.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "devpath/device_path_text.h"

namespace strict_findings {

// One place in the text: the piece (counted from 1, as the conversion's own
// messages count nodes), the parameter (counted from 1; 0 for the piece as a
// whole) and why, in words for someone writing the text.
struct Finding {
  std::size_t piece = 0;
  std::size_t parameter = 0;
  std::string why;
};

// "piece 2, parameter 1: ..." or "piece 2: ...".
std::string FindingMessage(const Finding& finding);
// The messages of all findings, joined by "; ": the error of a refused text.
std::string RefusalMessage(const std::vector<Finding>& findings);

// TextToDevicePath of Text (the same path, size and error), with the
// findings, in text order, added to *Findings when the conversion succeeds.
// The path is pool memory for the caller to free with PoolFree.
// May throw std::bad_alloc, after freeing what it allocated.
EFI_DEVICE_PATH_PROTOCOL* TextToDevicePathFindings(const std::u16string& text, UINTN* size, DevicePathError* error,
                                                   std::vector<Finding>* findings);

}  // namespace strict_findings
