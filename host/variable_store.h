// The non-volatile variable store of the firmware stand-in, and its files.
//
// On disk a store is a directory with one file per variable, named NAME-GUID
// (the GUID in lower case) and holding the 4-byte little-endian attributes
// followed by the data: the layout of Linux's efivarfs, so that a copy of a
// real machine's variables can serve as a store.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/text.h"
#include "uefi/base.h"

namespace host {

// "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9": lower case, as in variable file names.
std::string GuidText(const EFI_GUID& guid);
// The lower-case 8-4-4-4-12 form only; false for anything else.
bool GuidFromText(std::string_view text, EFI_GUID* guid);

// Variable names are UCS-2 in the firmware and UTF-8 in file names and
// output, converted by host/text.h (Utf8FromUcs2, Ucs2FromUtf8). A name that
// holds a surrogate unit has no file name: writing a store with one fails.

struct Variable {
  std::u16string name;
  EFI_GUID guid{};
  UINT32 attributes = 0;
  std::vector<std::uint8_t> data;
};

// Attribute bits by name, joined by '|': "NV|BS|RT"; bits without a name in
// hexadecimal ("NV|BS|0x100"); "none" for 0.
std::string AttributeNames(UINT32 attributes);

// "NAME-GUID", the file name and the name shown in traces and listings.
std::string VariableFileName(std::u16string_view name, const EFI_GUID& guid);

// Variables ordered by name, then by GUID text.
class VariableStore {
 public:
  const Variable* Find(std::u16string_view name, const EFI_GUID& guid) const;
  // Creates the variable or replaces it whole.
  void Put(Variable variable);
  // True when the variable existed.
  bool Erase(std::u16string_view name, const EFI_GUID& guid);
  // What a reset does to the store: only non-volatile variables survive.
  void DropVolatile();

  std::size_t Size() const { return variables_.size(); }
  std::vector<const Variable*> All() const;

  bool operator==(const VariableStore& other) const;

 private:
  using Key = std::pair<std::u16string, std::string>;
  static Key KeyOf(std::u16string_view name, const EFI_GUID& guid);
  std::map<Key, Variable> variables_;
};

// Splits a file name "NAME-GUID"; false when it is not one.
bool ParseVariableFileName(const std::string& file_name, std::u16string* name, EFI_GUID* guid);
// ".NAME-GUID.XXXXXX": a temporary file of an interrupted earlier write.
bool IsInterruptedVariableWrite(const std::string& file_name);
// A variable file's content: the 4-byte little-endian attributes, the data.
std::vector<std::uint8_t> VariableFileContent(const Variable& variable);

// Reads every file of the directory. On any bad entry (an unreadable file,
// a file shorter than 4 bytes, a name that is not NAME-GUID, anything but a
// regular file) returns false with a message naming it, and leaves *store
// alone. A temporary file left by an interrupted write is skipped, with a
// note when notes is given. (Writing a store: host/store_write.h.)
bool ReadStoreDirectory(const std::string& directory, VariableStore* store, std::string* error,
                        std::vector<std::string>* notes = nullptr);

}  // namespace host
