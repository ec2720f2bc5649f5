// The format engine for a caller that has already measured its format: the
// growable text checks the format once and then runs the engine over it, so
// those runs skip the measurement that FormatCore makes.
#pragma once

#include "print/format.h"

// FormatCore for a Format that is not null and holds at most MaxTextLength
// characters (UCS-2 or ASCII as the flags say); everything else is as for
// FormatCore.
UINTN FormatCoreMeasured(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args);

// FormatCoreMeasured that reports both results of a writing call: *Written
// is what FormatCore returns, and the result counts every character of the
// expansion, written or not. With CountPastEnd a full buffer does not end the
// call: the rest of the format is counted, so the result is the length of the
// whole expansion (as in count-only mode) while the buffer holds as much of it
// as fits. Without it, the call stops where FormatCore stops.
UINTN FormatAndCount(void* Buffer, UINTN BufferSize, UINTN Flags, const void* Format, FormatArgList Args,
                     bool CountPastEnd, UINTN* Written);
