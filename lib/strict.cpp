// The strict conversion from text: what it refuses that the lenient one
// quietly turns into something other than the text says.
#include "lib/devpath_library.h"

namespace libdevpath {

// No check refuses anything yet: DEVPATH_STRICT converts as the lenient
// conversion does. Each check adds its message here, in text order.
std::vector<std::string> StrictProblems(std::u16string_view) { return {}; }

}  // namespace libdevpath
