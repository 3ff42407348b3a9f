// A libpq connection with its prepared statements, its schema migrated on the first one, and the
// notifications a LISTEN brings.
#include "pg_connection.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace ravonik::hall {

PgConnection::PgConnection(const std::string& connection, const std::vector<Sql>& statements)
    : conn_(PQconnectdb(connection.c_str())) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The message is copied first because libpq keeps its text inside the connection, which
    // PQfinish frees. A constructor that throws gets no destructor call, so it is freed here.
    const std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    throw StoreError("cannot connect to PostgreSQL: " + message);
  }
  // Keeps out the notice PostgreSQL sends when Migrate's CREATE TABLE IF NOT EXISTS finds its
  // table there.
  Exec("SET client_min_messages = warning");
  Migrate(*this);
  // The tables the statements name are there only after the migrations.
  for (const Sql& s : statements) Prepare(s);
}

PgConnection::~PgConnection() {
  PQfinish(conn_);
}

void PgConnection::Exec(const std::string& sql) {
  // A broken connection is not made again inside a transaction: the new session would know nothing
  // of the BEGIN, and the remaining statements would each commit alone.
  if (PQstatus(conn_) != CONNECTION_OK && !in_transaction_) Reset();
  // PQexec takes several statements in one string, which the migrations need and a prepared
  // statement cannot do.
  PgResult r(PQexec(conn_, sql.c_str()));
  Check(r, sql);
}

void PgConnection::Transaction(const std::function<void()>& body) {
  try {
    Exec("BEGIN");
  } catch (const StoreError&) {
    // With the connection still good, the server itself refused the BEGIN, and a second try would
    // not help. Otherwise the next Exec sees the broken connection and resets it before sending
    // BEGIN again.
    if (PQstatus(conn_) == CONNECTION_OK) throw;
    Exec("BEGIN");
  }
  in_transaction_ = true;
  try {
    body();
  } catch (...) {
    // Sent without Exec or Check, so that a failed ROLLBACK cannot throw in place of the body's
    // own error.
    PgResult rollback(PQexec(conn_, "ROLLBACK"));
    in_transaction_ = false;
    throw;
  }
  in_transaction_ = false;
  Exec("COMMIT");
}

// Must come before the next command on the connection, which replaces the error message. A null
// result counts as a failure too, and so does an empty SQL string, which is why Migrate skips
// those.
void PgConnection::Check(const PgResult& r, const std::string& what) {
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StoreError(std::string("PostgreSQL (") + what + "): " + PQerrorMessage(conn_));
}

void PgConnection::Prepare(const Sql& s) {
  PgResult r(PQprepare(conn_, s.name, Spell(Dialect::kPostgres, s.text).c_str(), s.params, nullptr));
  Check(r, s.name);
  prepared_.push_back(s);
}

void PgConnection::Setup() {
  Exec("SET client_min_messages = warning");
  // Prepare appends to `prepared_`, so the list is emptied into a temporary before the loop.
  // Should one fail midway, Run prepares the forgotten ones when they are next used.
  for (const Sql& s : std::exchange(prepared_, {})) Prepare(s);
  // Calls Exec and not Listen, which would add each channel to `channels_` a second time.
  for (const std::string& channel : channels_) Exec("LISTEN " + channel);
}

void PgConnection::Reset() {
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK)
    throw StoreError(std::string("cannot reconnect to PostgreSQL: ") + PQerrorMessage(conn_));
  Setup();
}

PgResult PgConnection::Run(const Sql& s, const std::vector<std::string>& params, int binary_param,
                           bool binary_result) {
  if (PQstatus(conn_) != CONNECTION_OK && !in_transaction_) Reset();
  if (std::none_of(prepared_.begin(), prepared_.end(),
                   [&](const Sql& p) { return std::string_view(p.name) == s.name; }))
    Prepare(s);
  // These pointers lead into `params`, which must stay unchanged until the last run, the repeated
  // one included.
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (std::size_t i = 0; i < params.size(); ++i) {
    values.push_back(params[i].c_str());
    // libpq reads the length only for a parameter sent as bytes, which may hold zeros; a text one
    // ends at its terminator.
    lengths.push_back(static_cast<int>(params[i].size()));
    formats.push_back(static_cast<int>(i) == binary_param ? 1 : 0);
  }
  const auto run = [&] {
    return PgResult(PQexecPrepared(conn_, s.name, static_cast<int>(params.size()), values.data(),
                                   lengths.data(), formats.data(), binary_result ? 1 : 0));
  };
  PgResult r = run();
  // An SQL error, such as a duplicate key, leaves the connection good and goes straight to Check;
  // only a lost connection leads to the second run.
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK &&
      PQstatus(conn_) != CONNECTION_OK && !in_transaction_) {
    Reset();
    r = run();
  }
  Check(r, s.name);
  return r;
}

Rows PgConnection::Query(const Sql& s, const std::vector<Value>& params) {
  std::vector<std::string> texts;
  int binary_param = -1;
  for (const Value& v : params) {
    // The size before the push is this parameter's position. Run takes one such position, so a
    // statement can have one bytes parameter.
    if (v.kind == Value::Kind::kBytes) binary_param = static_cast<int>(texts.size());
    texts.push_back(v.kind == Value::Kind::kNumber ? std::to_string(v.number) : std::string(v.text));
  }
  const PgResult r = Run(s, texts, binary_param, s.bytes_out);
  Rows rows;
  for (int i = 0; i < r.Rows(); ++i) {
    std::vector<std::string>& row = rows.rows.emplace_back();
    // A NULL column comes out as an empty string.
    for (int j = 0; j < r.Columns(); ++j) row.push_back(r.Text(i, j));
  }
  return rows;
}

void PgConnection::Listen(const std::string& channel) {
  channels_.push_back(channel);
  Exec("LISTEN " + channel);
}

// A reconnection can change the socket, so ask again before each wait.
int PgConnection::Socket() const {
  return PQstatus(conn_) == CONNECTION_OK ? PQsocket(conn_) : -1;
}

std::vector<std::string> PgConnection::Notifications(bool& reconnected) {
  reconnected = false;
  // PQnotifies does not read from the socket, so the input has to be consumed before the loop
  // below.
  if (PQstatus(conn_) != CONNECTION_OK || PQconsumeInput(conn_) == 0) {
    Reset();
    reconnected = true;
  }
  std::vector<std::string> payloads;
  while (PGnotify* n = PQnotifies(conn_)) {
    payloads.emplace_back(n->extra ? n->extra : "");
    PQfreemem(n);
  }
  return payloads;
}

}  // namespace ravonik::hall
