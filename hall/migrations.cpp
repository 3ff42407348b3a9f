// The schema's migrations, the same for SQLite and PostgreSQL.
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
  };
  return kMigrations;
}

}  // namespace ravonik::hall
