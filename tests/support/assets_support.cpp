// A recording file system, display set-up, image access and report parsing for the asset tests.
#include "support/assets_support.h"

#include <algorithm>

namespace ravonik::testing {

// Gives asset tests a platform whose file traffic they can record and disturb, plus readers for
// what the program leaves behind. ScriptedFileSystem logs each call and passes it to the real
// folder unless a chosen failure replaces the answer. AssetWorld builds the platform on top of it,
// and the image and report functions decode raw bytes and text.
int ScriptedFileSystem::Open(const std::string& name) {
  const int handle = real_.Open(name);
  if (handle >= 0) {
    opened_.push_back(name);
    most_open_ = std::max(most_open_, ++open_now_);
  }
  return handle;
}

long ScriptedFileSystem::Read(int handle, std::uint8_t* buffer, std::size_t size) {
  // Logged before the failure test, so reads() is already this read's number; a default nth of 0
  // therefore never matches.
  read_sizes_.push_back(size);
  read_buffers_.push_back(buffer);
  if (reads() == fail_read_.nth) return -fail_read_.code;
  return real_.Read(handle, buffer, std::min(size, read_limit_));
}

int ScriptedFileSystem::Close(int handle) {
  ++closes_;
  --open_now_;
  // The real handle is closed even when a failure is reported, so a scripted error leaks no
  // descriptor.
  const int result = real_.Close(handle);
  if (closes_ == fail_close_.nth) return -fail_close_.code;
  return result;
}

void SetUpDisplay(Platform& platform) {
  Display& gfx = platform.display();
  gfx.InstallUserDriver("SVGA256", [] { return 2; });
  gfx.RegisterBGIdriver(Svga256DriverImage());
  int driver = Detect, mode = 0;
  gfx.InitGraph(driver, mode, "");
}

AssetWorld::AssetWorld(PlatformOptions options, bool standard_data, bool open_display,
                       const std::string& folder)
    : files((dir.path() / folder).string()) {
  // The data goes into the temporary folder itself, so a world reading from a subfolder does not
  // see it.
  if (standard_data) WriteStandardData(dir);
  platform = std::make_unique<Platform>(backend, files, options);
  if (open_display) SetUpDisplay(*platform);
}

int ImageWidth(Image image) {
  return image[0] | (image[1] << 8);
}
int ImageHeight(Image image) {
  return image[2] | (image[3] << 8);
}
std::uint8_t ImagePixel(Image image, int x, int y) {
  // Rows follow the four size bytes: at width 35, pixel (2, 1) is byte 4 + 35 + 2 = 41.
  return image[4 + y * ImageWidth(image) + x];
}

std::size_t ImageBytesOfFirst(Display& gfx, int n) {
  const std::size_t sprite = gfx.ImageSize(6, 2, 40, 45), edge = gfx.ImageSize(2, 1, 5, 478);
  return static_cast<std::size_t>(std::min(n, kSpriteImages)) * sprite +
         static_cast<std::size_t>(std::max(0, n - kSpriteImages)) * edge;
}

std::optional<RuntimeReport> ParseRuntimeReport(const std::string& text) {
  // "Runtime error " DDD " at " XXXX ":" XXXX "." CR LF, and nothing else.
  const std::string begins = "Runtime error ", at = " at ", ends = ".\r\n";
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto hex = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F'); };
  const std::size_t code_at = begins.size(), location_at = code_at + 3 + at.size();
  // The length, 21 + 9 + 3 = 33, is tested first, so the later fixed offsets stay inside the text.
  if (text.size() != location_at + 9 + ends.size() || text.compare(0, begins.size(), begins) != 0 ||
      text.compare(code_at + 3, at.size(), at) != 0 || text.compare(location_at + 9, ends.size(), ends) != 0)
    return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (!digit(text[code_at + i])) return std::nullopt;
  const std::string location = text.substr(location_at, 9);
  for (std::size_t i = 0; i < location.size(); ++i)
    if (i == 4 ? location[i] != ':' : !hex(location[i])) return std::nullopt;
  return RuntimeReport{std::stoi(text.substr(code_at, 3)), location};
}

}  // namespace ravonik::testing
