// The SAS DeviceTopology word from its four text parameters, shared by the
// "SAS" and "SasEx" parsers.
#pragma once

#include "devpath/from_text/parameters.h"
#include "uefi/base.h"

// Takes the next four parameters: Kind, Location, Connection, DriveBay.
// Kind "NoTopology" gives 0; a Kind that is neither "SATA" nor "SAS" gives its
// number conversion (16 bits) and the other three are not read. Otherwise the
// drive bay, bus, location and connection bits are assembled: DriveBay 0 gives
// kind 1 (a device), any other bay kind 2 with bay − 1 in bits 8 to 15;
// "SATA" sets bit 4; Location "External"/"Internal" or its number AND 1 goes
// to bit 5; Connection "Expanded"/"Direct" or its number AND 3 to bits 6-7.
// Every word comparison is whole-text and with case (the words:
// devpath/nodes/messaging_storage.h).
UINT16 SasTopologyFromText(ParameterCursor* Parameters);
