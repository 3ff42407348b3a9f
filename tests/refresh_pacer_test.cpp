#include "platform/web/refresh_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ravonik {
namespace {

// A 60 Hz screen: a refresh every 16,667 microseconds.
constexpr std::uint64_t kRefresh = 16'667;

RefreshPacer SeenRefreshes(const std::vector<std::uint64_t>& at) {
  RefreshPacer pacer;
  for (std::uint64_t t : at) pacer.Refreshed(t);
  return pacer;
}

TEST(RefreshPacer, AFrameRunsInTheLastRefreshBeforeItsDeadline) {
  const RefreshPacer pacer = SeenRefreshes({0, kRefresh, 2 * kRefresh, 3 * kRefresh});
  ASSERT_EQ(pacer.Period(), kRefresh);
  const std::uint64_t now = 3 * kRefresh;
  struct Case {
    std::uint64_t deadline;
    bool runs;
  };
  const Case cases[] = {
      {now - 3'000, true},              // late already
      {now, true},                      // due at the refresh itself
      {now + 10'000, true},             // the 100 Hz frame after it
      {now + kRefresh - 1, true},       // just before the next refresh
      {now + kRefresh, false},          // the next refresh's own
      {now + kRefresh + 5'000, false},  // further on
  };
  for (const Case& c : cases) EXPECT_EQ(pacer.RunsInThisRefresh(c.deadline), c.runs) << c.deadline;
}

TEST(RefreshPacer, NoFrameRunsEarlyOutsideARefreshOrBeforeThePeriodIsKnown) {
  RefreshPacer pacer = SeenRefreshes({0, kRefresh});
  EXPECT_FALSE(pacer.Period());
  EXPECT_FALSE(pacer.RunsInThisRefresh(kRefresh + 5'000));  // one span is no period yet
  EXPECT_TRUE(pacer.RunsInThisRefresh(kRefresh));           // but one that is due runs

  pacer = SeenRefreshes({0, kRefresh, 2 * kRefresh, 3 * kRefresh});
  pacer.Left();  // the browser had control meanwhile: the callback is over
  EXPECT_FALSE(pacer.RunsInThisRefresh(3 * kRefresh + 5'000));
  EXPECT_FALSE(RefreshPacer{}.RunsInThisRefresh(0));
}

TEST(RefreshPacer, ThePeriodIsTheUsualSpanAndFramesRunAtMostALittleEarly) {
  // Refreshes the program did not wait for (a frame that ran long, a late callback) and a pause
  // of a second do not change the period.
  const RefreshPacer missed = SeenRefreshes({0, kRefresh, 3 * kRefresh, 4 * kRefresh, 5 * kRefresh + 4'000,
                                             6 * kRefresh, 66 * kRefresh, 67 * kRefresh});
  EXPECT_EQ(missed.Period(), kRefresh);

  // A screen refreshing 30 times a second: a frame due more than 20 ms on waits for its deadline.
  constexpr std::uint64_t kSlow = 33'333;
  const RefreshPacer slow = SeenRefreshes({0, kSlow, 2 * kSlow, 3 * kSlow});
  EXPECT_TRUE(slow.RunsInThisRefresh(3 * kSlow + RefreshPacer::kMostEarlyMicroseconds));
  EXPECT_FALSE(slow.RunsInThisRefresh(3 * kSlow + RefreshPacer::kMostEarlyMicroseconds + 1));
}

}  // namespace
}  // namespace ravonik
