// The hall's two stores, each on its real database (a SQLite file; a PostgreSQL server the test
// starts): SQLite's every commit synced to disk before it returns, and on both the operator's
// removal of an entry, which takes it off the table and keeps its recording refused, recordings
// kept byte for byte, the schema older halls made, and databases they left migrated.
#include "store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "postgres_server.h"
#include "sql.h"

namespace ravonik::hall {
namespace {

// A VFS over the default one that counts the syncs of the write-ahead log, the file whose sync
// makes a commit durable in WAL mode.
std::atomic<int> wal_syncs{0};
sqlite3_vfs* real_vfs = nullptr;

struct CountingFile {
  sqlite3_file base;
  bool wal;
  sqlite3_file* real;  // allocated after this, as large as the real VFS needs
};

sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<CountingFile*>(f)->real;
}

int Close(sqlite3_file* f) {
  return Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xRead(Real(f), p, n, o);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 n) {
  return Real(f)->pMethods->xTruncate(Real(f), n);
}
int Sync(sqlite3_file* f, int flags) {
  if (reinterpret_cast<CountingFile*>(f)->wal) ++wal_syncs;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* n) {
  return Real(f)->pMethods->xFileSize(Real(f), n);
}
int Lock(sqlite3_file* f, int l) {
  return Real(f)->pMethods->xLock(Real(f), l);
}
int Unlock(sqlite3_file* f, int l) {
  return Real(f)->pMethods->xUnlock(Real(f), l);
}
int CheckReservedLock(sqlite3_file* f, int* r) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
}
int FileControl(sqlite3_file* f, int op, void* a) {
  return Real(f)->pMethods->xFileControl(Real(f), op, a);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), i, s, e, p);
}
int ShmLock(sqlite3_file* f, int o, int n, int fl) {
  return Real(f)->pMethods->xShmLock(Real(f), o, n, fl);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int d) {
  return Real(f)->pMethods->xShmUnmap(Real(f), d);
}
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return Real(f)->pMethods->xFetch(Real(f), o, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return Real(f)->pMethods->xUnfetch(Real(f), o, p);
}

const sqlite3_io_methods kCountingMethods = {3,
                                             Close,
                                             Read,
                                             Write,
                                             Truncate,
                                             Sync,
                                             FileSize,
                                             Lock,
                                             Unlock,
                                             CheckReservedLock,
                                             FileControl,
                                             SectorSize,
                                             DeviceCharacteristics,
                                             ShmMap,
                                             ShmLock,
                                             ShmBarrier,
                                             ShmUnmap,
                                             Fetch,
                                             Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<CountingFile*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->wal = (flags & SQLITE_OPEN_WAL) != 0;
  const int rc = real_vfs->xOpen(real_vfs, name, file->real, flags, out_flags);
  file->base.pMethods = rc == SQLITE_OK ? &kCountingMethods : nullptr;
  return rc;
}

sqlite3_vfs counting_vfs;

void RegisterCountingVfs() {
  if (real_vfs) return;
  real_vfs = sqlite3_vfs_find(nullptr);
  counting_vfs = *real_vfs;
  counting_vfs.zName = "counting";
  counting_vfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + real_vfs->szOsFile;
  counting_vfs.xOpen = Open;
  ASSERT_EQ(sqlite3_vfs_register(&counting_vfs, 1), SQLITE_OK);
}

enum class Kind { kSqlite, kPostgres };
const char* Name(Kind kind) {
  return kind == Kind::kSqlite ? "sqlite" : "postgresql";
}
void PrintTo(Kind kind, std::ostream* out) {
  *out << Name(kind);
}

// A store of either kind on a database of its own, and that database reached directly, as an older
// hall or the operator would.
class StoreTest : public testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<PostgresServer>("ravonik-store-test"); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (GetParam() == Kind::kPostgres) {
      RAVONIK_SKIP_WITHOUT(server_->missing());
      connection_ = server_->NewDatabase();
    } else {
      char pattern[] = "/tmp/ravonik-store-test.XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      dir_ = pattern;
    }
  }
  void TearDown() override {
    store_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void Open() {
    store_.reset();
    store_ = GetParam() == Kind::kSqlite ? OpenSqliteStore(dir_) : OpenPostgresStore(connection_);
  }
  Entry Add(const std::string& name, const std::string& sha, std::int64_t score,
            const std::string& recording = "") {
    bool created = false;
    Entry e = store_->Add(
        {name, sha, recording.empty() ? "recording of " + name : recording, score, 100, "127.0.0.7"},
        created);
    EXPECT_TRUE(created);
    return e;
  }

  // Runs `sql` on the database itself and gives its first row's first column ("" for NULL or no
  // row).
  std::string Raw(const std::string& sql) {
    std::string value;
    if (GetParam() == Kind::kSqlite) {
      sqlite3* db = nullptr;
      EXPECT_EQ(sqlite3_open((dir_ + "/hall.sqlite3").c_str(), &db), SQLITE_OK);
      char* error = nullptr;
      const auto first = [](void* out, int columns, char** values, char**) {
        if (columns > 0 && values[0] && static_cast<std::string*>(out)->empty())
          *static_cast<std::string*>(out) = values[0];
        return 0;
      };
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), first, &value, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(db);
      return value;
    }
    PGconn* db = PQconnectdb(connection_.c_str());
    PGresult* r = PQexec(db, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQerrorMessage(db);
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0) value = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(db);
    return value;
  }

  // How many versions the schema has, and its first and last.
  std::string Versions() {
    return Raw("SELECT COUNT(*) || ' ' || MIN(version) || '..' || MAX(version) FROM schema_version");
  }

  static inline std::unique_ptr<PostgresServer> server_;
  std::string dir_, connection_;
  std::unique_ptr<Store> store_;
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const testing::TestParamInfo<Kind>& kind) { return Name(kind.param); });

// SQLite's own: the syncs of its log, counted by the VFS above. It needs no PostgreSQL.
class SqliteStoreTest : public StoreTest {
 protected:
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
};

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteStoreTest, testing::Values(Kind::kSqlite),
                         [](const testing::TestParamInfo<Kind>& kind) { return Name(kind.param); });

TEST_P(SqliteStoreTest, EveryCommitIsSyncedBeforeItReturns) {
  RegisterCountingVfs();
  Open();
  Add("Ada", "a1", 50);
  for (int i = 0; i < 3; ++i) {
    const int before = wal_syncs;
    Add("Bo" + std::to_string(i), "b" + std::to_string(i), 10 + i);
    EXPECT_GT(wal_syncs, before) << "an entry's commit returned without syncing the log";
  }
  const int before = wal_syncs;
  ASSERT_TRUE(store_->Remove(1));
  EXPECT_GT(wal_syncs, before) << "a removal's commit returned without syncing the log";
}

TEST_P(StoreTest, ARemovedEntryLeavesTheTableAndItsRecordingStaysRefused) {
  Open();
  // A recording is bytes: a NUL, a backslash and a byte past ASCII come back as they went.
  const std::string bytes("rec\0\x00\\x41\xff\n", 11);
  Add("First", "s1", 300);
  Add("Second", "s2", 200);
  Add("Third", "s3", 100, bytes);

  const std::optional<Entry> removed = store_->Remove(2);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->name, "Second");
  EXPECT_FALSE(removed->removed) << "it was on the table until now";

  // The table closes up: the third is second now, and its place says so.
  const std::vector<Entry> top = store_->Top(10);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].name, "First");
  EXPECT_EQ(top[1].name, "Third");
  EXPECT_EQ(top[1].place, 2);
  EXPECT_EQ(store_->FindBySha("s3")->place, 2);
  EXPECT_FALSE(store_->Recording(2)) << "a removed entry's recording is still served";
  EXPECT_EQ(store_->Recording(3), bytes);

  // Its recording is known, as removed, whether looked up or sent again.
  const std::optional<Entry> known = store_->FindBySha("s2");
  ASSERT_TRUE(known);
  EXPECT_TRUE(known->removed);
  bool created = true;
  const Entry again = store_->Add({"Again", "s2", "recording", 999, 1, "127.0.0.8"}, created);
  EXPECT_FALSE(created);
  EXPECT_TRUE(again.removed);
  EXPECT_EQ(store_->Top(10).size(), 2u);

  // Removing it again says so; an entry that never was is not found.
  const std::optional<Entry> twice = store_->Remove(2);
  ASSERT_TRUE(twice);
  EXPECT_TRUE(twice->removed);
  EXPECT_FALSE(store_->Remove(4));

  // The operator's list shows every entry, newest first, with its address and whether it is gone.
  const std::vector<ListedEntry> newest = store_->Newest(2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].id, 3);
  EXPECT_EQ(newest[1].id, 2);
  EXPECT_TRUE(newest[1].removed);
  EXPECT_FALSE(newest[0].removed);
  EXPECT_EQ(newest[0].address, "127.0.0.7");
  EXPECT_EQ(newest[0].created_at.size(), std::string("2027-01-02 05:00:00").size()) << newest[0].created_at;
}

TEST_P(StoreTest, AStoreFromBeforeRemovalsIsMigratedWithItsEntries) {
  // The first version of the schema, with one entry, as an older hall left it.
  const Dialect dialect = GetParam() == Kind::kSqlite ? Dialect::kSqlite : Dialect::kPostgres;
  Raw("CREATE TABLE schema_version (version INTEGER NOT NULL);" + Spell(dialect, Migrations()[0]) +
      "INSERT INTO schema_version VALUES (1);"
      "INSERT INTO entries (name, score, frames, sha256, recording, address) "
      "VALUES ('Old', 42, 7, 'old', " +
      (dialect == Dialect::kSqlite ? "x'41'" : "'\\x41'") + ", '127.0.0.1');");

  Open();
  const std::vector<Entry> top = store_->Top(10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].name, "Old");
  EXPECT_EQ(top[0].score, 42);
  EXPECT_EQ(store_->Recording(top[0].id), "A");
  ASSERT_TRUE(store_->Remove(top[0].id));
  EXPECT_TRUE(store_->Top(10).empty());
  EXPECT_EQ(Versions(), "3 1..3");
}

TEST_P(StoreTest, AStoreOpenedAgainKeepsItsEntriesAndRunsEachMigrationOnce) {
  Open();
  Add("Kept", "k1", 70);
  Open();
  Open();
  ASSERT_EQ(store_->Top(10).size(), 1u);
  EXPECT_EQ(store_->Top(10)[0].name, "Kept");
  EXPECT_EQ(Add("Next", "k2", 80).place, 1);
  EXPECT_EQ(Versions(), "3 1..3");
}

// A new store has the tables, columns, types and indexes every older hall's store has, which
// the migrations found on an existing database take for granted. SQLite has no jobs.
TEST_P(StoreTest, ANewStoreHasTheSchemaOlderHallsMade) {
  Open();
  struct Case {
    const char* table;
    const char* sqlite;
    const char* postgres;
  };
  const Case cases[] = {
      {"entries",
       "id INTEGER, name TEXT, score BIGINT, frames BIGINT, sha256 TEXT, recording BLOB, address TEXT, "
       "created_at TEXT, removed_at TEXT",
       "id bigint, name text, score bigint, frames bigint, sha256 text, recording bytea, address text, "
       "created_at timestamp with time zone, removed_at timestamp with time zone"},
      {"jobs", "",
       "id bigint, sha256 text, name text, recording bytea, address text, address_hash text, cost bigint, "
       "state text, attempts integer, lease_token text, lease_until timestamp with time zone, worker text, "
       "status integer, answer text, entry_id bigint, created_at timestamp with time zone, "
       "finished_at timestamp with time zone"},
      {"address_spend", "",
       "address_hash text, at timestamp with time zone, submissions integer, seconds double precision"},
      {"schema_version", "version INTEGER", "version integer"},
  };
  for (const Case& c : cases) {
    const std::string table = c.table;
    const std::string columns =
        GetParam() == Kind::kSqlite
            ? Raw("SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('" + table + "')")
            : Raw("SELECT string_agg(column_name || ' ' || data_type, ', ' ORDER BY ordinal_position) "
                  "FROM information_schema.columns WHERE table_schema = 'public' AND table_name = '" +
                  table + "'");
    EXPECT_EQ(columns, GetParam() == Kind::kSqlite ? c.sqlite : c.postgres) << table;
  }
  EXPECT_EQ(GetParam() == Kind::kSqlite
                ? Raw("SELECT group_concat(name, ', ') FROM "
                      "(SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name)")
                : Raw("SELECT string_agg(indexname, ', ' ORDER BY indexname) FROM pg_indexes "
                      "WHERE schemaname = 'public'"),
            GetParam() == Kind::kSqlite
                ? "entries_by_rank, sqlite_autoindex_entries_1"
                : "address_spend_recent, entries_by_rank, entries_pkey, "
                  "entries_sha256_key, jobs_open, jobs_pending, jobs_pkey, jobs_running");
}

}  // namespace
}  // namespace ravonik::hall
