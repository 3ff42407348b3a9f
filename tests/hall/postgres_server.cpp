// The test suites' PostgreSQL: initdb and pg_ctl as the postgres user, which needs root.
#include "postgres_server.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace ravonik::hall {
namespace {

// Runs a throwaway PostgreSQL for a test suite through shell commands. The constructor sets dir_
// once its folder exists, and the cluster, socket and logs all live under it; NewDatabase and the
// destructor find the server through that path. A failed start is told in missing_ and not thrown,
// so missing() must be read before a database is asked for.
const char* const kPgBin = "/usr/lib/postgresql/15/bin";

int Shell(const std::string& command) {
  return std::system(command.c_str());
}

}  // namespace

PostgresServer::PostgresServer(const std::string& prefix) {
  if (geteuid() != 0 || Shell("id postgres >/dev/null 2>&1") != 0 ||
      !std::filesystem::exists(std::string(kPgBin) + "/initdb")) {
    missing_ = "PostgreSQL 15, its postgres user and root to start it as that user";
    return;
  }
  std::string pattern = "/tmp/" + prefix + ".XXXXXX";
  if (!mkdtemp(pattern.data())) {
    missing_ = "no temporary folder for PostgreSQL";
    return;
  }
  dir_ = pattern;
  const std::string pg = dir_ + "/pg";
  const std::string bin = kPgBin;
  // mkdtemp leaves the folder to its owner alone; mode 711 lets the postgres user pass through to
  // pg, which it owns. The first failing step skips the rest, and -w waits until the server is up.
  if (Shell("chmod 711 " + dir_ + " && mkdir " + pg + " && chown postgres " + pg) != 0 ||
      Shell("runuser -u postgres -- " + bin + "/initdb -D " + pg + "/db -A trust >" + dir_ +
            "/initdb.log 2>&1") != 0 ||
      Shell("runuser -u postgres -- " + bin + "/pg_ctl -D " + pg + "/db -o \"-k " + pg +
            " -c listen_addresses=''\" -l " + pg + "/log -w start >/dev/null") != 0)
    missing_ = "PostgreSQL did not start (see " + dir_ + ")";
}

PostgresServer::~PostgresServer() {
  if (dir_.empty()) return;
  Shell("runuser -u postgres -- " + std::string(kPgBin) + "/pg_ctl -D " + dir_ +
        "/pg/db -m immediate stop >/dev/null 2>&1");
  std::filesystem::remove_all(dir_);
}

std::string PostgresServer::NewDatabase() {
  const std::string name = "db" + std::to_string(++databases_);
  if (Shell("runuser -u postgres -- createdb -h " + dir_ + "/pg " + name) != 0)
    throw std::runtime_error("createdb " + name + " failed");
  // A host that is a path makes libpq use the Unix socket in that folder.
  return "postgresql://postgres@/" + name + "?host=" + dir_ + "/pg";
}

}  // namespace ravonik::hall
