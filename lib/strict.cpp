// The strict findings for the C++ side of the library. They are made in
// lib/strict_findings.cpp alone, which the conversion and devpath share.
#include "lib/devpath_library.h"

namespace libdevpath {

std::string FindingMessage(const Finding& finding) { return strict_findings::FindingMessage(finding); }

std::vector<Finding> StrictFindings(std::string_view text) {
  std::vector<Finding> findings;
  std::vector<std::uint8_t> path;
  std::string error;
  TextToPath(text, 0, &path, &error, &findings);
  return findings;
}

}  // namespace libdevpath
