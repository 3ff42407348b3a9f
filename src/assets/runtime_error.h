// The run time's fatal report for failed file operations and exhausted memory.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace ravonik {

// Where a fatal failure happened, printed as SSSS:OOOO. Every place in the game that can fail has
// a pair of its own, so the report tells which operation it was: the sprite reader's open, each of
// its three header lines, its pixel read, its close (and the close of a file still open when the
// next one is opened), the title picture's open, read and close, each statement that takes an
// image from the heap, and each line the program's ends write on the text console.
enum class ErrorSite : std::uint32_t {
  kArtOpen = 0x0001'0040,
  kArtHeaderLine1 = 0x0001'0085,
  kArtHeaderLine2 = 0x0001'0093,
  kArtHeaderLine3 = 0x0001'00A1,
  kArtPixelRead = 0x0001'00C2,
  kArtClose = 0x0001'00F1,
  kArtCloseStillOpen = 0x0001'0036,
  kTitleOpen = 0x0002'0031,
  kTitleRead = 0x0002'0067,
  kTitleClose = 0x0002'00B4,
  kBlankImageMemory = 0x0003'0022,
  kPlayerImageMemory = 0x0003'00E8,
  kTrafficImageMemory = 0x0003'0171,
  kBonusImageMemory = 0x0003'01F6,
  kBonusImageSavedMemory = 0x0003'0219,
  kObstacleImageMemory = 0x0003'029E,
  kEdgeFrameMemory = 0x0003'0388,
  kDisplayErrorLine = 0x0004'005C,
  kBannerLine1 = 0x0004'00D3,
  kBannerLine2 = 0x0004'00E9,
  kBannerLine3 = 0x0004'00FF,
  kBannerLine4 = 0x0004'0115,
};

// Run-time error codes of the game's own (the others are the operating system's).
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kHeapOverflow = 203;

// Writes "Runtime error NNN at SSSS:OOOO." and CR LF to standard output and ends the program
// with the code as its status. The display is left as it is.
[[noreturn]] void FatalRuntimeError(Platform& platform, int code, ErrorSite site);

}  // namespace ravonik
