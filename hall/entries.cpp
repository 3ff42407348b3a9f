// The table of entries, the same on SQLite and PostgreSQL: each operation one statement, or two
// when an entry's place is asked for too.
#include "entries.h"

namespace ravonik::hall {

// Finds, inserts, ranks, lists and removes entries with one statement each, on whatever Database
// it is handed. The free functions borrow the connection, so a caller can run them inside its own
// transaction; DatabaseStore owns its connection and answers the Store interface with the same
// functions. Columns are read by position, so a statement's result columns and the reads here must
// change together. The connection must have prepared the statements of this list before the store
// uses it.
const std::vector<Sql>& EntryStatements() {
  static const std::vector<Sql> kStatements = {kFindEntry,      kInsertEntry,   kEntryPlace,  kTopEntries,
                                               kEntryRecording, kNewestEntries, kRemoveEntry, kEntry};
  return kStatements;
}

std::optional<Entry> FindEntry(Database& db, const std::string& sha256) {
  const Rows r = db.Query(kFindEntry, {Value::Text(sha256)});
  if (r.empty()) return std::nullopt;
  Entry e{r.Int(0, 0), r.Text(0, 1), r.Int(0, 2), 0, r.Bool(0, 3)};
  // The place takes a second query, on the score and id just read; a removed entry skips it and
  // keeps the 0 it was built with.
  if (!e.removed) e.place = EntryPlace(db, e.score, e.id);
  return e;
}

std::optional<std::int64_t> InsertEntry(Database& db, const NewEntry& n) {
  const Rows r =
      db.Query(kInsertEntry, {Value::Text(n.name), Value::Number(n.score), Value::Number(n.frames),
                              Value::Text(n.sha256), Value::Bytes(n.recording), Value::Text(n.address)});
  if (r.size() != 1) return std::nullopt;
  return r.Int(0, 0);
}

std::int64_t EntryPlace(Database& db, std::int64_t score, std::int64_t id) {
  return db.Query(kEntryPlace, {Value::Number(score), Value::Number(id)}).Int(0, 0);
}

Entry Store::Add(const NewEntry& n, bool& created) {
  // Inserting first and looking up only when nothing went in leaves one statement to decide who
  // came first, with no gap between a check and a write.
  const std::optional<std::int64_t> id = Insert(n);
  created = id.has_value();
  if (created) return {*id, n.name, n.score, Place(n.score, *id), false};
  const std::optional<Entry> first = FindBySha(n.sha256);
  if (!first) throw StoreError("the entry that was stored first has gone");
  return *first;
}

namespace {

class DatabaseStore final : public Store {
 public:
  explicit DatabaseStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}

  std::optional<Entry> FindBySha(const std::string& sha256) override { return FindEntry(*db_, sha256); }

  std::vector<Entry> Top(int limit) override {
    const Rows r = db_->Query(kTopEntries, {Value::Number(limit)});
    std::vector<Entry> rows;
    // The place is the row's position, so the statement has to return the best entry first: row 0
    // gets place 1.
    for (std::size_t i = 0; i < r.size(); ++i)
      rows.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), static_cast<std::int64_t>(i) + 1, false});
    return rows;
  }

  std::optional<std::string> Recording(std::int64_t id) override {
    const Rows r = db_->Query(kEntryRecording, {Value::Number(id)});
    if (r.empty()) return std::nullopt;
    return r.Text(0, 0);
  }

  std::vector<ListedEntry> Newest(int limit) override {
    const Rows r = db_->Query(kNewestEntries, {Value::Number(limit)});
    std::vector<ListedEntry> rows;
    for (std::size_t i = 0; i < r.size(); ++i)
      rows.push_back({r.Int(i, 0), r.Text(i, 1), r.Int(i, 2), r.Text(i, 3), r.Text(i, 4), r.Bool(i, 5)});
    return rows;
  }

  std::optional<Entry> Remove(std::int64_t id) override {
    // A row here means this call took the entry off, told by removed = false; an entry found only
    // by the second query gives true.
    if (const Rows r = db_->Query(kRemoveEntry, {Value::Number(id)}); r.size() == 1)
      return Entry{id, r.Text(0, 0), r.Int(0, 1), 0, false};
    const Rows r = db_->Query(kEntry, {Value::Number(id)});
    if (r.empty()) return std::nullopt;
    return Entry{id, r.Text(0, 0), r.Int(0, 1), 0, true};
  }

 private:
  std::optional<std::int64_t> Insert(const NewEntry& n) override { return InsertEntry(*db_, n); }
  std::int64_t Place(std::int64_t score, std::int64_t id) override { return EntryPlace(*db_, score, id); }

  std::unique_ptr<Database> db_;
};

}  // namespace

std::unique_ptr<Store> StoreOn(std::unique_ptr<Database> db) {
  return std::make_unique<DatabaseStore>(std::move(db));
}

}  // namespace ravonik::hall
