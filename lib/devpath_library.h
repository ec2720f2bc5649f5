// The C++ side of libdevpath, for the programs built in this tree (`devpath`,
// `bootsim`): the same conversions as the C API in include/devpath.h, with
// std::string and std::vector in place of malloc'd blocks. The C API is a
// thin wrapper over these, so that texts and messages are the same wherever
// they come from. UTF-8 in and out; messages as include/devpath.h lists them.
//
// These functions may throw std::bad_alloc; they keep no state and may be
// called from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/strict_findings.h"

namespace libdevpath {

// The flags of the C API.
inline constexpr unsigned kDisplayOnly = 0x1;
inline constexpr unsigned kShortcuts = 0x2;
inline constexpr unsigned kStrict = 0x4;

// Binary path to UTF-8 text (devpath_format).
bool PathToText(const void* path, std::size_t size, unsigned flags, std::string* text, std::string* error);

// The UCS-2 text that the library printed for a path, kept in the pool block
// it came in until the object goes: for a caller that writes it out in UTF-8
// itself (onto a buffer it keeps, in pieces), so that a long text is never
// held whole a second time.
class PrintedPath {
 public:
  PrintedPath() = default;
  PrintedPath(const PrintedPath&) = delete;
  PrintedPath& operator=(const PrintedPath&) = delete;
  ~PrintedPath();
  // Empty until PrintPath succeeds; without its terminator.
  std::u16string_view Text() const { return text_; }

 private:
  friend bool PrintPath(const void*, std::size_t, unsigned, PrintedPath*, std::string*);
  void* block_ = nullptr;
  std::u16string_view text_;
};

// PathToText's conversion with the text left in UCS-2 in *PRINTED (whatever it
// held is released first); the same messages.
bool PrintPath(const void* path, std::size_t size, unsigned flags, PrintedPath* printed, std::string* error);

// Something to call with each piece of a text, held by reference: the caller
// keeps it alive for the call it is passed to. One indirect call a piece,
// and nothing made for it (as a std::function would be).
class TextTake {
 public:
  template <typename Take>
  requires(!std::is_same_v<std::remove_cvref_t<Take>, TextTake>)
      TextTake(Take&& take)  // not explicit: made from the lambda at the call
      : context_(const_cast<void*>(static_cast<const void*>(&take))),
        call_([](void* context, std::u16string_view text) {
          (*static_cast<std::remove_reference_t<Take>*>(context))(text);
        }) {}
  void operator()(std::u16string_view text) const { call_(context_, text); }

 private:
  void* context_;
  void (*call_)(void*, std::u16string_view);
};

// PrintPath's text handed to Take, in order, a run of nodes at a time, for a
// caller that writes a long text out as it goes: each run is printed into a
// pool block of its own size, released before the next, so that a long path's
// text is never held whole and the memory of one run serves the next. The
// whole path is checked before any text is taken: a malformed one fails with
// PrintPath's message and Take is never called. Once text has been taken,
// false means memory ran out ("out of memory"), and what was taken is only
// the start of the text. *PRINTED holds the last run's text.
bool PrintPathInPieces(const void* path, std::size_t size, unsigned flags, PrintedPath* printed, TextTake take,
                       std::string* error);

// The bytes the path takes from its start through its end-of-entire-path
// node, or SIZE when it has none; for a path that PathToText converts, the
// bytes from there to SIZE are the ones it ignored.
std::size_t PathExtent(const void* path, std::size_t size);

// Where the lenient conversion would quietly build something other than
// what the text says: the piece (counted from 1), the parameter (counted from
// 1; 0 for the piece as a whole) and why. The one place where the strict
// checks live is lib/strict_findings.cpp.
using Finding = strict_findings::Finding;

// UTF-8 text to binary path ending with the end node (devpath_parse). With
// FINDINGS, the findings of a converted text are added to it in the same
// conversion, whatever the flags.
bool TextToPath(std::string_view text, unsigned flags, std::vector<std::uint8_t>* path, std::string* error,
                std::vector<Finding>* findings = nullptr);

// "piece 2, parameter 1: ..." or "piece 2: ...".
std::string FindingMessage(const Finding& finding);
// The findings of a UTF-8 text, in text order. TextToPath with kStrict
// refuses a text that has any (after converting it: a conversion error comes
// first), with their messages joined by "; ", as `devpath --strict` does.
std::vector<Finding> StrictFindings(std::string_view text);

// A decoded EFI_LOAD_OPTION (devpath_load_option_decode).
struct LoadOption {
  std::uint32_t attributes = 0;
  std::string description;
  std::vector<std::string> paths;
  std::vector<std::uint8_t> file_path_list;
  std::vector<std::uint8_t> optional_data;
};

// FLAGS as for PathToText, for the path texts.
bool DecodeLoadOption(const void* data, std::size_t size, unsigned flags, LoadOption* option, std::string* error);

// devpath_load_option_build: FLAGS as for TextToPath.
bool BuildLoadOption(std::uint32_t attributes, std::string_view description, const std::vector<std::string>& paths,
                     const void* optional_data, std::size_t optional_data_size, unsigned flags,
                     std::vector<std::uint8_t>* option, std::string* error);

// The library's version, "MAJOR.MINOR.PATCH" (the project's version).
const char* Version();

}  // namespace libdevpath
