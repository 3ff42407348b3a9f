// Lays out the contact sheet from the generated data files, with a race screen the game itself draws.
#include "sheet.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "art_rules.h"
#include "assets/data_files.h"
#include "game/program.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "race/hud.h"
#include "recordings/script.h"
#include "recordings/script_mouse.h"
#include "screenshot_script.h"

namespace ravonik::art {
namespace {

// The shot of the screenshot script that shows a race in full swing.
constexpr std::string_view kRaceShot = "race.png";

void Blit(IndexedImage& dst, const IndexedImage& src, int x0, int y0) {
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) dst.at(x0 + x, y0 + y) = src.at(x, y);
}

void FillRect(IndexedImage& img, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) img.at(x, y) = colour;
}

// Writes `text` in the game's 8x8 font, a character every 8 pixels.
void DrawLabel(IndexedImage& image, int x, int y, std::string_view text, std::uint8_t colour) {
  for (unsigned char ch : text) {
    const auto glyph = FontGlyph(ch);
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        if (glyph[row] & (0x80 >> column)) image.at(x + column, y + row) = colour;
    x += 8;
  }
}

// Draws a sprite at 1x as the race shows it, stored (r, c) from 1 at (x0 + c, y0 + r): only its kept
// window, colour 0 included, or all of it with colour 0 left out.
void PutSprite(IndexedImage& image, const IndexedImage& sprite, int x0, int y0, bool through_window) {
  for (int r = 1; r <= kSpriteSize; ++r)
    for (int c = 1; c <= kSpriteSize; ++c) {
      if (through_window && !kSpriteWindow.Contains(c, r)) continue;
      const std::uint8_t v = sprite.at(c - 1, r - 1);
      if (!through_window && v == 0) continue;
      image.at(x0 + c, y0 + r) = v;
    }
}

struct Cell {
  std::string label;
  IndexedImage art;
  bool through_window;
};

// The sprites as the sheet shows them: the road's objects, the life icon and a spent life, the gear
// dials, the crash frames.
std::vector<Cell> SheetCells(const std::string& dir) {
  std::vector<std::string> names(kCarFiles.begin(), kCarFiles.end());
  names.insert(names.end(), {kBonusFile, kObstacleFile, kLifeIconFile});
  names.insert(names.end(), kGearDialFiles.begin(), kGearDialFiles.end());
  names.insert(names.end(), kCrashFrameFiles.begin(), kCrashFrameFiles.end());
  std::vector<Cell> cells;
  for (const std::string& name : names) {
    cells.push_back({name, ReadSpriteFile(dir + name), ShownThroughWindow(name)});
    if (name == kLifeIconFile) {
      IndexedImage greyed = cells.back().art;
      for (auto& v : greyed.pixels)
        if (v) v = std::uint8_t(GreyColour(v));
      cells.push_back({"SPENT LIFE", greyed, false});
    }
  }
  return cells;
}

}  // namespace

IndexedImage RaceScreen(const std::string& data_dir) {
  const recordings::Script script = recordings::ParseScript(kScreenshotScript);
  HeadlessBackend backend;
  backend.set_record_tones(false);
  DirectoryFileSystem files(data_dir);
  Platform platform(backend, files, {.seed = script.seed.value_or(1)});
  IndexedImage screen;
  recordings::ScriptMouse mouse(script, [&](const recordings::ScriptStep& shot) {
    if (shot.shot_path != kRaceShot) return;
    screen = IndexedImage(kScreenWidth, kScreenHeight);
    std::copy_n(platform.display().Pixels(), screen.pixels.size(), screen.pixels.begin());
  });
  backend.SetMouseSource(&mouse);
  RunProgram(platform);
  if (screen.pixels.empty()) {
    std::string report = backend.stdout_text();
    while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
    throw ArtError(data_dir + ": the game ended before the race of the screenshot script: " + report);
  }
  return screen;
}

IndexedImage MakeContactSheet(const std::string& data_dir) {
  const std::string dir = data_dir.empty() || data_dir.back() == '/' ? data_dir : data_dir + "/";
  constexpr std::uint8_t kBackground = 19, kText = 29, kDim = 24;
  constexpr int kCellW = 160, kCellH = 124, kColumns = 4, kMargin = 16;
  const IndexedImage picture = ReadPictureFile(dir + kTitlePictureFile);
  const IndexedImage screen = RaceScreen(data_dir);
  const int sprites_w = kColumns * kCellW;
  const int width = kMargin + sprites_w + kMargin + kPictureWidth + kMargin + kScreenWidth + kMargin;
  const int height = kMargin + 14 + 5 * kCellH + kMargin;
  IndexedImage sheet(width, height, kBackground);
  DrawLabel(sheet, kMargin, kMargin, "SPRITES: 2X WITH 0 CHECKED - 1X AS THE GAME KEEPS THEM", kText);

  const std::vector<Cell> cells = SheetCells(dir);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int x0 = kMargin + int(i % kColumns) * kCellW, y0 = kMargin + 26 + int(i / kColumns) * kCellH;
    const Cell& cell = cells[i];
    DrawLabel(sheet, x0, y0, cell.label, kText);
    // Enlarged, colour 0 as a checkerboard: lighter inside the kept window, darker outside it.
    for (int y = 0; y < kSpriteSize * 2; ++y)
      for (int x = 0; x < kSpriteSize * 2; ++x) {
        const int c = x / 2 + 1, r = y / 2 + 1;
        const bool in_window = kSpriteWindow.Contains(c, r);
        const bool odd = ((x / 4) + (y / 4)) % 2;
        const std::uint8_t v = cell.art.at(c - 1, r - 1);
        sheet.at(x0 + x, y0 + 14 + y) = v ? v : std::uint8_t(in_window ? (odd ? 21 : 20) : (odd ? 17 : 18));
      }
    // At 1x as the game shows it: the window on black, or the whole sprite where 0 is see-through.
    FillRect(sheet, x0 + 98, y0 + 14, x0 + 98 + kSpriteSize - 1, y0 + 14 + kSpriteSize - 1,
             cell.through_window ? 0 : kDim);
    PutSprite(sheet, cell.art, x0 + 97, y0 + 13, cell.through_window);
  }
  const int px = kMargin + sprites_w + kMargin;
  DrawLabel(sheet, px, kMargin, kTitlePictureFile, kText);
  Blit(sheet, picture, px, kMargin + 14);
  const int sx = px + kPictureWidth + kMargin;
  DrawLabel(sheet, sx, kMargin, "A RACE ON THE SCREEN", kText);
  Blit(sheet, screen, sx, kMargin + 14);
  return sheet;
}

}  // namespace ravonik::art
