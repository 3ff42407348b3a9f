// The schema's migrations, written once for SQLite and PostgreSQL, and the one way both are run.
#include "sql.h"

namespace ravonik::hall {

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> kMigrations = {
      {1,
       "CREATE TABLE entries ("
       " id {id},"
       " name TEXT NOT NULL,"
       " score BIGINT NOT NULL,"
       " frames BIGINT NOT NULL,"
       " sha256 TEXT NOT NULL UNIQUE,"
       " recording {bytes} NOT NULL,"
       " address TEXT NOT NULL,"
       " created_at {time} NOT NULL DEFAULT CURRENT_TIMESTAMP);"
       "CREATE INDEX entries_by_rank ON entries (score DESC, id ASC);"},
      // Entries the operator took off the table keep their row, so that their recording's SHA-256
      // stays known and refused.
      {2, "ALTER TABLE entries ADD COLUMN removed_at {time};"},
      // Verification as jobs that halls and workers on other machines share, and the addresses'
      // spending that every hall holds them to: on PostgreSQL only. A hall on SQLite is one
      // process with its queue in memory; it keeps the version's number so that both stores
      // count their versions alike, and a table no process would write is not made.
      // A job is waiting, running under a lease that expires, or finished: done with its entry
      // (the recording is then the entry's alone), or refused with its reason. The checks hold
      // every row whole: a lease exactly while it runs, an answer once finished, an entry when done.
      {3,
       "CREATE TABLE jobs ("
       " id {id},"
       " sha256 TEXT NOT NULL,"
       " name TEXT NOT NULL,"
       " recording {bytes} NOT NULL,"
       " address TEXT NOT NULL,"
       " address_hash TEXT NOT NULL,"
       " cost BIGINT NOT NULL,"
       " state TEXT NOT NULL DEFAULT 'waiting' CHECK (state IN ('waiting', 'running', 'done', 'refused')),"
       " attempts INTEGER NOT NULL DEFAULT 0,"
       " lease_token TEXT,"
       " lease_until {time},"
       " worker TEXT,"
       " status INTEGER,"
       " answer TEXT,"
       " entry_id BIGINT REFERENCES entries (id),"
       " created_at {time} NOT NULL DEFAULT CURRENT_TIMESTAMP,"
       " finished_at {time},"
       " CHECK ((state = 'running') = (lease_token IS NOT NULL AND lease_until IS NOT NULL)),"
       " CHECK ((state IN ('done', 'refused')) = (status IS NOT NULL AND answer IS NOT NULL)),"
       " CHECK (state <> 'done' OR entry_id IS NOT NULL));"
       // One job at a time for a recording: the same one sent again while it waits is that job.
       "CREATE UNIQUE INDEX jobs_pending ON jobs (sha256) WHERE state IN ('waiting', 'running');"
       "CREATE INDEX jobs_open ON jobs (id) WHERE state IN ('waiting', 'running');"
       "CREATE INDEX jobs_running ON jobs (address_hash) WHERE state = 'running';"
       "CREATE TABLE address_spend ("
       " address_hash TEXT NOT NULL,"
       " at {time} NOT NULL DEFAULT CURRENT_TIMESTAMP,"
       " submissions INTEGER NOT NULL DEFAULT 0,"
       " seconds DOUBLE PRECISION NOT NULL DEFAULT 0);"
       "CREATE INDEX address_spend_recent ON address_spend (address_hash, at);",
       true},
  };
  return kMigrations;
}

std::string Spell(Dialect dialect, const Migration& migration) {
  return migration.postgres_only && dialect == Dialect::kSqlite ? std::string()
                                                                : Spell(dialect, migration.sql);
}

namespace {

constexpr const char* kVersions = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
constexpr Sql kVersion{"version", "SELECT COALESCE(MAX(version), 0) FROM schema_version", 0};
constexpr Sql kMark{"mark", "INSERT INTO schema_version (version) VALUES ($1)", 1};

}  // namespace

void Migrate(Database& db) {
  db.Exec(kVersions);
  std::int64_t version = db.Query(kVersion).Int(0, 0);
  for (const Migration& m : Migrations()) {
    if (m.version <= version) continue;
    db.Transaction([&] {
      if (const std::string lock = Spell(db.dialect(), "{lock schema_version}"); !lock.empty()) db.Exec(lock);
      // Another process may have migrated while this one waited for the lock.
      version = db.Query(kVersion).Int(0, 0);
      if (m.version <= version) return;
      if (const std::string sql = Spell(db.dialect(), m); !sql.empty()) db.Exec(sql);
      db.Query(kMark, {Value::Number(m.version)});
    });
  }
}

}  // namespace ravonik::hall
