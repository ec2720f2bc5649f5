#include "tools/conversions.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory.h"
#include "host/text.h"
#include "lib/strict_findings.h"

namespace conversions {

std::string FindingMessage(const Finding& finding) { return libdevpath::FindingMessage(finding); }

TextResult PathToText(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts) {
  TextResult result;
  const unsigned flags = (display_only ? libdevpath::kDisplayOnly : 0) | (shortcuts ? libdevpath::kShortcuts : 0);
  result.ok = libdevpath::PathToText(path, size, flags, &result.text, &result.error);
  return result;
}

bool PrintPath(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts, PrintedPath* printed,
               std::string* error) {
  const unsigned flags = (display_only ? libdevpath::kDisplayOnly : 0) | (shortcuts ? libdevpath::kShortcuts : 0);
  return libdevpath::PrintPath(path, size, flags, printed, error);
}

bool PrintPathInPieces(const std::uint8_t* path, std::size_t size, bool display_only, bool shortcuts,
                       PrintedPath* printed, libdevpath::TextTake take, std::string* error) {
  const unsigned flags = (display_only ? libdevpath::kDisplayOnly : 0) | (shortcuts ? libdevpath::kShortcuts : 0);
  return libdevpath::PrintPathInPieces(path, size, flags, printed, take, error);
}

PathResult TextToPath(std::string_view utf8) {
  PathResult result;
  result.ok = libdevpath::TextToPath(utf8, 0, &result.bytes, &result.error, &result.findings);
  return result;
}

namespace {

// A UCS-2 copy longer than this many characters is released after its
// conversion instead of being kept for the next text: a long text's copy,
// twice its size, is then never alive with the path copied out of it.
constexpr std::size_t kKeptCharacters = std::size_t{1} << 20;

// Releases the path that the library built, also when the copy out throws.
struct PoolBlock {
  void* block;
  ~PoolBlock() { PoolFree(block); }
};

}  // namespace

TextToPathConverter::~TextToPathConverter() {
  Release();
  PoolBufferRelease(&kept_);
}

void TextToPathConverter::Release() {
  if (block_ != nullptr) PoolFree(block_);
  block_ = nullptr;
  block_size_ = 0;
}

const PathResult& TextToPathConverter::Convert(std::string_view utf8) {
  const PathView path = ConvertWhole(utf8, true);
  result_.ok = path.ok;
  // The findings' conversion leaves the path in block_; a caller of Convert
  // wants it in result_.bytes.
  if (path.ok) result_.bytes.assign(path.bytes, path.bytes + path.size);
  Release();
  return result_;
}

bool TextToPathConverter::Widen(std::string_view utf8) {
  // At most one unit a byte, and the terminator; room that grows at least
  // doubles, as a string's would.
  if (wide_room_ < utf8.size() + 1) {
    const std::size_t room = std::max(utf8.size() + 1, 2 * wide_room_);
    wide_.reset();
    wide_room_ = 0;
    wide_.reset(new char16_t[room]);
    wide_room_ = room;
  }
  std::size_t written = 0;
  if (!host::WriteUcs2FromUtf8(utf8, wide_.get(), &written, &result_.error)) return false;
  wide_[written] = u'\0';
  return true;
}

PathView TextToPathConverter::ConvertBlock(const char16_t* text, bool findings) {
  DevicePathError failure;
  UINTN size = 0;
  // The same path, size and error either way: the conversion that notes
  // what the findings need only when they are wanted.
  block_ = findings ? strict_findings::TextToDevicePathFindings(strict_wide_, &size, &failure, &result_.findings)
                    : TextToDevicePath(reinterpret_cast<const CHAR16*>(text), &size, &failure);
  PathView path;
  if (block_ == nullptr) {
    result_.error = host::Utf8FromUcs2(failure.Message);
    path.error = result_.error;
    return path;
  }
  block_size_ = size;
  path.ok = true;
  path.bytes = static_cast<const std::uint8_t*>(block_);
  path.size = block_size_;
  return path;
}

PathView TextToPathConverter::ConvertUcs2(const char16_t* text) {
  // ConvertBlock's plain conversion with only what a path that converts
  // needs on its way: into the block kept from the last line, and the
  // message made only for one that does not convert.
  Release();
  DevicePathError failure;
  if (!TextToDevicePathInto(reinterpret_cast<const CHAR16*>(text), &kept_, &failure)) [[unlikely]] {
    result_.error = host::Utf8FromUcs2(failure.Message);
    return PathView{false, nullptr, 0, result_.error};
  }
  return PathView{true, kept_.Bytes, kept_.Size, {}};
}

PathView TextToPathConverter::ConvertWhole(std::string_view utf8, bool findings) {
  Release();
  PathResult& result = result_;
  result.ok = false;
  result.bytes.clear();
  result.error.clear();
  result.findings.clear();
  // libdevpath's TextToPath without flags, step by step, on kept buffers.
  PathView failed;
  if (findings) {
    if (!host::Ucs2FromUtf8Reusing(utf8, &strict_wide_, &result.error)) {
      failed.error = result.error;
      return failed;
    }
    const PathView path = ConvertBlock(nullptr, true);
    if (strict_wide_.capacity() > kKeptCharacters) std::u16string().swap(strict_wide_);
    return path;
  }
  if (!Widen(utf8)) {
    failed.error = result.error;
    return failed;
  }
  const PathView path = ConvertBlock(wide_.get(), false);
  if (wide_room_ > kKeptCharacters) {
    wide_.reset();
    wide_room_ = 0;
  }
  return path;
}

PathView TextToPathConverter::ViewOfResult() const {
  PathView path;
  path.ok = result_.ok;
  path.bytes = result_.bytes.data();
  path.size = result_.bytes.size();
  path.error = result_.error;
  return path;
}

namespace {

// Characters of text converted in one run by ConvertPath.
constexpr std::size_t kRunCharacters = std::size_t{1} << 18;

// The end of the run of pieces from START: the first '/' or ',' outside
// parentheses at least kRunCharacters on. The conversion splits its pieces
// at the same characters (in UTF-8 they are bytes of their own), so a text
// that balances converts the same way run by run as whole. Reads TEXT from
// *SCANNED on with *DEPTH parentheses open, and returns the end's place,
// kUnbalanced at a ')' that closes nothing, or npos when the text ends first
// (*SCANNED and *DEPTH then tell where the reading stopped, for a text that
// goes on).
constexpr std::size_t kUnbalanced = std::string_view::npos - 1;
std::size_t ScanRunEnd(std::string_view text, std::size_t start, std::size_t* scanned, std::size_t* depth) {
  for (; *scanned < text.size(); ++*scanned) {
    const char c = text[*scanned];
    // Letters and digits, most of the text, are above every character looked
    // at here ('/' is the highest).
    if (c > '/') continue;
    if (c == '(') {
      ++*depth;
    } else if (c == ')') {
      if (*depth == 0) return kUnbalanced;
      --*depth;
    } else if ((c == '/' || c == ',') && *depth == 0 && *scanned - start >= kRunCharacters) {
      return *scanned;
    }
  }
  return std::string_view::npos;
}

// ScanRunEnd over the whole rest of the text, or the end of the text. A ')'
// that closes nothing makes the rest one run, which then fails as the whole
// text does.
std::size_t RunEnd(std::string_view text, std::size_t start) {
  std::size_t scanned = start, depth = 0;
  const std::size_t end = ScanRunEnd(text, start, &scanned, &depth);
  return end == std::string_view::npos || end == kUnbalanced ? text.size() : end;
}

// RunEnd without reading the run: the first '/' kRunCharacters on, which
// nearly always stands outside parentheses. When it does not, the run ends
// inside them, which the conversion refuses as unbalanced, and RunEnd
// finds the place instead: a run that converts is never cut in the wrong
// place. Without a '/' there, RunEnd.
std::size_t GuessedRunEnd(std::string_view text, std::size_t start) {
  if (text.size() - start <= kRunCharacters) return text.size();
  const std::size_t from = start + kRunCharacters;
  const void* slash = std::memchr(text.data() + from, '/', text.size() - from);
  if (slash == nullptr) return RunEnd(text, start);
  return static_cast<std::size_t>(static_cast<const char*>(slash) - text.data());
}

}  // namespace

PathView TextToPathConverter::ConvertPath(std::string_view utf8) {
  if (utf8.size() <= kRunCharacters) return ConvertWhole(utf8, false);
  Release();
  PathResult& result = result_;
  result.ok = false;
  result.bytes.clear();
  result.error.clear();
  result.findings.clear();
  // Most texts take fewer bytes of path than characters: room for that from
  // the start spares the path its growths. Room that is never written is
  // never touched, so it costs no memory.
  result.bytes.reserve(utf8.size() + 4);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = GuessedRunEnd(utf8, start);
    const auto append = [&] {
      const bool last = end == utf8.size();
      return AppendRun(utf8.substr(start, end - start), last, last ? 0 : utf8[end]);
    };
    bool appended = append();
    if (!appended) {
      const std::size_t checked = RunEnd(utf8, start);
      if (checked != end) {
        end = checked;
        appended = append();
      }
    }
    // A run that fails is the whole text's failure, whose message only the
    // whole conversion gives (where in the text, which node).
    if (!appended) return ConvertWhole(utf8, false);
    if (end == utf8.size()) break;
    start = end + 1;
  }
  result.ok = true;
  return ViewOfResult();
}

bool TextToPathConverter::AppendRun(std::string_view run, bool last, char separator) {
  if (!Widen(run)) return false;
  DevicePathError failure;
  UINTN size = 0;
  const PoolBlock built{TextToDevicePath(reinterpret_cast<const CHAR16*>(wide_.get()), &size, &failure)};
  if (built.block == nullptr) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(built.block);
  result_.bytes.insert(result_.bytes.end(), bytes, bytes + size - (last ? 0 : 4));
  if (separator == ',') result_.bytes.insert(result_.bytes.end(), {0x7F, 0x01, 0x04, 0x00});
  return true;
}

void TextToPathConverter::Begin(std::size_t most) {
  Release();
  result_.ok = false;
  result_.bytes.clear();
  result_.error.clear();
  result_.findings.clear();
  // Room for the most at once, when it can be had: untouched room costs no
  // memory, and without it the path grows as it goes.
  try {
    result_.bytes.reserve(most + 4);
  } catch (const std::bad_alloc&) {
  }
  run_.clear();
  failed_ = scanning_ = false;
  scanned_ = depth_ = 0;
}

bool TextToPathConverter::Add(std::string_view piece) {
  if (failed_) return false;
  run_.append(piece);
  while (run_.size() > kRunCharacters) {
    std::size_t end = std::string::npos;
    if (!scanning_) {
      // GuessedRunEnd's '/'; a run that holds none as far as twice its
      // length is read to its end as RunEnd does.
      const void* slash = std::memchr(run_.data() + kRunCharacters, '/', run_.size() - kRunCharacters);
      if (slash != nullptr) {
        end = static_cast<std::size_t>(static_cast<const char*>(slash) - run_.data());
      } else if (run_.size() > 2 * kRunCharacters) {
        scanning_ = true;
      }
    }
    if (scanning_) {
      // From where the last piece's reading stopped.
      end = ScanRunEnd(run_, 0, &scanned_, &depth_);
      // A ')' that closes nothing: the whole text is unbalanced.
      if (end == kUnbalanced) return !(failed_ = true);
    }
    if (end == std::string::npos) return true;  // the run goes on in the next piece
    if (!AppendRun(std::string_view(run_).substr(0, end), false, run_[end])) {
      // A guessed end inside parentheses: the run's end is found by reading.
      if (!scanning_) {
        scanning_ = true;
        continue;
      }
      failed_ = true;
      return false;
    }
    run_.erase(0, end + 1);
    scanning_ = false;
    scanned_ = depth_ = 0;
  }
  return true;
}

bool TextToPathConverter::Finish(PathView* path) {
  if (failed_ || !AppendRun(run_, true, 0)) {
    failed_ = true;
    return false;
  }
  if (wide_room_ > kKeptCharacters) {
    wide_.reset();
    wide_room_ = 0;
  }
  result_.ok = true;
  *path = ViewOfResult();
  return true;
}

std::string Utf8FromUcs2(std::u16string_view text) { return host::Utf8FromUcs2(text); }

std::size_t WriteUtf8FromUcs2(std::u16string_view text, char* out, bool* controls) {
  return host::WriteUtf8FromUcs2(text, out, controls);
}

bool Ucs2FromUtf8(std::string_view text, std::u16string* out, std::string* error) {
  return host::Ucs2FromUtf8(text, out, error);
}

}  // namespace conversions
