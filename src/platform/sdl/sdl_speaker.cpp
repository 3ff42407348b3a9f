// SDL audio for the speaker: one mono 16-bit stream rendered from the tone synthesizer.
#include "platform/sdl/sdl_speaker.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <span>

namespace ravonik {
namespace {

constexpr int kWantedRate = 48'000;
constexpr int kWantedBufferSamples = 240;  // 5 ms
// What PulseAudio is asked to keep queued, in milliseconds. SDL asks for just one buffer, which
// a busy machine lets run dry now and then: the sound breaks up. This is PulseAudio's own
// setting, so a user's value stands.
constexpr const char* kPulseLatencyMilliseconds = "20";
// At the end, the stream runs on for this long after the last sound, so that what the server
// and SDL still hold of it (the server's queue and a buffer) plays before the device closes.
constexpr std::uint64_t kPlayOutMicroseconds = 35'000;
// The longest the end waits for that, should the device have stopped calling back.
constexpr auto kPlayOutTimeout = std::chrono::milliseconds(150);

// Standard error sent to /dev/null while it lives. The sound libraries report a missing device
// there by themselves, line after line; without a device the game simply plays silently.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace

std::unique_ptr<SdlSpeaker> SdlSpeaker::Open(std::chrono::steady_clock::time_point start) {
  const QuietStandardError quiet;
  setenv("PULSE_LATENCY_MSEC", kPulseLatencyMilliseconds, 0);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kWantedBufferSamples;
  want.callback = &SdlSpeaker::Callback;
  // SDL converts the stream to whatever the device takes, so the rate and buffer stay as asked.
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker(start, kWantedRate));
  want.userdata = speaker.get();
  SDL_AudioSpec have{};
  speaker->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (speaker->device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(speaker->device_, 0);
  return speaker;
}

SdlSpeaker::SdlSpeaker(std::chrono::steady_clock::time_point start, int sample_rate)
    : start_(start), sample_rate_(sample_rate), stream_(sample_rate) {}

SdlSpeaker::~SdlSpeaker() {
  if (device_ == 0) return;
  {
    std::unique_lock lock(mutex_);
    stream_.Off(Now());
    const auto after = static_cast<std::int64_t>(kPlayOutMicroseconds *
                                                 static_cast<std::uint64_t>(sample_rate_) / 1'000'000);
    // A device that has gone away (its server ended) plays nothing more.
    rendered_.wait_for(lock, kPlayOutTimeout, [&] {
      return stream_.PlayedOut(after) || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
    });
  }
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint64_t SdlSpeaker::Now() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_)
          .count());
}

void SdlSpeaker::Callback(void* self, Uint8* stream, int bytes) {
  auto& speaker = *static_cast<SdlSpeaker*>(self);
  const std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream),
                                    static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
  {
    std::lock_guard lock(speaker.mutex_);
    speaker.stream_.Render(out, speaker.Now());
  }
  speaker.rendered_.notify_all();
}

void SdlSpeaker::WaitUntil(std::uint64_t moment) {
  std::lock_guard lock(mutex_);
  stream_.WaitUntil(moment);
}

void SdlSpeaker::ToneOn(unsigned hertz) {
  std::lock_guard lock(mutex_);
  stream_.On(hertz, Now());
}

void SdlSpeaker::ToneOff() {
  std::lock_guard lock(mutex_);
  stream_.Off(Now());
}

}  // namespace ravonik
