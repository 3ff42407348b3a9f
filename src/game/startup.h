// Start-up, the title wait and the quit path.
#pragma once

#include <string_view>

#include "game/program.h"
#include "race/game.h"

namespace ravonik {

// The quit banner: an empty line, the version, the credit line, an empty line.
constexpr std::string_view kQuitBanner =
    "\r\n"
    "Ravonik  Version 2.1\r\n"
    "Written by the Ravonik developers, 2026\r\n"
    "\r\n";

// Our display driver's detection answer: always its mode 2, 640x480 with 256 colours.
int DetectSvga();
// Writes "<name>: <display message>" on the console and ends the program with status 1.
[[noreturn]] void FatalDisplayError(Game& g, std::string_view name);
// Seeds the generator, sets up the display, prepares the images and draws the title screen.
void StartUp(Game& g, const ProgramOptions& options);

// Waits for a button at the title: right quits, left starts a game.
FlowState Title(Game& g);
// Closes the display, writes the banner and ends the program with status 0.
[[noreturn]] void Quit(Game& g);

}  // namespace ravonik
