#include "platform/refresh_pacer.h"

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

TEST(RefreshPacer, AFrameWaitsALittlePastItsDeadlineOnlyForARefreshThatIsDue) {
  // The last refresh at 3 * kRefresh; the next is due at 4 * kRefresh.
  const RefreshPacer pacer = SeenRefreshes({0, kRefresh, 2 * kRefresh, 3 * kRefresh});
  constexpr std::uint64_t kLate = RefreshPacer::kMostLateMicroseconds;
  constexpr std::uint64_t kDue = 4 * kRefresh;
  struct Case {
    const char* what;
    std::uint64_t deadline, now, end;
  };
  const Case cases[] = {
      {"the refresh due before the deadline", kDue + 2'000, kDue - 5'000, kDue + 2'000 + kLate},
      {"the refresh due just after it", kDue - 1'000, kDue - 5'000, kDue - 1'000 + kLate},
      {"the refresh due as late as may be", kDue - kLate, kDue - 5'000, kDue},
      {"the refresh due a moment later", kDue - kLate - 1, kDue - 5'000, kDue - kLate - 1},
      {"the refresh overdue, still waited for", kDue + 2'000, kDue + kLate, kDue + 2'000 + kLate},
      {"the refreshes stopped", kDue + 2'000, kDue + kLate + 1, kDue + 2'000},
  };
  for (const Case& c : cases) EXPECT_EQ(pacer.WaitEnd(c.deadline, c.now), c.end) << c.what;

  // Before the period is known, a frame waits for its deadline only.
  EXPECT_EQ(SeenRefreshes({0, kRefresh}).WaitEnd(kRefresh + 5'000, kRefresh), kRefresh + 5'000);
  EXPECT_EQ(RefreshPacer{}.WaitEnd(5'000, 0), 5'000u);
}

}  // namespace
}  // namespace ravonik
