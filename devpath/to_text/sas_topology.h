// The text of the SAS DeviceTopology bits, shared by the SasEx printer and the
// SAS form of the messaging vendor printer.
#pragma once

#include "print/text_accumulator.h"
#include "uefi/base.h"

// Appends the four topology pieces (kind, location, connection, drive bay)
// WITHOUT a trailing comma: "NoTopology,0,0,0", "0x%x,0,0,0" with all 16 bits
// of an undecoded topology, or "SAS|SATA,Internal|External,Direct|Expanded,"
// followed by "0" or the drive bay number as "0x%x". The SasEx printer closes
// with ")" directly; the SAS vendor form goes on with ",0x%x)" and Reserved.
void AppendSasTopology(TextAccumulator* Str, UINT16 DeviceTopology);
