// The game's twenty generated data files: exact formats, the rules the sprites keep
// (tools/art/art_rules.h), a reproducible generator, the converter command on them, and the game
// itself starting up and crashing on them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "art_files.h"
#include "art_png.h"
#include "art_rules.h"
#include "assets/data_files.h"
#include "assets/game_images.h"
#include "game/game_flow.h"
#include "game/program.h"
#include "game/startup.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "race/frame_checks.h"
#include "race/game.h"
#include "race/hud.h"
#include "run_command.h"
#include "sheet.h"

namespace ravonik::art {
namespace {

namespace fs = std::filesystem;
using ravonik::testing::RunCommand;

// Checks the generated data files from several sides: their bytes, the drawing rules, the
// generator and converter run as separate commands, and the game's own code run on them with the
// headless backend. The command tests write under a temporary directory named by process id, so
// that runs side by side do not meet, and check the exit status before they look at the files. The
// game tests build a GameOnData, call StartUp or RunProgram on it, and compare screen pixels with
// the same files read afresh.
const fs::path kData = RAVONIK_DATA_DIR;

std::string DataPath(const std::string& name) {
  return (kData / name).string();
}

// Keyed by file name, so the tests look a sprite up by the name it has on disk. The files are read
// again at each call.
SpriteSet GeneratedSprites() {
  SpriteSet set;
  for (const std::string name : kSpriteFiles) set[name] = ReadSpriteFile(DataPath(name));
  return set;
}

TEST(GeneratedData, EverySpriteHasThreeCrLfLinesAnd2116PixelsAndThePictureIs154080Bytes) {
  for (const std::string name : kSpriteFiles) {
    const auto bytes = ReadFileBytes(DataPath(name));
    std::size_t pos = 0;
    for (int line = 0; line < 3; ++line) {
      while (pos < bytes.size() && bytes[pos] != 13) {
        ASSERT_NE(bytes[pos], 26) << name;
        ++pos;
      }
      // A file with no CR left stops here with pos at its end; the check also makes sure that the
      // byte after the CR exists before the next line reads it.
      ASSERT_LT(pos + 1, bytes.size()) << name;
      ASSERT_EQ(bytes[pos + 1], 10) << name << " line " << line + 1 << " ends with CR LF";
      pos += 2;
    }
    // What follows the third CR LF must be the pixels and nothing more: 46 rows of 46 one-byte
    // pixels make 2116, so even a single trailing byte fails.
    EXPECT_EQ(bytes.size() - pos, 2116u) << name;
  }
  EXPECT_EQ(fs::file_size(DataPath(kTitlePictureFile)), 154080u);
}

TEST(GeneratedData, KeepsTheRulesOfTheGamesDrawing) {
  // An empty list passes. Each broken rule becomes a failure of its own, so one run shows them
  // all.
  const std::vector<std::string> problems = CheckArtRules(GeneratedSprites());
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST(GeneratedData, CarsFillTheWindowAndDialsDifferInWhatTheyShow) {
  const SpriteSet set = GeneratedSprites();
  // The cars reach near the top and bottom of the kept window: the collision box is the window.
  for (const char* name : {"CARPIC_1.ART", "CARPIC_2.ART", "CARPIC_3.ART", "CARPIC_4.ART"}) {
    // Both are rows counted from 1, and they start at the wrong ends: a car with no drawn pixel
    // keeps top 46 and bottom 0 and fails both checks below.
    int top = 46, bottom = 0;
    for (int y = 0; y < 46; ++y)
      for (int x = 0; x < 46; ++x)
        if (set.at(name).at(x, y)) top = std::min(top, y + 1), bottom = std::max(bottom, y + 1);
    EXPECT_LE(top, 4) << name;
    EXPECT_GE(bottom, 43) << name;
  }
  // No two dials and no two traffic cars are the same picture.
  for (int a = 1; a <= 5; ++a)
    for (int b = a + 1; b <= 5; ++b)
      EXPECT_NE(set.at("KPDPIC_" + std::to_string(a) + ".ART"),
                set.at("KPDPIC_" + std::to_string(b) + ".ART"));
  EXPECT_NE(set.at("CARPIC_2.ART"), set.at("CARPIC_3.ART"));
  EXPECT_NE(set.at("CARPIC_3.ART"), set.at("CARPIC_4.ART"));
  EXPECT_NE(set.at("CARPIC_2.ART"), set.at("CARPIC_4.ART"));
}

TEST(GeneratedData, TitlePictureIsBlackWhereTheHeadsUpDisplayIsDrawn) {
  const IndexedImage picture = ReadPictureFile(DataPath(kTitlePictureFile));
  struct Area {
    const char* what;
    int x1, y1, x2, y2;  // picture pixels, inclusive
  };
  // Picture column x appears at screen column 319 + x, as the start-up test below checks. The life
  // icons' columns 137 to 302 are thus screen columns 456 to 621, which take in the greyed icon
  // from 456 and the coloured one up to 621 in the crash test. A move of the display's parts on
  // the screen needs the same move here.
  for (const Area& a : {Area{"panel", 134, 366, 302, 421}, Area{"life icons", 137, 431, 302, 476},
                        Area{"gear dial", 22, 411, 67, 456}}) {
    int lit = 0;
    // Pixels are counted over the whole area, so a failure gives one number instead of a message
    // for each lit pixel.
    for (int y = a.y1; y <= a.y2; ++y)
      for (int x = a.x1; x <= a.x2; ++x) lit += picture.at(x, y) != 0;
    EXPECT_EQ(lit, 0) << a.what;
  }
}

TEST(GeneratedData, GeneratorWritesTheSameBytesAgain) {
  const fs::path out = fs::temp_directory_path() / ("ravonik_artgen_" + std::to_string(::getpid()));
  // Starts at a value that fails the check below unless RunCommand stores the command's real
  // status.
  int status = -1;
  RunCommand(std::string(RAVONIK_ARTGEN) + " " + RAVONIK_ART_SOURCE_DIR + " " + out.string() + " 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> names(kSpriteFiles.begin(), kSpriteFiles.end());
  names.push_back(kTitlePictureFile);
  // Comparing inside EXPECT_TRUE keeps a failure to the file's name; EXPECT_EQ would print the
  // contents as well.
  for (const std::string& name : names)
    EXPECT_TRUE(ReadFileBytes((out / name).string()) == ReadFileBytes(DataPath(name)))
        << name << " differs from what the build generated";
  fs::remove_all(out);
}

// The desktop icons: the player's car centred, pixel for pixel at 48, each pixel doubled at 96, and
// at any other size in the car's own colours only.
TEST(GeneratedIcons, ShowTheCarAtEachSizeAsked) {
  const fs::path out = fs::temp_directory_path() / ("ravonik_icons_" + std::to_string(::getpid()));
  int status = -1;
  RunCommand(std::string(RAVONIK_ARTGEN) + " " + RAVONIK_ART_SOURCE_DIR + " " + (out / "data").string() +
                 " --icons " + (out / "icons").string() + " --icon-sizes 16,22,48,96,256 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const IndexedImage car = ReadSpriteFile(DataPath("CARPIC_1.ART"));
  std::set<std::uint8_t> car_colours;
  // The window's bounds count from 1 and at() counts from 0, hence the - 1 on both axes.
  for (int y = kSpriteWindow.top; y <= kSpriteWindow.bottom; ++y)
    for (int x = kSpriteWindow.left; x <= kSpriteWindow.right; ++x) car_colours.insert(car.at(x - 1, y - 1));
  for (const int size : {16, 22, 48, 96, 256}) {
    SCOPED_TRACE(size);
    const IndexedImage icon =
        ReadPngToIndices((out / "icons" / ("ravonik-" + std::to_string(size) + ".png")).string(),
                         ZeroMeaning::kTransparent)
            .image;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    long drawn = 0;
    for (const std::uint8_t v : icon.pixels) {
      drawn += v != 0;
      // Index 0 is looked up like the others, so an icon with empty pixels passes only because the
      // car's window has empty pixels too.
      EXPECT_TRUE(car_colours.count(v)) << int(v) << " is not a colour of the car";
    }
    EXPECT_GT(drawn, long(icon.pixels.size()) / 8);
    // Only whole multiples of 48 can be compared pixel by pixel: 48 gives scale 1 and 96 gives
    // scale 2, while 16, 22 and 256 stop here with just their size, colours and drawn share
    // checked.
    if (size % 48) continue;
    const int scale = size / 48;
    // Half of the space left over goes before the car. When that space is odd, the division rounds
    // down and the extra pixel falls on the right or at the bottom.
    const int x0 = (size - kSpriteWindow.width() * scale) / 2,
              y0 = (size - kSpriteWindow.height() * scale) / 2;
    for (int y = 0; y < kSpriteWindow.height() * scale; ++y)
      for (int x = 0; x < kSpriteWindow.width() * scale; ++x)
        ASSERT_EQ(icon.at(x0 + x, y0 + y),
                  car.at(kSpriteWindow.left - 1 + x / scale, kSpriteWindow.top - 1 + y / scale))
            << x << "," << y;
  }
  // 32 was not in the list passed to the generator, so a file of that size would mean that it
  // writes sizes nobody asked for.
  EXPECT_FALSE(fs::exists(out / "icons" / "ravonik-32.png"));
  fs::remove_all(out);
}

// The icons for launchers that cut an icon to their own shape: opaque to every corner, and the
// whole car, its pixels drawn evenly, inside the middle circle of 80 % that every such shape keeps.
TEST(GeneratedIcons, MaskableIconsAreOpaqueWithTheWholeCarInsideTheSafeCircle) {
  const fs::path out = fs::temp_directory_path() / ("ravonik_maskable_" + std::to_string(::getpid()));
  int status = -1;
  RunCommand(std::string(RAVONIK_ARTGEN) + " " + RAVONIK_ART_SOURCE_DIR + " " + (out / "data").string() +
                 " --icons " + (out / "icons").string() + " --icon-sizes 48 --maskable-sizes 192,512 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const IndexedImage car = ReadSpriteFile(DataPath("CARPIC_1.ART"));
  long car_pixels = 0;
  for (int y = kSpriteWindow.top; y <= kSpriteWindow.bottom; ++y)
    for (int x = kSpriteWindow.left; x <= kSpriteWindow.right; ++x) car_pixels += car.at(x - 1, y - 1) != 0;
  for (const int size : {192, 512}) {
    SCOPED_TRACE(size);
    const PngConversion png =
        ReadPngToIndices((out / "icons" / ("ravonik-maskable-" + std::to_string(size) + ".png")).string(),
                         ZeroMeaning::kBlack);
    // Transparency is judged by the reader's flag, because index 0 counts as black here and the
    // pixels alone could not tell the two apart.
    EXPECT_FALSE(png.had_transparency);
    const IndexedImage& icon = png.image;
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    long drawn = 0;
    // The circle's diameter is 80 % of the icon, so its radius is 0.4 of it: 76.8 pixels at size
    // 192.
    const double centre = size / 2.0, safe = 0.4 * size;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        if (!icon.at(x, y)) continue;
        ++drawn;
        // Distances run from the middle of a pixel, hence the 0.5. At size 192 on the rows beside
        // the centre, column 172 lies 76.5 across and passes, while column 173 lies 77.5 across
        // and fails.
        const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
        ASSERT_LE(dx * dx + dy * dy, safe * safe) << x << "," << y << " lies outside the safe circle";
      }
    // Every car pixel drawn as a square of the same whole size, and the car large on the icon.
    const int scale = static_cast<int>(std::lround(std::sqrt(double(drawn) / car_pixels)));
    EXPECT_EQ(drawn, car_pixels * scale * scale);
    // In whole numbers, the car's window must be at least two fifths of the icon's height, which
    // is 77 pixels or more at size 192.
    EXPECT_GE(kSpriteWindow.height() * scale * 5, size * 2);
  }
  fs::remove_all(out);
}

TEST(GeneratedIcons, RefuseASizeListWithABadSizeAndNameIt) {
  const fs::path out = fs::temp_directory_path() / ("ravonik_icons_bad_" + std::to_string(::getpid()));
  // Each pair is a list and the piece of it that the message must quote. An empty piece counts as
  // bad wherever it stands: alone, between two commas or after the last one. The quotes in the
  // first list are for the shell, which would otherwise pass no argument at all.
  for (const auto& [list, bad] : std::vector<std::pair<std::string, std::string>>{{"''", ""},
                                                                                  {"8", "8"},
                                                                                  {"48,,96", ""},
                                                                                  {"48,", ""},
                                                                                  {"4x", "4x"},
                                                                                  {"2000", "2000"},
                                                                                  {"99999", "99999"}}) {
    SCOPED_TRACE(list);
    int status = -1;
    const std::string text =
        RunCommand(std::string(RAVONIK_ARTGEN) + " " + RAVONIK_ART_SOURCE_DIR + " " + out.string() +
                       " --icons " + out.string() + " --icon-sizes " + list + " 2>&1",
                   &status);
    // WEXITSTATUS has a meaning only for a command that exited by itself, so one killed by a
    // signal must stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(text.find("\"" + bad + "\" is not a size of 16 to 1024 pixels"), std::string::npos) << text;
    // Data and icons were both directed to this one directory, so its absence shows that the sizes
    // are checked before either is written.
    EXPECT_FALSE(fs::exists(out)) << "it wrote files before it refused";
  }
  fs::remove_all(out);
}

TEST(Converter, TakesEachFileToPngAndBackUnchangedAndCountsRepaintedPixels) {
  const fs::path dir = fs::temp_directory_path() / ("ravonik_art_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string tool = RAVONIK_ART_TOOL;
  std::vector<std::string> names(kSpriteFiles.begin(), kSpriteFiles.end());
  names.push_back(kTitlePictureFile);
  for (const std::string& name : names) {
    const std::string png = (dir / (name + ".png")).string(), back = (dir / name).string();
    int status = -1;
    RunCommand(tool + " to-png " + DataPath(name) + " " + png, &status);
    ASSERT_EQ(status, 0) << name;
    const std::string report = RunCommand(tool + " from-png " + png + " " + back, &status);
    ASSERT_EQ(status, 0) << name;
    // The whole output is compared, so any additional line from the converter fails as well as a
    // count other than 0.
    EXPECT_EQ(report, "0 pixels changed\n") << name;
    EXPECT_TRUE(ReadFileBytes(back) == ReadFileBytes(DataPath(name)))
        << name << " changed on its way through PNG";
  }
  // A PNG of the wrong size is refused with a message and a failure status.
  int status = 0;
  // This PNG was left by the loop above, so the block must stay after it. The status starts at 0,
  // the value that fails the check, so success cannot come from a status never set.
  RunCommand(tool + " from-png " + (dir / "RAVONIK.PIC.png").string() + " " + (dir / "X.ART").string() +
                 " 2>/dev/null",
             &status);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(fs::exists(dir / "X.ART"));
  fs::remove_all(dir);
}

// The game on the headless platform, reading the generated files.
struct GameOnData {
  GameOnData()
      : files(kData.string()), platform(backend, files, PlatformOptions{.seed = 7}), game(platform) {}
  // Members are built in this order whatever the initializer list says: the platform takes the
  // backend and the files, and the game takes the platform, so each must stand after what it uses.
  HeadlessBackend backend;
  DirectoryFileSystem files;
  Platform platform;
  Game game;
  std::uint8_t Pixel(int x, int y) { return platform.display().GetPixel(x, y); }
};

TEST(GameOnGeneratedData, StartsUpWithTheImagesAndTheTitlePicture) {
  GameOnData w;
  StartUp(w.game, ProgramOptions{});
  const IndexedImage picture = ReadPictureFile(DataPath(kTitlePictureFile));
  int mismatches = 0;
  // Picture column 1, which is screen column 320, is left out, as are the rows outside 1 to 478.
  // The mismatches are summed because a wrong offset could otherwise print over 150,000 failures.
  for (int y = 1; y <= 478; ++y)
    for (int x = 0; x <= 319; ++x)
      if (x != 1) mismatches += w.Pixel(319 + x, y) != picture.at(x, y);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(w.backend.stdout_text(), "") << "no run-time error report";
  ASSERT_NE(w.game.images.PlayerImage, nullptr);
}

TEST(GameOnGeneratedData, DrawsTheHudCrashFramesAndGreyedIcon) {
  GameOnData w;
  StartUp(w.game, ProgramOptions{});
  GameStart(w.game);
  const IndexedImage icon = ReadSpriteFile(DataPath("CARBPROF.ART"));
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c)
      if (const std::uint8_t v = icon.at(c - 1, r - 1)) {
        ASSERT_EQ(w.Pixel(575 + c, 430 + r), v);
      }

  // The crash is placed by hand, so the pixels expected below depend on these two numbers and must
  // change with them.
  w.game.PlayerX = 120;
  w.game.PlayerY = 430;
  EXPECT_EQ(CrashSequence(w.game), FlowState::RoundStart);
  EXPECT_EQ(w.game.UsedLives, 1);
  const IndexedImage last = ReadSpriteFile(DataPath("CARDEAD7.ART"));
  // Every pixel of the window is compared, index 0 included, so the last crash frame must cover
  // what lay beneath it. The window's column c lands at PlayerX + c - 6: column 10 is at screen
  // column 124.
  for (int r = kSpriteWindow.top; r <= kSpriteWindow.bottom; ++r)
    for (int c = kSpriteWindow.left; c <= kSpriteWindow.right; ++c)
      ASSERT_EQ(w.Pixel(120 + c - 6, 430 + r - 2), last.at(c - 1, r - 1)) << r << "," << c;
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c)
      if (const std::uint8_t v = icon.at(c - 1, r - 1)) {
        // The lost life's icon is the one 120 pixels to the left of the icon checked after
        // GameStart, and its drawn pixels must have turned to their grey counterparts.
        ASSERT_EQ(w.Pixel(455 + c, 430 + r), GreyColour(v));
      }
  EXPECT_EQ(w.backend.stdout_text(), "");
}

TEST(GameOnGeneratedData, RunsAGameAndQuitsCleanly) {
  GameOnData w;
  // The samples are played in the order pushed, each for the given number of reads, so the four
  // lines form one session from title to quit. Title returns at the first read with the left
  // button down, and the second such read falls to the new game.
  w.backend.mouse().Push({0, 320, 200}, 3);             // at the title, no button
  w.backend.mouse().Push({kLeftButton, 320, 200}, 2);   // start a game
  w.backend.mouse().Push({0, 300, 20}, 400);            // race in top gear
  w.backend.mouse().Push({kRightButton, 300, 20}, 50);  // quit
  // Status 0 is the one Quit passes on; a display that failed to start would give 1. The banner
  // goes to the console, so the standard output must stay empty.
  EXPECT_EQ(RunProgram(w.platform), 0);
  EXPECT_EQ(w.backend.stdout_text(), "");
  EXPECT_NE(w.backend.console().find("Ravonik"), std::string::npos);
}

// The contact sheet's race is the README's race screenshot: the replay tool's shot of the same
// script on the same files.
TEST(ContactSheet, ShowsTheRaceAsTheScreenshotScriptShootsIt) {
  const fs::path dir = fs::temp_directory_path() / ("ravonik_sheet_race_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int status = -1;
  // The command changes directory first, so that the shot lands in the temporary directory; the
  // data and script paths must therefore be absolute.
  RunCommand("cd " + dir.string() + " && " + RAVONIK_REPLAY_TOOL + " --data " + kData.string() +
                 " --shots . " + RAVONIK_SCREENSHOT_SCRIPT + " >/dev/null 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  const IndexedImage shot = ReadPngToIndices((dir / "race.png").string(), ZeroMeaning::kBlack).image;
  EXPECT_TRUE(RaceScreen(kData.string()) == shot);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ravonik::art
