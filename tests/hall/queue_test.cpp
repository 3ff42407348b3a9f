// The verifiers' queue: which waiting job runs next, the slot kept for cheap games, the bound on
// waiting jobs, and the per-address ledger behind the limits.
#include "queue.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace ravonik::hall {
namespace {

// A job that holds its verifier until Release().
class Gate {
 public:
  VerifyQueue::Work Job() {
    return [this] {
      started_.set_value();
      released_.get_future().wait();
    };
  }
  void WaitStarted() { started_.get_future().wait(); }
  void Release() { released_.set_value(); }

 private:
  std::promise<void> started_, released_;
};

// The jobs' names in the order they ran.
struct Log {
  std::mutex mutex;
  std::vector<std::string> ran;
  VerifyQueue::Work Job(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
    };
  }
  std::vector<std::string> Ran() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

void WaitUntilIdle(VerifyQueue& queue) {
  while (queue.Waiting() + queue.Running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(HallQueueTest, AnAddressWithManyJobsTakesTurnsWithTheOthers) {
  VerifyQueue queue({.verifiers = 1, .cheap_verifiers = 0, .cheap_cost = 100, .capacity = 10});
  Gate gate;
  Log log;
  ASSERT_TRUE(queue.Push("x", 0, gate.Job(), [] {}));
  gate.WaitStarted();
  for (const char* name : {"a1", "a2", "a3"}) ASSERT_TRUE(queue.Push("a", 0, log.Job(name), [] {}));
  ASSERT_TRUE(queue.Push("b", 0, log.Job("b1"), [] {}));
  ASSERT_TRUE(queue.Push("c", 0, log.Job("c1"), [] {}));
  gate.Release();
  WaitUntilIdle(queue);
  // Each address once before any goes again; within an address, the order they came in.
  EXPECT_EQ(log.Ran(), (std::vector<std::string>{"a1", "b1", "c1", "a2", "a3"}));
}

TEST(HallQueueTest, FirstStepsRunBeforeVerificationsWaiting) {
  VerifyQueue queue({.verifiers = 1, .cheap_verifiers = 0, .cheap_cost = 100, .capacity = 10});
  Gate gate;
  Log log;
  ASSERT_TRUE(queue.Push("x", 0, gate.Job(), [] {}));
  gate.WaitStarted();
  queue.Continue("a", 50, log.Job("replay a"), [] {});
  ASSERT_TRUE(queue.Push("a", 0, log.Job("first a"), [] {}));
  gate.Release();
  WaitUntilIdle(queue);
  EXPECT_EQ(log.Ran(), (std::vector<std::string>{"first a", "replay a"}));
}

TEST(HallQueueTest, ACheapGameDoesNotWaitBehindCostlyOnes) {
  VerifyQueue queue({.verifiers = 1, .cheap_verifiers = 1, .cheap_cost = 100, .capacity = 10});
  Gate costly;
  Log log;
  queue.Continue("a", 1000, costly.Job(), [] {});
  costly.WaitStarted();
  // The costly one waiting is not for the cheap slot; a cheap one takes it while the other
  // verifier is held, and so does one exactly under the threshold, but not one at it.
  queue.Continue("a", 1000, log.Job("costly"), [] {});
  queue.Continue("a", 100, log.Job("at the threshold"), [] {});
  queue.Continue("b", 99, log.Job("cheap"), [] {});
  for (int i = 0; i < 2000 && log.Ran().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.Ran(), (std::vector<std::string>{"cheap"}));
  EXPECT_EQ(queue.Waiting(), 2u);
  costly.Release();
  WaitUntilIdle(queue);
  EXPECT_EQ(log.Ran().size(), 3u);
}

TEST(HallQueueTest, HoldsItsCapacityAndCancelsWhatWaitsWhenStopped) {
  VerifyQueue queue({.verifiers = 1, .cheap_verifiers = 0, .cheap_cost = 100, .capacity = 2});
  Gate gate;
  Log log;
  ASSERT_TRUE(queue.Push("x", 0, gate.Job(), [] {}));
  gate.WaitStarted();
  EXPECT_TRUE(queue.Push("a", 0, log.Job("a1"), log.Job("cancelled a1")));
  EXPECT_TRUE(queue.Push("a", 0, log.Job("a2"), log.Job("cancelled a2")));
  EXPECT_FALSE(queue.Push("b", 0, log.Job("b1"), log.Job("cancelled b1")));
  // A job's next step is never refused: it was taken already.
  queue.Continue("c", 0, log.Job("c1"), log.Job("cancelled c1"));
  EXPECT_EQ(queue.Waiting(), 3u);
  std::thread stopper([&] { queue.Stop(); });
  // Stopping takes the waiting jobs off before the running one ends.
  while (queue.Waiting() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate.Release();
  stopper.join();
  EXPECT_EQ(log.Ran(), (std::vector<std::string>{"cancelled a1", "cancelled a2", "cancelled c1"}));
  EXPECT_FALSE(queue.Push("d", 0, log.Job("d1"), [] {}));
}

TEST(HallQueueTest, TheLedgerCountsAMinutePerAddress) {
  MinuteLedger ledger;
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(ledger.AddOneBelow("a", 2, start));
  EXPECT_TRUE(ledger.AddOneBelow("a", 2, start));
  EXPECT_FALSE(ledger.AddOneBelow("a", 2, start));
  EXPECT_TRUE(ledger.AddOneBelow("b", 2, start));
  ledger.Add("b", 1.5, start + std::chrono::seconds(30));
  EXPECT_DOUBLE_EQ(ledger.Total("b", start + std::chrono::seconds(30)), 2.5);
  // A minute on, the first entries are gone and the later one stays.
  EXPECT_DOUBLE_EQ(ledger.Total("b", start + std::chrono::seconds(61)), 1.5);
  EXPECT_TRUE(ledger.AddOneBelow("a", 2, start + std::chrono::seconds(61)));
  EXPECT_DOUBLE_EQ(ledger.Total("a", start + std::chrono::seconds(100)), 1.0);
  EXPECT_DOUBLE_EQ(ledger.Total("a", start + std::chrono::seconds(122)), 0.0);
}

}  // namespace
}  // namespace ravonik::hall
