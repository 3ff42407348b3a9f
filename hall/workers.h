// Verifier workers on PostgreSQL's jobs: threads that each take a job, replay it in the
// verifier's box, and finish it with its entry or its refusal, and one that keeps their leases
// alive while they replay. `ravonik-hall worker` is these alone; a hall on PostgreSQL runs them
// beside its routes unless told --verifiers 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobs.h"
#include "metrics.h"
#include "verifier.h"

namespace ravonik::hall {

struct WorkerSettings {
  unsigned verifiers = 1;
  // A lease outlives its worker by this long at most; it is renewed every third of it.
  unsigned lease_seconds = 30;
};

class Workers {
 public:
  // Connects each verifier's thread to the database (throws StoreError when it cannot); the
  // replays' times go to `metrics` when there is one.
  Workers(const std::string& connection, Verifier verifier, WorkerSettings settings, Metrics* metrics);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Start();
  // Finishes the replays running, takes no more, and stops the threads.
  void Stop();

 private:
  void Run(JobBoard& board);
  void KeepLeases();
  // Waits until a job is left (a NOTIFY on `db`), `timeout_ms` pass, or Stop.
  void Await(PgConnection& db, int timeout_ms);
  void Pause(int milliseconds);

  Verifier verifier_;
  WorkerSettings settings_;
  Metrics* metrics_;
  std::string name_;  // host:process, in each job a worker takes
  std::vector<std::unique_ptr<JobBoard>> boards_;
  std::unique_ptr<JobBoard> lease_board_;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stop_;
  std::set<std::string> leases_;  // the tokens of the jobs being replayed
  std::vector<std::thread> threads_;
};

}  // namespace ravonik::hall
