// Verification as jobs in PostgreSQL, shared by every hall and worker on one database: a hall
// admits a submission against its address's spending of the last minute and leaves its job; a
// worker takes the next one (the address that has least running and spent least first) with
// FOR UPDATE SKIP LOCKED under a lease that expires, and finishes it in one transaction with its
// entry, guarded by its lease's token, so that a job taken again after its lease lapsed is never
// finished twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "answers.h"
#include "pg_connection.h"

namespace ravonik::hall {

// Channels of NOTIFY: a job left (workers listen), and a job finished (halls listen; the job's id
// is the payload).
inline constexpr const char* kJobsNewChannel = "ravonik_jobs_new";
inline constexpr const char* kJobsFinishedChannel = "ravonik_jobs_finished";
// A job whose lease lapsed this many times (its workers died on it) is refused instead.
inline constexpr int kMaxAttempts = 3;

struct NewJob {
  std::string name, sha256, recording, address;
  std::uint64_t cost = 0;  // the recording's mouse reads
};

struct TakenJob {
  std::int64_t id = 0;
  std::string token;  // the lease's, which every later change of the job names
  std::string name, sha256, recording, address, address_hash;
  int attempts = 0;
};

// A job as a hall answers for it: still waiting (or running), or finished with its answer.
struct JobState {
  bool finished = false;
  Answer answer;
};

struct AddressLimits {
  unsigned submissions_per_minute = 0;  // 0: none
  unsigned verify_budget = 0;           // seconds a minute; 0: none
};

// One connection's worth of jobs; used from one thread at a time.
class JobBoard {
 public:
  explicit JobBoard(const std::string& connection);

  PgConnection& connection() { return db_; }

  // Counts one submission from `address` against its limits, in the database every hall shares:
  // nothing when it is admitted, else its refusal (429).
  std::optional<Answer> Admit(const std::string& address, const AddressLimits& limits);
  // Leaves the job and tells the workers; a job of the same recording still waiting or running
  // is that job. Gives its id.
  std::int64_t Submit(const NewJob& job);
  // Nothing when there is no such job.
  std::optional<JobState> State(std::int64_t id);
  // The jobs waiting and running now, on every hall and worker.
  struct Counts {
    std::size_t waiting = 0, running = 0;
  };
  Counts Open();

  // For a worker named `worker` (its host and process): the next job, leased for `lease_seconds`,
  // or nothing when none waits. Jobs whose leases lapsed too often are refused first.
  std::optional<TakenJob> Take(const std::string& worker, unsigned lease_seconds);
  // Extends the leases of these tokens' jobs.
  void Renew(const std::vector<std::string>& tokens, unsigned lease_seconds);
  // Stores the entry of a verified job and marks it done, in one transaction, counting the
  // verification's `seconds` to its address; false, and nothing stored, when the lease was lost.
  bool Store(const TakenJob& job, std::int64_t score, std::int64_t frames, double seconds);
  // Marks the job refused with its answer (a 422's reason, or a verifier that failed too often).
  bool Refuse(const TakenJob& job, const Answer& answer, double seconds);
  // Gives the job back to be taken again: its verifier could not run here.
  bool Release(const TakenJob& job);

 private:
  PgConnection db_;
  unsigned admitted_ = 0;
};

}  // namespace ravonik::hall
