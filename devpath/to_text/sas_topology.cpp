#include "devpath/to_text/sas_topology.h"

#include "devpath/nodes/messaging_storage.h"

void AppendSasTopology(TextAccumulator* Str, UINT16 DeviceTopology) {
  const UINT8 LowByte = static_cast<UINT8>(DeviceTopology);
  const UINT16 Kind = DeviceTopology & 0x0F;

  // Only the low byte tells whether there is any topology information.
  if ((LowByte & 0x8F) == 0) {
    AppendFormatted(Str, u"%s,0,0,0", SasNoTopologyWord);
    return;
  }
  // Kinds 3 to 15, and bit 7, are not decoded: the whole word is shown.
  if (Kind > 2 || (LowByte & 0x80) != 0) {
    AppendFormatted(Str, u"0x%x,0,0,0", DeviceTopology);
    return;
  }

  const CHAR16* Bus = WordOfValue(WordsOf(SasBusWords), (LowByte & 0x10) != 0);
  const CHAR16* Location = WordOfValue(WordsOf(SasLocationWords), (LowByte & 0x20) != 0);
  const CHAR16* Connection = WordOfValue(WordsOf(SasConnectionWords), (LowByte & 0x40) != 0);
  AppendFormatted(Str, u"%s,%s,%s,", Bus, Location, Connection);
  if (Kind == 1) {
    AppendFormatted(Str, u"0");
  } else {
    // Kind 2: bits 8 to 15 hold the drive bay number minus one.
    AppendFormatted(Str, u"0x%x", static_cast<UINT32>(DeviceTopology >> 8) + 1);
  }
}
