// The window backend without a real display: refusing to run invisibly, running on an invisible
// video driver only when asked for by name, the break signals, and the events handled in a wait.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"

namespace ravonik {
namespace {

// Sets (or, with nothing, removes) an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// No display to be found; and no GL driver either, so that SDL draws in plain memory (the GL
// drivers' own allocations would otherwise reach the sanitizer builds' leak reports).
struct NoDisplay {
  ScopedEnv display{"DISPLAY", std::nullopt};
  ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv renderer{"SDL_RENDER_DRIVER", "software"};
  ScopedEnv framebuffer{"SDL_FRAMEBUFFER_ACCELERATION", "0"};
};

int DetectSvga() {
  return 2;
}

// The backend on SDL's invisible driver, asked for by name, under a platform.
struct OffscreenGame {
  NoDisplay none;
  ScopedEnv asked{"SDL_VIDEODRIVER", "offscreen"};
  SdlBackend backend;
  DirectoryFileSystem files;
  Platform platform{backend, files, {.seed = 1}};

  // Opens the 640x480 screen through the display services, as the game does.
  Display& OpenScreen() {
    Display& gfx = platform.display();
    gfx.InstallUserDriver("SVGA256", DetectSvga);
    gfx.RegisterBGIdriver(Svga256DriverImage());
    int driver = Detect, mode = 0;
    gfx.InitGraph(driver, mode, "");
    return gfx;
  }
};

TEST(SdlBackend, NoDisplayIsAFailureWithItsReason) {
  NoDisplay none;
  for (const char* driver : {static_cast<const char*>(nullptr), "x11", "wayland"}) {
    SCOPED_TRACE(driver ? driver : "(no driver asked for)");
    ScopedEnv asked("SDL_VIDEODRIVER", driver ? std::optional<std::string>(driver) : std::nullopt);
    SdlBackend backend;
    DirectoryFileSystem files;
    Platform platform(backend, files, {.seed = 1});
    const DisplayOpenResult opened = backend.OpenDisplay();
    EXPECT_FALSE(opened.ok);
    EXPECT_NE(opened.reason.find("cannot open a window"), std::string::npos) << opened.reason;
  }
}

// Asked for by name, the invisible driver runs the whole display path: open, draw, present,
// the mouse driver's calls, close.
TEST(SdlBackend, InvisibleDriverAskedForByNameRuns) {
  OffscreenGame game;
  Platform& platform = game.platform;
  Display& gfx = game.OpenScreen();
  ASSERT_TRUE(gfx.IsOpen());
  gfx.SetFillStyle(SolidFill, 4);
  gfx.Bar(10, 10, 100, 100);
  platform.Pause(1);
  EXPECT_TRUE(gfx.TakeDirty().empty());  // the present took what was drawn

  MouseRegisters regs;
  regs.ax = kMouseReset;
  platform.MouseInterrupt(regs);
  EXPECT_EQ(regs.ax, 0xFFFF);
  regs.ax = kMouseSetPosition;
  regs.cx = 320;
  regs.dx = 168;
  platform.MouseInterrupt(regs);
  // A polling loop's reads: the position set, no buttons, and the screen shown meanwhile.
  gfx.Bar(200, 200, 210, 210);
  for (int i = 0; i < 5; ++i) {
    regs = {};
    regs.ax = kMouseRead;
    platform.MouseInterrupt(regs);
    EXPECT_EQ(regs.bx, 0);
    EXPECT_EQ(regs.cx, 320);
    EXPECT_EQ(regs.dx, 168);
  }
  EXPECT_TRUE(gfx.TakeDirty().empty());
  gfx.CloseGraph();
  EXPECT_FALSE(game.backend.BreakRequested());
}

// SIGINT and SIGTERM are the backend's own: they become a break request the game acts on, not
// SDL's quit event and not the end of the process.
TEST(SdlBackend, BreakSignalsBecomeABreakRequest) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    NoDisplay none;
    ScopedEnv asked("SDL_VIDEODRIVER", "offscreen");
    SdlBackend backend;
    DirectoryFileSystem files;
    Platform platform(backend, files, {.seed = 1});
    ASSERT_TRUE(backend.OpenDisplay().ok);
    EXPECT_FALSE(backend.BreakRequested());
    std::raise(signal);
    EXPECT_TRUE(backend.BreakRequested());
    // A wait is cut short by the request.
    const std::uint64_t start = backend.NowMicroseconds();
    backend.SleepUntil(start + 60'000'000);
    EXPECT_LT(backend.NowMicroseconds() - start, 30'000'000u);
    backend.CloseDisplay();
  }
}

// A wait looks at the window's events as it goes, not only the read after it: an event that
// comes while the game waits (here, one put in the queue after the last read) is handled before
// the wait ends, whether the wait has a picture to show meanwhile or not.
TEST(SdlBackend, AWaitHandlesTheWindowsEvents) {
  OffscreenGame game;
  SdlBackend& backend = game.backend;
  Display& gfx = game.OpenScreen();
  ASSERT_TRUE(gfx.IsOpen());
  for (const bool drawn : {false, true}) {
    SCOPED_TRACE(drawn ? "a picture to show" : "nothing to show");
    backend.ReadPointer();
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    if (drawn) {
      gfx.Bar(10, 10, 100, 100);
      backend.Show(gfx);
    }
    backend.SleepUntil(backend.NowMicroseconds() + 300'000);
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
  }
  gfx.CloseGraph();
}

}  // namespace
}  // namespace ravonik
