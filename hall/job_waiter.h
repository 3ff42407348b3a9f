// A hall's wait for the jobs it left: one thread LISTENs for finished jobs and hands each waiting
// submission its answer, or says it is late once its time to wait has passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "jobs.h"

namespace ravonik::hall {

class JobWaiter {
 public:
  using Done = std::function<void(const Answer&)>;
  using Late = std::function<void()>;

  // Connects (throws StoreError when it cannot); a submission waits up to `wait` for its job.
  JobWaiter(const std::string& connection, std::chrono::milliseconds wait);
  ~JobWaiter();
  JobWaiter(const JobWaiter&) = delete;
  JobWaiter& operator=(const JobWaiter&) = delete;

  void Start();
  // Calls `done` with job `id`'s answer once it is finished, or `late` once the wait has passed
  // first: one of the two, once, on the waiter's thread.
  void Wait(std::int64_t id, Done done, Late late);
  // Calls `late` for every wait left, and stops the thread.
  void Stop();

 private:
  struct Waiting {
    std::chrono::steady_clock::time_point deadline;
    Done done;
    Late late;
  };
  void Run();
  void Wake();

  JobBoard board_;
  std::chrono::milliseconds wait_;
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::multimap<std::int64_t, Waiting> waiting_;
  std::set<std::int64_t> to_check_;  // jobs to look at: just left, told finished, or late
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ravonik::hall
