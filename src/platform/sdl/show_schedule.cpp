// The window's show timing.
#include "platform/sdl/show_schedule.h"

#include <algorithm>

namespace ravonik {

std::uint64_t ShowSchedule::NextShow(std::uint64_t now, std::uint64_t deadline) const {
  if (!shown_) return now;
  const std::uint64_t start = answer_pointer_ ? now : std::max(now, last_show_ + refresh_period_);
  // Testing the order first keeps the unsigned subtraction from wrapping when the deadline has
  // already passed.
  if (deadline >= start && deadline - start >= cost_) return start;
  return std::max(now, last_show_ + kLongestGapRefreshes * refresh_period_);
}

void ShowSchedule::Shown(std::uint64_t start, std::uint64_t end) {
  const std::uint64_t took = end - std::min(start, end);
  // A slower show counts in full at once, a faster one lowers the cost by an eighth at most: 8000
  // then 1000 gives 7000.
  cost_ = std::max(took, cost_ - cost_ / 8);
  shown_ = true;
  answer_pointer_ = false;
  last_show_ = start;
}

}  // namespace ravonik
