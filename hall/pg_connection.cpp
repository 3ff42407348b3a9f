// A libpq connection with its prepared statements, its schema migrated on the first one, and the
// notifications a LISTEN brings.
#include "pg_connection.h"

#include <utility>

namespace ravonik::hall {
namespace {

constexpr PgStatement kVersion{"version", "SELECT COALESCE(MAX(version), 0) FROM schema_version", 0};
constexpr PgStatement kMark{"mark", "INSERT INTO schema_version (version) VALUES ($1)", 1};

}  // namespace

PgConnection::PgConnection(const std::string& connection, std::vector<PgStatement> statements)
    : conn_(PQconnectdb(connection.c_str())), statements_(std::move(statements)) {
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(conn_);
    PQfinish(conn_);
    throw StoreError("cannot connect to PostgreSQL: " + message);
  }
  Exec("SET client_min_messages = warning");
  Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  Prepare(kVersion);
  Prepare(kMark);
  Migrate();
  // The tables the statements name are there only after the migrations.
  for (const PgStatement& s : statements_) Prepare(s);
}

PgConnection::~PgConnection() {
  PQfinish(conn_);
}

void PgConnection::Exec(const char* sql) {
  if (PQstatus(conn_) != CONNECTION_OK && !in_transaction_) Reset();
  PgResult r(PQexec(conn_, sql));
  Check(r, sql);
}

void PgConnection::Check(const PgResult& r, const char* what) {
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StoreError(std::string("PostgreSQL (") + what + "): " + PQerrorMessage(conn_));
}

void PgConnection::Prepare(const PgStatement& s) {
  PgResult r(PQprepare(conn_, s.name, s.sql, s.params, nullptr));
  Check(r, s.name);
}

void PgConnection::Setup() {
  Exec("SET client_min_messages = warning");
  Prepare(kVersion);
  Prepare(kMark);
  for (const PgStatement& s : statements_) Prepare(s);
  for (const std::string& channel : channels_) Exec(("LISTEN " + channel).c_str());
}

void PgConnection::Reset() {
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK)
    throw StoreError(std::string("cannot reconnect to PostgreSQL: ") + PQerrorMessage(conn_));
  Setup();
}

PgResult PgConnection::Run(const PgStatement& s, const std::vector<std::string>& params, int binary_param,
                           bool binary_result) {
  if (PQstatus(conn_) != CONNECTION_OK && !in_transaction_) Reset();
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (std::size_t i = 0; i < params.size(); ++i) {
    values.push_back(params[i].c_str());
    lengths.push_back(static_cast<int>(params[i].size()));
    formats.push_back(static_cast<int>(i) == binary_param ? 1 : 0);
  }
  const auto run = [&] {
    return PgResult(PQexecPrepared(conn_, s.name, static_cast<int>(params.size()), values.data(),
                                   lengths.data(), formats.data(), binary_result ? 1 : 0));
  };
  PgResult r = run();
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK &&
      PQstatus(conn_) != CONNECTION_OK && !in_transaction_) {
    Reset();
    r = run();
  }
  Check(r, s.name);
  return r;
}

void PgConnection::Listen(const std::string& channel) {
  channels_.push_back(channel);
  Exec(("LISTEN " + channel).c_str());
}

int PgConnection::Socket() const {
  return PQstatus(conn_) == CONNECTION_OK ? PQsocket(conn_) : -1;
}

std::vector<std::string> PgConnection::Notifications(bool& reconnected) {
  reconnected = false;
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

void PgConnection::Migrate() {
  std::int64_t version = Run(kVersion, {}).Int(0, 0);
  for (const Migration& m : Migrations()) {
    if (m.version <= version) continue;
    Transaction([&] {
      Exec("LOCK TABLE schema_version IN EXCLUSIVE MODE");
      // Another process may have migrated while this one waited for the lock.
      version = Run(kVersion, {}).Int(0, 0);
      if (m.version > version) {
        Exec(m.postgres);
        Run(kMark, {std::to_string(m.version)});
      }
    });
  }
}

}  // namespace ravonik::hall
