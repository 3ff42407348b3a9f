// The speaker through SDL audio: the game's switches placed on the audio stream and rendered
// by the tone synthesizer in the audio callback.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/tone_synth.h"

namespace ravonik {

class SdlSpeaker {
 public:
  // The speaker on the default sound device, or nothing when there is none (the game then plays
  // silently). `start` is the zero of the game clock.
  static std::unique_ptr<SdlSpeaker> Open(std::chrono::steady_clock::time_point start);
  // Lets what is still to sound play out before the device closes.
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // The game waits until this moment of the game clock (microseconds from `start`).
  void WaitUntil(std::uint64_t moment);
  void ToneOn(unsigned hertz);
  void ToneOff();

 private:
  SdlSpeaker(std::chrono::steady_clock::time_point start, int sample_rate);
  static void Callback(void* self, Uint8* stream, int bytes);
  std::uint64_t Now() const;

  std::chrono::steady_clock::time_point start_;
  int sample_rate_;
  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;  // guards stream_ between the game and the audio callback
  std::condition_variable rendered_;
  ToneStream stream_;
};

}  // namespace ravonik
