// The jobs on a real PostgreSQL, which the test starts as the postgres user in a folder of its own:
// the order workers take them in, leases that lapse and the guard on a lapsed one, the jobs
// refused once their workers died too often, a recording's one job, and the limits every hall
// counts in the database.
#include "jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "postgres_server.h"

namespace ravonik::hall {
namespace {

class HallJobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<PostgresServer>("ravonik-jobs-test"); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    RAVONIK_SKIP_WITHOUT(server_->missing());
    connection_ = server_->NewDatabase();
    board_ = std::make_unique<JobBoard>(connection_);
  }

  std::int64_t Leave(const std::string& name, const std::string& address, const std::string& sha = "") {
    return board_->Submit({name, sha.empty() ? "sha-" + name : sha, "recording of " + name, address, 100});
  }

  // The next job's name, or "-" for none.
  std::string TakeName(unsigned lease_seconds = 30) {
    const std::optional<TakenJob> job = board_->Take("test:1", lease_seconds);
    if (!job) return "-";
    taken_.push_back(*job);
    return job->name;
  }

  const TakenJob& Taken(const std::string& name) {
    for (const TakenJob& job : taken_)
      if (job.name == name) return job;
    throw std::runtime_error("not taken: " + name);
  }

  static inline std::unique_ptr<PostgresServer> server_;
  std::string connection_;
  std::unique_ptr<JobBoard> board_;
  std::vector<TakenJob> taken_;
};

TEST_F(HallJobsTest, TheAddressWithFewestRunningThenLeastSpentIsServedFirstThenTheOldestJob) {
  Leave("a1", "10.0.0.1");
  Leave("a2", "10.0.0.1");
  Leave("a3", "10.0.0.1");
  Leave("b1", "10.0.0.2");
  // Nobody runs anything: the oldest. Then a1's address has one running: b1 before the older a2.
  EXPECT_EQ(TakeName(), "a1");
  EXPECT_EQ(TakeName(), "b1");
  // Both have one running: the older.
  EXPECT_EQ(TakeName(), "a2");
  ASSERT_TRUE(board_->Store(Taken("a1"), 100, 10, 5.0));
  ASSERT_TRUE(board_->Store(Taken("a2"), 100, 10, 5.0));
  ASSERT_TRUE(board_->Refuse(Taken("b1"), ErrorAnswer(422, "no game"), 0.5));
  // None running now: 10.0.0.2 spent less in the last minute, so its newer job comes first.
  Leave("b2", "10.0.0.2");
  EXPECT_EQ(TakeName(), "b2");
  EXPECT_EQ(TakeName(), "a3");
  EXPECT_EQ(TakeName(), "-");
}

TEST_F(HallJobsTest, ALapsedLeaseIsTakenAgainAndItsFirstHolderFinishesNothing) {
  const std::int64_t id = Leave("slow", "10.0.0.1");
  const std::optional<TakenJob> first = board_->Take("test:1", 1);
  ASSERT_TRUE(first);
  // Within its lease, and kept alive past it, nobody else takes it.
  EXPECT_FALSE(board_->Take("test:2", 1));
  board_->Renew({first->token}, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(board_->Take("test:2", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const std::optional<TakenJob> second = board_->Take("test:2", 30);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, id);
  EXPECT_EQ(second->attempts, 2);
  // The first holder's every finish is refused, and changes nothing.
  EXPECT_FALSE(board_->Store(*first, 999, 10, 1.0));
  EXPECT_FALSE(board_->Refuse(*first, ErrorAnswer(422, "late"), 1.0));
  EXPECT_FALSE(board_->Release(*first));
  EXPECT_FALSE(board_->State(id)->finished);
  ASSERT_TRUE(board_->Store(*second, 250, 10, 1.0));
  const std::optional<JobState> state = board_->State(id);
  ASSERT_TRUE(state && state->finished);
  EXPECT_EQ(state->answer.status, 201);
  EXPECT_NE(state->answer.body.find("\"score\":250"), std::string::npos) << state->answer.body;
  // Finished once: the second holder cannot finish it again either.
  EXPECT_FALSE(board_->Store(*second, 250, 10, 1.0));
}

TEST_F(HallJobsTest, AJobWhoseWorkersDiedTooOftenIsRefusedAndAReleasedOneWaitsAgain) {
  const std::int64_t id = Leave("deadly", "10.0.0.1");
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::optional<TakenJob> job = board_->Take("test:1", 1);
    ASSERT_TRUE(job) << "attempt " << attempt;
    EXPECT_EQ(job->attempts, attempt);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  EXPECT_FALSE(board_->Take("test:1", 1));
  const std::optional<JobState> state = board_->State(id);
  ASSERT_TRUE(state && state->finished);
  EXPECT_EQ(state->answer.status, 500);

  // A job given back waits to be taken again at once, its attempt counted.
  Leave("given back", "10.0.0.1");
  const std::optional<TakenJob> job = board_->Take("test:1", 30);
  ASSERT_TRUE(job);
  EXPECT_TRUE(board_->Release(*job));
  const std::optional<TakenJob> again = board_->Take("test:1", 30);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, job->id);
  EXPECT_EQ(again->attempts, 2);
}

TEST_F(HallJobsTest, ARecordingHasOneJobWhileItWaitsAndANewOneOnceItIsFinished) {
  const std::int64_t first = Leave("one", "10.0.0.1", "same");
  EXPECT_EQ(Leave("again", "10.0.0.2", "same"), first);
  EXPECT_EQ(board_->Open().waiting, 1u);
  ASSERT_EQ(TakeName(), "one");
  EXPECT_EQ(Leave("while running", "10.0.0.2", "same"), first);
  EXPECT_EQ(board_->Open().running, 1u);
  ASSERT_TRUE(board_->Refuse(Taken("one"), ErrorAnswer(422, "no game"), 0.1));
  EXPECT_NE(Leave("after", "10.0.0.2", "same"), first);
  EXPECT_FALSE(board_->State(first + 1000));
}

TEST_F(HallJobsTest, EveryHallCountsAnAddressesSubmissionsAndVerificationTimeInTheDatabase) {
  // Two halls: a board each, on the same database.
  JobBoard other(connection_);
  const AddressLimits per_minute{2, 0};
  EXPECT_FALSE(board_->Admit("10.0.0.1", per_minute));
  EXPECT_FALSE(other.Admit("10.0.0.1", per_minute));
  std::optional<Answer> refused = board_->Admit("10.0.0.1", per_minute);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_TRUE(other.Admit("10.0.0.1", per_minute));
  EXPECT_FALSE(other.Admit("10.0.0.2", per_minute));

  // The budget: below it taken, at it refused, whichever hall asks.
  const AddressLimits budget{0, 3};
  Leave("costly", "10.0.0.3");
  ASSERT_EQ(TakeName(), "costly");
  ASSERT_TRUE(board_->Store(Taken("costly"), 1, 1, 2.9));
  EXPECT_FALSE(other.Admit("10.0.0.3", budget));
  Leave("costlier", "10.0.0.3");
  ASSERT_EQ(TakeName(), "costlier");
  ASSERT_TRUE(board_->Store(Taken("costlier"), 1, 1, 0.1));
  refused = other.Admit("10.0.0.3", budget);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_NE(refused->body.find("verification time"), std::string::npos) << refused->body;
  EXPECT_FALSE(board_->Admit("10.0.0.4", budget));
}

}  // namespace
}  // namespace ravonik::hall
