// The speaker through SDL audio: the game's switches placed on the audio stream and rendered
// by the tone synthesizer in the audio callback.
#pragma once

#include <SDL.h>

#include <chrono>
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
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void ToneOn(unsigned hertz);
  void ToneOff();

 private:
  SdlSpeaker(std::chrono::steady_clock::time_point start, int sample_rate, int buffer_samples);
  static void Callback(void* self, Uint8* stream, int bytes);
  std::uint64_t Now() const;

  std::chrono::steady_clock::time_point start_;
  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;  // guards synth_ and clock_ between the game and the audio callback
  ToneSynth synth_;
  ToneClock clock_;
};

}  // namespace ravonik
