// The game's window: the screen scaled by whole numbers with sharp pixels, shown at most once
// per display refresh, and the window's events turned into the pointer's state. Alt+Enter and
// F11 switch between the window and the desktop's full screen; no other key does anything.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/sdl/show_schedule.h"
#include "platform/sdl/window_pointer.h"
#include "platform/window_geometry.h"

namespace ravonik {

class SdlWindow {
 public:
  // Opens the window, or explains in `reason` why there is none. An invisible video driver
  // (offscreen, dummy) counts as no display unless SDL_VIDEODRIVER names it.
  static std::unique_ptr<SdlWindow> Open(std::string& reason);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Present (sdl_window.cpp). Take converts what the display changed into the window's copy;
  // ShowIfDue puts the copy on the window when it has changed and the show schedule allows,
  // for a caller that must be done by `deadline`; NextShowTime says when it will.
  void Take(Display& display);
  void ShowIfDue(std::uint64_t now, std::uint64_t deadline = kNoDeadline);
  bool ShowPending() const { return !pending_.empty() || redraw_; }
  std::uint64_t NextShowTime(std::uint64_t now, std::uint64_t deadline) const {
    return shows_.NextShow(now, deadline);
  }
  // A read of the pointer found it moved: what is drawn after it is shown without waiting for
  // the next refresh.
  void PointerMoved() { shows_.PointerMoved(); }

  // Events (sdl_events.cpp). Handles every pending event, after waiting up to `wait_ms` for one.
  void HandleEvents(WindowPointer& pointer, int wait_ms);
  // Moves the pointer to the middle of a screen pixel, when it is over the window.
  void Warp(ScreenPixel at);

 private:
  SdlWindow() = default;
  bool Create(std::string& reason);
  void SetIcon();
  // The way the picture reaches the window: SDL's renderer, or, when that draws on the processor
  // and the user's environment did not choose one, the window's own pixels.
  bool OpenPicture(std::string& reason);
  // With RAVONIK_WINDOW_REPORT naming a file, adds to it one line saying which way was taken:
  // "renderer NAME" for SDL's renderer of that name, "window surface" for the window's own pixels.
  void ReportWayOfShowing() const;
  bool OpenRenderer(std::string& reason);
  void CloseRenderer();
  bool OpenSurface();
  void ShowWithRenderer();
  void ShowOnSurface();
  void ToggleFullScreen();
  void UpdateLayout();
  void UpdateRefresh();
  void Handle(const SDL_Event& event, WindowPointer& pointer);
  ScreenPixel PixelAt(int x, int y) const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's own pixels, without a renderer

  // The screen: in 0x00RRGGBB words for the renderer's texture, or in palette indices beside the
  // window's own pixels; and the rectangles of it the window has not shown yet.
  std::vector<std::uint32_t> xrgb_;
  std::vector<std::uint8_t> indices_;
  std::vector<DirtyRect> pending_;
  bool redraw_ = false;  // the window needs its picture again (exposed, resized)
  ShowSchedule shows_;

  // The picture's place in the drawable area, and drawable pixels per window unit (HiDPI).
  PictureRect picture_;
  double pixels_per_unit_x_ = 1, pixels_per_unit_y_ = 1;
  // Where the last warp put the pointer, in window units, until its motion event comes back.
  std::optional<SDL_Point> warp_echo_;
};

}  // namespace ravonik
