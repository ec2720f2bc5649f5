#include "devpath/from_text/sas_topology.h"

#include "devpath/core/number.h"

UINT16 SasTopologyFromText(const CHAR16* Kind, const CHAR16* Location, const CHAR16* Connection,
                           const CHAR16* DriveBay) {
  if (SameText(Kind, u"NoTopology")) return 0;

  const BOOLEAN IsSata = SameText(Kind, u"SATA");
  if (!IsSata && !SameText(Kind, u"SAS")) return static_cast<UINT16>(TextToUintAuto(Kind));

  const UINTN Bay = TextToUintAuto(DriveBay);
  // The bay number minus one keeps its low 8 bits in bits 8 to 15.
  UINT16 Topology = Bay == 0 ? 0x0001 : static_cast<UINT16>(((Bay - 1) << 8) | 0x0002);
  if (IsSata) Topology |= 0x0010;

  UINTN External;
  if (SameText(Location, u"External")) {
    External = 1;
  } else if (SameText(Location, u"Internal")) {
    External = 0;
  } else {
    External = TextToUintAuto(Location) & 1;
  }
  Topology = static_cast<UINT16>(Topology | (External << 5));

  UINTN Expanded;
  if (SameText(Connection, u"Expanded")) {
    Expanded = 1;
  } else if (SameText(Connection, u"Direct")) {
    Expanded = 0;
  } else {
    Expanded = TextToUintAuto(Connection) & 3;
  }
  return static_cast<UINT16>(Topology | (Expanded << 6));
}
