// Opening the window, its icon and layout, and showing the screen in it.
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/palette.h"
#include "platform/present_convert.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/window_surface.h"
#include "window_icon.h"

namespace ravonik {
namespace {

// Room left on the desktop for the window manager's frame around the window.
constexpr int kFrameAllowanceWidth = 16;
constexpr int kFrameAllowanceHeight = 48;

// Video drivers that show nothing on any screen.
constexpr std::string_view kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// True when SDL_VIDEODRIVER (a name or a comma-separated list of names) names this driver.
bool AskedFor(std::string_view driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  std::string_view list(asked);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (SameName(list.substr(0, comma), driver)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// True when the user's environment chose the renderer or the frame buffer: SDL's to honour.
bool ShowingChosen() {
  return std::getenv("SDL_RENDER_DRIVER") || std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
}

// Mesa's software rasteriser starts a thread per core with its first context, and keeps them
// after the probe's renderer (SdlWindow::OpenPicture) is gone; asked for none, it draws in the
// calling thread. It reads how many once, when OpenGL is first loaded: on X with the first
// renderer, on Wayland already with the window (asked only around the probe, it was seen to start
// a thread per core there all the same). While this lives, it is asked for none, unless the
// environment says otherwise.
class NoRasteriserThreads {
 public:
  NoRasteriserThreads() : set_(!ShowingChosen() && !std::getenv("LP_NUM_THREADS")) {
    if (set_) setenv("LP_NUM_THREADS", "0", 0);
  }
  ~NoRasteriserThreads() {
    if (set_) unsetenv("LP_NUM_THREADS");
  }
  NoRasteriserThreads(const NoRasteriserThreads&) = delete;
  NoRasteriserThreads& operator=(const NoRasteriserThreads&) = delete;

 private:
  const bool set_;
};

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string& reason) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  for (std::string_view invisible : kInvisibleDrivers) {
    if (SameName(name, invisible) && !AskedFor(name)) {
      reason = "cannot open a window: no display found (SDL fell back to its invisible \"" +
               std::string(name) + "\" video driver; set SDL_VIDEODRIVER=" + std::string(name) +
               " to run on it anyway)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
  }
  std::unique_ptr<SdlWindow> window(new SdlWindow);
  if (!window->Create(reason)) return nullptr;  // the destructor lets go of the video subsystem
  return window;
}

bool SdlWindow::Create(std::string& reason) {
  const NoRasteriserThreads no_rasteriser_threads;
  // The largest whole-number multiple of the screen that fits the usable desktop with room for
  // the window's frame, which the window manager adds and tells only once the window is up.
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = WholeScaleFor(usable.w - kFrameAllowanceWidth, usable.h - kFrameAllowanceHeight);
  window_ = SDL_CreateWindow("Ravonik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                             kScreenHeight * scale,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    reason = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  SetIcon();
  WatchDisplayConnection(window_);
  if (!OpenPicture(reason)) return false;
  ReportWayOfShowing();
  const std::size_t pixels = std::size_t{kScreenWidth} * kScreenHeight;
  if (renderer_)
    xrgb_.assign(pixels, 0);
  else
    indices_.assign(pixels, 0);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  UpdateLayout();
  UpdateRefresh();
  pending_.assign(1, DirtyRect{0, 0, kScreenWidth - 1, kScreenHeight - 1});
  return true;
}

bool SdlWindow::OpenPicture(std::string& reason) {
  if (ShowingChosen()) return OpenRenderer(reason);
  // The probe: Create keeps Mesa's software rasteriser from starting threads for it.
  if (OpenRenderer(reason)) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // The GL renderer leaves its context current; its renderer string tells a GPU from Mesa's
    // software rasterisers.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl = SDL_GL_GetCurrentContext() && get_string ? get_string(kGlRenderer) : nullptr;
    const std::string_view gl_renderer = gl ? reinterpret_cast<const char*>(gl) : "";
    if (!IsSoftwareRenderer(info.name ? info.name : "", gl_renderer)) return true;
    CloseRenderer();
  }
  // Without this, SDL would back the window's pixels with an OpenGL texture all the same.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return OpenSurface() || OpenRenderer(reason);
}

void SdlWindow::ReportWayOfShowing() const {
  const char* file = std::getenv("RAVONIK_WINDOW_REPORT");
  if (!file || !*file) return;
  std::string line = "window surface";
  if (SDL_RendererInfo info{}; renderer_) {
    line = "renderer ";
    line += SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "(unnamed)";
  }
  // Only for the one who asked: the game's console and streams carry nothing of it.
  if (std::FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

bool SdlWindow::OpenRenderer(std::string& reason) {
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    reason = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (!texture_) {
    reason = std::string("cannot make the window's picture: ") + SDL_GetError();
    CloseRenderer();
    return false;
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  return true;
}

void SdlWindow::CloseRenderer() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
}

bool SdlWindow::OpenSurface() {
  // The colour words go in as they are: the surface must hold 0x00RRGGBB words.
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ && (surface_->format->format == SDL_PIXELFORMAT_RGB888 ||
                   surface_->format->format == SDL_PIXELFORMAT_ARGB8888))
    return true;
  surface_ = nullptr;
  return false;
}

SdlWindow::~SdlWindow() {
  if (DisplayLost()) return;
  CloseRenderer();
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::SetIcon() {
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormat(0, kWindowIconWidth, kWindowIconHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  const auto& palette = DefaultPaletteXrgb();
  for (int y = 0; y < kWindowIconHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch);
    for (int x = 0; x < kWindowIconWidth; ++x) {
      const std::uint8_t index = kWindowIconPixels[y * kWindowIconWidth + x];
      row[x] = index == 0 ? 0u : 0xFF00'0000u | palette[index];
    }
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void SdlWindow::UpdateLayout() {
  int units_w = 0, units_h = 0;
  SDL_GetWindowSize(window_, &units_w, &units_h);
  int pixels_w = units_w, pixels_h = units_h;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &pixels_w, &pixels_h);
  } else if ((surface_ = SDL_GetWindowSurface(window_)) != nullptr) {
    // A new size gives new pixels, black around the picture until it is shown again.
    pixels_w = surface_->w;
    pixels_h = surface_->h;
    SDL_FillRect(surface_, nullptr, 0);
  }
  picture_ = FitPicture(pixels_w, pixels_h);
  pixels_per_unit_x_ = units_w > 0 ? static_cast<double>(pixels_w) / units_w : 1;
  pixels_per_unit_y_ = units_h > 0 ? static_cast<double>(pixels_h) / units_h : 1;
  redraw_ = true;
}

void SdlWindow::UpdateRefresh() {
  SDL_DisplayMode mode{};
  int hertz = 0;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0) hertz = mode.refresh_rate;
  if (hertz <= 0 && SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0)
    hertz = mode.refresh_rate;
  shows_.SetRefreshPeriod(1'000'000 / static_cast<std::uint64_t>(hertz > 0 ? hertz : 60));
}

void SdlWindow::Take(Display& display) {
  // Few rectangles are kept apart, for a window whose pixels take only those; many become one.
  constexpr std::size_t kMaxPendingRects = 64;
  const std::vector<DirtyRect> dirty = display.TakeDirty();
  if (dirty.empty()) return;
  const auto& palette = DefaultPaletteXrgb();
  if (renderer_) {
    if (!ConvertRects(display.Pixels(), xrgb_.data(), dirty, palette)) return;
  } else {
    // The screen's indices, converted and scaled into the window's own pixels when shown. The
    // display's rectangles are already cut to the screen.
    for (const DirtyRect& r : dirty)
      for (int y = r.y1; y <= r.y2; ++y)
        std::copy_n(display.Pixels() + y * kScreenWidth + r.x1, r.x2 - r.x1 + 1,
                    indices_.data() + y * kScreenWidth + r.x1);
  }
  if (pending_.size() + dirty.size() <= kMaxPendingRects) {
    pending_.insert(pending_.end(), dirty.begin(), dirty.end());
    return;
  }
  DirtyRect all = dirty.front();
  for (const DirtyRect& r : pending_) all = Union(all, r);
  for (const DirtyRect& r : dirty) all = Union(all, r);
  pending_.assign(1, all);
}

void SdlWindow::ShowIfDue(std::uint64_t now, std::uint64_t deadline) {
  if (!ShowPending() || !shows_.Due(now, deadline)) return;
  const auto began = std::chrono::steady_clock::now();
  if (renderer_)
    ShowWithRenderer();
  else
    ShowOnSurface();
  pending_.clear();
  redraw_ = false;
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  shows_.Shown(now, now + static_cast<std::uint64_t>(took.count()));
}

void SdlWindow::ShowWithRenderer() {
  if (!pending_.empty()) {
    DirtyRect all = pending_.front();
    for (const DirtyRect& r : pending_) all = Union(all, r);
    const SDL_Rect area{all.x1, all.y1, all.x2 - all.x1 + 1, all.y2 - all.y1 + 1};
    SDL_UpdateTexture(texture_, &area, xrgb_.data() + area.y * kScreenWidth + area.x,
                      kScreenWidth * static_cast<int>(sizeof(std::uint32_t)));
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect target{static_cast<int>(picture_.x), static_cast<int>(picture_.y),
                        static_cast<int>(picture_.w), static_cast<int>(picture_.h)};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::ShowOnSurface() {
  if (!surface_) return;
  const auto& palette = DefaultPaletteXrgb();
  if (redraw_) {
    ConvertScaled(indices_.data(), palette, {0, 0, kScreenWidth - 1, kScreenHeight - 1}, picture_,
                  surface_->pixels, surface_->pitch);
    SDL_UpdateWindowSurface(window_);
    return;
  }
  JoinOverlapping(pending_);
  std::vector<SDL_Rect> areas;
  areas.reserve(pending_.size());
  for (const DirtyRect& r : pending_) {
    const PixelArea area =
        ConvertScaled(indices_.data(), palette, r, picture_, surface_->pixels, surface_->pitch);
    if (area.w > 0 && area.h > 0) areas.push_back({area.x, area.y, area.w, area.h});
  }
  if (!areas.empty()) SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
}

}  // namespace ravonik
