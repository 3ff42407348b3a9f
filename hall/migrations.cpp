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
      // Verification as jobs that halls and workers on other machines share, and the addresses'
      // spending that every hall holds them to: on PostgreSQL only. A hall on SQLite is one
      // process with its queue in memory; it keeps the version's number so that both stores
      // count their versions alike, and a table no process would write is not made.
      // A job is waiting, running under a lease that expires, or finished: done with its entry
      // (the recording is then the entry's alone), or refused with its reason. The checks hold
      // every row whole: a lease exactly while it runs, an answer once finished, an entry when done.
      {3, "",
       "CREATE TABLE jobs ("
       " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
       " sha256 TEXT NOT NULL,"
       " name TEXT NOT NULL,"
       " recording BYTEA NOT NULL,"
       " address TEXT NOT NULL,"
       " address_hash TEXT NOT NULL,"
       " cost BIGINT NOT NULL,"
       " state TEXT NOT NULL DEFAULT 'waiting' CHECK (state IN ('waiting', 'running', 'done', 'refused')),"
       " attempts INTEGER NOT NULL DEFAULT 0,"
       " lease_token TEXT,"
       " lease_until TIMESTAMPTZ,"
       " worker TEXT,"
       " status INTEGER,"
       " answer TEXT,"
       " entry_id BIGINT REFERENCES entries (id),"
       " created_at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,"
       " finished_at TIMESTAMPTZ,"
       " CHECK ((state = 'running') = (lease_token IS NOT NULL AND lease_until IS NOT NULL)),"
       " CHECK ((state IN ('done', 'refused')) = (status IS NOT NULL AND answer IS NOT NULL)),"
       " CHECK (state <> 'done' OR entry_id IS NOT NULL));"
       // One job at a time for a recording: the same one sent again while it waits is that job.
       "CREATE UNIQUE INDEX jobs_pending ON jobs (sha256) WHERE state IN ('waiting', 'running');"
       "CREATE INDEX jobs_open ON jobs (id) WHERE state IN ('waiting', 'running');"
       "CREATE INDEX jobs_running ON jobs (address_hash) WHERE state = 'running';"
       "CREATE TABLE address_spend ("
       " address_hash TEXT NOT NULL,"
       " at TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP,"
       " submissions INTEGER NOT NULL DEFAULT 0,"
       " seconds DOUBLE PRECISION NOT NULL DEFAULT 0);"
       "CREATE INDEX address_spend_recent ON address_spend (address_hash, at);"},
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
