// The table of entries over either database: what the stores and the verifier workers do with it,
// each the same statements (sql.h) run the same way.
#pragma once

#include <memory>

#include "sql.h"
#include "store.h"

namespace ravonik::hall {

// The statements a connection that stores entries prepares.
const std::vector<Sql>& EntryStatements();

// The entry with this recording's SHA-256, with its place; a removed one marked so, with place 0.
std::optional<Entry> FindEntry(Database& db, const std::string& sha256);
// Stores the entry and gives its id; nothing when its recording is there already.
std::optional<std::int64_t> InsertEntry(Database& db, const NewEntry& entry);
// 1 + the entries on the table with a higher score, or the same score and an earlier id.
std::int64_t EntryPlace(Database& db, std::int64_t score, std::int64_t id);

// The hall's store on a database whose schema is migrated and which prepared EntryStatements().
std::unique_ptr<Store> StoreOn(std::unique_ptr<Database> db);

}  // namespace ravonik::hall
