// The hall's answers as status and JSON body, the same whether a submission was verified in the
// hall's own process or by a worker that left its answer in the database.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "store.h"

namespace ravonik::hall {

struct Answer {
  int status = 500;
  std::string body;
  std::string type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": message}, with the Retry-After a 503 or a 429 carries.
Answer ErrorAnswer(int status, const std::string& message);
Answer JsonAnswer(int status, const nlohmann::json& body);
nlohmann::json EntryJson(const Entry& e);
// A stored entry: 201 when this submission made it; else the entry the table held already (200,
// marked as a duplicate), or a refusal when the operator took it off the table.
Answer EntryAnswer(const Entry& entry, bool created);

}  // namespace ravonik::hall
