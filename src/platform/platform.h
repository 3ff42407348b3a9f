// The services the game runs on: display, mouse driver, speaker, time, random numbers, files,
// console and the program's ends, over one backend. The platform decides when the screen is shown:
// at every pause and frame hold, and at each turn of a loop that polls the mouse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/driver_mouse.h"
#include "platform/files.h"
#include "platform/random.h"

namespace ravonik {

// Sees every mouse driver call with the registers it returned (the recorder, the page's probe).
class MouseCallObserver {
 public:
  virtual ~MouseCallObserver() = default;
  virtual void OnMouseCall(std::uint16_t function, const MouseRegisters& result) = 0;
};

struct PlatformOptions {
  // A fixed random seed instead of the time of day (tests, replays).
  std::optional<std::uint64_t> seed;
  // Bytes of image memory the heap can supply; images beyond it are refused.
  std::size_t image_memory_limit = SIZE_MAX;
  // Told of every mouse driver call, one after another in this order.
  std::vector<MouseCallObserver*> mouse_observers = {};
};

class Platform {
 public:
  Platform(Backend& backend, FileSystem& files, PlatformOptions options = {});
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Backend& backend() { return backend_; }
  Display& display() { return display_; }
  FileSystem& files() { return files_; }

  // One call of the mouse driver; a pending break request ends the program here. A read that
  // follows two others with no wait between is part of a polling loop: the screen is shown and
  // the backend has its turn.
  void MouseInterrupt(MouseRegisters& regs);

  void ToneOn(unsigned hertz) { backend_.ToneOn(hertz); }
  void ToneOff() { backend_.ToneOff(); }

  // A blocking pause; the screen is shown while it lasts.
  void Pause(unsigned milliseconds);
  // Holds until `period` microseconds after the previous hold's deadline; a hold that comes late
  // starts the next period at once, so late frames never turn into a burst of catch-up frames.
  void Hold(std::uint64_t period_microseconds);

  // Seeds the generator from the time of day (or the fixed seed of the options).
  void Randomize();
  std::uint32_t Random(std::uint32_t n) { return random_.Below(n); }

  // The text console and standard output; a console write acts on a pending break request and
  // says whether the text was written.
  bool WriteConsole(std::string_view text);
  void WriteStdout(std::string_view text) { backend_.WriteStdout(text); }

  // Heap memory for an image, never freed before the program ends; nullptr when exhausted.
  std::uint8_t* AllocateImage(std::size_t bytes);

  // Ends the program with "^C" on the console and status 255 if a break was requested.
  void CheckBreak();

 private:
  // A read after this many reads with no wait between is part of a polling loop.
  static constexpr unsigned kReadsBetweenWaits = 2;

  // Hands the backend what changed on the open screen.
  void ShowScreen();
  // Shows the screen and waits until the moment, or until a deadline of the holds' grid of frames;
  // the reads that follow start a new count.
  enum class WaitFor { kMoment, kFrame };
  void WaitUntil(std::uint64_t microseconds, WaitFor until = WaitFor::kMoment);

  Backend& backend_;
  FileSystem& files_;
  PlatformOptions options_;
  Display display_;
  DriverMouse mouse_;
  unsigned reads_since_wait_ = 0;
  RandomGenerator random_;
  std::uint64_t hold_deadline_ = 0;
  bool hold_started_ = false;
  std::size_t image_memory_used_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> images_;
};

}  // namespace ravonik
