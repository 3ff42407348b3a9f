// Parsing and writing text pixel maps, with messages that point at the offending line.
#include "art_map.h"

#include <array>
#include <optional>
#include <sstream>

namespace ravonik::art {
namespace {

// Symbols handed out to indices that a map does not name yet, the most readable first.
constexpr std::string_view kFreshSymbols =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@$%&*+=-~^:;!?<>/|()[]{}";

// A CR is stripped only at the back, where a CR LF line end leaves it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// '#' is kept out because a legend line starting with it is read as a comment, and space because
// trimming would eat it. The bounds also keep a symbol usable as an index into the 128-entry
// tables.
bool ValidSymbol(char c) {
  return c > ' ' && c < 127 && c != '#';
}

}  // namespace

// Walks the text once, line by line, with `section` deciding how each line is read. Errors within
// a line carry its number; what is missing altogether is checked after the loop and reported with
// the name alone.
SpriteMap ParseSpriteMap(std::string_view text, const std::string& name) {
  SpriteMap map;
  map.image = IndexedImage(kSpriteSize, kSpriteSize);
  // An empty optional means the symbol is undefined, which a plain number could not tell from
  // palette index 0.
  std::array<std::optional<int>, 128> index_of{};
  enum class Section { kTop, kLegend, kPixels, kAfter } section = Section::kTop;
  int row = 0, line_number = 0;
  auto fail = [&](const std::string& what) -> ArtError {
    return ArtError(name + ":" + std::to_string(line_number) + ": " + what);
  };
  std::size_t start = 0;
  // The <= lets text ending in a newline yield one last empty line. It is harmless outside the
  // pixels, but after 45 rows it is reported as row 46 with 0 characters.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Pixel rows are handled before trimming and the blank and comment tests, so each character
    // counts as a column and a blank line among the rows is an error.
    if (section == Section::kPixels) {
      if (int(raw.size()) != kSpriteSize)
        throw fail("pixel row " + std::to_string(row + 1) + " has " + std::to_string(raw.size()) +
                   " characters, not 46");
      for (int x = 0; x < kSpriteSize; ++x) {
        const unsigned char c = static_cast<unsigned char>(raw[std::size_t(x)]);
        if (c >= 128 || !index_of[c])
          throw fail("'" + std::string(1, char(c)) + "' in column " + std::to_string(x + 1) +
                     " is not in the legend");
        map.image.at(x, row) = std::uint8_t(*index_of[c]);
      }
      if (++row == kSpriteSize) section = Section::kAfter;
      continue;
    }
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    if (line.front() == '#') {
      // Only comments above the legend are kept; later ones are accepted but lost when the map is
      // written again.
      if (section == Section::kTop) map.comments.emplace_back(Trim(line.substr(1)));
      continue;
    }
    if (section == Section::kAfter) throw fail("nothing but comments may follow the 46 pixel rows");
    if (line == "legend") {
      section = Section::kLegend;
      continue;
    }
    if (line == "pixels") {
      if (map.legend.empty()) throw fail("\"pixels\" before any legend entry");
      section = Section::kPixels;
      continue;
    }
    if (section == Section::kTop) {
      if (line.substr(0, 5) == "file ") {
        map.file = std::string(Trim(line.substr(5)));
        continue;
      }
      throw fail("expected \"file NAME\", \"legend\" or a comment, found \"" + std::string(line) + "\"");
    }
    // A legend entry: symbol, index, optional note.
    if (line.size() < 3 || !ValidSymbol(line[0]) || (line[1] != ' ' && line[1] != '\t'))
      throw fail("a legend entry is a symbol, a palette index and an optional note");
    const char symbol = line[0];
    std::istringstream rest{std::string(line.substr(2))};
    int index = -1;
    // A number too large for int makes the extraction fail, so it is refused here like 256 or -1.
    if (!(rest >> index) || index < 0 || index > 255) throw fail("the palette index must be 0..255");
    std::string note;
    // The note is whatever follows the number: "R 40 body" gives index 40 and " body", trimmed
    // when stored.
    std::getline(rest, note);
    if (index_of[std::size_t(symbol)]) throw fail("symbol '" + std::string(1, symbol) + "' is defined twice");
    index_of[std::size_t(symbol)] = index;
    map.legend.push_back({symbol, index, std::string(Trim(note))});
  }
  if (map.file.empty()) throw ArtError(name + ": no \"file NAME\" line");
  if (KindOfPath(map.file) != FileKind::kSprite)
    throw ArtError(name + ": \"" + map.file + "\" is no .ART name");
  if (section == Section::kTop || section == Section::kLegend)
    throw ArtError(name + ": no \"pixels\" section");
  // Reached when the text stops without a final newline, for instance right after the word
  // "pixels", where 0 rows are reported.
  if (row < kSpriteSize) throw ArtError(name + ": only " + std::to_string(row) + " of 46 pixel rows");
  return map;
}

std::string FormatSpriteMap(const SpriteMap& map) {
  std::string out;
  for (const std::string& c : map.comments) out += c.empty() ? "#\n" : "# " + c + "\n";
  out += "file " + map.file + "\n\nlegend\n";
  std::array<char, 256> symbol_of{};
  for (const auto& e : map.legend) {
    // Pads the index to three columns so that notes line up: 7 gets two extra spaces, 40 one and
    // 255 none.
    out += std::string(1, e.symbol) + ' ' + (e.index < 100 ? " " : "") + (e.index < 10 ? " " : "") +
           std::to_string(e.index) + (e.note.empty() ? "" : "  " + e.note) + "\n";
    // Two symbols may share an index; the first one listed draws all its pixels, so the rewritten
    // map can look different but holds the same picture.
    if (!symbol_of[std::size_t(e.index)]) symbol_of[std::size_t(e.index)] = e.symbol;
  }
  out += "\npixels\n";
  for (int y = 0; y < map.image.height; ++y) {
    for (int x = 0; x < map.image.width; ++x) out += symbol_of[map.image.at(x, y)];
    out += '\n';
  }
  return out;
}

// Keeps the old legend entries in their order, then adds new ones by rising index. If '.' names 0
// and R names 40, an image using 0, 40 and 41 keeps both and gives 41 the symbol 'a'.
SpriteMap MapFromImage(const IndexedImage& image, const SpriteMap& previous) {
  SpriteMap map;
  map.comments = previous.comments;
  map.file = previous.file;
  map.image = image;
  std::array<bool, 256> used{};
  for (std::uint8_t v : image.pixels) used[v] = true;
  std::array<bool, 128> taken{};
  std::array<bool, 256> named{};
  for (const auto& e : previous.legend) {
    // A second symbol for an index already named is dropped along with the unused entries, leaving
    // one entry for each index.
    if (!used[std::size_t(e.index)] || named[std::size_t(e.index)]) continue;
    map.legend.push_back(e);
    named[std::size_t(e.index)] = true;
    taken[std::size_t(e.symbol)] = true;
  }
  std::size_t next = 0;
  for (int v = 0; v < 256; ++v) {
    if (!used[std::size_t(v)] || named[std::size_t(v)]) continue;
    // Index 0 gets '.' when no kept entry holds it. The fresh symbols do not contain '.', so no
    // other index is given it here.
    char symbol = v == 0 && !taken['.'] ? '.' : 0;
    while (!symbol) {
      if (next == kFreshSymbols.size())
        throw ArtError("the picture uses more colours than a map has symbols");
      // `next` only moves forward: a symbol passed over is taken for good, so none needs a second
      // look.
      const char c = kFreshSymbols[next++];
      if (!taken[std::size_t(c)]) symbol = c;
    }
    taken[std::size_t(symbol)] = true;
    map.legend.push_back({symbol, v, ""});
  }
  return map;
}

}  // namespace ravonik::art
