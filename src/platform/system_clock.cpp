/*
 * Takes one realtime clock reading for all four fields; nanoseconds are cut, not rounded, to
 * hundredths: 987'654'321 gives 98.
 */
#include "platform/system_clock.h"

#include <ctime>

namespace ravonik {

TimeOfDay SystemLocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace ravonik
