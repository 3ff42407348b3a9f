// One connection to PostgreSQL through libpq: prepared statements made again after a reconnection,
// results that free themselves, transactions, and LISTEN's notifications.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sql.h"
#include "store.h"

namespace ravonik::hall {

class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  PgResult& operator=(PgResult&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  PGresult* get() const { return r_; }
  int Rows() const { return PQntuples(r_); }
  int Columns() const { return PQnfields(r_); }
  bool Null(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
  }
  std::int64_t Int(int row, int column) const { return std::stoll(Text(row, column)); }
  bool Bool(int row, int column) const { return Text(row, column) == "t"; }

 private:
  PGresult* r_;
};

// Every failure is a StoreError with PostgreSQL's message.
class PgConnection final : public Database {
 public:
  // Connects, and prepares `statements` once the schema is migrated to the newest version.
  PgConnection(const std::string& connection, const std::vector<Sql>& statements);
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  Dialect dialect() const override { return Dialect::kPostgres; }
  void Exec(const std::string& sql) override;
  // Run's, with the rows copied out; a bytes parameter goes as bytes.
  Rows Query(const Sql& statement, const std::vector<Value>& params = {}) override;
  // Runs a prepared statement (prepared first if it is not yet); the parameter at `binary_param`
  // goes as bytes, and `binary_result` asks for the columns as bytes. A connection the server
  // dropped (a restart, say) is made again first, with its prepared statements and its LISTENs;
  // the statement that found it broken is run again once, outside a transaction (every statement
  // run alone is one that may run twice).
  PgResult Run(const Sql& s, const std::vector<std::string>& params, int binary_param = -1,
               bool binary_result = false);
  // BEGIN, then COMMIT when `body` returns, or ROLLBACK when it throws. A connection found broken
  // by the BEGIN is made again for a second try: nothing of the transaction had run.
  void Transaction(const std::function<void()>& body) override;

  // LISTEN on `channel` now and after every reconnection.
  void Listen(const std::string& channel);
  // The socket to wait on for notifications, or -1 when the connection is broken.
  int Socket() const;
  // Reads what the server sent and gives the payloads of the notifications that came. A broken
  // connection is made again (with its LISTENs) and `reconnected` set: notifications may have
  // been missed meanwhile.
  std::vector<std::string> Notifications(bool& reconnected);

 private:
  void Check(const PgResult& r, const std::string& what);
  void Prepare(const Sql& s);
  void Reset();
  void Setup();

  PGconn* conn_;
  // The statements prepared on this connection, made again after a reconnection.
  std::vector<Sql> prepared_;
  std::vector<std::string> channels_;
  bool in_transaction_ = false;
};

}  // namespace ravonik::hall
