/*
 * Keeps firmware variables in a sorted map and converts them to and from files named NAME-GUID.
 * Loading lists a directory, splits each file name into name and GUID, decodes the attributes and
 * data from the bytes, and puts the result into a local store that replaces the caller's once the
 * whole directory has been accepted. Lookups, writes and erasures go through one key function, so
 * they agree on what counts as the same variable. GUIDs have a single lower-case spelling here,
 * which lets their text serve in file names and keys alike.
 */
#include "host/variable_store.h"

#include "host/file_io.h"
#include "host/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace host {

namespace {

// 32 hexadecimal digits and 4 dashes.
constexpr std::size_t kGuidTextLength = 36;
constexpr std::size_t kAttributesSize = 4;

// GUIDs in file names are lower case only.
int HexValue(char c) { return c >= 'A' && c <= 'F' ? -1 : HexDigitValue(c); }

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

// Splits "NAME-GUID" at the dash before the last 36 characters.
bool ParseVariableFileName(const std::string& file_name, std::u16string* name, EFI_GUID* guid) {
  // Room for a one-character name and the dash; it also keeps the subtraction below from wrapping
  // around.
  if (file_name.size() < kGuidTextLength + 2) return false;
  // Counting from the end lets the name itself hold dashes: "Boot-0001-" and a GUID make 46
  // characters, so the dash is at 46 - 36 - 1 = 9.
  const std::size_t dash = file_name.size() - kGuidTextLength - 1;
  if (file_name[dash] != '-') return false;
  // *guid is filled before the name is checked, so a false result can still leave it changed.
  if (!GuidFromText(std::string_view(file_name).substr(dash + 1), guid)) return false;
  if (!Ucs2FromUtf8(std::string_view(file_name).substr(0, dash), name)) return false;
  for (char16_t c : *name) {
    if (c == 0 || c == u'/') return false;
  }
  return true;
}

// ".NAME-GUID.XXXXXX": a file the earlier per-file writer made beside a
// variable file and renamed over it; one left behind by a crash is no
// variable.
bool IsInterruptedVariableWrite(const std::string& file_name) {
  constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
  // The length check comes first because both the index here and the substring length below
  // subtract from the size.
  if (file_name.size() < 1 + kSuffix || file_name[0] != '.' || file_name[file_name.size() - kSuffix] != '.') {
    return false;
  }
  std::u16string name;
  EFI_GUID guid;
  // A variable whose own name starts with a dot is not mistaken for a leftover: the seventh
  // character from its end is a GUID digit, not a dot.
  return ParseVariableFileName(file_name.substr(1, file_name.size() - 1 - kSuffix), &name, &guid);
}

std::vector<std::uint8_t> VariableFileContent(const Variable& variable) {
  std::vector<std::uint8_t> bytes(kAttributesSize + variable.data.size());
  for (std::size_t index = 0; index < kAttributesSize; ++index) {
    // Shifting gives the same byte order on any host: attributes 0x107 become 07 01 00 00.
    bytes[index] = static_cast<std::uint8_t>(variable.attributes >> (8 * index));
  }
  std::copy(variable.data.begin(), variable.data.end(), bytes.begin() + kAttributesSize);
  return bytes;
}

namespace {

// Names are appended in the order readdir gives them, which is unspecified, so with several bad
// files the one reported can vary.
bool ListDirectory(const std::string& directory, std::vector<std::string>* names, std::string* error) {
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    *error = "cannot read variable store " + directory + ": " + ErrnoText();
    return false;
  }
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  closedir(stream);
  return true;
}

}  // namespace

std::string GuidText(const EFI_GUID& guid) {
  char text[kGuidTextLength + 1];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// *guid is written only after the whole text has passed, so a failure leaves it alone.
bool GuidFromText(std::string_view text, EFI_GUID* guid) {
  if (text.size() != kGuidTextLength) return false;
  std::uint8_t bytes[16];
  std::size_t count = 0;
  // Steps by one over a dash and by two over a digit pair. Each group has an even number of
  // digits, so a pair never straddles a dash, and the last one is at 34 and 35; the 32 digits fill
  // the 16 bytes exactly.
  for (std::size_t index = 0; index < text.size();) {
    if (index == 8 || index == 13 || index == 18 || index == 23) {
      if (text[index] != '-') return false;
      ++index;
      continue;
    }
    const int high = HexValue(text[index]);
    const int low = HexValue(text[index + 1]);
    if (high < 0 || low < 0) return false;
    bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
    index += 2;
  }
  // The text shows Data1, Data2 and Data3 most significant byte first.
  guid->Data1 = static_cast<UINT32>(bytes[0]) << 24 | static_cast<UINT32>(bytes[1]) << 16 |
                static_cast<UINT32>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<UINT16>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<UINT16>(bytes[6] << 8 | bytes[7]);
  for (int index = 0; index < 8; ++index) guid->Data4[index] = bytes[8 + index];
  return true;
}

std::string AttributeNames(UINT32 attributes) {
  // NV, BS and RT, then hardware error record, authenticated write, time-based
  // authenticated write and append write.
  static constexpr const char* kNames[] = {"NV", "BS", "RT", "HR", "AW", "AT", "AP"};
  std::string text;
  for (unsigned bit = 0; bit < std::size(kNames); ++bit) {
    if ((attributes & (1u << bit)) == 0) continue;
    if (!text.empty()) text += '|';
    text += kNames[bit];
  }
  // With seven names the mask is 0x7F, so 0x103 leaves 0x100 and gives "NV|BS|0x100".
  const UINT32 rest = attributes & ~((1u << std::size(kNames)) - 1);
  if (rest != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", rest);
    if (!text.empty()) text += '|';
    text += hex;
  }
  return text.empty() ? "none" : text;
}

std::string VariableFileName(std::u16string_view name, const EFI_GUID& guid) {
  return Utf8FromUcs2(name) + "-" + GuidText(guid);
}

VariableStore::Key VariableStore::KeyOf(std::u16string_view name, const EFI_GUID& guid) {
  // The name stays UCS-2 here, since names differing only in surrogate units would both turn into
  // U+FFFD in UTF-8 and collide.
  return Key(std::u16string(name), GuidText(guid));
}

const Variable* VariableStore::Find(std::u16string_view name, const EFI_GUID& guid) const {
  const auto found = variables_.find(KeyOf(name, guid));
  // The pointer refers to the map's own element: it survives insertions of other variables, but
  // not the erasure of this one, and a Put of the same key changes what it shows.
  return found == variables_.end() ? nullptr : &found->second;
}

void VariableStore::Put(Variable variable) {
  // The key must be built before the variable is moved from on the next line.
  Key key = KeyOf(variable.name, variable.guid);
  variables_.insert_or_assign(std::move(key), std::move(variable));
}

bool VariableStore::Erase(std::u16string_view name, const EFI_GUID& guid) {
  return variables_.erase(KeyOf(name, guid)) != 0;
}

void VariableStore::DropVolatile() {
  std::erase_if(variables_,
                [](const auto& entry) { return (entry.second.attributes & EFI_VARIABLE_NON_VOLATILE) == 0; });
}

std::vector<const Variable*> VariableStore::All() const {
  std::vector<const Variable*> all;
  for (const auto& [key, variable] : variables_) all.push_back(&variable);
  return all;
}

bool VariableStore::operator==(const VariableStore& other) const {
  if (variables_.size() != other.variables_.size()) return false;
  // Both maps are sorted by the same key, so equal stores match position by position; the size
  // check above keeps this iterator from running past its end.
  auto theirs = other.variables_.begin();
  for (const auto& [key, variable] : variables_) {
    if (key != theirs->first || variable.attributes != theirs->second.attributes ||
        variable.data != theirs->second.data) {
      return false;
    }
    ++theirs;
  }
  return true;
}

bool ReadStoreDirectory(const std::string& directory, VariableStore* store, std::string* error,
                        std::vector<std::string>* notes) {
  std::vector<std::string> names;
  if (!ListDirectory(directory, &names, error)) return false;
  VariableStore loaded;
  for (const std::string& file_name : names) {
    const std::string path = directory + "/" + file_name;
    // Tested before the ordinary parse, which would refuse such a name and make the whole load
    // fail.
    if (IsInterruptedVariableWrite(file_name)) {
      if (notes != nullptr) {
        notes->push_back("ignored " + path + ", left by an interrupted write; the next write of the store drops it");
      }
      continue;
    }
    Variable variable;
    if (!ParseVariableFileName(file_name, &variable.name, &variable.guid)) {
      *error = path + ": not a variable file (the name must be NAME-GUID, GUID in lower case)";
      return false;
    }
    // The reader refuses anything but a regular file before opening it.
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes, error)) return false;
    if (bytes.size() < kAttributesSize) {
      *error = path + ": " + std::to_string(bytes.size()) + " bytes, shorter than the 4-byte attributes";
      return false;
    }
    // Exactly 4 bytes is a variable whose data is empty: only a shorter file
    // is bad input.
    for (std::size_t index = 0; index < kAttributesSize; ++index) {
      // The cast comes before the shift so that a high top byte is not shifted into the sign bit
      // of an int.
      variable.attributes |= static_cast<UINT32>(bytes[index]) << (8 * index);
    }
    variable.data.assign(bytes.begin() + kAttributesSize, bytes.end());
    loaded.Put(std::move(variable));
  }
  *store = std::move(loaded);
  return true;
}

}  // namespace host
