// The hall's listener for finished jobs. A notification can be missed (the connection lost and
// made again, or a job finished before its wait was there): every job is looked at when its wait
// begins, after a reconnection, and once more before it is answered late.
#include "job_waiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace ravonik::hall {

using SteadyClock = std::chrono::steady_clock;

// Listening starts before any wait can be registered, and on the board's own connection, which
// from Start on belongs to the waiter's thread.
JobWaiter::JobWaiter(const std::string& connection, std::chrono::milliseconds wait)
    : board_(connection), wait_(wait) {
  board_.connection().Listen(kJobsFinishedChannel);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw StoreError("cannot make the waiter's eventfd");
}

JobWaiter::~JobWaiter() {
  Stop();
  // Closed only after Stop has joined the thread, which polls and reads this descriptor.
  close(wake_fd_);
}

void JobWaiter::Start() {
  thread_ = std::thread([this] { Run(); });
}

void JobWaiter::Wake() {
  const std::uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) < 0) perror("ravonik-hall: waking the job waiter");
}

void JobWaiter::Wait(std::int64_t id, Done done, Late late) {
  {
    // The stopping test and the insert share one lock, so a wait is either seen by Stop's swap or
    // refused here.
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      waiting_.emplace(id, Waiting{SteadyClock::now() + wait_, std::move(done), std::move(late)});
      to_check_.insert(id);
      // A moved-from function has no defined state; the explicit null makes the test below mean
      // "not registered".
      late = nullptr;
    }
  }
  if (late) return late();
  Wake();
}

void JobWaiter::Stop() {
  std::multimap<std::int64_t, Waiting> left;
  {
    std::lock_guard lock(mutex_);
    // A second Stop, such as the destructor's after an explicit one, has nothing left to do.
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    // The thread is gone by now, so nothing else can answer these; a waiter that was never started
    // gives its late answers here too.
    left.swap(waiting_);
  }
  for (auto& [id, w] : left) w.late();
}

void JobWaiter::Run() {
  for (;;) {
    int timeout_ms = 1000;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      const auto now = SteadyClock::now();
      for (const auto& [id, w] : waiting_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count();
        // The milliseconds are cut to whole ones, so 1 is added: with 0.4 ms left the poll sleeps
        // 1 ms instead of spinning at 0. A deadline already past gives 0, and with no waits the
        // thread wakes once a second.
        timeout_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(timeout_ms, left + 1)));
      }
      if (!to_check_.empty()) timeout_ms = 0;
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {board_.connection().Socket(), POLLIN, 0}};
    poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    std::uint64_t count = 0;
    // Resets the eventfd's count. A Wake made before the poll stays counted until here, so it is
    // not lost.
    if (read(wake_fd_, &count, sizeof count) < 0) count = 0;

    std::vector<std::int64_t> told;
    bool reconnected = false;
    try {
      for (const std::string& payload : board_.connection().Notifications(reconnected)) {
        try {
          told.push_back(std::stoll(payload));
        } catch (const std::exception&) {
          // Not a job's id: nothing waits for it.
        }
      }
    } catch (const StoreError& e) {
      fprintf(stderr, "ravonik-hall: waiting for jobs: %s\n", e.what());
      // Treated like a reconnection, because notifications may have been missed; the pause keeps a
      // lost database from making this a busy loop.
      reconnected = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::set<std::int64_t> check;
    std::set<std::int64_t> late;
    {
      std::lock_guard lock(mutex_);
      const auto now = SteadyClock::now();
      check.swap(to_check_);
      for (std::int64_t id : told)
        if (waiting_.count(id)) check.insert(id);
      for (const auto& [id, w] : waiting_) {
        if (reconnected) check.insert(id);
        if (w.deadline <= now) {
          check.insert(id);
          late.insert(id);
        }
      }
    }
    // The queries and the callbacks run without the mutex, so Wait is not held up by the database
    // and a callback may call it.
    for (std::int64_t id : check) {
      std::optional<JobState> state;
      try {
        state = board_.State(id);
      } catch (const StoreError& e) {
        fprintf(stderr, "ravonik-hall: waiting for job %lld: %s\n", static_cast<long long>(id), e.what());
      }
      if (!state || !state->finished) continue;
      std::vector<Waiting> finished;
      {
        std::lock_guard lock(mutex_);
        auto [first, last] = waiting_.equal_range(id);
        for (auto it = first; it != last; ++it) finished.push_back(std::move(it->second));
        waiting_.erase(first, last);
      }
      for (Waiting& w : finished) w.done(state->answer);
      late.erase(id);
    }
    std::vector<Waiting> answered_late;
    {
      std::lock_guard lock(mutex_);
      const auto now = SteadyClock::now();
      for (auto it = waiting_.begin(); it != waiting_.end();) {
        // Two submissions of one recording can share a job id: with a 5 s wait and arrivals 2 s
        // apart, the first is answered late and the second stays 2 s more. Only ids looked at in
        // this round are in the set.
        if (late.count(it->first) && it->second.deadline <= now) {
          answered_late.push_back(std::move(it->second));
          it = waiting_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (Waiting& w : answered_late) w.late();
  }
}

}  // namespace ravonik::hall
