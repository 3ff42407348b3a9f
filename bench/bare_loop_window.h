// The window the bare SDL loops beside the game open: of the size the game's window takes on this
// desktop (the largest whole multiple of 640x480 that leaves room for a window manager's frame).
#pragma once

#include <SDL.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/window_geometry.h"

// Starts SDL's video and opens the window, or says why not and gives nullptr.
inline SDL_Window* OpenBareLoopWindow(const char* title) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return nullptr;
  }
  SDL_Rect usable{0, 0, ravonik::kScreenWidth, ravonik::kScreenHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = ravonik::WholeScaleFor(usable.w - 16, usable.h - 48);
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        ravonik::kScreenWidth * scale, ravonik::kScreenHeight * scale, 0);
  if (!window) std::fprintf(stderr, "cannot open the window: %s\n", SDL_GetError());
  return window;
}
