// The refresh a frame of the game's grid runs in.
#include "platform/web/refresh_pacer.h"

#include <algorithm>

namespace ravonik {

namespace {

// Spans longer than this are refreshes the program did not wait for (a pause, a hidden page).
constexpr std::uint64_t kLongestSpanMicroseconds = 100'000;
// A period counts once this many spans agree on it.
constexpr std::size_t kSpansForPeriod = 3;

}  // namespace

void RefreshPacer::Refreshed(std::uint64_t at) {
  if (last_ && at > *last_ && at - *last_ <= kLongestSpanMicroseconds) {
    spans_[spans_seen_ % kSpans] = at - *last_;
    ++spans_seen_;
  }
  last_ = at;
  current_ = at;
}

std::optional<std::uint64_t> RefreshPacer::Period() const {
  const std::size_t count = std::min(spans_seen_, kSpans);
  if (count < kSpansForPeriod) return std::nullopt;
  // The median: a refresh the program missed, or one that came late, moves it little.
  std::array<std::uint64_t, kSpans> sorted = spans_;
  std::nth_element(sorted.begin(), sorted.begin() + count / 2, sorted.begin() + count);
  return sorted[count / 2];
}

bool RefreshPacer::RunsInThisRefresh(std::uint64_t deadline) const {
  if (!current_) return false;
  if (deadline <= *current_) return true;
  const std::optional<std::uint64_t> period = Period();
  return period && deadline < *current_ + *period && deadline - *current_ <= kMostEarlyMicroseconds;
}

}  // namespace ravonik
