// The mouse script parser: one command a line, `#` comments, counts and positions range-checked.
#include "recordings/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace ravonik::recordings {
namespace {

// Splits a line at runs of blanks, so leading, trailing and repeated blanks yield no empty words
// and a blank line yields an empty list. The words are views into the caller's text and hold no
// copy, so they are good only while that text lives; ParseScript copies what it keeps.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Carriage return counts as a blank so that lines ending in CR LF parse the same as lines ending
  // in LF alone.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A decimal number of digits only, no sign, within max.
std::optional<std::uint64_t> Number(std::string_view word, std::uint64_t max) {
  if (word.empty()) return std::nullopt;
  for (char c : word)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  // With only digits left, the conversion can fail only by passing 64 bits; a value that fits is
  // then held to max, so 640 against a max of 639 gives nothing. Leading zeros are accepted: 007
  // is 7.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || value > max) return std::nullopt;
  return value;
}

// Nothing means a malformed word, which differs from the 0 that "-" gives for no button held. The
// letters may come in any order but only in upper case: "RL" and "LR" give the same mask.
std::optional<std::uint16_t> Buttons(std::string_view word) {
  if (word == "-") return 0;
  if (word.empty()) return std::nullopt;
  std::uint16_t buttons = 0;
  for (char c : word) {
    std::uint16_t bit = 0;
    switch (c) {
      case 'L':
        bit = kLeftButton;
        break;
      case 'R':
        bit = kRightButton;
        break;
      case 'M':
        bit = kMiddleButton;
        break;
      default:
        return std::nullopt;
    }
    // A letter given twice, as in "LL", makes the whole word invalid.
    if (buttons & bit) return std::nullopt;
    buttons |= bit;
  }
  return buttons;
}

// A word of the script as an error message quotes it: bytes other than printable ASCII written as
// \xNN, so that a damaged file's message is one readable line wherever it is shown.
std::string Quoted(std::string_view word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "'";
  for (const char c : word) {
    // Plain char may be signed, so a byte such as 0xE9 could be negative and index outside kHex
    // after the shift; as unsigned it gives \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      s += c;
    } else {
      s += "\\x";
      s += kHex[byte >> 4];
      s += kHex[byte & 15];
    }
  }
  return s + "'";
}

// Counts are kept well below the 64-bit limit so that `frames` can double them and totals can
// be added up without overflowing.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max() / 8;

}  // namespace

std::uint64_t Script::TotalReads() const {
  // Each count is at most a eighth of the range, so one addition cannot wrap past the cap.
  std::uint64_t total = 0;
  // `frames` doubles its count, so a parsed step holds at most a quarter of the 64-bit range. The
  // running total is cut to half the range after each addition, so a sum reaches at most three
  // quarters and cannot wrap. A very long script therefore reports the cap, not its exact total.
  for (const ScriptStep& s : steps)
    total = std::min(total + s.reads, std::numeric_limits<std::uint64_t>::max() / 2);
  return total;
}

// Chooses the picture format by the end of the path in any letter case, so "a.PNG" is a PNG. A
// path that is nothing but the suffix, such as ".png", is refused.
std::optional<ShotFormat> ShotFormatOf(std::string_view path) {
  const auto ends_with = [&](std::string_view suffix) {
    if (path.size() <= suffix.size()) return false;
    const std::string_view tail = path.substr(path.size() - suffix.size());
    // Only the path's letters are lowered, so a suffix passed in must already be in lower case.
    for (std::size_t i = 0; i < suffix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
  };
  if (ends_with(".png")) return ShotFormat::kPng;
  if (ends_with(".raw")) return ShotFormat::kRaw;
  return std::nullopt;
}

// Writes a mask in the form that Buttons reads back, always in the order L, R, M and with "-" for
// no button. Bits other than these three are dropped.
std::string ButtonLetters(std::uint16_t buttons) {
  std::string s;
  if (buttons & kLeftButton) s += 'L';
  if (buttons & kRightButton) s += 'R';
  if (buttons & kMiddleButton) s += 'M';
  return s.empty() ? "-" : s;
}

// Parses in one pass and throws a ScriptError at the first bad line, so a caller gets a whole
// script or none. Text with no commands gives a script without steps.
Script ParseScript(std::string_view text) {
  Script script;
  MouseSample state;
  bool moved = false;
  bool any_command = false;
  bool after_format = false;
  bool any_mouse_command = false;
  int line_number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this lands one past the end of the text, which ends the
    // loop. The line number goes up before blank and comment lines are skipped, so errors name the
    // line as an editor counts it.
    pos = end + 1;
    ++line_number;
    // A comment starts at a # even inside a word, so no argument can contain one: "shot a#b.png"
    // is read as "shot a" and then refused for its ending.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    const auto fail = [&](const std::string& message) -> ScriptError {
      return ScriptError(line_number, message);
    };
    const auto arguments = [&](std::size_t n, const char* usage) {
      if (w.size() != n + 1) throw fail(std::string(w[0]) + " takes " + usage);
    };
    const std::string_view command = w[0];
    const bool first = !any_command;
    // The seed comes first, after the format line when there is one.
    const bool seed_may_come = first || (after_format && command == "seed");
    // Set only after seed_may_come has used the value left by the previous command. So "format 1"
    // then "seed 7" passes, while a data line between them clears the flag and the seed is
    // refused.
    after_format = first && command == "format";
    any_command = true;
    // Everything but the three header commands ends the header, `shot` included, so no data line
    // may follow one.
    if (command != "seed" && command != "data" && command != "format") any_mouse_command = true;

    if (command == "format") {
      arguments(1, "one number: format N");
      if (!first) throw fail("format must be the first command");
      const auto n = Number(w[1], std::numeric_limits<std::uint64_t>::max());
      if (!n || *n == 0) throw fail("format must be a version of 1 or more, not " + Quoted(w[1]));
      if (*n > kRecordingFormat)
        throw fail("this recording is in format " + std::to_string(*n) +
                   ", newer than this program reads (format 1 to " + std::to_string(kRecordingFormat) + ")");
      script.format = *n;
    } else if (command == "seed") {
      arguments(1, "one number: seed N");
      if (!seed_may_come) throw fail("seed must be the first command, or follow the format line");
      const auto n = Number(w[1], std::numeric_limits<std::uint64_t>::max());
      if (!n) throw fail("seed must be a number of 0 or more, not " + Quoted(w[1]));
      script.seed = *n;
    } else if (command == "data") {
      arguments(2, "a file name and its digest: data NAME SHA256, or data NAME missing");
      if (any_mouse_command) throw fail("data lines must come before the mouse commands");
      const auto known = std::find_if(kDataFileNames.begin(), kDataFileNames.end(),
                                      [&](const char* name) { return w[1] == name; });
      if (known == kDataFileNames.end())
        throw fail("data names one of the game's twenty data files, not " + Quoted(w[1]));
      for (const DataDigest& d : script.data)
        if (d.name == w[1]) throw fail("data file " + d.name + " is named twice");
      if (w[2] != "missing" && !IsSha256Word(w[2]))
        throw fail("data needs a SHA-256 of 64 lower-case hexadecimal digits or 'missing', not " +
                   Quoted(w[2]));
      script.data.push_back({std::string(w[1]),
                             w[2] == "missing" ? std::nullopt : std::optional<std::string>(w[2]),
                             line_number});
    } else if (command == "mouse") {
      arguments(3, "X Y BUTTONS");
      const auto x = Number(w[1], kMaxMouseX);
      if (!x) throw fail("mouse X must be 0..639, not " + Quoted(w[1]));
      const auto y = Number(w[2], kMaxMouseY);
      if (!y) throw fail("mouse Y must be 0..199, not " + Quoted(w[2]));
      const auto b = Buttons(w[3]);
      if (!b) throw fail("mouse BUTTONS must be '-' or some of L, R and M, not " + Quoted(w[3]));
      // The sample stays in force until the next mouse line, so several counts can share it. Of
      // two mouse lines with no count between them, only the later one reaches a step.
      state = {*b, static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)};
      moved = true;
    } else if (command == "reads" || command == "frames") {
      arguments(1, "one count");
      const auto n = Number(w[1], kMaxCount);
      if (!n || *n == 0)
        throw fail(std::string(command) + " needs a count of 1 or more, not " + Quoted(w[1]));
      // A race frame reads the mouse twice: once for steering and gear, once for the buttons.
      const std::uint64_t reads = command == "frames" ? 2 * *n : *n;
      // Before the first mouse line the step carries MouseSample's default values. After "mouse
      // 320 100 L", "reads 3" and "reads 2", both steps hold the same sample but only the first is
      // marked as moved.
      ScriptStep step;
      step.sample = state;
      step.reads = reads;
      step.moved = moved;
      step.line = line_number;
      script.steps.push_back(step);
      moved = false;
    } else if (command == "shot") {
      arguments(1, "one file name");
      if (!ShotFormatOf(w[1])) throw fail("shot file must end in .png or .raw: " + Quoted(w[1]));
      // A shot step leaves `moved` alone, so a mouse line before a shot still marks the next
      // counted step as moved.
      ScriptStep step;
      step.kind = ScriptStep::Kind::kShot;
      step.shot_path = std::string(w[1]);
      step.line = line_number;
      script.steps.push_back(step);
    } else {
      throw fail("unknown command " + Quoted(command));
    }
  }
  return script;
}

}  // namespace ravonik::recordings
