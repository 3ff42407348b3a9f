// The hall's statements, each written once for SQLite and PostgreSQL, the few words each database
// spells its own way, the schema's migrations, and what a database gives to run them on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ravonik::hall {

enum class Dialect { kSqlite, kPostgres };

// A statement prepared once per connection and run by its name. Its text is written for both
// databases: parameters as $1, $2..., and the words the two spell differently as the markers that
// Spell knows ({bytes} and the like).
struct Sql {
  const char* name;
  const char* text;
  int params;
  // Its columns come back as bytes, as they are stored (PostgreSQL must be asked for that).
  bool bytes_out = false;
};

// `text` in the dialect's own words.
std::string Spell(Dialect dialect, std::string_view text);

// A parameter of a statement: a number, text, or bytes (a recording), each bound as its kind.
struct Value {
  enum class Kind { kNumber, kText, kBytes };
  Kind kind = Kind::kNumber;
  std::int64_t number = 0;
  std::string_view text;  // or the bytes; the caller's, alive while the statement runs

  static Value Number(std::int64_t n) { return {Kind::kNumber, n, {}}; }
  static Value Text(std::string_view t) { return {Kind::kText, 0, t}; }
  static Value Bytes(std::string_view b) { return {Kind::kBytes, 0, b}; }
};

// A statement's rows, each column as its database gave it: a number in decimal, a truth as SQLite's
// 1 or PostgreSQL's t, text and bytes as they are.
struct Rows {
  std::vector<std::vector<std::string>> rows;

  std::size_t size() const { return rows.size(); }
  bool empty() const { return rows.empty(); }
  const std::string& Text(std::size_t row, std::size_t column) const { return rows.at(row).at(column); }
  std::int64_t Int(std::size_t row, std::size_t column) const { return std::stoll(Text(row, column)); }
  bool Bool(std::size_t row, std::size_t column) const {
    const std::string& t = Text(row, column);
    return t == "1" || t == "t";
  }
};

// A connection to one of the two databases, as the statements here run on it. Every failure is a
// StoreError (store.h) with the database's message.
class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // Runs the statement, prepared on its first use, and gives every row. Run outside a transaction
  // it is committed, durably, before it returns.
  virtual Rows Query(const Sql& statement, const std::vector<Value>& params = {}) = 0;
  // Runs statements that take no parameters, already in the dialect's words.
  virtual void Exec(const std::string& sql) = 0;
  // `body` in one transaction: committed when it returns, rolled back when it throws.
  virtual void Transaction(const std::function<void()>& body) = 0;
};

// The statements on the table of entries, which the stores and the verifier workers share: an
// entry is stored by the one and the other the same way.
inline constexpr Sql kFindEntry{
    "find", "SELECT id, name, score, removed_at IS NOT NULL FROM entries WHERE sha256 = $1", 1};
// The recording ($5) goes as bytes.
inline constexpr Sql kInsertEntry{
    "insert",
    "INSERT INTO entries (name, score, frames, sha256, recording, address) "
    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (sha256) DO NOTHING RETURNING id",
    6};
inline constexpr Sql kEntryPlace{"place",
                                 "SELECT COUNT(*) + 1 FROM entries WHERE removed_at IS NULL AND "
                                 "(score > $1{::bigint} OR (score = $1{::bigint} AND id < $2))",
                                 2};
inline constexpr Sql kTopEntries{
    "top",
    "SELECT id, name, score FROM entries WHERE removed_at IS NULL ORDER BY score DESC, id ASC LIMIT $1", 1};
inline constexpr Sql kEntryRecording{
    "recording", "SELECT recording FROM entries WHERE id = $1 AND removed_at IS NULL", 1, true};
inline constexpr Sql kNewestEntries{"newest",
                                    "SELECT id, name, score, {created_at as UTC text}, address, "
                                    "removed_at IS NOT NULL FROM entries ORDER BY id DESC LIMIT $1",
                                    1};
inline constexpr Sql kRemoveEntry{"remove",
                                  "UPDATE entries SET removed_at = CURRENT_TIMESTAMP "
                                  "WHERE id = $1 AND removed_at IS NULL RETURNING name, score",
                                  1};
inline constexpr Sql kEntry{"entry", "SELECT name, score FROM entries WHERE id = $1", 1};

// The schema's versions, oldest first; each runs once, in a transaction with its version's row.
// A version that concerns only PostgreSQL's jobs runs nothing on SQLite, so that both stores count
// their versions alike.
struct Migration {
  int version;
  const char* sql;
  bool postgres_only = false;
};
const std::vector<Migration>& Migrations();
// The migration's statements in the dialect's words; nothing for SQLite when it is PostgreSQL's only.
std::string Spell(Dialect dialect, const Migration& migration);

// Brings the database's schema to the newest version, each version in a transaction that holds
// other processes' migrations off, so that two processes opening one database at once migrate it
// once.
void Migrate(Database& db);

}  // namespace ravonik::hall
