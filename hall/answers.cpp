// The answers' bodies and the headers that go with their status.
#include "answers.h"

namespace ravonik::hall {
namespace {

// What a client is told to wait before it tries again after a 503 or a 429.
constexpr const char* kRetryBusy = "5";
constexpr const char* kRetryMinute = "60";

}  // namespace

nlohmann::json EntryJson(const Entry& e) {
  return nlohmann::json{{"id", e.id}, {"name", e.name}, {"score", e.score}, {"place", e.place}};
}

Answer ErrorAnswer(int status, const std::string& message) {
  Answer a;
  a.status = status;
  a.body = nlohmann::json{{"error", message}}.dump() + "\n";
  if (status == 503) a.headers.emplace_back("Retry-After", kRetryBusy);
  if (status == 429) a.headers.emplace_back("Retry-After", kRetryMinute);
  return a;
}

Answer JsonAnswer(int status, const nlohmann::json& body) {
  Answer a;
  a.status = status;
  a.body = body.dump() + "\n";
  return a;
}

Answer EntryAnswer(const Entry& entry, bool created) {
  if (created) return JsonAnswer(201, EntryJson(entry));
  if (entry.removed) return ErrorAnswer(403, "this recording was taken off the hall's table");
  nlohmann::json body = EntryJson(entry);
  body["duplicate"] = true;
  return JsonAnswer(200, body);
}

}  // namespace ravonik::hall
