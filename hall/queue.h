// The verifiers' queue: a bounded list of waiting jobs, run by a few threads, shared fairly between
// the addresses that sent them, with a slot kept for cheap games.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravonik::hall {

using Clock = std::chrono::steady_clock;

// Remembers what each address spent in the last minute: submissions counted, or seconds of
// verification.
class MinuteLedger {
 public:
  void Add(const std::string& address, double amount, Clock::time_point now);
  // Adds one when the address's total is below `limit`; false, and nothing added, when not.
  bool AddOneBelow(const std::string& address, double limit, Clock::time_point now);
  // The address's total over the minute before `now`.
  double Total(const std::string& address, Clock::time_point now);

 private:
  using Entries = std::deque<std::pair<Clock::time_point, double>>;
  // The address's entries of the last minute, older ones dropped; called with mutex_ held.
  Entries& Recent(const std::string& address, Clock::time_point now);
  static double Sum(const Entries& entries);

  std::mutex mutex_;
  std::map<std::string, Entries> recent_;
  Clock::time_point last_sweep_{};
};

struct QueueSettings {
  // Threads that run any job.
  unsigned verifiers = 4;
  // Threads beside them that run only jobs cheaper than `cheap_cost`, so that a short game does
  // not wait behind a pile of long ones.
  unsigned cheap_verifiers = 1;
  std::uint64_t cheap_cost = 100'000;
  // Jobs that may wait at once; more are refused.
  std::size_t capacity = 64;
};

// Which waiting job runs next: a first step (told apart by a cost of 0 and `first`) before every
// verification; then the address that has used least verification time in the last minute, and
// among equals the one served longest ago; within an address, the order they came in.
class VerifyQueue {
 public:
  using Work = std::function<void()>;
  explicit VerifyQueue(QueueSettings settings);
  ~VerifyQueue();
  VerifyQueue(const VerifyQueue&) = delete;
  VerifyQueue& operator=(const VerifyQueue&) = delete;

  // Adds a job from `address` costing `cost` (the recording's reads; 0 while unknown) when fewer
  // than the capacity wait; false, and nothing added, when the queue is full. `work` runs on a
  // verifier's thread; `cancel` instead when the queue stops first.
  bool Push(const std::string& address, std::uint64_t cost, Work work, Work cancel);
  // Adds the next step of a job that was taken: never refused, so a submission once queued is
  // answered.
  void Continue(const std::string& address, std::uint64_t cost, Work work, Work cancel);
  // Runs the jobs already running to their end, cancels the waiting ones, and stops the threads.
  void Stop();

  // Verification seconds `address` used in the last minute.
  double Used(const std::string& address) { return used_.Total(address, Clock::now()); }
  std::size_t Waiting();
  std::size_t Running();

 private:
  struct Job {
    std::string address;
    std::uint64_t cost;
    bool first;  // a first step, which runs before any verification waiting
    std::uint64_t order;
    Work work, cancel;
  };
  void Add(Job job);
  void Run(bool cheap_only);
  // The index in waiting_ of the job to run next on a thread that takes (cheap_only) cheap jobs
  // alone, or waiting_.size() when none fits.
  std::size_t Pick(bool cheap_only, Clock::time_point now);

  QueueSettings settings_;
  MinuteLedger used_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Job> waiting_;
  std::map<std::string, unsigned> running_by_address_;
  std::map<std::string, std::uint64_t> last_served_;
  std::uint64_t next_order_ = 0, served_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ravonik::hall
