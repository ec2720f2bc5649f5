// Vendor nodes as hexadecimal text, and the GUIDs of the standard messaging
// vendor forms, for the vendor printer and parser tests.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/guid_hex.h"
#include "tests/support/node_hex.h"

namespace test_support {

inline constexpr const char* kPcAnsi = "E0C14753-F9BE-11D2-9A0C-0090273FC14D";
inline constexpr const char* kVt100 = "DFA66065-B419-11D3-9A2D-0090273FC14D";
inline constexpr const char* kVt100Plus = "7BAEC70B-57E0-4C76-8E87-2F9E28088343";
inline constexpr const char* kUtf8 = "AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88";
inline constexpr const char* kUartFlowControl = "37499A9D-542F-4C89-A026-35DA142094E4";
inline constexpr const char* kSas = "D487DDB4-008B-11D9-AFDC-001083FFCA4D";
inline constexpr const char* kDebugPort = "EBA4E8D2-3858-41EC-A281-2647BA9660D0";
// A GUID that none of the standard forms uses.
inline constexpr const char* kOther = "01234567-89AB-CDEF-0123-456789ABCDEF";

// A vendor node of the given Type and SubType: header, GUID, then Tail (the
// bytes from offset 20, as hexadecimal).
inline std::string VendorNodeHex(std::uint8_t type, std::uint8_t sub_type, const std::string& guid,
                                 const std::string& tail) {
  return Node(type, sub_type, GuidBytes(guid) + tail);
}

// Hardware, messaging and media vendor nodes.
inline std::string Hw(const std::string& guid, const std::string& tail = "") { return VendorNodeHex(1, 4, guid, tail); }
inline std::string Msg(const std::string& guid, const std::string& tail = "") {
  return VendorNodeHex(3, 10, guid, tail);
}
inline std::string Media(const std::string& guid, const std::string& tail = "") {
  return VendorNodeHex(4, 3, guid, tail);
}

}  // namespace test_support
