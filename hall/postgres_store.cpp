// The hall's table in PostgreSQL through libpq: the same schema and migrations as SQLite, every
// statement prepared once per connection (pg_connection.h). A commit returns once the server has it on disk
// (synchronous_commit, on by default), before the hall answers for the entry.
#include <string>
#include <vector>

#include "pg_entries.h"

namespace ravonik::hall {

std::optional<Entry> PgFindEntry(PgConnection& db, const std::string& sha256) {
  PgResult r = db.Run(kPgFind, {sha256});
  if (r.Rows() == 0) return std::nullopt;
  Entry e{r.Int(0, 0), r.Text(0, 1), r.Int(0, 2), 0, r.Bool(0, 3)};
  if (!e.removed) e.place = PgPlace(db, e.score, e.id);
  return e;
}

std::optional<std::int64_t> PgInsertEntry(PgConnection& db, const NewEntry& n) {
  PgResult r = db.Run(
      kPgInsert,
      {n.name, std::to_string(n.score), std::to_string(n.frames), n.sha256, n.recording, n.address}, 4);
  if (r.Rows() != 1) return std::nullopt;
  return r.Int(0, 0);
}

std::int64_t PgPlace(PgConnection& db, std::int64_t score, std::int64_t id) {
  return db.Run(kPgPlace, {std::to_string(score), std::to_string(id)}).Int(0, 0);
}

namespace {

constexpr PgStatement kTop{
    "top",
    "SELECT id, name, score FROM entries WHERE removed_at IS NULL ORDER BY score DESC, id ASC LIMIT $1", 1};
constexpr PgStatement kRecording{"recording",
                                 "SELECT recording FROM entries WHERE id = $1 AND removed_at IS NULL", 1};
constexpr PgStatement kNewest{"newest",
                              "SELECT id, name, score, "
                              "to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), address, "
                              "removed_at IS NOT NULL FROM entries ORDER BY id DESC LIMIT $1",
                              1};
constexpr PgStatement kRemove{"remove",
                              "UPDATE entries SET removed_at = CURRENT_TIMESTAMP "
                              "WHERE id = $1 AND removed_at IS NULL RETURNING name, score",
                              1};
constexpr PgStatement kEntry{"entry", "SELECT name, score FROM entries WHERE id = $1", 1};

class PostgresStore : public Store {
 public:
  explicit PostgresStore(const std::string& connection)
      : db_(connection, {kPgFind, kPgInsert, kPgPlace, kTop, kRecording, kNewest, kRemove, kEntry}) {}

  std::optional<Entry> FindBySha(const std::string& sha256) override { return PgFindEntry(db_, sha256); }

  std::optional<std::int64_t> Insert(const NewEntry& n) override { return PgInsertEntry(db_, n); }

  std::vector<Entry> Top(int limit) override {
    PgResult r = db_.Run(kTop, {std::to_string(limit)});
    std::vector<Entry> rows;
    for (int i = 0; i < r.Rows(); ++i) rows.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), i + 1, false});
    return rows;
  }

  std::vector<ListedEntry> Newest(int limit) override {
    PgResult r = db_.Run(kNewest, {std::to_string(limit)});
    std::vector<ListedEntry> rows;
    for (int i = 0; i < r.Rows(); ++i)
      rows.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), r.Text(i, 3), r.Text(i, 4), r.Bool(i, 5)});
    return rows;
  }

  std::optional<Entry> Remove(std::int64_t id) override {
    const std::string key = std::to_string(id);
    if (PgResult r = db_.Run(kRemove, {key}); r.Rows() == 1)
      return Entry{id, r.Text(0, 0), r.Int(0, 1), 0, false};
    PgResult r = db_.Run(kEntry, {key});
    if (r.Rows() == 0) return std::nullopt;
    return Entry{id, r.Text(0, 0), r.Int(0, 1), 0, true};
  }

  std::optional<std::string> Recording(std::int64_t id) override {
    PgResult r = db_.Run(kRecording, {std::to_string(id)}, -1, true);
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  }

 private:
  std::int64_t Place(std::int64_t score, std::int64_t id) override { return PgPlace(db_, score, id); }

  PgConnection db_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& connection) {
  return std::make_unique<PostgresStore>(connection);
}

}  // namespace ravonik::hall
