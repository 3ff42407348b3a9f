// Reading a replay trace back, and checking a whole trace against the rules of the race and the
// game flow, line by line, from nothing but the trace itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ravonik::testing {

// One value of a trace line: a number, a truth value, a text or a list.
struct JsonValue {
  std::variant<long long, bool, std::string, std::vector<JsonValue>> v;
  long long Int() const { return std::get<long long>(v); }
  bool Bool() const { return std::get<bool>(v); }
  const std::string& Text() const { return std::get<std::string>(v); }
  const std::vector<JsonValue>& List() const { return std::get<std::vector<JsonValue>>(v); }
};

// One trace line as its keys in the order written, with their values.
struct TraceLine {
  std::vector<std::string> keys;
  std::map<std::string, JsonValue> fields;
  bool IsEvent() const { return fields.count("event") > 0; }
  long long Int(const std::string& key) const { return fields.at(key).Int(); }
  // [Y, X] of a place; for "Traffic", index 0..2.
  std::pair<long long, long long> Place(const std::string& key, int index = -1) const;
};

// Parses one line of JSON (a flat object whose values are numbers, booleans, strings or lists);
// throws std::runtime_error with the column on anything else.
TraceLine ParseTraceLine(std::string_view line);
// Every line of a trace; throws naming the line number.
std::vector<TraceLine> ParseTrace(std::string_view text);

// What a trace holds, for a test to look at after the rules have passed.
struct TraceSummary {
  std::map<std::string, int> events;  // count of each event name
  std::uint64_t frames = 0;           // frame lines
  int games = 0;
  long long best_score = 0;
};

// Checks every rule that a trace shows: the frame count, score, clock, lives, gear, steering, the
// road-edge phase, each object's step and come-back, collisions, bonus pick-ups, clock expiries,
// and the order of the game flow's events. Returns the problems found, each naming its line.
std::vector<std::string> CheckTraceRules(const std::vector<TraceLine>& trace,
                                         TraceSummary* summary = nullptr);

}  // namespace ravonik::testing
