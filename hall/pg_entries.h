// The statements on PostgreSQL's table of entries that the store and the verifier workers share:
// an entry is stored by the one and the other the same way.
#pragma once

#include "pg_connection.h"

namespace ravonik::hall {

inline constexpr PgStatement kPgFind{
    "find", "SELECT id, name, score, removed_at IS NOT NULL FROM entries WHERE sha256 = $1", 1};
// The recording ($5) goes as bytes.
inline constexpr PgStatement kPgInsert{
    "insert",
    "INSERT INTO entries (name, score, frames, sha256, recording, address) "
    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (sha256) DO NOTHING RETURNING id",
    6};
inline constexpr PgStatement kPgPlace{"place",
                                      "SELECT COUNT(*) + 1 FROM entries WHERE removed_at IS NULL AND "
                                      "(score > $1::bigint OR (score = $1::bigint AND id < $2))",
                                      2};

// The entry with this recording's SHA-256, with its place; a removed one marked so, with place 0.
std::optional<Entry> PgFindEntry(PgConnection& db, const std::string& sha256);
// Stores the entry and gives its id; nothing when its recording is there already.
std::optional<std::int64_t> PgInsertEntry(PgConnection& db, const NewEntry& entry);
std::int64_t PgPlace(PgConnection& db, std::int64_t score, std::int64_t id);

}  // namespace ravonik::hall
