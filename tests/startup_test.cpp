// The program's start-up, the title wait and its ends, run whole on the headless backend.
#include "game/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/game_flow.h"
#include "support/fixtures.h"

namespace ravonik {
namespace {

using testing::HeadlessWorld;

TEST(Title, ButtonsDecideInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> polls;  // the button word of each read in turn
    int status;                        // 0: quit; 124: still waiting or racing when the reads ran out
    std::uint64_t reads;               // reads the title wait took before leaving
  } cases[] = {
      {"right quits", {kRightButton}, 0, 1},
      {"both quit: the right button is tested first", {kLeftButton | kRightButton}, 0, 1},
      {"nothing pressed keeps waiting", {0, 0, 0, kMiddleButton, 0}, 124, 5},
      {"a bit only in the high byte is no button", {0x100, 0x300}, 124, 2},
      {"the right button after a wait", {0, 0, kRightButton}, 0, 3},
  };
  for (const Case& c : cases) {
    HeadlessWorld world;
    for (std::uint16_t b : c.polls) world.PushMouse(b, 600, 10, 1);
    EXPECT_EQ(world.Run(), c.status) << c.what;
    EXPECT_EQ(world.backend.mouse_reads(), c.reads) << c.what;
  }
}

TEST(Title, LeftStartsAGame) {
  HeadlessWorld world;
  world.PushMouse(kLeftButton, 100, 100, 1);
  world.PushMouse(0, 100, 180, 2);  // one race frame
  EXPECT_EQ(world.Run(), 124);
  // The panel's labels are up: the game started.
  EXPECT_EQ(world.Pixel(453, 369), 0);
  EXPECT_EQ(world.Pixel(454, 366), 22);
}

TEST(Quit, ClosesTheDisplayAndWritesTheBannerOnTheConsole) {
  HeadlessWorld world;
  world.PushMouse(kRightButton, 0, 0, 1);
  EXPECT_EQ(world.Run(), 0);
  EXPECT_FALSE(world.backend.display_open());
  EXPECT_EQ(world.backend.console(), kQuitBanner);
  EXPECT_EQ(world.backend.stdout_text(), "");
  // Four lines: empty, the version, the credit, empty.
  EXPECT_EQ(std::string(kQuitBanner).substr(0, 24), "\r\nRavonik  Version 2.1\r\n");
  EXPECT_TRUE(std::string(kQuitBanner).ends_with("\r\n\r\n"));
}

TEST(StartUp, ShowsTheTitleScreenBeforeTheWait) {
  HeadlessWorld world;
  world.PushMouse(0, 0, 0, 1);
  EXPECT_EQ(world.Run(), 124);
  EXPECT_EQ(world.backend.display_opens(), 1);
  EXPECT_EQ(world.Pixel(0, 0), 15);
  EXPECT_EQ(world.Pixel(6, 100), 29);
  EXPECT_EQ(world.Pixel(100, 100), 0);
  EXPECT_EQ(world.Pixel(319, 100), testing::StandardTitlePixel(0, 100));
  EXPECT_EQ(world.Pixel(500, 200), testing::StandardTitlePixel(181, 200));
}

TEST(StartUp, ADamagedDriverImageEndsWithTheDisplayMessage) {
  HeadlessWorld world;
  std::vector<std::uint8_t> damaged(Svga256DriverImage().bytes,
                                    Svga256DriverImage().bytes + Svga256DriverImage().size);
  damaged[0] = 'X';
  ProgramOptions options;
  options.driver = {damaged.data(), damaged.size()};
  EXPECT_EQ(world.Run(options), 1);
  EXPECT_EQ(world.backend.console(), "SVGA256: Invalid display driver image\r\n");
  EXPECT_EQ(world.backend.display_opens(), 0);
  EXPECT_EQ(world.backend.mouse_reads(), 0u);
}

// A console line that is not written is a run-time failure of its own line, not a silent loss.
TEST(ConsoleWrites, ALineTheConsoleRefusesEndsWithTheRuntimeErrorOfThatLine) {
  struct Case {
    const char* name;
    bool damaged_driver;        // FatalDisplayError's line instead of the quit banner
    std::uint64_t lines_taken;  // console lines written before the console refuses
    const char* report;
    std::string console;
  };
  const std::string banner(kQuitBanner);
  const Case cases[] = {
      {"banner, first line", false, 0, "Runtime error 101 at 0004:00D3.\r\n", ""},
      {"banner, third line", false, 2, "Runtime error 101 at 0004:00FF.\r\n", banner.substr(0, 24)},
      {"banner, last line", false, 3, "Runtime error 101 at 0004:0115.\r\n",
       banner.substr(0, banner.size() - 2)},
      {"display error line", true, 0, "Runtime error 101 at 0004:005C.\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessWorld world;
    world.PushMouse(kRightButton, 0, 0, 1);
    world.backend.FailConsoleWrites(c.lines_taken);
    std::vector<std::uint8_t> damaged(Svga256DriverImage().bytes,
                                      Svga256DriverImage().bytes + Svga256DriverImage().size);
    damaged[0] = 'X';
    ProgramOptions options;
    if (c.damaged_driver) options.driver = {damaged.data(), damaged.size()};
    EXPECT_EQ(world.Run(options), 101);
    EXPECT_EQ(world.backend.stdout_text(), c.report);
    EXPECT_EQ(world.backend.console(), c.console);
  }
}

TEST(StartUp, NoDisplayEndsWithModeNotSupported) {
  HeadlessWorld world;
  world.backend.FailDisplay("no display");
  EXPECT_EQ(world.Run(), 1);
  EXPECT_EQ(world.backend.stdout_text(), "Mode not supported on this card.\r\n");
}

TEST(StartUp, AMissingDataFileEndsWithTheRuntimeErrorAndItsCode) {
  HeadlessWorld world;
  world.dir.Remove("CARPIC_1.ART");
  EXPECT_EQ(world.Run(), 2);
  EXPECT_TRUE(world.backend.stdout_text().starts_with("Runtime error 002 at "))
      << world.backend.stdout_text();
  EXPECT_TRUE(world.backend.stdout_text().ends_with(".\r\n"));
  EXPECT_TRUE(world.backend.display_open());  // the display is left as it is
  EXPECT_EQ(world.backend.console(), "");
  // The images come before the title screen: nothing of it has been drawn.
  const std::uint8_t* pixels = world.display().Pixels();
  EXPECT_TRUE(
      std::all_of(pixels, pixels + kScreenWidth * kScreenHeight, [](std::uint8_t p) { return p == 0; }));
  EXPECT_EQ(world.backend.mouse_reads(), 0u);
}

TEST(Title, MovingTheMouseChangesNothingOnTheScreen) {
  testing::StartedGame s;
  const std::vector<std::uint8_t> before(s.display().Pixels(),
                                         s.display().Pixels() + kScreenWidth * kScreenHeight);
  const std::uint16_t positions[][2] = {{0, 0}, {639, 199}, {320, 168}, {20, 100}, {600, 0}};
  for (const auto& p : positions) s.PushMouse(kMiddleButton, p[0], p[1], 3);
  s.PushMouse(kRightButton, 10, 10, 1);
  EXPECT_EQ(Title(s.g()), FlowState::Quit);
  EXPECT_EQ(s.backend.mouse_reads(), 16u);
  const std::vector<std::uint8_t> after(s.display().Pixels(),
                                        s.display().Pixels() + kScreenWidth * kScreenHeight);
  EXPECT_TRUE(before == after);
}

TEST(Quit, ABreakPendingAtTheBannerWritesCaretCInsteadAndEndsWith255) {
  HeadlessWorld world;
  world.PushMouse(kRightButton, 0, 0, 1);
  world.backend.RequestBreakAfterReads(1);  // requested while the right button is read
  EXPECT_EQ(world.Run(), 255);
  EXPECT_EQ(world.backend.console(), "^C\r\n");
  EXPECT_FALSE(world.backend.display_open());
  EXPECT_EQ(world.backend.stdout_text(), "");
}

}  // namespace
}  // namespace ravonik
