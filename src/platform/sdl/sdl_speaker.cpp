// SDL audio for the speaker: one mono 16-bit stream rendered from the tone synthesizer.
#include "platform/sdl/sdl_speaker.h"

#include <fcntl.h>
#include <unistd.h>

#include <span>

namespace ravonik {
namespace {

constexpr int kWantedRate = 48'000;
constexpr int kWantedBufferSamples = 480;  // 10 ms
// How far ahead of the sample being rendered a switch made now lands, in audio buffers: enough
// that the callback's jitter never makes a switch land in samples already rendered.
constexpr int kLatencyBuffers = 3;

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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kWantedBufferSamples;
  want.callback = &SdlSpeaker::Callback;
  // SDL converts the stream to whatever the device takes, so the rate and buffer stay as asked.
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker(start, kWantedRate, kWantedBufferSamples));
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

SdlSpeaker::SdlSpeaker(std::chrono::steady_clock::time_point start, int sample_rate, int buffer_samples)
    : start_(start),
      synth_(sample_rate),
      clock_(sample_rate,
             static_cast<std::uint64_t>(kLatencyBuffers) * buffer_samples * 1'000'000 / sample_rate) {}

SdlSpeaker::~SdlSpeaker() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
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
  std::lock_guard lock(speaker.mutex_);
  speaker.clock_.Rendering(speaker.synth_.position(), speaker.Now());
  speaker.synth_.Render(out);
}

void SdlSpeaker::ToneOn(unsigned hertz) {
  std::lock_guard lock(mutex_);
  synth_.On(clock_.SampleAt(Now()), hertz);
}

void SdlSpeaker::ToneOff() {
  std::lock_guard lock(mutex_);
  synth_.Off(clock_.SampleAt(Now()));
}

}  // namespace ravonik
