// The jobs' statements on PostgreSQL, each a prepared statement, and the transactions that admit,
// take and finish a job.
#include "jobs.h"

#include <random>

#include "entries.h"
#include "operator_commands.h"

namespace ravonik::hall {
namespace {

// Taken under a lock on the address, so that two halls counting one address at once count both.
constexpr Sql kLockAddress{"lock_address", "SELECT pg_advisory_xact_lock(hashtext($1))", 1};
constexpr Sql kSpent{"spent",
                     "SELECT COALESCE(SUM(submissions), 0), COALESCE(SUM(seconds), 0) FROM address_spend "
                     "WHERE address_hash = $1 AND at > CURRENT_TIMESTAMP - interval '1 minute'",
                     1};
constexpr Sql kSpend{"spend",
                     "INSERT INTO address_spend (address_hash, submissions, seconds) VALUES ($1, $2, $3)", 3};
constexpr Sql kForget{"forget",
                      "DELETE FROM address_spend WHERE at < CURRENT_TIMESTAMP - interval '2 minutes'", 0};
// The job, or the one of the same recording that waits or runs already (the insert's snapshot
// does not see its own row, so one of the two halves gives the id).
constexpr Sql kSubmit{
    "submit",
    "WITH new AS (INSERT INTO jobs (name, sha256, recording, address, address_hash, cost) "
    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (sha256) WHERE state IN ('waiting', 'running') DO NOTHING "
    "RETURNING id) "
    "SELECT id FROM new UNION ALL "
    "SELECT id FROM jobs WHERE sha256 = $2 AND state IN ('waiting', 'running') LIMIT 1",
    6};
constexpr Sql kTellNew{"tell_new", "SELECT pg_notify('ravonik_jobs_new', '')", 0};
constexpr Sql kOpen{
    "open",
    "SELECT COUNT(*) FILTER (WHERE state = 'waiting'), COUNT(*) FILTER (WHERE state = 'running') "
    "FROM jobs WHERE state IN ('waiting', 'running')",
    0};
constexpr Sql kState{"state", "SELECT state, status, answer FROM jobs WHERE id = $1", 1};
// Jobs whose leases lapsed once too often: the recording may be what kills its workers.
constexpr Sql kGiveUp{
    "give_up",
    "UPDATE jobs SET state = 'refused', status = 500, "
    "answer = '{\"error\":\"the recording could not be verified: its verifiers stopped\"}', "
    "lease_token = NULL, lease_until = NULL, finished_at = CURRENT_TIMESTAMP "
    "WHERE state = 'running' AND lease_until < CURRENT_TIMESTAMP AND attempts >= $1 "
    "RETURNING pg_notify('ravonik_jobs_finished', id::text)",
    1};
// The fair share: the address with fewest jobs running now, then the one that spent least
// verification time in the last minute, then the oldest job. Each address's figures are summed
// once, not for each job that waits.
constexpr Sql kTake{
    "take",
    "WITH running AS (SELECT address_hash, COUNT(*) AS n FROM jobs "
    "  WHERE state = 'running' AND lease_until >= CURRENT_TIMESTAMP GROUP BY address_hash), "
    " spent AS (SELECT address_hash, SUM(seconds) AS seconds FROM address_spend "
    "  WHERE at > CURRENT_TIMESTAMP - interval '1 minute' GROUP BY address_hash), "
    " next AS (SELECT j.id FROM jobs j "
    "  LEFT JOIN running r ON r.address_hash = j.address_hash "
    "  LEFT JOIN spent s ON s.address_hash = j.address_hash "
    "  WHERE (j.state = 'waiting' OR (j.state = 'running' AND j.lease_until < CURRENT_TIMESTAMP)) "
    "  AND j.attempts < $4 "
    "  ORDER BY COALESCE(r.n, 0), COALESCE(s.seconds, 0), j.id "
    "  LIMIT 1 FOR UPDATE OF j SKIP LOCKED) "
    "UPDATE jobs SET state = 'running', lease_token = $1, worker = $2, attempts = attempts + 1, "
    " lease_until = CURRENT_TIMESTAMP + make_interval(secs => $3) "
    "FROM next WHERE jobs.id = next.id "
    "RETURNING jobs.id, jobs.name, jobs.sha256, jobs.recording, jobs.address, jobs.address_hash, "
    "jobs.attempts",
    4};
constexpr Sql kRenew{"renew",
                     "UPDATE jobs SET lease_until = CURRENT_TIMESTAMP + make_interval(secs => $2) "
                     "WHERE state = 'running' AND lease_token = ANY ($1::text[])",
                     2};
// The guard every finish takes first: the job is still this lease's, and stays so (locked) until
// the transaction ends.
constexpr Sql kHold{
    "hold", "SELECT 1 FROM jobs WHERE id = $1 AND lease_token = $2 AND state = 'running' FOR UPDATE", 2};
constexpr Sql kDone{"done",
                    "UPDATE jobs SET state = 'done', status = $3, answer = $4, entry_id = $5, "
                    "recording = ''::bytea, lease_token = NULL, lease_until = NULL, "
                    "finished_at = CURRENT_TIMESTAMP WHERE id = $1 AND lease_token = $2",
                    5};
constexpr Sql kRefuse{"refuse",
                      "UPDATE jobs SET state = 'refused', status = $3, answer = $4, "
                      "lease_token = NULL, lease_until = NULL, finished_at = CURRENT_TIMESTAMP "
                      "WHERE id = $1 AND lease_token = $2",
                      4};
constexpr Sql kRelease{"release",
                       "UPDATE jobs SET state = 'waiting', lease_token = NULL, lease_until = NULL "
                       "WHERE id = $1 AND lease_token = $2 AND state = 'running' RETURNING id",
                       2};
constexpr Sql kTellFinished{"tell_finished", "SELECT pg_notify('ravonik_jobs_finished', $1)", 1};

std::string NewToken() {
  static thread_local std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    snprintf(part, sizeof part, "%08x", random());
    token += part;
  }
  return token;
}

std::string Seconds(double seconds) {
  char text[32];
  snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

}  // namespace

JobBoard::JobBoard(const std::string& connection)
    : db_(connection,
          {kFindEntry, kInsertEntry, kEntryPlace, kLockAddress, kSpent, kSpend, kForget, kSubmit, kTellNew,
           kOpen, kState, kGiveUp, kTake, kRenew, kHold, kDone, kRefuse, kRelease, kTellFinished}) {}

std::optional<Answer> JobBoard::Admit(const std::string& address, const AddressLimits& limits) {
  // Spending older than the minute the limits look at is dropped now and then.
  if (++admitted_ % 256 == 1) db_.Run(kForget, {});
  if (limits.submissions_per_minute == 0 && limits.verify_budget == 0) return std::nullopt;
  const std::string hash = AddressHash(address);
  std::optional<Answer> refused;
  db_.Transaction([&] {
    db_.Run(kLockAddress, {hash});
    const PgResult spent = db_.Run(kSpent, {hash});
    if (limits.submissions_per_minute != 0 && spent.Int(0, 0) + 1 > limits.submissions_per_minute) {
      refused = ErrorAnswer(429, "too many submissions from this address: try again in a minute");
      return;
    }
    db_.Run(kSpend, {hash, "1", "0"});
    if (limits.verify_budget != 0 && std::stod(spent.Text(0, 1)) >= limits.verify_budget)
      refused = ErrorAnswer(429, "this address has used its verification time: try again in a minute");
  });
  return refused;
}

std::int64_t JobBoard::Submit(const NewJob& job) {
  // The job of the same recording may finish between the two halves: the next try makes one.
  for (int tries = 0;; ++tries) {
    const PgResult r = db_.Run(kSubmit,
                               {job.name, job.sha256, job.recording, job.address, AddressHash(job.address),
                                std::to_string(job.cost)},
                               2);
    if (r.Rows() == 1) {
      db_.Run(kTellNew, {});
      return r.Int(0, 0);
    }
    if (tries == 2) throw StoreError("the job could not be left");
  }
}

std::optional<JobState> JobBoard::State(std::int64_t id) {
  const PgResult r = db_.Run(kState, {std::to_string(id)});
  if (r.Rows() == 0) return std::nullopt;
  JobState s;
  const std::string state = r.Text(0, 0);
  s.finished = state == "done" || state == "refused";
  if (s.finished) {
    s.answer.status = static_cast<int>(r.Int(0, 1));
    s.answer.body = r.Text(0, 2);
  }
  return s;
}

JobBoard::Counts JobBoard::Open() {
  const PgResult r = db_.Run(kOpen, {});
  return {static_cast<std::size_t>(r.Int(0, 0)), static_cast<std::size_t>(r.Int(0, 1))};
}

std::optional<TakenJob> JobBoard::Take(const std::string& worker, unsigned lease_seconds) {
  db_.Run(kGiveUp, {std::to_string(kMaxAttempts)});
  TakenJob job;
  job.token = NewToken();
  const PgResult r = db_.Run(
      kTake, {job.token, worker, std::to_string(lease_seconds), std::to_string(kMaxAttempts)}, -1, true);
  if (r.Rows() == 0) return std::nullopt;
  // Binary columns: the id and the attempts in network byte order, the text as it is.
  const auto big_endian = [&](int column) {
    std::int64_t value = 0;
    for (unsigned char c : r.Text(0, column)) value = (value << 8) | c;
    return value;
  };
  job.id = big_endian(0);
  job.name = r.Text(0, 1);
  job.sha256 = r.Text(0, 2);
  job.recording = r.Text(0, 3);
  job.address = r.Text(0, 4);
  job.address_hash = r.Text(0, 5);
  job.attempts = static_cast<int>(big_endian(6));
  return job;
}

void JobBoard::Renew(const std::vector<std::string>& tokens, unsigned lease_seconds) {
  if (tokens.empty()) return;
  std::string array = "{";
  for (const std::string& t : tokens) array += (array.size() > 1 ? "," : "") + t;
  array += "}";
  db_.Run(kRenew, {array, std::to_string(lease_seconds)});
}

bool JobBoard::Store(const TakenJob& job, std::int64_t score, std::int64_t frames, double seconds) {
  const std::string id = std::to_string(job.id);
  bool held = false;
  db_.Transaction([&] {
    held = db_.Run(kHold, {id, job.token}).Rows() == 1;
    if (!held) return;
    std::optional<std::int64_t> entry_id =
        InsertEntry(db_, {job.name, job.sha256, job.recording, score, frames, job.address});
    Entry entry;
    if (entry_id) {
      entry = {*entry_id, job.name, score, EntryPlace(db_, score, *entry_id), false};
    } else {
      const std::optional<Entry> first = FindEntry(db_, job.sha256);
      if (!first) throw StoreError("the entry that was stored first has gone");
      entry = *first;
    }
    const Answer answer = EntryAnswer(entry, entry_id.has_value());
    db_.Run(kDone, {id, job.token, std::to_string(answer.status), answer.body, std::to_string(entry.id)});
    db_.Run(kSpend, {job.address_hash, "0", Seconds(seconds)});
    db_.Run(kTellFinished, {id});
  });
  return held;
}

bool JobBoard::Refuse(const TakenJob& job, const Answer& answer, double seconds) {
  const std::string id = std::to_string(job.id);
  bool held = false;
  db_.Transaction([&] {
    held = db_.Run(kHold, {id, job.token}).Rows() == 1;
    if (!held) return;
    db_.Run(kRefuse, {id, job.token, std::to_string(answer.status), answer.body});
    db_.Run(kSpend, {job.address_hash, "0", Seconds(seconds)});
    db_.Run(kTellFinished, {id});
  });
  return held;
}

bool JobBoard::Release(const TakenJob& job) {
  return db_.Run(kRelease, {std::to_string(job.id), job.token}).Rows() == 1;
}

}  // namespace ravonik::hall
