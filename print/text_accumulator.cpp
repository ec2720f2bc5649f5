#include "print/text_accumulator.h"

CHAR16* AppendFormattedArgs(TextAccumulator* Str, const CHAR16*, FormatArgList) { return Str->Str; }
