// The format engine for a caller that has already measured its format: the
// growable text checks the format once and then runs the engine twice over
// it, so the two runs skip the measurement that FormatCore makes.
#pragma once

#include "print/format.h"

// FormatCore for a Format that is not null and holds at most MaxTextLength
// characters (UCS-2 or ASCII as the flags say); everything else is as for
// FormatCore.
UINTN FormatCoreMeasured(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args);
