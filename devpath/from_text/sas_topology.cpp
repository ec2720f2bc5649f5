/*
 * Packs four text parameters into a 16-bit word, looking location and connection up in word tables
 * first and converting them as numbers when no word matches.
 */
#include "devpath/from_text/sas_topology.h"

#include "devpath/core/number.h"
#include "devpath/nodes/messaging_storage.h"

namespace {

// A word of the table, or the number conversion of the text.
UINT64 WordOrNumber(ParameterCursor* Parameters, FieldWords Words, const CHAR16* Text, UINTN Parameter) {
  UINT32 Value;
  if (ParameterCursor::FindWord(Words, Text, &Value)) return Value;
  return Parameters->NumberAt<UINT64>(Text, Parameter);
}

}  // namespace

UINT16 SasTopologyFromText(ParameterCursor* Parameters) {
  const UINTN First = Parameters->Taken() + 1;
  // All four are taken before Kind is judged, so the caller's next parameter is the same on every
  // path.
  const CHAR16* Kind = Parameters->Next();
  const CHAR16* Location = Parameters->Next();
  const CHAR16* Connection = Parameters->Next();
  const CHAR16* DriveBay = Parameters->Next();
  if (SameText(Kind, SasNoTopologyWord)) return 0;

  UINT32 Bus;
  if (!ParameterCursor::FindWord(WordsOf(SasBusWords), Kind, &Bus)) return Parameters->NumberAt<UINT16>(Kind, First);

  const UINT64 Bay = Parameters->NumberAt<UINT64>(DriveBay, First + 3);
  // The bay number minus one keeps its low 8 bits in bits 8 to 15.
  UINT64 Topology = Bay == 0 ? 0x0001 : (((Bay - 1) & 0xFF) << 8) | 0x0002;
  Topology |= Bus << 4;
  // The masks keep a large number out of the neighbouring fields: Location 2 leaves bit 5 clear.
  Topology |= (WordOrNumber(Parameters, WordsOf(SasLocationWords), Location, First + 1) & 1) << 5;
  Topology |= (WordOrNumber(Parameters, WordsOf(SasConnectionWords), Connection, First + 2) & 3) << 6;
  // Kind SATA, Location 1, Connection 2 and DriveBay 3 give 0x0202 | 0x10 | 0x20 | 0x80 = 0x02B2.
  return static_cast<UINT16>(Topology);
}
