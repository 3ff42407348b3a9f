// Lays out the contact sheet and the race screen mock from the generated data files.
#include "sheet.h"

#include <map>

namespace ravonik::art {
namespace {

// 3x5 capitals for labels; each glyph is five rows of three columns, '#' set.
const std::map<char, const char*>& LabelGlyphs() {
  static const std::map<char, const char*> glyphs = {
      {'A',
       "###"
       "# #"
       "###"
       "# #"
       "# #"},
      {'B',
       "## "
       "# #"
       "## "
       "# #"
       "## "},
      {'C',
       "###"
       "#  "
       "#  "
       "#  "
       "###"},
      {'D',
       "## "
       "# #"
       "# #"
       "# #"
       "## "},
      {'E',
       "###"
       "#  "
       "## "
       "#  "
       "###"},
      {'F',
       "###"
       "#  "
       "## "
       "#  "
       "#  "},
      {'G',
       "###"
       "#  "
       "# #"
       "# #"
       "###"},
      {'H',
       "# #"
       "# #"
       "###"
       "# #"
       "# #"},
      {'I',
       "###"
       " # "
       " # "
       " # "
       "###"},
      {'J',
       "  #"
       "  #"
       "  #"
       "# #"
       "###"},
      {'K',
       "# #"
       "# #"
       "## "
       "# #"
       "# #"},
      {'L',
       "#  "
       "#  "
       "#  "
       "#  "
       "###"},
      {'M',
       "# #"
       "###"
       "###"
       "# #"
       "# #"},
      {'N',
       "###"
       "# #"
       "# #"
       "# #"
       "# #"},
      {'O',
       "###"
       "# #"
       "# #"
       "# #"
       "###"},
      {'P',
       "###"
       "# #"
       "###"
       "#  "
       "#  "},
      {'Q',
       "###"
       "# #"
       "# #"
       "###"
       "  #"},
      {'R',
       "###"
       "# #"
       "## "
       "# #"
       "# #"},
      {'S',
       "###"
       "#  "
       "###"
       "  #"
       "###"},
      {'T',
       "###"
       " # "
       " # "
       " # "
       " # "},
      {'U',
       "# #"
       "# #"
       "# #"
       "# #"
       "###"},
      {'V',
       "# #"
       "# #"
       "# #"
       "# #"
       " # "},
      {'W',
       "# #"
       "# #"
       "###"
       "###"
       "# #"},
      {'X',
       "# #"
       "# #"
       " # "
       "# #"
       "# #"},
      {'Y',
       "# #"
       "# #"
       " # "
       " # "
       " # "},
      {'Z',
       "###"
       "  #"
       " # "
       "#  "
       "###"},
      {'0',
       "###"
       "# #"
       "# #"
       "# #"
       "###"},
      {'1',
       " # "
       "## "
       " # "
       " # "
       "###"},
      {'2',
       "###"
       "  #"
       "###"
       "#  "
       "###"},
      {'3',
       "###"
       "  #"
       " ##"
       "  #"
       "###"},
      {'4',
       "# #"
       "# #"
       "###"
       "  #"
       "  #"},
      {'5',
       "###"
       "#  "
       "###"
       "  #"
       "###"},
      {'6',
       "###"
       "#  "
       "###"
       "# #"
       "###"},
      {'7',
       "###"
       "  #"
       "  #"
       "  #"
       "  #"},
      {'8',
       "###"
       "# #"
       "###"
       "# #"
       "###"},
      {'9',
       "###"
       "# #"
       "###"
       "  #"
       "###"},
      {'_',
       "   "
       "   "
       "   "
       "   "
       "###"},
      {'.',
       "   "
       "   "
       "   "
       "   "
       " # "},
      {'-',
       "   "
       "   "
       "###"
       "   "
       "   "},
      {':',
       "   "
       " # "
       "   "
       " # "
       "   "},
      {' ',
       "   "
       "   "
       "   "
       "   "
       "   "},
  };
  return glyphs;
}

void Blit(IndexedImage& dst, const IndexedImage& src, int x0, int y0, int scale = 1) {
  for (int y = 0; y < src.height * scale; ++y)
    for (int x = 0; x < src.width * scale; ++x) {
      const int dx = x0 + x, dy = y0 + y;
      if (dx >= 0 && dy >= 0 && dx < dst.width && dy < dst.height)
        dst.at(dx, dy) = src.at(x / scale, y / scale);
    }
}

void FillRect(IndexedImage& img, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.at(x, y) = colour;
}

void Frame(IndexedImage& img, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  FillRect(img, x1, y1, x2, y1, colour);
  FillRect(img, x1, y2, x2, y2, colour);
  FillRect(img, x1, y1, x1, y2, colour);
  FillRect(img, x2, y1, x2, y2, colour);
}

// Draws a sprite's kept window (or all of it) at screen (x0 + c, y0 + r) for stored (r, c) from 1,
// skipping colour 0 when `transparent`; `flipped` turns it upside down as the game does traffic.
void PutSprite(IndexedImage& screen, const IndexedImage& sprite, int x0, int y0, bool transparent,
               bool flipped, bool window_only) {
  for (int r = 1; r <= kSpriteSize; ++r)
    for (int c = 1; c <= kSpriteSize; ++c) {
      const bool in_window = c >= kWindowLeft && c <= kWindowRight && r >= kWindowTop && r <= kWindowBottom;
      if (window_only && !in_window) continue;
      const std::uint8_t v = sprite.at(c - 1, flipped ? kSpriteSize - r : r - 1);
      if (transparent && v == 0) continue;
      screen.at(x0 + c, y0 + r) = v;
    }
}

}  // namespace

const std::vector<std::string>& SpriteFileNames() {
  static const std::vector<std::string> names = {
      "CARPIC_1.ART", "CARPIC_2.ART", "CARPIC_3.ART", "CARPIC_4.ART", "PREDMET2.ART",
      "PREDMET1.ART", "CARBPROF.ART", "KPDPIC_1.ART", "KPDPIC_2.ART", "KPDPIC_3.ART",
      "KPDPIC_4.ART", "KPDPIC_5.ART", "CARDEAD1.ART", "CARDEAD2.ART", "CARDEAD3.ART",
      "CARDEAD4.ART", "CARDEAD5.ART", "CARDEAD6.ART", "CARDEAD7.ART"};
  return names;
}

void DrawLabel(IndexedImage& image, int x, int y, const std::string& text, std::uint8_t colour, int scale) {
  for (char ch : text) {
    const auto it = LabelGlyphs().find(ch);
    const char* glyph = it == LabelGlyphs().end() ? LabelGlyphs().at(' ') : it->second;
    for (int gy = 0; gy < 5; ++gy)
      for (int gx = 0; gx < 3; ++gx)
        if (glyph[gy * 3 + gx] == '#')
          FillRect(image, x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                   y + gy * scale + scale - 1, colour);
    x += 4 * scale;
  }
}

IndexedImage MakeScreenMock(const std::string& data_dir) {
  const std::string dir = data_dir.empty() || data_dir.back() == '/' ? data_dir : data_dir + "/";
  auto sprite = [&](const std::string& name) { return ReadSpriteFile(dir + name); };
  const IndexedImage picture = ReadPictureFile(dir + kPictureFileName);
  IndexedImage screen(640, 480, 0);
  Blit(screen, picture, 319, 0);
  for (int j = 1; j <= 14; ++j) {
    FillRect(screen, 20 - j, 1, 20 - j, 478, std::uint8_t(j + 15));
    FillRect(screen, 300 + j, 1, 300 + j, 478, std::uint8_t(j + 15));
  }
  Frame(screen, 0, 0, 320, 479, 15);
  Frame(screen, 320, 0, 639, 479, 15);
  // Road-edge stripes in the first of their frames.
  static const std::uint8_t stripe[10] = {20, 22, 24, 26, 28, 30, 28, 26, 24, 22};
  for (int y = 1; y <= 478; ++y) {
    FillRect(screen, 2, y, 5, y, stripe[(y + 9) % 10]);
    FillRect(screen, 315, y, 318, y, stripe[(y + 9) % 10]);
  }
  // The heads-up display over the picture: icons, panel and its frames, a dial.
  const IndexedImage icon = sprite("CARBPROF.ART");
  for (int x0 : {455, 515, 575}) PutSprite(screen, icon, x0, 430, true, false, false);
  IndexedImage greyed = icon;
  for (auto& v : greyed.pixels)
    if (v) v = std::uint8_t(GreyedColour(v));
  PutSprite(screen, greyed, 455, 430, true, false, false);
  FillRect(screen, 453, 369, 618, 418, 0);
  Frame(screen, 455, 367, 620, 420, 26);
  Frame(screen, 456, 368, 619, 419, 22);
  Frame(screen, 454, 366, 621, 421, 22);
  DrawLabel(screen, 465, 377, "LEVEL:", 4, 1);
  DrawLabel(screen, 465, 391, "TIMES:", 4, 1);
  DrawLabel(screen, 465, 405, "SCORE:", 4, 1);
  DrawLabel(screen, 515, 377, "EASY", 15, 1);
  DrawLabel(screen, 515, 391, "29", 7, 1);
  DrawLabel(screen, 515, 405, "1234", 8, 1);
  // Gear 5 first, then gear 3 over it, as a change of gear leaves them.
  PutSprite(screen, sprite("KPDPIC_5.ART"), 340, 410, true, false, false);
  PutSprite(screen, sprite("KPDPIC_3.ART"), 340, 410, true, false, false);
  // The race objects, each shown as its captured 35 x 44 image (the window moved to its place).
  auto place = [&](const IndexedImage& s, int x, int y, bool flipped) {
    PutSprite(screen, s, x - kWindowLeft, y - kWindowTop, false, flipped, true);
  };
  place(sprite("CARPIC_1.ART"), 140, 400, false);
  place(sprite("CARPIC_2.ART"), 40, 90, true);
  place(sprite("CARPIC_3.ART"), 200, 190, true);
  place(sprite("CARPIC_4.ART"), 110, 20, true);
  place(sprite("PREDMET2.ART"), 60, 290, false);
  place(sprite("PREDMET1.ART"), 230, 330, false);
  return screen;
}

IndexedImage MakeContactSheet(const std::string& data_dir) {
  const std::string dir = data_dir.empty() || data_dir.back() == '/' ? data_dir : data_dir + "/";
  constexpr std::uint8_t kBackground = 19, kText = 29, kDim = 24;
  constexpr int kCellW = 160, kCellH = 124, kColumns = 4, kMargin = 16;
  const IndexedImage picture = ReadPictureFile(dir + kPictureFileName);
  const IndexedImage screen = MakeScreenMock(data_dir);
  const int sprites_w = kColumns * kCellW;
  const int width = kMargin + sprites_w + kMargin + kPictureWidth + kMargin + 640 + kMargin;
  const int height = kMargin + 14 + 5 * kCellH + kMargin;
  IndexedImage sheet(width, height, kBackground);
  DrawLabel(sheet, kMargin, kMargin, "SPRITES: 2X WITH 0 CHECKED - 1X AS THE GAME KEEPS THEM", kText, 2);

  std::vector<std::pair<std::string, IndexedImage>> cells;
  for (const std::string& name : SpriteFileNames()) {
    cells.emplace_back(name, ReadSpriteFile(dir + name));
    if (name == "CARBPROF.ART") {
      IndexedImage greyed = cells.back().second;
      for (auto& v : greyed.pixels)
        if (v) v = std::uint8_t(GreyedColour(v));
      cells.emplace_back("SPENT LIFE", greyed);
    }
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int x0 = kMargin + int(i % kColumns) * kCellW, y0 = kMargin + 26 + int(i / kColumns) * kCellH;
    const auto& [name, art] = cells[i];
    DrawLabel(sheet, x0, y0, name, kText, 2);
    // Enlarged, colour 0 as a checkerboard: lighter inside the kept window, darker outside it.
    for (int y = 0; y < kSpriteSize * 2; ++y)
      for (int x = 0; x < kSpriteSize * 2; ++x) {
        const int c = x / 2 + 1, r = y / 2 + 1;
        const bool in_window = c >= kWindowLeft && c <= kWindowRight && r >= kWindowTop && r <= kWindowBottom;
        const bool odd = ((x / 4) + (y / 4)) % 2;
        const std::uint8_t v = art.at(c - 1, r - 1);
        sheet.at(x0 + x, y0 + 14 + y) = v ? v : std::uint8_t(in_window ? (odd ? 21 : 20) : (odd ? 17 : 18));
      }
    // At 1x as the game shows it: the window on black, or the whole sprite where 0 is see-through.
    const bool whole = name.rfind("KPDPIC", 0) == 0 || name == "CARBPROF.ART" || name == "SPENT LIFE";
    FillRect(sheet, x0 + 98, y0 + 14, x0 + 98 + kSpriteSize - 1, y0 + 14 + kSpriteSize - 1, whole ? kDim : 0);
    PutSprite(sheet, art, x0 + 97, y0 + 13, whole, false, !whole);
  }
  const int px = kMargin + sprites_w + kMargin;
  DrawLabel(sheet, px, kMargin, "RAVONIK.PIC", kText, 2);
  Blit(sheet, picture, px, kMargin + 14);
  const int sx = px + kPictureWidth + kMargin;
  DrawLabel(sheet, sx, kMargin, "A RACE ON THE SCREEN - MOCK", kText, 2);
  Blit(sheet, screen, sx, kMargin + 14);
  return sheet;
}

}  // namespace ravonik::art
