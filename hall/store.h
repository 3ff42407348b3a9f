// The hall's table of entries, behind one interface for SQLite and PostgreSQL: one schema, one
// list of migrations and one set of statements for both (sql.h), every statement prepared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ravonik::hall {

struct NewEntry {
  std::string name;    // NFC, checked
  std::string sha256;  // of the recording's bytes, lower-case hexadecimal
  std::string recording;
  std::int64_t score = 0;  // the best Score its replay gave
  std::int64_t frames = 0;
  std::string address;  // who sent it
};

struct Entry {
  std::int64_t id = 0;
  std::string name;
  std::int64_t score = 0;
  std::int64_t place = 0;  // 1 for the best; ties go to the earlier entry; 0 when removed
  bool removed = false;    // taken off the table by the operator: its recording stays refused
};

// An entry as the operator sees it, with when and from where it came.
struct ListedEntry {
  std::int64_t id = 0;
  std::string name;
  std::int64_t score = 0;
  std::string created_at;  // UTC, YYYY-MM-DD HH:MM:SS
  std::string address;
  bool removed = false;
};

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A store is used from one thread at a time (the server holds it under a lock).
class Store {
 public:
  virtual ~Store() = default;
  // The entry whose recording has this SHA-256, with its place now; a removed one too, marked so.
  virtual std::optional<Entry> FindBySha(const std::string& sha256) = 0;
  // Adds the entry in one committed transaction, or finds the one a concurrent submission of the
  // same recording stored first; returns it with its place. `created` says which.
  Entry Add(const NewEntry& entry, bool& created);
  // The best `limit` entries, best first, ties by the earlier entry.
  virtual std::vector<Entry> Top(int limit) = 0;
  // A stored recording's bytes; nothing for a removed entry.
  virtual std::optional<std::string> Recording(std::int64_t id) = 0;
  // The newest `limit` entries, newest first, removed ones among them.
  virtual std::vector<ListedEntry> Newest(int limit) = 0;
  // Takes an entry off the table and its recording out of reach, committed; its SHA-256 stays, so
  // the same recording is refused if it is sent again. Gives the entry as it was (`removed` when it
  // had been removed before), or nothing when there is no such entry.
  virtual std::optional<Entry> Remove(std::int64_t id) = 0;

 protected:
  // Stores the entry, committed, and gives its id; nothing when its recording is there already.
  virtual std::optional<std::int64_t> Insert(const NewEntry& entry) = 0;
  // 1 + the entries on the table with a higher score, or the same score and an earlier id.
  virtual std::int64_t Place(std::int64_t score, std::int64_t id) = 0;
};

// SQLite in DIR/hall.sqlite3, in WAL mode with every commit synced.
std::unique_ptr<Store> OpenSqliteStore(const std::string& state_dir);
// PostgreSQL at a connection string (postgresql://...).
std::unique_ptr<Store> OpenPostgresStore(const std::string& connection);

// Throws std::invalid_argument unless `database` is empty or a PostgreSQL connection string, as
// the programs' --database takes it.
inline void CheckDatabaseUrl(const std::string& database) {
  if (!database.empty() && database.rfind("postgresql://", 0) != 0 && database.rfind("postgres://", 0) != 0)
    throw std::invalid_argument("--database takes a postgresql:// connection string");
}

// The hall's store: PostgreSQL at `database` when one is given, else SQLite in `state_dir`.
inline std::unique_ptr<Store> OpenStore(const std::string& state_dir, const std::string& database) {
  return database.empty() ? OpenSqliteStore(state_dir) : OpenPostgresStore(database);
}

}  // namespace ravonik::hall
