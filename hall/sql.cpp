// The one place where SQLite's and PostgreSQL's words part: the statements name each such word by
// a marker, and every parameter as $N, which SQLite writes ?N.
#include "sql.h"

#include <cctype>

namespace ravonik::hall {
namespace {

struct Word {
  std::string_view marker, sqlite, postgres;
};

constexpr Word kWords[] = {
    // A table's own id, counted up and never used again.
    {"{id}", "INTEGER PRIMARY KEY AUTOINCREMENT", "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"},
    {"{bytes}", "BLOB", "BYTEA"},
    // A moment: SQLite keeps CURRENT_TIMESTAMP's UTC text, YYYY-MM-DD HH:MM:SS.
    {"{time}", "TEXT", "TIMESTAMPTZ"},
    {"{created_at as UTC text}", "created_at",
     "to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')"},
    // PostgreSQL types a parameter by its first use; SQLite compares whatever is bound.
    {"{::bigint}", "", "::bigint"},
    // Migrations wait for each other: SQLite's BEGIN IMMEDIATE has taken the database's write lock
    // already, PostgreSQL locks the table of versions.
    {"{lock schema_version}", "", "LOCK TABLE schema_version IN EXCLUSIVE MODE"},
};

}  // namespace

std::string Spell(Dialect dialect, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '$' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += dialect == Dialect::kSqlite ? '?' : '$';
      ++i;
      continue;
    }
    bool spelled = false;
    if (text[i] == '{') {
      for (const Word& w : kWords) {
        if (text.substr(i, w.marker.size()) != w.marker) continue;
        out += dialect == Dialect::kSqlite ? w.sqlite : w.postgres;
        i += w.marker.size();
        spelled = true;
        break;
      }
    }
    if (!spelled) out += text[i++];
  }
  return out;
}

}  // namespace ravonik::hall
