// The machine's local wall clock, shared by the backends that run on a real clock.
#pragma once

#include "platform/backend.h"

namespace ravonik {

// The local time of day now, to the hundredth of a second.
TimeOfDay SystemLocalTimeOfDay();

}  // namespace ravonik
