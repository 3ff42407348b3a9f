// The run time's fatal report for failed file operations and exhausted memory.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ravonik {

// Where a fatal failure happened, printed as SSSS:OOOO so each failing operation reads apart.
enum class ErrorSite : std::uint32_t {
  kArtOpen = 0x0001'0040,
  kArtLineSkip = 0x0001'0085,
  kArtPixelRead = 0x0001'00C2,
  kArtClose = 0x0001'00F1,
  kTitleOpen = 0x0002'0031,
  kTitleRead = 0x0002'0067,
  kTitleClose = 0x0002'00B4,
  kImageMemory = 0x0003'0022,
};

// Run-time error codes of the game's own (the others are the operating system's).
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kHeapOverflow = 203;

// Writes "Runtime error NNN at SSSS:OOOO." and CR LF to standard output and ends the program
// with the code as its status. The display is left as it is.
[[noreturn]] void FatalRuntimeError(Platform& platform, int code, ErrorSite site);

}  // namespace ravonik
