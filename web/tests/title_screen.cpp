// Runs the game over the headless backend up to its title wait and writes the screen it shows
// there as 640x480 RGB bytes: the picture the browser's canvas must equal for the same data.
#include <cstdio>
#include <vector>

#include "game/program.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/palette.h"
#include "platform/platform.h"

namespace {

// Answers no mouse read: the first read is the title wait's, with the title screen drawn.
class CaptureAtFirstRead : public ravonik::MouseSource {
 public:
  explicit CaptureAtFirstRead(const ravonik::Display& display) : display_(display) {}
  bool NextRead(ravonik::MouseSample&, bool&) override {
    if (pixels_.empty())
      pixels_.assign(display_.Pixels(), display_.Pixels() + ravonik::kScreenWidth * ravonik::kScreenHeight);
    return false;
  }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  const ravonik::Display& display_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER OUTPUT.rgb\n", argv[0]);
    return 2;
  }
  ravonik::HeadlessBackend backend;
  ravonik::DirectoryFileSystem files(argv[1]);
  ravonik::Platform platform(backend, files);
  CaptureAtFirstRead capture(platform.display());
  backend.SetMouseSource(&capture);
  const int status = ravonik::RunProgram(platform);
  if (capture.pixels().empty()) {
    std::fprintf(stderr, "the program ended with status %d before its title wait\n%s", status,
                 backend.stdout_text().c_str());
    return 1;
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(capture.pixels().size() * 3);
  for (std::uint8_t index : capture.pixels()) {
    const ravonik::Rgb c = ravonik::DefaultPalette()[index];
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
