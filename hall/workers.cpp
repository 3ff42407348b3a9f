// The verifier workers' loop: take, replay, finish; a job whose verifier could not run is given
// back, and refused once it has been tried as often as a lapsed lease allows.
#include "workers.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace ravonik::hall {

// Opens one connection for each verifier thread and one more for lease renewal, so that a board is
// used by a single thread once Start has run. Workers begin only with Start.
Workers::Workers(const std::string& connection, Verifier verifier, WorkerSettings settings, Metrics* metrics)
    : verifier_(std::move(verifier)), settings_(settings), metrics_(metrics) {
  // The zero-filled buffer and the length one short of it keep the name terminated even when it is
  // cut; if the call fails, "?" stands.
  char host[256] = "?";
  gethostname(host, sizeof host - 1);
  name_ = std::string(host) + ":" + std::to_string(getpid());
  for (unsigned i = 0; i < settings_.verifiers; ++i)
    boards_.push_back(std::make_unique<JobBoard>(connection));
  lease_board_ = std::make_unique<JobBoard>(connection);
  for (auto& board : boards_) board->connection().Listen(kJobsNewChannel);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw StoreError("cannot make the workers' eventfd");
}

Workers::~Workers() {
  Stop();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void Workers::Start() {
  for (auto& board : boards_) threads_.emplace_back([this, b = board.get()] { Run(*b); });
  threads_.emplace_back([this] { KeepLeases(); });
}

// May be called again: once the threads are joined, a later call returns at once. A verification
// under way is not interrupted, so the join can last as long as its limits allow.
void Workers::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    // Set under the mutex, so that Pause cannot test the flag, miss the notification and then
    // sleep its full time.
    stopping_ = true;
  }
  stop_.notify_all();
  const std::uint64_t one = 1;
  // Nothing here reads the eventfd back, so this one write keeps it readable and wakes each thread
  // in Await, now or later.
  if (write(wake_fd_, &one, sizeof one) < 0) perror("ravonik-hall: waking the workers");
  // Joined without the mutex, which the threads still need to drop their leases.
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void Workers::Await(PgConnection& db, int timeout_ms) {
  // With no socket (a negative descriptor) only the eventfd is polled, and the timeout bounds the
  // wait.
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {db.Socket(), POLLIN, 0}};
  poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
  bool reconnected = false;
  db.Notifications(reconnected);
}

void Workers::Pause(int milliseconds) {
  std::unique_lock lock(mutex_);
  stop_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

void Workers::Run(JobBoard& board) {
  while (!stopping_) {
    std::optional<TakenJob> job;
    try {
      job = board.Take(name_, settings_.lease_seconds);
      if (!job) {
        // A lapsed lease is not told: it is looked for again within a second.
        Await(board.connection(), 1000);
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        // From here KeepLeases renews the job's lease while the replay runs.
        leases_.insert(job->token);
      }
      const auto start = std::chrono::steady_clock::now();
      const Verdict verdict = verifier_.Verify(job->recording);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (metrics_) metrics_->Verified(seconds);
      bool held = false;
      if (verdict.kind == Verdict::Kind::kVerified) {
        // Verify answers kVerified only when `best` is set, so the dereference holds.
        held = board.Store(*job, *verdict.best, verdict.frames, seconds);
      } else if (verdict.kind == Verdict::Kind::kRefused) {
        held = board.Refuse(*job, ErrorAnswer(422, verdict.reason), seconds);
      } else {
        fprintf(stderr, "ravonik-hall: job %lld: %s\n", static_cast<long long>(job->id),
                verdict.reason.c_str());
        // The last allowed attempt ends in a refusal; an earlier one gives the job back for
        // another try.
        held = job->attempts >= kMaxAttempts
                   ? board.Refuse(*job,
                                  ErrorAnswer(500, "the recording could not be verified: " + verdict.reason),
                                  seconds)
                   : board.Release(*job);
      }
      if (!held)
        fprintf(stderr, "ravonik-hall: job %lld: its lease lapsed before it was finished here\n",
                static_cast<long long>(job->id));
      bool reconnected = false;
      board.connection().Notifications(reconnected);
    } catch (const StoreError& e) {
      // The job, if any, keeps its lease until it lapses, and is then taken again.
      fprintf(stderr, "ravonik-hall: %s\n", e.what());
      Pause(1000);
    }
    // Reached after a StoreError too: with its token gone the lease is no longer renewed and can
    // lapse.
    if (job) {
      std::lock_guard lock(mutex_);
      leases_.erase(job->token);
    }
  }
}

void Workers::KeepLeases() {
  // Three renewals fit in a lease: 30 seconds gives one every 10000 ms. Zero counts as one second,
  // giving 333 ms.
  const int every_ms = static_cast<int>(std::max(1u, settings_.lease_seconds) * 1000 / 3);
  while (!stopping_) {
    Pause(every_ms);
    std::vector<std::string> tokens;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the workers are not kept waiting for the mutex during the database call.
      tokens.assign(leases_.begin(), leases_.end());
    }
    try {
      lease_board_->Renew(tokens, settings_.lease_seconds);
    } catch (const StoreError& e) {
      fprintf(stderr, "ravonik-hall: renewing the leases: %s\n", e.what());
    }
  }
}

}  // namespace ravonik::hall
