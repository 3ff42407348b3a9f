// The hall's table in PostgreSQL through libpq: the same schema and migrations as SQLite, every
// statement prepared once per connection. A commit returns once the server has it on disk
// (synchronous_commit, on by default), before the hall answers for the entry.
#include <libpq-fe.h>

#include <string>
#include <utility>
#include <vector>

#include "store.h"

namespace ravonik::hall {
namespace {

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  int Rows() const { return PQntuples(r_); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
  }
  std::int64_t Int(int row, int column) const { return std::stoll(Text(row, column)); }

 private:
  PGresult* r_;
};

struct Statement {
  const char* name;
  const char* sql;
  int params;
};

constexpr Statement kFind{"find",
                          "SELECT id, name, score, removed_at IS NOT NULL FROM entries WHERE sha256 = $1", 1};
constexpr Statement kInsert{"insert",
                            "INSERT INTO entries (name, score, frames, sha256, recording, address) "
                            "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (sha256) DO NOTHING RETURNING id",
                            6};
constexpr Statement kPlace{"place",
                           "SELECT COUNT(*) + 1 FROM entries WHERE removed_at IS NULL AND "
                           "(score > $1::bigint OR (score = $1::bigint AND id < $2))",
                           2};
constexpr Statement kTop{
    "top",
    "SELECT id, name, score FROM entries WHERE removed_at IS NULL ORDER BY score DESC, id ASC LIMIT $1", 1};
constexpr Statement kRecording{"recording",
                               "SELECT recording FROM entries WHERE id = $1 AND removed_at IS NULL", 1};
constexpr Statement kNewest{"newest",
                            "SELECT id, name, score, "
                            "to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), address, "
                            "removed_at IS NOT NULL FROM entries ORDER BY id DESC LIMIT $1",
                            1};
constexpr Statement kRemove{"remove",
                            "UPDATE entries SET removed_at = CURRENT_TIMESTAMP "
                            "WHERE id = $1 AND removed_at IS NULL RETURNING name, score",
                            1};
constexpr Statement kEntry{"entry", "SELECT name, score FROM entries WHERE id = $1", 1};
constexpr Statement kVersion{"version", "SELECT COALESCE(MAX(version), 0) FROM schema_version", 0};
constexpr Statement kMark{"mark", "INSERT INTO schema_version (version) VALUES ($1)", 1};

class PostgresStore : public Store {
 public:
  explicit PostgresStore(const std::string& connection) : conn_(PQconnectdb(connection.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw StoreError("cannot connect to PostgreSQL: " + message);
    }
    Exec("SET client_min_messages = warning");
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Prepare(kVersion);
    Prepare(kMark);
    Migrate();
    // The entries table is there only after the migrations.
    PrepareEntries();
  }
  ~PostgresStore() override { PQfinish(conn_); }

  std::optional<Entry> FindBySha(const std::string& sha256) override {
    Result r = Run(kFind, {sha256});
    if (r.Rows() == 0) return std::nullopt;
    Entry e{r.Int(0, 0), r.Text(0, 1), r.Int(0, 2), 0, r.Text(0, 3) == "t"};
    if (!e.removed) e.place = Place(e.score, e.id);
    return e;
  }

  std::optional<std::int64_t> Insert(const NewEntry& n) override {
    Result r =
        Run(kInsert,
            {n.name, std::to_string(n.score), std::to_string(n.frames), n.sha256, n.recording, n.address}, 4);
    if (r.Rows() != 1) return std::nullopt;
    return r.Int(0, 0);
  }

  std::vector<Entry> Top(int limit) override {
    Result r = Run(kTop, {std::to_string(limit)});
    std::vector<Entry> rows;
    for (int i = 0; i < r.Rows(); ++i) rows.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), i + 1, false});
    return rows;
  }

  std::vector<ListedEntry> Newest(int limit) override {
    Result r = Run(kNewest, {std::to_string(limit)});
    std::vector<ListedEntry> rows;
    for (int i = 0; i < r.Rows(); ++i)
      rows.push_back(
          {r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), r.Text(i, 3), r.Text(i, 4), r.Text(i, 5) == "t"});
    return rows;
  }

  std::optional<Entry> Remove(std::int64_t id) override {
    const std::string key = std::to_string(id);
    if (Result r = Run(kRemove, {key}); r.Rows() == 1) return Entry{id, r.Text(0, 0), r.Int(0, 1), 0, false};
    Result r = Run(kEntry, {key});
    if (r.Rows() == 0) return std::nullopt;
    return Entry{id, r.Text(0, 0), r.Int(0, 1), 0, true};
  }

  std::optional<std::string> Recording(std::int64_t id) override {
    Result r = Run(kRecording, {std::to_string(id)}, -1, true);
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  }

 private:
  void Exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    Check(r, sql);
  }

  void Check(const Result& r, const char* what) {
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw StoreError(std::string("PostgreSQL (") + what + "): " + PQerrorMessage(conn_));
  }

  void PrepareEntries() {
    for (const Statement* s : {&kFind, &kInsert, &kPlace, &kTop, &kRecording, &kNewest, &kRemove, &kEntry})
      Prepare(*s);
  }

  void Prepare(const Statement& s) {
    Result r(PQprepare(conn_, s.name, s.sql, s.params, nullptr));
    Check(r, s.name);
  }

  // Runs a prepared statement; the parameter at `binary_param` goes as bytes, and `binary_result`
  // asks for the columns as bytes.
  Result Run(const Statement& s, const std::vector<std::string>& params, int binary_param = -1,
             bool binary_result = false) {
    // A connection the server dropped (a restart, say) is made again, with its prepared
    // statements; the request that found it broken has failed, the next one goes through.
    if (PQstatus(conn_) != CONNECTION_OK) {
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK)
        throw StoreError(std::string("cannot reconnect to PostgreSQL: ") + PQerrorMessage(conn_));
      Prepare(kVersion);
      Prepare(kMark);
      PrepareEntries();
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (std::size_t i = 0; i < params.size(); ++i) {
      values.push_back(params[i].c_str());
      lengths.push_back(static_cast<int>(params[i].size()));
      formats.push_back(static_cast<int>(i) == binary_param ? 1 : 0);
    }
    Result r(PQexecPrepared(conn_, s.name, static_cast<int>(params.size()), values.data(), lengths.data(),
                            formats.data(), binary_result ? 1 : 0));
    Check(r, s.name);
    return r;
  }

  void Migrate() {
    std::int64_t version = Run(kVersion, {}).Int(0, 0);
    for (const Migration& m : Migrations()) {
      if (m.version <= version) continue;
      Exec("BEGIN");
      try {
        Exec("LOCK TABLE schema_version IN EXCLUSIVE MODE");
        // Another hall may have migrated while this one waited for the lock.
        version = Run(kVersion, {}).Int(0, 0);
        if (m.version > version) {
          Exec(m.postgres);
          Run(kMark, {std::to_string(m.version)});
        }
        Exec("COMMIT");
      } catch (...) {
        Result rollback(PQexec(conn_, "ROLLBACK"));
        throw;
      }
    }
  }

  std::int64_t Place(std::int64_t score, std::int64_t id) override {
    return Run(kPlace, {std::to_string(score), std::to_string(id)}).Int(0, 0);
  }

  PGconn* conn_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& connection) {
  return std::make_unique<PostgresStore>(connection);
}

}  // namespace ravonik::hall
