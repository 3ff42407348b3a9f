// The hall's SQLite store: every commit synced to disk before it returns, and the operator's
// removal of an entry, which takes it off the table and keeps its recording refused.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "sql.h"
#include "store.h"

namespace ravonik::hall {
namespace {

// A VFS over the default one that counts the syncs of the write-ahead log, the file whose sync
// makes a commit durable in WAL mode.
std::atomic<int> wal_syncs{0};
// The default VFS that every opened file is forwarded to. It is null until RegisterCountingVfs has
// run, and so doubles as the sign that it has.
sqlite3_vfs* real_vfs = nullptr;

// SQLite allocates this block itself and hands it over as a sqlite3_file*, so base has to stay the
// first member for the casts to hold.
struct CountingFile {
  sqlite3_file base;
  bool wal;
  sqlite3_file* real;  // allocated after this, as large as the real VFS needs
};

sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<CountingFile*>(f)->real;
}

// A real file without methods was never opened, so there is nothing to close and the answer is
// success.
int Close(sqlite3_file* f) {
  return Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
}
// Like the other forwarders, it swaps in the real file, because the real method expects its own
// structure, and returns the result code unchanged.
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xRead(Real(f), p, n, o);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 n) {
  return Real(f)->pMethods->xTruncate(Real(f), n);
}
// Only the handle opened as the write-ahead log counts; syncs of the database file would otherwise
// hide a commit that left the log unsynced.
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
// WAL mode keeps its index in shared memory, so the four Shm methods are needed for the store to
// use a log at all.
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

// The fields are filled by position, so the order must be that of sqlite3_io_methods. The leading
// 3 is the interface version, which tells SQLite that the Shm methods and Fetch and Unfetch are
// there.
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

// Places the real file right behind the CountingFile in the same block, notes from the flags
// whether this is the log, and lets the real VFS open it.
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<CountingFile*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->wal = (flags & SQLITE_OPEN_WAL) != 0;
  const int rc = real_vfs->xOpen(real_vfs, name, file->real, flags, out_flags);
  // SQLite calls xClose only on a file whose methods are set, so a failed open leaves them null.
  file->base.pMethods = rc == SQLITE_OK ? &kCountingMethods : nullptr;
  return rc;
}

// SQLite keeps the pointer it is given at registration, so this must live as long as the process
// uses SQLite.
sqlite3_vfs counting_vfs;

void RegisterCountingVfs() {
  // Registers once per process, though each test calls it. A second pass would find the counting
  // VFS as the default, and Open would then forward to itself without end.
  if (real_vfs) return;
  real_vfs = sqlite3_vfs_find(nullptr);
  counting_vfs = *real_vfs;
  counting_vfs.zName = "counting";
  // Room for both structures in one allocation: if CountingFile takes 24 bytes and the real file
  // 120, SQLite sets aside 144.
  counting_vfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + real_vfs->szOsFile;
  counting_vfs.xOpen = Open;
  // The 1 makes it the default, so a database opened without naming a VFS goes through it.
  ASSERT_EQ(sqlite3_vfs_register(&counting_vfs, 1), SQLITE_OK);
}

class SqliteStoreTest : public testing::Test {
 protected:
  // The VFS has to be registered before the store opens, since a file keeps the methods it was
  // opened with.
  void SetUp() override {
    RegisterCountingVfs();
    char pattern[] = "/tmp/ravonik-store-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    store_ = OpenSqliteStore(dir_);
  }
  void TearDown() override {
    // The store lets go of its files before their folder is deleted.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Adds an entry that must be new, so each call in a test needs a sha of its own. The address is
  // fixed, and the listing checks rely on it.
  Entry Add(const std::string& name, const std::string& sha, std::int64_t score) {
    bool created = false;
    Entry e = store_->Add({name, sha, "recording of " + name, score, 100, "127.0.0.7"}, created);
    EXPECT_TRUE(created);
    return e;
  }
  std::string dir_;
  std::unique_ptr<Store> store_;
};

TEST_F(SqliteStoreTest, EveryCommitIsSyncedBeforeItReturns) {
  Add("Ada", "a1", 50);
  for (int i = 0; i < 3; ++i) {
    // The count is taken afresh each round, so one commit's sync cannot stand in for another's.
    // More than one sync is fine.
    const int before = wal_syncs;
    Add("Bo" + std::to_string(i), "b" + std::to_string(i), 10 + i);
    EXPECT_GT(wal_syncs, before) << "an entry's commit returned without syncing the log";
  }
  const int before = wal_syncs;
  ASSERT_TRUE(store_->Remove(1));
  EXPECT_GT(wal_syncs, before) << "a removal's commit returned without syncing the log";
}

// The ids follow the order of adding, 1 to 3, and the scores fall in the same order, so before the
// removal each entry's place equals its id.
TEST_F(SqliteStoreTest, ARemovedEntryLeavesTheTableAndItsRecordingStaysRefused) {
  Add("First", "s1", 300);
  Add("Second", "s2", 200);
  Add("Third", "s3", 100);

  // Remove hands back the entry as it stood before the call, which is how a first removal differs
  // from a repeated one further down.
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
  EXPECT_TRUE(store_->Recording(3));

  // Its recording is known, as removed, whether looked up or sent again.
  const std::optional<Entry> known = store_->FindBySha("s2");
  ASSERT_TRUE(known);
  EXPECT_TRUE(known->removed);
  // Starts as true so that the false expected below can only have been set by Add.
  bool created = true;
  // A score of 999 would lead the table if it were taken; the table still holding two entries
  // shows that the sha alone decided.
  const Entry again = store_->Add({"Again", "s2", "recording", 999, 1, "127.0.0.8"}, created);
  EXPECT_FALSE(created);
  EXPECT_TRUE(again.removed);
  EXPECT_EQ(store_->Top(10).size(), 2u);

  // Removing it again says so; an entry that never was is not found.
  const std::optional<Entry> twice = store_->Remove(2);
  ASSERT_TRUE(twice);
  EXPECT_TRUE(twice->removed);
  // Sending s2 again made no entry, so the ids still end at 3.
  EXPECT_FALSE(store_->Remove(4));

  // The operator's list shows every entry, newest first, with its address and whether it is gone.
  const std::vector<ListedEntry> newest = store_->Newest(2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].id, 3);
  EXPECT_EQ(newest[1].id, 2);
  EXPECT_TRUE(newest[1].removed);
  EXPECT_FALSE(newest[0].removed);
  EXPECT_EQ(newest[0].address, "127.0.0.7");
  // The time itself varies, so only its length is checked: 19 characters, date and time to the
  // second.
  EXPECT_EQ(newest[0].created_at.size(), std::string("2027-01-02 05:00:00").size()) << newest[0].created_at;
}

TEST_F(SqliteStoreTest, AStoreFromBeforeRemovalsIsMigratedWithItsEntries) {
  // SetUp has already made a store with the current schema here, so it is closed and wiped before
  // the old one is built by hand.
  store_.reset();
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  // The first version of the schema, with one entry, as an older hall left it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/hall.sqlite3").c_str(), &db), SQLITE_OK);
  // Takes the first migration from the store's own list, spelled for SQLite, so the old schema is
  // not copied here. The version row of 1 says that only this step has been applied.
  const std::string sql = "CREATE TABLE schema_version (version INTEGER NOT NULL);" +
                          Spell(Dialect::kSqlite, Migrations()[0]) +
                          "INSERT INTO schema_version VALUES (1);"
                          "INSERT INTO entries (name, score, frames, sha256, recording, address) "
                          "VALUES ('Old', 42, 7, 'old', x'41', '127.0.0.1');";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // Opening is what brings the old schema up to date; the entry must survive it, and Remove must
  // then work on it.
  store_ = OpenSqliteStore(dir_);
  const std::vector<Entry> top = store_->Top(10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].name, "Old");
  EXPECT_EQ(top[0].score, 42);
  ASSERT_TRUE(store_->Remove(top[0].id));
  EXPECT_TRUE(store_->Top(10).empty());
}

}  // namespace
}  // namespace ravonik::hall
