// The schema's migrations, the same for SQLite and PostgreSQL, and what both stores do alike.
#include "store.h"

namespace ravonik::hall {

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> kMigrations = {
      {1,
       "CREATE TABLE entries ("
       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
       " name TEXT NOT NULL,"
       " score BIGINT NOT NULL,"
       " frames BIGINT NOT NULL,"
       " sha256 TEXT NOT NULL UNIQUE,"
       " recording BLOB NOT NULL,"
       " address TEXT NOT NULL,"
       " created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
       "CREATE INDEX entries_by_rank ON entries (score DESC, id ASC);",
       "CREATE TABLE entries ("
       " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
       " name TEXT NOT NULL,"
       " score BIGINT NOT NULL,"
       " frames BIGINT NOT NULL,"
       " sha256 TEXT NOT NULL UNIQUE,"
       " recording BYTEA NOT NULL,"
       " address TEXT NOT NULL,"
       " created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP);"
       "CREATE INDEX entries_by_rank ON entries (score DESC, id ASC);"},
      // Entries the operator took off the table keep their row, so that their recording's SHA-256
      // stays known and refused.
      {2, "ALTER TABLE entries ADD COLUMN removed_at TEXT;",
       "ALTER TABLE entries ADD COLUMN removed_at TIMESTAMPTZ;"},
  };
  return kMigrations;
}

Entry Store::Add(const NewEntry& n, bool& created) {
  const std::optional<std::int64_t> id = Insert(n);
  created = id.has_value();
  if (created) return {*id, n.name, n.score, Place(n.score, *id), false};
  const std::optional<Entry> first = FindBySha(n.sha256);
  if (!first) throw StoreError("the entry that was stored first has gone");
  return *first;
}

}  // namespace ravonik::hall
