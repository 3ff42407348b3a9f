// A game recorded in a real window, on a virtual X server driven by xdotool, replays headless to
// the very screen the window showed at its end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/palette.h"
#include "replay_support.h"
#include "xvfb_support.h"

namespace ravonik::testing {
namespace {

#ifdef RAVONIK_REPLAY_WINDOW

std::uint32_t Big32(const std::string& s, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A window dump from xwd: its size and its pixels as 0xRRGGBB.
struct WindowDump {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

WindowDump ReadXwd(const std::string& data) {
  WindowDump dump;
  if (data.size() < 100) return dump;
  const std::uint32_t header_size = Big32(data, 0), width = Big32(data, 16), height = Big32(data, 20);
  const std::uint32_t byte_order = Big32(data, 28), bits_per_pixel = Big32(data, 44);
  const std::uint32_t bytes_per_line = Big32(data, 48), colours = Big32(data, 76);
  const std::size_t start = header_size + std::size_t{colours} * 12;
  if (bits_per_pixel != 32 || data.size() < start + std::size_t{bytes_per_line} * height) return dump;
  dump.width = static_cast<int>(width);
  dump.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + std::size_t{y} * bytes_per_line + std::size_t{x} * 4;
      const auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i]));
      };
      const std::uint32_t word =
          byte_order == 0 ? (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0)) : Big32(data, at);
      dump.pixels.push_back(word & 0xFFFFFF);
    }
  return dump;
}

TEST(ReplayXvfbTest, GameRecordedInAWindowReplaysHeadlessToTheSameFinalScreen) {
  if (!Have("Xvfb") || !Have("xdotool") || !Have("xwd"))
    RAVONIK_SKIP_WITHOUT_TOOL("needs Xvfb, xdotool and xwd (Debian packages xvfb, xdotool, x11-apps)");
  ReplayWorld w;
  Started started;
  const std::string dir = w.dir.path().string();
  const std::string x = StartXvfb(w.dir.path(), started, "1600x1200x24");
  ASSERT_NE(x, "") << "no X server";
  ASSERT_TRUE(StartInBackground(w.dir.path(), started, "rec",
                                WindowToolCommand(x, RAVONIK_REPLAY_BINARY, "--record rec.txt")));
  // The player, at twice the size: window column 834 is screen column 417 (the car at 180, clear
  // of the round's first cars) and row 900 is driver row 187 (gear 1). A click starts the game;
  // once the new panel's moment has passed and the round has begun, a nudge of the mouse takes the
  // car off the position the round set; a press of 50 ms, long
  // enough for a frame's button test to see it held, ends the game; after the curtain the window
  // is dumped at the game-over wait, and the right button held quits.
  const std::string player =
      "cd '" + dir + "' && export DISPLAY=" + x +
      " && W=$(bash '" RAVONIK_FIND_GAME_WINDOW
      "' 20)"
      " && xdotool mousemove --window $W 832 900 && sleep 0.3 && xdotool mousedown 1 && sleep 0.05 && "
      "xdotool mouseup 1"
      " && sleep 0.5 && xdotool mousemove --window $W 834 900 && sleep 0.3"
      " && xdotool mousedown 1 && sleep 0.05 && xdotool mouseup 1 && sleep 2.5"
      " && xwd -id $W -silent -out final.xwd && xdotool mousedown 3 && sleep 0.3"
      " && xdotool mouseup 3";
  ASSERT_EQ(std::system(player.c_str()), 0);
  ASSERT_TRUE(WaitFor(w.dir.path() / "rec.status", std::chrono::seconds(20)));
  EXPECT_EQ(w.Read("rec.status"), "0\n");
  EXPECT_EQ(w.Read("rec.out"), "");
  EXPECT_EQ(w.Read("rec.err"), kBanner);

  // Replayed headless, with a shot before the last recorded state (the quitting read).
  std::string script = w.Read("rec.txt");
  const std::size_t last = script.rfind("\nmouse ");
  ASSERT_NE(last, std::string::npos) << script;
  script.insert(last + 1, "shot final.raw\n");
  const ToolRun replayed =
      w.Run({"--trace", w.Path("t.jsonl"), "--shots", w.dir.path().string(), w.Script("final.txt", script)});
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, kBanner);
  EXPECT_NE(w.Read("t.jsonl").find("\"event\": \"GameOver\""), std::string::npos);

  const std::string raw = w.Read("final.raw");
  ASSERT_EQ(raw.size(), 307200u);
  const WindowDump dump = ReadXwd(w.Read("final.xwd"));
  ASSERT_GT(dump.width, 0);
  const int scale = dump.width / kScreenWidth;
  ASSERT_GE(scale, 1);
  ASSERT_EQ(dump.width, kScreenWidth * scale);
  ASSERT_EQ(dump.height, kScreenHeight * scale);
  int differ = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int xx = 0; xx < kScreenWidth; ++xx) {
      const auto index = static_cast<std::uint8_t>(raw[static_cast<std::size_t>(y) * kScreenWidth + xx]);
      const std::uint32_t shown =
          dump.pixels[static_cast<std::size_t>(y * scale + scale / 2) * dump.width + xx * scale + scale / 2];
      differ += shown != (DefaultPaletteXrgb()[index] & 0xFFFFFF);
    }
  EXPECT_EQ(differ, 0);
}

#endif

}  // namespace
}  // namespace ravonik::testing
