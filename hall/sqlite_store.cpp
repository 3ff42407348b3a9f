// The hall's table in SQLite: one file under the state folder, in WAL mode with synchronous=FULL,
// so that an entry is on disk before the hall answers for it, whatever happens to the process or
// the machine after that. The schema and statements are those written for both databases (sql.h).
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string_view>

#include "entries.h"

namespace ravonik::hall {
namespace {

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Statement& Bind(int i, std::string_view v) {
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int i, std::string_view v) {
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
  int Columns() const { return sqlite3_column_count(stmt_); }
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

class SqliteDatabase final : public Database {
 public:
  // Opens the file, migrates its schema to the newest version and prepares `statements`.
  SqliteDatabase(const std::string& path, const std::vector<Sql>& statements) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + message);
    }
    try {
      sqlite3_busy_timeout(db_, 5000);
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=FULL");
      Exec("PRAGMA foreign_keys=ON");
      Migrate(*this);
      for (const Sql& s : statements) Prepared(s);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~SqliteDatabase() override { Close(); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  Dialect dialect() const override { return Dialect::kSqlite; }

  // Steps the statement to its end: a statement that writes commits, synced, when it gets there,
  // and a failing commit throws here, before anyone is told of what it wrote.
  Rows Query(const Sql& s, const std::vector<Value>& params) override {
    Statement& statement = Prepared(s);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      const int at = static_cast<int>(i) + 1;
      if (v.kind == Value::Kind::kNumber)
        statement.Bind(at, v.number);
      else if (v.kind == Value::Kind::kText)
        statement.Bind(at, v.text);
      else
        statement.BindBlob(at, v.text);
    }
    Rows rows;
    while (statement.Step()) {
      std::vector<std::string>& row = rows.rows.emplace_back();
      for (int c = 0; c < statement.Columns(); ++c) row.push_back(statement.Text(c));
    }
    return rows;
  }

  void Exec(const std::string& sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw StoreError("SQLite: " + message);
    }
  }

  // BEGIN IMMEDIATE takes the database's write lock at once, so that no other process writes
  // between what the transaction reads and what it writes.
  void Transaction(const std::function<void()>& body) override {
    Exec("BEGIN IMMEDIATE");
    try {
      body();
      Exec("COMMIT");
    } catch (...) {
      Exec("ROLLBACK");
      throw;
    }
  }

 private:
  Statement& Prepared(const Sql& s) {
    std::unique_ptr<Statement>& statement = statements_[s.name];
    if (!statement) statement = std::make_unique<Statement>(db_, Spell(Dialect::kSqlite, s.text));
    return *statement;
  }

  void Close() {
    statements_.clear();
    sqlite3_close(db_);
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& state_dir) {
  return StoreOn(std::make_unique<SqliteDatabase>(
      (std::filesystem::path(state_dir) / "hall.sqlite3").string(), EntryStatements()));
}

}  // namespace ravonik::hall
