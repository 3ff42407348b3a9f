// A PostgreSQL server of a test suite's own, as the postgres user in a temporary folder and on its
// Unix socket only, with a database of each test's own: what the hall's C++ tests of PostgreSQL
// run on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ravonik::hall {

class PostgresServer {
 public:
  // Starts it in a folder named after `prefix`; missing() says why it could not.
  explicit PostgresServer(const std::string& prefix);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  const std::string& missing() const { return missing_; }
  // A new, empty database's connection string.
  std::string NewDatabase();

 private:
  std::string dir_, missing_;
  int databases_ = 0;
};

inline bool ToolsRequired() {
  const char* required = std::getenv("RAVONIK_REQUIRE_TOOLS");
  return required && std::string(required) == "1";
}

}  // namespace ravonik::hall

// In a test's SetUp: without its tool (`missing` says which), the test is skipped, or fails when
// every tool is installed and required (RAVONIK_REQUIRE_TOOLS=1).
#define RAVONIK_SKIP_WITHOUT(missing)                                                                  \
  do {                                                                                                 \
    if (!(missing).empty()) {                                                                          \
      if (::ravonik::hall::ToolsRequired()) GTEST_FAIL() << (missing) << " (RAVONIK_REQUIRE_TOOLS=1)"; \
      GTEST_SKIP() << (missing);                                                                       \
    }                                                                                                  \
  } while (false)
