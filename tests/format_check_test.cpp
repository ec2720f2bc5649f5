// The compile-time check of format texts against their arguments. Each row
// is a static_assert, so a check that lets a mismatch through (or refuses a
// sound call) fails the build of the tests; a call written with a
// mismatching literal would not build at all, which is why the refused rows
// go through FormatMatches rather than through a front end.
#include "print/format_check.h"

namespace {

enum SmallKind : UINT8 { SmallOne = 1 };
enum WideKind : UINT64 { WideOne = 1 };

// Formats the printers use, with the types they pass.
static_assert(FormatMatches<UINT32, UINT32>(u"Pci(0x%x,0x%x)"));
static_assert(FormatMatches<UINT32, const CHAR16*, UINT32>(u"HD(%u,%s,0x%08x,"));
static_assert(FormatMatches<UINT64, UINT64>(u"0x%lx,0x%lx)"));
static_assert(FormatMatches<const EFI_GUID*>(u"%g"));
static_assert(FormatMatches<UINT64, UINT8, CHAR16, const CHAR16*>(u"Uart(%lu,%d,%c,%s)"));
static_assert(FormatMatches<const CHAR8*, const CHAR8*>(u"%a,%a"));
static_assert(FormatMatches<EFI_STATUS, const EFI_TIME*>(u"%r %t"));
static_assert(FormatMatches<>(u"VenPcAnsi()"));
static_assert(FormatMatches<>(u"100%% %z %5%"));  // '%', 'z' and '%' print themselves
static_assert(FormatMatches<int, const CHAR8*>(u"%*a"));
static_assert(FormatMatches<UINTN, int, UINT32>(u"%*.*d"));
static_assert(FormatMatches<UINT16, UINT32>(u"%-08ld %Lx"));  // 'l' takes any integer
static_assert(FormatMatches<const void*, UINT64>(u"%p %p"));
static_assert(FormatMatches<decltype(nullptr), decltype(nullptr)>(u"%s%a"));  // null texts print as such
static_assert(FormatMatches<UINT32>(u"%d%"));                                 // a trailing '%' takes nothing
static_assert(FormatMatches<UINT32>(u"%d\n"));
static_assert(FormatMatches<UINT32, UINT32, UINT32>("%02d/%02d/%04d"));  // ASCII formats too
static_assert(FormatMatches<SmallKind, WideKind>(u"%d %lx"));            // an enumeration as the integer of its size

// Mismatches that must fail the build.
static_assert(!FormatMatches<UINT64>(u"%x"));  // the upper half would be lost
static_assert(!FormatMatches<INT64>(u"%d"));
static_assert(!FormatMatches<UINT64>(u"%08X"));
static_assert(!FormatMatches<const CHAR8*>(u"%s"));   // ASCII text to a UCS-2 directive
static_assert(!FormatMatches<const CHAR16*>(u"%a"));  // and the reverse
static_assert(!FormatMatches<UINT32>(u"%s"));
static_assert(!FormatMatches<const CHAR16*>(u"%g"));
static_assert(!FormatMatches<UINT32>(u"%r"));     // a status is 64 bits
static_assert(!FormatMatches<UINT32>(u"%c"));     // 'c' reads 16 bits
static_assert(!FormatMatches<UINT32>(u"%x,%x"));  // too few arguments
static_assert(!FormatMatches<>(u"%*d"));
static_assert(!FormatMatches<UINT32>(u"%*d"));         // '*' takes an argument of its own
static_assert(!FormatMatches<UINT32, UINT32>(u"%x"));  // too many
static_assert(!FormatMatches<UINT32>(u"%%"));
static_assert(!FormatMatches<UINT32>(u"abc"));
static_assert(!FormatMatches<const CHAR16*, UINT32>(u"%*s"));  // '*' given a text
static_assert(!FormatMatches<const UINT8*>(u"%x"));            // a pointer is not a number
static_assert(!FormatMatches<WideKind>(u"%x"));
static_assert(!FormatMatches<float>(u"%d"));  // no directive takes it

// The check is on the format's characters only: the literal's terminator
// ends it, whatever follows.
static_assert(FormatMatches<UINT32>(u"%x\0%x"));

}  // namespace
