// The side notes of text-to-path conversion: what each parser read past, by
// node and parameter, and that collecting them changes nothing in the path.
#include <string>
#include <vector>

#include "devpath/device_path_text.h"
#include "devpath/from_text/parameters.h"
#include "tests/support/devpath_support.h"
#include "tests/support/pool_fixture.h"

namespace {

using test_support::Narrow;
using test_support::ToHex;
using test_support::Widen;

const char* KindName(TextNoteKind kind) {
  switch (kind) {
    case TextNoteKind::NumberNotParsed:
      return "NumberNotParsed";
    case TextNoteKind::NumberTrailingText:
      return "NumberTrailingText";
    case TextNoteKind::NumberTooWide:
      return "NumberTooWide";
    case TextNoteKind::UnknownWord:
      return "UnknownWord";
    case TextNoteKind::GuidNotParsed:
      return "GuidNotParsed";
    case TextNoteKind::Ipv4NotParsed:
      return "Ipv4NotParsed";
    case TextNoteKind::Ipv6NotParsed:
      return "Ipv6NotParsed";
    case TextNoteKind::HexAddressNotParsed:
      return "HexAddressNotParsed";
    case TextNoteKind::ExtraParameters:
      return "ExtraParameters";
  }
  return "?";
}

void Collect(void* context, const TextNote* note) {
  auto* notes = static_cast<std::string*>(context);
  if (!notes->empty()) *notes += " ";
  *notes +=
      std::string(KindName(note->Kind)) + "@" + std::to_string(note->Node) + "." + std::to_string(note->Parameter);
}

struct NoteCase {
  const char* text;
  const char* notes;  // "Kind@node.parameter", space-separated, in text order
};
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.text; }

class TextNotes : public PoolTest, public ::testing::WithParamInterface<NoteCase> {
 protected:
  // The path's bytes, or the error; with the notes collected in *notes.
  std::string Convert(const std::u16string& text, std::string* notes) {
    DevicePathError error;
    UINTN size = 0;
    const TextNoteSink sink = {Collect, notes};
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePathNoted(text.c_str(), &size, &error, notes ? &sink : nullptr);
    if (path == nullptr) return "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
    std::string hex = ToHex(reinterpret_cast<const std::uint8_t*>(path), size);
    PoolFree(path);
    return hex;
  }
  std::string Plain(const std::u16string& text) {
    DevicePathError error;
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* path = TextToDevicePath(text.c_str(), &size, &error);
    if (path == nullptr) return "error: " + Narrow(error.Message, std::char_traits<char16_t>::length(error.Message));
    std::string hex = ToHex(reinterpret_cast<const std::uint8_t*>(path), size);
    PoolFree(path);
    return hex;
  }
};

TEST_P(TextNotes, RecordsWhatTheParsersReadPast) {
  const NoteCase& row = GetParam();
  std::string notes;
  const std::string noted = Convert(Widen(row.text), &notes);
  EXPECT_EQ(notes, row.notes);
  // The same path, with or without a sink.
  EXPECT_EQ(noted, Plain(Widen(row.text)));
  EXPECT_EQ(Convert(Widen(row.text), nullptr), noted);
}

const NoteCase kCases[] = {
    // Clean texts, the canonical forms of their printers, give no note.
    {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)", ""},
    {"Acpi(PNP0A03,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.1,TCP,Static,10.0.0.2,10.0.0.1,255.255.255.0)", ""},
    {"HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI", ""},
    {"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D,0102)/Uart(115200,8,N,1)/VenPcAnsi()", ""},
    {"Ata(Primary,Master,0x0)/UsbClass(0x1,0x2,0x3,0x4,0x5)/Dns(10.0.0.1,10.0.0.2)", ""},
    {"BBS(HD,boot,0x0)/SasEx(0x1,0x2,0x3,SATA,External,Expanded,0x2)/NVMe(0x1,00-11-22-33-44-55-66-77)", ""},
    // Left-out parameters are read by each parser's rule and not noted.
    {"Pci()/CDROM(0x1)/IPv4(10.0.0.1)/UsbClass(,,,,)", ""},
    // Numbers, each under its own node and parameter number.
    {"Pci(zz,0x2)", "NumberNotParsed@1.1"},
    {"Pci(0x1F,2q)", "NumberTrailingText@1.2"},
    {"Pci(0x100,0x2)", "NumberTooWide@1.1"},
    {"Pci(0,0)/Scsi(0x10000,0)", "NumberTooWide@2.1"},
    {"Fibre(0x10000000000000000,0)", "NumberTooWide@1.1"},
    {"Ctrl(0x)", "NumberNotParsed@1.1"},
    {"BMC(0,0x1g)", "NumberTrailingText@1.2"},
    {"SAS(0,0,0,SAS,Internal,Direct,0x1,0x1ZZ)", "NumberTrailingText@1.8"},
    {"SasEx(0,0,0,SAS,Middle,Direct,0)", "NumberNotParsed@1.5"},
    {"NVMe(1,100-0-0-0-0-0-0-0)", "NumberTooWide@1.2"},
    {"IPv6(::1,TCP,Static,::2,0x1FF,::3)", "NumberTooWide@1.5"},
    // Words.
    {"UartFlowCtrl(Software)", "UnknownWord@1.1"},
    {"IPv4(10.0.0.1,TCP,Fixed,10.0.0.2)", "UnknownWord@1.3"},
    {"iSCSI(name,0,0,CRC32,None,CHAP_BI,UDP)", "UnknownWord@1.4 UnknownWord@1.7"},
    {"Ata(Tertiary,Master,0)", "NumberNotParsed@1.1"},
    // GUIDs and addresses not parsed to their end.
    {"VenMedia(E0C14753-F9BE-11D2-9A0C-0090273FC14DX)", "GuidNotParsed@1.1"},
    {"Fv(not-a-guid)", "GuidNotParsed@1.1"},
    {"IPv4(10.0.0.1x,TCP,Static,10.0.0)", "Ipv4NotParsed@1.1 Ipv4NotParsed@1.4"},
    {"IPv6(::1x)", "Ipv6NotParsed@1.1"},
    {"Dns(::1,::2:)", "Ipv6NotParsed@1.2"},
    {"MAC(5254001234,0x1)/Bluetooth(00112233445566)", "HexAddressNotParsed@1.1 HexAddressNotParsed@2.1"},
    // Parameters the keyword does not take.
    {"Pci(0,0,0)", "ExtraParameters@1.3"},
    {"VenPcAnsi(1)", "ExtraParameters@1.1"},
    {"PciRoot(0)/Floppy(0,1,2)", "ExtraParameters@2.2"},
    {"VirtualDisk(0,0,0,E0C14753-F9BE-11D2-9A0C-0090273FC14D)", "ExtraParameters@1.4"},
    {"AcpiAdr(1,,2)", "ExtraParameters@1.2"},
    // The kinds of UEFI 2.10 and 2.11, by the same rules.
    {"NvdimmAcpiAdr(0x1)/NVDIMM(01234567-89AB-CDEF-0123-456789ABCDEF)/RestService(1,2)/"
     "RestService(255,1,01234567-89AB-CDEF-0123-456789ABCDEF,00FF)/NVMEoF(nqn.x,eui.0011223344556677)",
     ""},
    {"NvdimmAcpiAdr(0x100000000)/NvdimmAcpiAdr(1,2)", "NumberTooWide@1.1 ExtraParameters@2.2"},
    {"NVDIMM(01234567-89AB-CDEF-0123-456789ABCDE)", "GuidNotParsed@1.1"},
    {"RestService(256,x)/RestService(1,2,3)", "NumberTooWide@1.1 NumberNotParsed@1.2 ExtraParameters@2.3"},
    {"RestService(255,1,guid)/RestService(255,1,01234567-89AB-CDEF-0123-456789ABCDEF,00,1)",
     "GuidNotParsed@1.3 ExtraParameters@2.5"},
    {"NVMEoF(n,urn:uuid:4eff7f8e)/NVMEoF(n,eui.00112233445566)/NVMEoF(n,nguid.00)/NVMEoF(n,eui.0011223344556677,1)",
     "GuidNotParsed@1.2 NumberNotParsed@2.2 UnknownWord@3.2 ExtraParameters@4.3"},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextNotes, ::testing::ValuesIn(kCases));

// A node that fails to build ends the conversion with its error whatever was
// noted before it, and the notes stay those of the nodes read.
TEST_F(PoolTest, NotesOfAFailedConversionAreThoseOfTheNodesRead) {
  std::string notes;
  const TextNoteSink sink = {Collect, &notes};
  DevicePathError error;
  UINTN size = 0;
  EXPECT_EQ(TextToDevicePathNoted(u"Pci(1,2,3)/Dns()", &size, &error, &sink), nullptr);
  EXPECT_EQ(Narrow(error.Message, std::char_traits<char16_t>::length(error.Message)), "cannot build node 2: Dns(...)");
  EXPECT_EQ(notes, "ExtraParameters@1.3");
}

// A cursor that reads LIST where it stands in a text, closed by a ')' that
// it must not read as part of the last parameter, beside one that splits
// every parameter of a copy; each with its notes, when they are wanted.
struct CursorPair {
  CursorPair(const std::u16string& List, bool Noting)
      : SplitList(List),
        Text(List + u")"),
        Room(List.size() + 1),
        Scratch{reinterpret_cast<UINT8*>(Room.data()), 0, Room.size() * sizeof(CHAR16), nullptr},
        Measured(Text.data(), List.size(), &Scratch, Noting ? &MeasuredSink : nullptr, 1, nullptr),
        Split(SplitList.data(), Noting ? &SplitSink : nullptr, 1) {}

  std::string MeasuredNotes, SplitNotes;
  const TextNoteSink MeasuredSink = {Collect, &MeasuredNotes}, SplitSink = {Collect, &SplitNotes};
  std::u16string SplitList;
  const std::u16string Text;
  std::vector<CHAR16> Room;
  PoolBuffer Scratch;
  ParameterCursor Measured;
  ParameterCursor Split;
};

// Check(Measured, Split, Hexadecimal) on a new pair of cursors over List, in
// both radixes, with notes and without; the notes of the two must match.
template <typename Check>
void ForEachReading(const std::u16string& List, Check CheckReadings) {
  for (const bool Hexadecimal : {false, true}) {
    for (const bool Noting : {false, true}) {
      SCOPED_TRACE(testing::Message() << '"' << Narrow(List) << "\" hex " << Hexadecimal << " notes " << Noting);
      CursorPair Cursors(List, Noting);
      CheckReadings(Cursors.Measured, Cursors.Split, Hexadecimal);
      ASSERT_EQ(Cursors.MeasuredNotes, Cursors.SplitNotes);
    }
  }
}

// A measured cursor reads a number that makes up its whole parameter from
// the caller's text, copying the list only when a parameter is taken as a
// text. Against a cursor that splits every parameter of a copy, over every
// list of up to five characters from blanks, zeros, radix marks, digits, a
// letter and commas: the same values, texts, notes and rest of the list.
TEST(ParameterCursorNumbers, ReadFromTheListAsFromTheSplitParameter) {
  for (const std::u16string& List : test_support::AllTexts(u" \t0xX1Fg,", 5)) {
    ForEachReading(List, [](ParameterCursor& Measured, ParameterCursor& Split, bool Hexadecimal) {
      for (int Parameter = 0; Parameter < 4; ++Parameter) {
        if (Parameter == 2) {
          // A parameter taken as text, then numbers again from the copy.
          ASSERT_EQ(std::u16string(Measured.Next()), std::u16string(Split.Next()));
        } else if (Hexadecimal) {
          ASSERT_EQ(Measured.HexNumber<UINT8>(), Split.HexNumber<UINT8>());
        } else {
          ASSERT_EQ(Measured.Number<UINT16>(), Split.Number<UINT16>());
        }
        ASSERT_EQ(Measured.AtEnd(), Split.AtEnd());
        ASSERT_EQ(Measured.Taken(), Split.Taken());
      }
      // What is left reads the same, taken as a text.
      ASSERT_EQ(std::u16string(Measured.Remaining()), std::u16string(Split.Remaining()));
    });
  }
}

// Reads every parameter of List as a number, from the list itself and from
// the split parameters, in both radixes, with notes and without: wide and
// narrow fields in turn, so that values past the field are among them.
void ExpectNumbersReadAsFromTheSplitParameter(const std::u16string& List) {
  ForEachReading(List, [](ParameterCursor& Measured, ParameterCursor& Split, bool Hexadecimal) {
    for (int Parameter = 0; !Split.AtEnd(); ++Parameter) {
      if (Hexadecimal) {
        ASSERT_EQ(Measured.HexNumber<UINT64>(), Split.HexNumber<UINT64>());
      } else if (Parameter % 2 == 0) {
        ASSERT_EQ(Measured.Number<UINT64>(), Split.Number<UINT64>());
      } else {
        ASSERT_EQ(Measured.Number<UINT8>(), Split.Number<UINT8>());
      }
      ASSERT_EQ(Measured.AtEnd(), Split.AtEnd());
      ASSERT_EQ(Measured.Taken(), Split.Taken());
    }
  });
}

// The numbers read from the list itself stop at 15 digits, which cannot
// overflow; longer ones, and those whose value is past the field with notes
// wanted, are read from the split parameter. Both sides of those bounds, in
// both radixes, read as from the split parameter.
TEST(ParameterCursorNumbers, LongNumbersReadAsFromTheSplitParameter) {
  const std::u16string Lists[] = {
      u"123456789012345,1234567890123456,12345678901234567",
      u"0x123456789ABCDEF,0x123456789ABCDEF0,0x123456789ABCDEF01",
      u"0xFFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF,0x1FFFFFFFFFFFFFFFF",
      u"18446744073709551615,18446744073709551616,99999999999999999999",
      u"000000000000001,0000000000000001,0x0000000000000001",
      u"255,256,0xFF,0x100,65535,65536",
      u"0X1f,0x,x1,0,00x2,9",
  };
  for (const std::u16string& List : Lists) ExpectNumbersReadAsFromTheSplitParameter(List);
}

// Each radix's digits end where the split reading's do: at the characters
// just outside '0' to '9', 'A' to 'F' and 'a' to 'f', and at a letter after
// decimal digits.
TEST(ParameterCursorNumbers, DigitsEndAsInTheSplitParameter) {
  const std::u16string Lists[] = {
      u"9/,19:,90,0x9/,0x9:,0xA@,0xFG,0xa`,0xfg,0xaf09",
      u"1a,1A,9f,12G,3g,7:,8/,1\u0130,0x1\u0141,0x1\u0161",
  };
  for (const std::u16string& List : Lists) ExpectNumbersReadAsFromTheSplitParameter(List);
}

}  // namespace
