// A small JSON reader for trace lines and a model of the game's rules that every trace must obey.
#include "trace_rules.h"

#include <cstdlib>
#include <set>
#include <stdexcept>

namespace ravonik::testing {
namespace {

// Reads one line from left to right with a single cursor: Object and Value look at the next
// character to choose a form and step past what they accept. The view does not own its characters,
// so the text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  TraceLine Object() {
    TraceLine line;
    Expect('{');
    Blank();
    if (Peek() == '}') return ++i_, line;
    for (;;) {
      Blank();
      std::string key = String();
      Blank();
      Expect(':');
      Blank();
      if (line.fields.count(key)) Fail("key \"" + key + "\" twice");
      // The map sorts its keys, so the written order is kept apart here; CheckTraceRules compares
      // it.
      line.keys.push_back(key);
      line.fields[key] = Value();
      Blank();
      if (Peek() == ',') {
        ++i_;
        continue;
      }
      Expect('}');
      break;
    }
    Blank();
    if (i_ != s_.size()) Fail("text after the object");
    return line;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("column " + std::to_string(i_ + 1) + ": " + what);
  }
  // The end of the text reads as '\0', which no form accepts, so callers need no bounds check of
  // their own.
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void Blank() {
    while (Peek() == ' ') ++i_;
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++i_;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (Peek() != '"') {
      if (Peek() == '\0' || Peek() == '\\') Fail("unexpected character in a string");
      out += s_[i_++];
    }
    ++i_;
    return out;
  }
  JsonValue Value() {
    const char c = Peek();
    if (c == '"') return {String()};
    if (c == '[') {
      ++i_;
      std::vector<JsonValue> items;
      Blank();
      if (Peek() == ']') return ++i_, JsonValue{items};
      for (;;) {
        Blank();
        items.push_back(Value());
        Blank();
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect(']');
        return {items};
      }
    }
    if (s_.substr(i_, 4) == "true") return i_ += 4, JsonValue{true};
    if (s_.substr(i_, 5) == "false") return i_ += 5, JsonValue{false};
    const std::size_t start = i_;
    if (Peek() == '-') ++i_;
    while (Peek() >= '0' && Peek() <= '9') ++i_;
    if (i_ == start || (i_ == start + 1 && s_[start] == '-')) Fail("expected a value");
    return {std::stoll(std::string(s_.substr(start, i_ - start)))};
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

struct Place {
  long long y = 0, x = 0;
};

// The model's view of the race between two trace lines.
struct Model {
  Place traffic[3], bonus, obstacle;
  long long previous_x = 24;
  // RoundStartPlaces leaves this alone, so it runs on through crashes and new games.
  long long edge_index = 0;
  long long gear = 1;  // the gear of the last frame, which the next frame's score adds
  long long score = 0, clock = 0, used_lives = 0;
  bool bonus_collected = false, bonus_hidden = false;
};

// Keeps the low 16 bits as a signed number, so 32767 + 1 becomes -32768.
long long Wrap16(long long v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

// A distance of exactly 37 columns is enough: with o.x at 100, columns 63 and 137 are clear and
// 64..136 are not.
bool ClearOf(long long x, const Place& o) {
  return x <= o.x - 37 || x >= o.x + 37;
}

// The limits are all exclusive: rows 388..472 touch, in columns up to 36 away from the player's.
bool Touches(long long drawn_y, long long x, long long player_x) {
  return 387 < drawn_y && drawn_y < 473 && player_x - 37 < x && x < player_x + 37;
}

// Score, clock, lives and the bonus flags are not reset here; they carry on into the next round.
void RoundStartPlaces(Model& m) {
  // Row 500 already lies past 488, so this car comes back at the top in the round's first frame,
  // at row 5 in gear 1.
  m.traffic[0] = {500, 30};
  m.traffic[1] = {120, 80};
  m.traffic[2] = {240, 130};
  m.bonus = {50, 180};
  m.obstacle = {280, 230};
  m.previous_x = 24;
  m.gear = 1;
}

}  // namespace

// A negative index means the value itself is the pair; otherwise the index first picks a pair out
// of a list. Missing keys, short lists and values of another type throw.
std::pair<long long, long long> TraceLine::Place(const std::string& key, int index) const {
  const JsonValue* v = &fields.at(key);
  if (index >= 0) v = &v->List().at(static_cast<std::size_t>(index));
  const auto& pair = v->List();
  if (pair.size() != 2) throw std::runtime_error(key + " is not a [Y, X] pair");
  return {pair[0].Int(), pair[1].Int()};
}

TraceLine ParseTraceLine(std::string_view line) {
  return Reader(line).Object();
}

std::vector<TraceLine> ParseTrace(std::string_view text) {
  std::vector<TraceLine> lines;
  std::size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    // A cut-off last line is refused instead of being checked as if whole. Empty text gives an
    // empty list.
    if (end == std::string_view::npos) throw std::runtime_error("the trace does not end with a line end");
    ++number;
    try {
      lines.push_back(ParseTraceLine(text.substr(pos, end - pos)));
    } catch (const std::exception& e) {
      throw std::runtime_error("trace line " + std::to_string(number) + ": " + e.what());
    }
    pos = end + 1;
  }
  return lines;
}

// Runs the trace through a state machine: allowed says which lines may come next, and the model
// predicts the numbers of the next frame line. A mismatch is noted and checking goes on; a line
// after Quit ends the loop.
std::vector<std::string> CheckTraceRules(const std::vector<TraceLine>& trace, TraceSummary* summary) {
  static const std::vector<std::string> kFrameKeys = {
      "frame",          "Gear",      "Score",     "Clock",     "UsedLives",
      "PlayerX",        "PreviousX", "EdgeIndex", "ShownGear", "BonusHidden",
      "BonusCollected", "Traffic",   "Bonus",     "Obstacle",  "next"};
  static const std::vector<std::string> kEventKeys = {"frame", "event"};

  std::vector<std::string> problems;
  TraceSummary s;
  Model m;
  long long frames = 0;
  // What may come next: the names of events, and "frame" for a frame line.
  std::set<std::string> allowed = {"GameStart", "Quit"};
  bool pickup = false, expiry = false;
  bool ended = false;

  for (std::size_t n = 0; n < trace.size(); ++n) {
    const TraceLine& line = trace[n];
    const std::string at = "line " + std::to_string(n + 1) + ": ";
    const auto problem = [&](const std::string& what) { problems.push_back(at + what); };
    if (ended) {
      problem("a line after Quit");
      break;
    }
    if (!line.IsEvent()) {
      if (line.keys != kFrameKeys) {
        problem("frame line keys out of order or missing");
        continue;
      }
      if (!allowed.count("frame")) {
        problem("a frame line where it cannot come");
        continue;
      }
      ++frames;
      ++s.frames;
      if (line.Int("frame") != frames)
        problem("frame " + std::to_string(line.Int("frame")) + " should be " + std::to_string(frames));
      const long long g = line.Int("Gear");
      const std::string next = line.fields.at("next").Text();
      if (g < 1 || g > 5) problem("gear out of 1..5");
      if (line.Int("ShownGear") != g) problem("the dial does not show the gear");
      const long long px = line.Int("PlayerX");
      if (px < 24 || px > 264) problem("PlayerX outside 24..264");
      if (line.Int("PreviousX") != px) problem("PreviousX is not the car's column at the frame's end");
      // Past 9 the index drops to 0 rather than wrapping by remainder: 7 + 2 stays 9, while 7 + 3
      // gives 0.
      const long long edge = m.edge_index + g > 9 ? 0 : m.edge_index + g;
      if (line.Int("EdgeIndex") != edge)
        problem("EdgeIndex " + std::to_string(line.Int("EdgeIndex")) + ", expected " + std::to_string(edge));
      // Takes over the value from the trace, so that one wrong index is not reported again on
      // later lines.
      m.edge_index = line.Int("EdgeIndex");

      // Each object steps down and comes back at the top once below row 488.
      bool crash = false;
      const auto step = [&](const Place& before, long long dy, std::pair<long long, long long> now,
                            const std::string& name, bool& came_back) {
        // Row 488 itself is still allowed. A car in gear 3 steps 6 rows: from 482 it reaches 488
        // and stays, from 484 it would reach 490 and must be back at row 9.
        came_back = before.y + dy > 488;
        if (came_back) {
          if (now.first != dy + 3) problem(name + " came back at row " + std::to_string(now.first));
          if (now.second < 20 || now.second > 259) problem(name + " came back outside columns 20..259");
        } else if (now.first != before.y + dy || now.second != before.x) {
          problem(name + " did not step " + std::to_string(dy) + " rows down");
        }
        return Place{now.first, now.second};
      };
      Place traffic[3];
      for (int i = 0; i < 3; ++i) {
        bool back = false;
        traffic[i] =
            step(m.traffic[i], 2 * g, line.Place("Traffic", i), "Traffic " + std::to_string(i + 1), back);
        // The bonus and obstacle are still where the last frame left them, because the model
        // updates them further down; only columns are compared.
        if (back && !(ClearOf(traffic[i].x, m.bonus) && ClearOf(traffic[i].x, m.obstacle)))
          problem("a car came back too close to the bonus or the obstacle");
        // The touch is judged at the row before the step. For a car that just came back this gives
        // row 3, which is outside the touching rows.
        crash = crash || Touches(traffic[i].y - 2 * g, traffic[i].x, px);
      }
      bool bonus_back = false, obstacle_back = false;
      const Place bonus = step(m.bonus, g, line.Place("Bonus"), "Bonus", bonus_back);
      const Place obstacle = step(m.obstacle, g, line.Place("Obstacle"), "Obstacle", obstacle_back);
      crash = crash || Touches(obstacle.y - g, obstacle.x, px);

      // The bonus is hidden once drawn while collected, and shown again when it comes back.
      const bool hidden = bonus_back ? false : (m.bonus_hidden || m.bonus_collected);
      const bool collected_before = bonus_back ? false : m.bonus_collected;
      // The expected value comes from the flags of the last frame, so a bonus picked up now shows
      // as collected at once but as hidden one frame later.
      if (line.fields.at("BonusHidden").Bool() != hidden) problem("BonusHidden wrong");

      // Which checks the frame ran: a button skips them all; a collision skips bonus and clock.
      const bool by_button = next == "Quit" || (next == "GameOver" && !expiry);
      // A GameOver without an expiry is put down to a button, because a third crash is written as
      // next "CrashSequence" first.
      const bool checks = !by_button;
      if (next == "RaceFrame" && crash) problem("a collision that did not crash");
      if (next == "CrashSequence" && !crash) problem("a crash without a collision");
      const bool bonus_rule = checks && !crash;
      const bool pickup_expected = bonus_rule && Touches(bonus.y - g, bonus.x, px) && !collected_before;
      if (pickup != pickup_expected)
        problem(pickup ? "a bonus pick-up without a touch" : "a bonus touched but not picked up");
      const bool collected = collected_before || pickup;
      if (line.fields.at("BonusCollected").Bool() != collected) problem("BonusCollected wrong");

      // The score counts the gear the frame began in, before the mouse chose this frame's gear.
      m.score = Wrap16(m.score + m.gear + (pickup ? 100 : 0));
      // Must follow the score: changing from gear 2 to 3 adds 2 in this frame and 3 in the next.
      m.gear = g;
      if (line.Int("Score") != m.score)
        problem("Score " + std::to_string(line.Int("Score")) + ", expected " + std::to_string(m.score));
      long long clock = Wrap16(m.clock - 1);
      // The clock reaches 0 without an expiry and runs out one frame later at -1. A crash in that
      // frame skips the check, so the next round's first frame finds -2, which "< 0" still
      // catches.
      const bool expiry_expected = bonus_rule && clock < 0;
      if (expiry != expiry_expected)
        problem(expiry ? "a clock expiry with time left" : "the clock ran out unnoticed");
      if (expiry) {
        ++m.used_lives;
        // The third life spent gets no refill, so the clock stays negative in that line.
        if (m.used_lives < 3) clock = 3000;
        if ((m.used_lives == 3) != (next == "GameOver")) problem("the third life spent must end the game");
      }
      m.clock = clock;
      if (line.Int("Clock") != m.clock)
        problem("Clock " + std::to_string(line.Int("Clock")) + ", expected " + std::to_string(m.clock));
      if (line.Int("UsedLives") != m.used_lives) problem("UsedLives wrong");

      for (int i = 0; i < 3; ++i) m.traffic[i] = traffic[i];
      m.bonus = bonus;
      m.obstacle = obstacle;
      m.previous_x = px;
      m.bonus_collected = collected;
      m.bonus_hidden = hidden;
      s.best_score = std::max(s.best_score, m.score);
      pickup = expiry = false;
      if (next == "RaceFrame")
        allowed = {"frame", "BonusPickup", "ClockExpiry"};
      else if (next == "CrashSequence" || next == "GameOver" || next == "Quit")
        allowed = {next};
      else
        problem("unknown next \"" + next + "\"");
      continue;
    }

    if (line.keys != kEventKeys) {
      problem("event line keys out of order or missing");
      continue;
    }
    const std::string event = line.fields.at("event").Text();
    ++s.events[event];
    if (!allowed.count(event)) {
      problem("event " + event + " where it cannot come");
      continue;
    }
    // Pick-ups and expiries happen inside the frame they belong to, before its line.
    const bool in_frame = event == "BonusPickup" || event == "ClockExpiry";
    // A frame is counted when its line is read, so after 10 frames a pick-up belongs to 11 while a
    // crash names 10.
    if (line.Int("frame") != frames + (in_frame ? 1 : 0)) problem(event + " names the wrong frame");
    if (event == "GameStart") {
      ++s.games;
      m.score = 0;
      m.clock = 3000;
      m.used_lives = 0;
      allowed = {"RoundStart"};
    } else if (event == "RoundStart") {
      RoundStartPlaces(m);
      allowed = {"frame", "BonusPickup", "ClockExpiry"};
    } else if (event == "BonusPickup") {
      pickup = true;
      allowed = {"frame", "ClockExpiry"};
    } else if (event == "ClockExpiry") {
      expiry = true;
      allowed = {"frame"};
    } else if (event == "CrashSequence") {
      ++m.used_lives;
      // A crash costs a life without refilling the clock; the third leads to GameOver instead of a
      // new round.
      allowed = {m.used_lives == 3 ? "GameOver" : "RoundStart"};
    } else if (event == "GameOver") {
      allowed = {"GameStart", "Quit"};
    } else if (event == "Quit") {
      ended = true;
    }
  }
  // Handed over even when problems were found, replacing what the caller's object held.
  if (summary) *summary = s;
  return problems;
}

}  // namespace ravonik::testing
