// Load options as texts for the host library: the codec of lib/load_option.h
// for the bytes, the whole-path conversions for the paths. Messages are the
// codec's and the conversions', as `devpath` prints them.
#include "host/text.h"
#include "lib/devpath_library.h"
#include "lib/load_option.h"

namespace libdevpath {

bool DecodeLoadOption(const void* data, std::size_t size, unsigned flags, LoadOption* option, std::string* error) {
  load_option::LoadOption raw;
  // The codec checks only the node structure; whether a path can be put into text is decided by
  // PathToText below.
  if (!load_option::Decode(static_cast<const std::uint8_t*>(data), size, &raw, error)) return false;
  LoadOption result;
  result.attributes = raw.attributes;
  result.description = host::Utf8FromUcs2(raw.description);
  for (const std::vector<std::uint8_t>& path : raw.paths) {
    std::string text;
    // One path that cannot be converted fails the whole option, and *option keeps its old value.
    if (!PathToText(path.data(), path.size(), flags, &text, error)) return false;
    result.paths.push_back(std::move(text));
    // The codec cuts the list without gaps, so joining the paths gives back the original list byte
    // for byte.
    result.file_path_list.insert(result.file_path_list.end(), path.begin(), path.end());
  }
  result.optional_data = std::move(raw.optional_data);
  *option = std::move(result);
  return true;
}

bool BuildLoadOption(std::uint32_t attributes, std::string_view description, const std::vector<std::string>& paths,
                     const void* optional_data, std::size_t optional_data_size, unsigned flags,
                     std::vector<std::uint8_t>* option, std::string* error) {
  load_option::LoadOption raw;
  raw.attributes = attributes;
  if (!host::Ucs2FromUtf8(description, &raw.description, error)) {
    *error = "description: " + *error;
    return false;
  }
  // Checked here because the codec's Encode accepts an option without paths.
  if (paths.empty()) {
    *error = "no path: an option needs at least one";
    return false;
  }
  for (std::size_t index = 0; index < paths.size(); ++index) {
    std::vector<std::uint8_t> path;
    // With kStrict in flags, a path text that has findings is refused here too, its message
    // prefixed with the path's number from 1.
    if (!TextToPath(paths[index], flags, &path, error)) {
      *error = "path " + std::to_string(index + 1) + ": " + *error;
      return false;
    }
    raw.paths.push_back(std::move(path));
  }
  const auto* extra = static_cast<const std::uint8_t*>(optional_data);
  // optional_data may be null when its size is 0, so it is left untouched then.
  if (optional_data_size != 0) raw.optional_data.assign(extra, extra + optional_data_size);
  // Encode still refuses a NUL in the description or paths over 65535 bytes in total, and writes
  // *option only on success.
  return load_option::Encode(raw, option, error);
}

}  // namespace libdevpath
