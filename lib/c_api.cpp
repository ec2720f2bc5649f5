// The C API of include/devpath.h over the C++ side (lib/devpath_library.h):
// results copied into malloc'd blocks, messages into devpath_error, and no
// exception ever crossing into the caller.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <devpath.h>
#include "lib/devpath_library.h"

namespace {

// CheckFlags refuses every bit outside this mask, so a new flag has to be added here as well as to
// the assertion below.
constexpr unsigned kKnownFlags = DEVPATH_DISPLAY_ONLY | DEVPATH_SHORTCUTS | DEVPATH_STRICT;
// Flags pass to the C++ side untranslated, so each bit must have the same value in both headers; a
// mismatch stops the build.
static_assert(DEVPATH_DISPLAY_ONLY == libdevpath::kDisplayOnly && DEVPATH_SHORTCUTS == libdevpath::kShortcuts &&
              DEVPATH_STRICT == libdevpath::kStrict);

// Copies as much of the message as fits, cut at a character boundary so the
// result stays valid UTF-8.
void SetMessage(devpath_error* error, const std::string& message) {
  if (error == nullptr) return;
  std::size_t count = message.size();
  if (count >= sizeof error->message) {
    // One byte is kept for the terminator. message[count] is the first byte dropped: while it is a
    // continuation byte, the cut would split a character, so it moves back to the lead byte, which
    // is dropped too. With room for 2 bytes, 61 C3 A9 is cut at 2, sees A9, moves to 1, sees C3
    // and leaves just 61.
    count = sizeof error->message - 1;
    while (count > 0 && (static_cast<unsigned char>(message[count]) & 0xC0) == 0x80) --count;
  }
  std::memcpy(error->message, message.data(), count);
  error->message[count] = 0;
}

// malloc(0) may return null, so at least one byte is requested and null can only mean that memory
// ran out. An empty vector's data() may be null, hence no memcpy for size 0.
void* CopyToMalloc(const void* data, std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block != nullptr && size != 0) std::memcpy(block, data, size);
  return block;
}

char* StringToMalloc(const std::string& text) {
  return static_cast<char*>(CopyToMalloc(text.c_str(), text.size() + 1));
}

// Only the offending bits are named: flags 0x9 against the mask 0x7 give "unknown flags 0x8".
bool CheckFlags(unsigned flags, devpath_error* error) {
  if ((flags & ~kKnownFlags) == 0) return true;
  SetMessage(
      error, "unknown flags 0x" + [&] {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%X", flags & ~kKnownFlags);
        return std::string(digits);
      }());
  return false;
}

}  // namespace

extern "C" {

char* devpath_format(const void* path, size_t size, unsigned flags, devpath_error* error) {
  // Clearing the message first means that a successful call leaves it empty, not holding the text
  // of an earlier failure.
  SetMessage(error, "");
  if (!CheckFlags(flags, error)) return nullptr;
  try {
    std::string text, message;
    if (!libdevpath::PathToText(path, size, flags, &text, &message)) {
      SetMessage(error, message);
      return nullptr;
    }
    char* result = StringToMalloc(text);
    // malloc reports failure by null and the C++ containers by bad_alloc; both end in the same
    // message.
    if (result == nullptr) SetMessage(error, "out of memory");
    return result;
  } catch (const std::bad_alloc&) {
    SetMessage(error, "out of memory");
    return nullptr;
  }
}

void* devpath_parse(const char* text, size_t* size, unsigned flags, devpath_error* error) {
  SetMessage(error, "");
  // Zeroed before any check, so that each failure below leaves 0; the real size is stored only
  // once the copy exists.
  if (size != nullptr) *size = 0;
  if (!CheckFlags(flags, error)) return nullptr;
  // Checked before the call because a string_view cannot be made from a null pointer.
  if (text == nullptr) {
    SetMessage(error, "no text");
    return nullptr;
  }
  try {
    std::vector<std::uint8_t> path;
    std::string message;
    if (!libdevpath::TextToPath(text, flags, &path, &message)) {
      SetMessage(error, message);
      return nullptr;
    }
    void* result = CopyToMalloc(path.data(), path.size());
    if (result == nullptr) {
      SetMessage(error, "out of memory");
      return nullptr;
    }
    if (size != nullptr) *size = path.size();
    return result;
  } catch (const std::bad_alloc&) {
    SetMessage(error, "out of memory");
    return nullptr;
  }
}

void devpath_free(void* p) { std::free(p); }

const char* devpath_version(void) { return libdevpath::Version(); }

void devpath_load_option_free(devpath_load_option* option) {
  if (option == nullptr) return;
  std::free(option->description);
  // Also runs on a half-filled option from devpath_load_option_decode, where paths may be null or
  // its last counted entry may be.
  for (std::size_t index = 0; option->paths != nullptr && index < option->path_count; ++index) {
    std::free(option->paths[index]);
  }
  std::free(option->paths);
  std::free(option->file_path_list);
  std::free(option->optional_data);
  // Zeroing drops the freed pointers, so a second call on the same option finds nothing to free.
  std::memset(option, 0, sizeof *option);
}

int devpath_load_option_decode(const void* data, size_t size, unsigned flags, devpath_load_option* option,
                               devpath_error* error) {
  SetMessage(error, "");
  if (option == nullptr) {
    SetMessage(error, "no option to fill");
    return 0;
  }
  // Overwrites without freeing: an option filled by an earlier call must go through
  // devpath_load_option_free first, or its blocks leak.
  std::memset(option, 0, sizeof *option);
  if (!CheckFlags(flags, error)) return 0;
  if (data == nullptr && size != 0) {
    SetMessage(error, "no data");
    return 0;
  }
  // Filled apart from the caller's option, which stays zeroed unless every copy succeeds.
  devpath_load_option result{};
  try {
    libdevpath::LoadOption decoded;
    std::string message;
    if (!libdevpath::DecodeLoadOption(data, size, flags, &decoded, &message)) {
      SetMessage(error, message);
      return 0;
    }
    result.attributes = decoded.attributes;
    bool complete = (result.description = StringToMalloc(decoded.description)) != nullptr;
    // calloc makes every entry null from the start, and the extra one leaves a null after the last
    // path.
    result.paths = static_cast<char**>(std::calloc(decoded.paths.size() + 1, sizeof(char*)));
    complete = complete && result.paths != nullptr;
    for (std::size_t index = 0; complete && index < decoded.paths.size(); ++index) {
      complete = (result.paths[index] = StringToMalloc(decoded.paths[index])) != nullptr;
      // Counts the entry even when its copy failed: it is null then, which free accepts, and the
      // copies before it are released.
      result.path_count = index + 1;
    }
    // An empty list still gets a non-null block here, whereas empty optional data below leaves its
    // pointer null.
    result.file_path_list = CopyToMalloc(decoded.file_path_list.data(), decoded.file_path_list.size());
    result.file_path_list_size = decoded.file_path_list.size();
    complete = complete && result.file_path_list != nullptr;
    if (!decoded.optional_data.empty()) {
      result.optional_data = CopyToMalloc(decoded.optional_data.data(), decoded.optional_data.size());
      result.optional_data_size = decoded.optional_data.size();
      complete = complete && result.optional_data != nullptr;
    }
    // Sends a failed malloc through the same cleanup as an exception from the C++ side.
    if (!complete) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    devpath_load_option_free(&result);
    SetMessage(error, "out of memory");
    return 0;
  }
  *option = result;
  // The blocks now belong to the caller, who releases them with devpath_load_option_free.
  return 1;
}

void* devpath_load_option_build(uint32_t attributes, const char* description, const char* const* paths,
                                size_t path_count, const void* optional_data, size_t optional_data_size, unsigned flags,
                                size_t* size, devpath_error* error) {
  SetMessage(error, "");
  if (size != nullptr) *size = 0;
  if (!CheckFlags(flags, error)) return nullptr;
  // A null pointer is accepted for paths or optional data as long as its count or size is 0.
  if (description == nullptr || (paths == nullptr && path_count != 0) ||
      (optional_data == nullptr && optional_data_size != 0)) {
    SetMessage(error, description == nullptr ? "no description" : paths == nullptr ? "no paths" : "no optional data");
    return nullptr;
  }
  try {
    std::vector<std::string> texts;
    // Null entries are caught before a std::string is made from them, and are numbered from 1 in
    // the message, like the paths that fail to convert.
    for (std::size_t index = 0; index < path_count; ++index) {
      if (paths[index] == nullptr) {
        SetMessage(error, "path " + std::to_string(index + 1) + ": no text");
        return nullptr;
      }
      texts.emplace_back(paths[index]);
    }
    std::vector<std::uint8_t> option;
    std::string message;
    if (!libdevpath::BuildLoadOption(attributes, description, texts, optional_data, optional_data_size, flags, &option,
                                     &message)) {
      SetMessage(error, message);
      return nullptr;
    }
    void* result = CopyToMalloc(option.data(), option.size());
    if (result == nullptr) {
      SetMessage(error, "out of memory");
      return nullptr;
    }
    if (size != nullptr) *size = option.size();
    return result;
  } catch (const std::bad_alloc&) {
    SetMessage(error, "out of memory");
    return nullptr;
  }
}

}  // extern "C"
