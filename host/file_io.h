// Reading a whole file for the host tools. A directory, a device or a read
// error is a failure with a message, never an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace host
