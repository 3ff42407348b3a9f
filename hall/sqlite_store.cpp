// The hall's table in SQLite: one file under the state folder, in WAL mode with synchronous=FULL,
// so that an entry is on disk before the hall answers for it, whatever happens to the process or
// the machine after that.
#include <sqlite3.h>

#include <filesystem>

#include "store.h"

namespace ravonik::hall {
namespace {

constexpr const char* kPlace =
    "SELECT COUNT(*) + 1 FROM entries WHERE removed_at IS NULL AND (score > ?1 OR (score = ?1 AND id < ?2))";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int i, const std::string& v) {
    Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row; the statement is reset for its next use when it is done.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (rc != SQLITE_DONE) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    return false;
  }
  void Finish() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    return p ? std::string(static_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
    Migrate();
    find_ = std::make_unique<Statement>(
        db_, "SELECT id, name, score, removed_at IS NOT NULL FROM entries WHERE sha256 = ?1");
    insert_ = std::make_unique<Statement>(db_,
                                          "INSERT INTO entries (name, score, frames, sha256, recording, "
                                          "address) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                                          "ON CONFLICT (sha256) DO NOTHING RETURNING id");
    place_ = std::make_unique<Statement>(db_, kPlace);
    top_ = std::make_unique<Statement>(
        db_,
        "SELECT id, name, score FROM entries WHERE removed_at IS NULL ORDER BY score DESC, id ASC LIMIT ?1");
    recording_ = std::make_unique<Statement>(
        db_, "SELECT recording FROM entries WHERE id = ?1 AND removed_at IS NULL");
    newest_ =
        std::make_unique<Statement>(db_,
                                    "SELECT id, name, score, created_at, address, removed_at IS NOT NULL "
                                    "FROM entries ORDER BY id DESC LIMIT ?1");
    remove_ = std::make_unique<Statement>(db_,
                                          "UPDATE entries SET removed_at = CURRENT_TIMESTAMP "
                                          "WHERE id = ?1 AND removed_at IS NULL RETURNING name, score");
    entry_ = std::make_unique<Statement>(db_, "SELECT name, score FROM entries WHERE id = ?1");
  }
  ~SqliteStore() override {
    for (auto* statement : {&find_, &insert_, &place_, &top_, &recording_, &newest_, &remove_, &entry_})
      statement->reset();
    sqlite3_close(db_);
  }

  std::optional<Entry> FindBySha(const std::string& sha256) override {
    find_->Bind(1, sha256);
    if (!find_->Step()) return std::nullopt;
    Entry e{find_->Int(0), find_->Text(1), find_->Int(2), 0, find_->Int(3) != 0};
    find_->Finish();
    if (!e.removed) e.place = Place(e.score, e.id);
    return e;
  }

  std::optional<std::int64_t> Insert(const NewEntry& n) override {
    insert_->Bind(1, n.name).Bind(2, n.score).Bind(3, n.frames).Bind(4, n.sha256).BindBlob(5, n.recording);
    insert_->Bind(6, n.address);
    if (!insert_->Step()) return std::nullopt;
    const std::int64_t id = insert_->Int(0);
    // The insert's transaction commits, synced, when its statement runs to its end; a failing
    // commit throws here, before anyone is told of the entry.
    while (insert_->Step()) {
    }
    return id;
  }

  std::vector<Entry> Top(int limit) override {
    std::vector<Entry> rows;
    top_->Bind(1, limit);
    while (top_->Step()) {
      rows.push_back(
          {top_->Int(0), top_->Text(1), top_->Int(2), static_cast<std::int64_t>(rows.size()) + 1, false});
    }
    return rows;
  }

  std::optional<std::string> Recording(std::int64_t id) override {
    recording_->Bind(1, id);
    if (!recording_->Step()) return std::nullopt;
    std::string bytes = recording_->Text(0);
    recording_->Finish();
    return bytes;
  }

  std::vector<ListedEntry> Newest(int limit) override {
    std::vector<ListedEntry> rows;
    newest_->Bind(1, limit);
    while (newest_->Step()) {
      rows.push_back({newest_->Int(0), newest_->Text(1), newest_->Int(2), newest_->Text(3), newest_->Text(4),
                      newest_->Int(5) != 0});
    }
    return rows;
  }

  std::optional<Entry> Remove(std::int64_t id) override {
    remove_->Bind(1, id);
    if (remove_->Step()) {
      Entry e{id, remove_->Text(0), remove_->Int(1), 0, false};
      // The update commits, synced, when its statement runs to its end.
      while (remove_->Step()) {
      }
      return e;
    }
    entry_->Bind(1, id);
    if (!entry_->Step()) return std::nullopt;
    Entry e{id, entry_->Text(0), entry_->Int(1), 0, true};
    entry_->Finish();
    return e;
  }

 private:
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw StoreError("SQLite: " + message);
    }
  }

  void Migrate() {
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    std::int64_t version = 0;
    {
      Statement current(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
      if (current.Step()) version = current.Int(0);
      current.Finish();
    }
    for (const Migration& m : Migrations()) {
      if (m.version <= version) continue;
      Exec("BEGIN IMMEDIATE");
      try {
        Exec(m.sqlite);
        Statement mark(db_, "INSERT INTO schema_version (version) VALUES (?1)");
        mark.Bind(1, m.version);
        mark.Step();
        Exec("COMMIT");
      } catch (...) {
        Exec("ROLLBACK");
        throw;
      }
    }
  }

  std::int64_t Place(std::int64_t score, std::int64_t id) override {
    place_->Bind(1, score).Bind(2, id);
    place_->Step();
    const std::int64_t place = place_->Int(0);
    place_->Finish();
    return place;
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> find_, insert_, place_, top_, recording_, newest_, remove_, entry_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& state_dir) {
  return std::make_unique<SqliteStore>((std::filesystem::path(state_dir) / "hall.sqlite3").string());
}

}  // namespace ravonik::hall
