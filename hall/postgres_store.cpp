// The hall's table in PostgreSQL through libpq: the schema and statements written for both
// databases (sql.h), every statement prepared once per connection (pg_connection.h). A commit
// returns once the server has it on disk (synchronous_commit, on by default), before the hall
// answers for the entry.
#include "entries.h"
#include "pg_connection.h"

namespace ravonik::hall {

std::unique_ptr<Store> OpenPostgresStore(const std::string& connection) {
  return StoreOn(std::make_unique<PgConnection>(connection, EntryStatements()));
}

}  // namespace ravonik::hall
