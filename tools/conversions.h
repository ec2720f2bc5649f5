// The conversions devpath makes, in one place: a binary path to its text and
// a text to its path, UTF-8 on the outside. Everything the tool knows of the
// device-path library goes through here: libdevpath's C++ side
// (lib/devpath_library.h, with the strict findings of lib/strict_findings.h)
// and host/text.h, whose texts and messages the C API gives too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/pool_buffer.h"
#include "lib/devpath_library.h"

namespace conversions {

struct TextResult {
  bool ok = false;
  std::string text;   // UTF-8, as the library printed it
  std::string error;  // why it failed
};

// Whole-path conversion to text.
TextResult PathToText(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts);

// The offset just past the path's end-of-entire-path node, or SIZE when the
// input ends without one (libdevpath's PathExtent).
using libdevpath::PathExtent;

// The same conversion with the text left in the library's UCS-2, for line
// mode to write out on its own (WriteUtf8FromUcs2); false with *error set.
using PrintedPath = libdevpath::PrintedPath;
bool PrintPath(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts, PrintedPath* printed,
               std::string* error);

// PrintPath's text handed to Take a run of nodes at a time (libdevpath's
// PrintPathInPieces): a malformed path fails before any text is taken; a
// failure after it is memory that ran out, with only the start of the text taken.
bool PrintPathInPieces(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts,
                       PrintedPath* printed, libdevpath::TextTake take, std::string* error);

// Where the library would quietly build something other than what the text
// says (libdevpath's strict findings).
using Finding = libdevpath::Finding;
// "piece 2, parameter 1: ..." or "piece 2: ...".
std::string FindingMessage(const Finding& finding);

struct PathResult {
  bool ok = false;
  std::vector<std::uint8_t> bytes;  // the path, its end node included
  std::string error;
  // Filled whether or not the caller refuses them: --strict makes the first
  // one an error, the default mode reports them as warnings in JSON.
  std::vector<Finding> findings;
};

// Whole-text conversion to a path, exactly the library's, with the findings
// of strict parsing beside it.
PathResult TextToPath(std::string_view utf8);

// A path, or why there is none, where the converter holds it: valid until
// its next conversion.
struct PathView {
  bool ok = false;
  const std::uint8_t* bytes = nullptr;  // the path, its end node included
  std::size_t size = 0;
  std::string_view error;
};

// TextToPath for one text after another (line mode): the UCS-2 copy of the
// text, the path's bytes and the findings keep their room from one text to
// the next, so that a run of texts allocates only for a longer one.
class TextToPathConverter {
 public:
  TextToPathConverter() = default;
  TextToPathConverter(const TextToPathConverter&) = delete;
  TextToPathConverter& operator=(const TextToPathConverter&) = delete;
  ~TextToPathConverter();

  // The same result as TextToPath, valid until the next call.
  const PathResult& Convert(std::string_view utf8);
  // Convert's path and error without the findings: a short text's path is
  // the library's own block, not copied; a long text is converted a run of
  // pieces at a time, its UCS-2 copy and the library's output for one run
  // kept for the next, so that neither is ever made for the whole text.
  PathView ConvertPath(std::string_view utf8);
  // ConvertPath of a text already in UCS-2, NUL-terminated (line mode's
  // ASCII lines, widened as their ends are found): converted whole.
  PathView ConvertUcs2(const char16_t* text);
  // ConvertPath for a text that comes in pieces, a long line read a buffer
  // at a time: Begin (with the most bytes the text may take, for room made
  // at once), Add each piece in order, then Finish. Each run is converted
  // once its text is in, so that the text is never held whole. Add returns
  // false once a run has failed, and Finish then false: only the whole
  // text's ConvertPath gives the message, so the caller reads the text again
  // for it.
  void Begin(std::size_t most);
  bool Add(std::string_view piece);
  bool Finish(PathView* path);

 private:
  // Releases the library's block of the last text, before the next one is
  // made: the allocator can then give the same memory again.
  void Release();
  // The library's conversion of the UCS-2 text at wide_ (or TEXT), its
  // block kept in block_, with the findings when FINDINGS is set.
  PathView ConvertBlock(const char16_t* text, bool findings);
  // The result of a conversion made in pieces, in result_.
  PathView ViewOfResult() const;
  // Converts a run onto the end of the path: its nodes, and after them the
  // end node when it is the text's last run, or an instance end when
  // SEPARATOR is ','. False, with the path as it was, when it fails.
  bool AppendRun(std::string_view run, bool last, char separator);
  // Convert, with the findings only when FINDINGS is set: without them the
  // conversion is the library's plain one, which notes nothing.
  PathView ConvertWhole(std::string_view utf8, bool findings);
  // The UTF-8 text converted to UCS-2 at wide_, NUL-terminated; false with
  // result_.error set.
  bool Widen(std::string_view utf8);

  // The UCS-2 copy for the findings' conversion, which takes a string.
  std::u16string strict_wide_;
  // Room for wide_room_ units, none filled before it is written.
  std::unique_ptr<char16_t[]> wide_;
  std::size_t wide_room_ = 0;
  // The library's path of the last text converted whole, and its size.
  void* block_ = nullptr;
  std::size_t block_size_ = 0;
  // ConvertUcs2's paths, one pool block reused from line to line (its lines
  // are at most a read long, so the block stays as small).
  PoolBuffer kept_{};
  PathResult result_;
  // Begin to Finish: the text of the run not yet converted, and how far
  // RunEnd's reading of it has got when its end has to be found that way.
  std::string run_;
  bool failed_ = false;
  bool scanning_ = false;
  std::size_t scanned_ = 0;
  std::size_t depth_ = 0;
};

// UCS-2 and UTF-8 for the texts of load options. A lone surrogate becomes
// U+FFFD, so the result is always valid UTF-8.
std::string Utf8FromUcs2(std::u16string_view text);
// The same, written at Out, which has room for three bytes a unit: the bytes
// written, with *controls true when the text holds a control character
// (below U+0020, or U+007F).
std::size_t WriteUtf8FromUcs2(std::u16string_view text, char* out, bool* controls);
// False, with *error naming the byte, for invalid UTF-8, a NUL or a character
// outside UCS-2.
bool Ucs2FromUtf8(std::string_view text, std::u16string* out, std::string* error);

}  // namespace conversions
