// Fuzzes the title picture over arbitrary RAVONIK.PIC contents and sizes up to past four bands,
// with failing reads and closes: the screen must show exactly what the band reads leave in the
// one buffer, or the program ends with the run-time error report.
#include <cstddef>
#include <cstdint>

#include "assets/title_screen.h"
#include "fuzz_world.h"
#include "platform/program_end.h"

namespace ravonik::fuzz {
namespace {

constexpr std::size_t kBand = kTitleBandBytes;
constexpr std::size_t kLongest = 4 * kBand + 4096;

// Screen pixel (319 + c, 160 b + r) after the picture of `file`, worked out without replaying the
// reads: band b is plotted when its read delivered something, and buffer position i then holds the
// file byte of the latest band up to b that reached position i (zero if none did).
struct TitleModel {
  explicit TitleModel(const Bytes& file, int bands_read) : file(file), bands_read(bands_read) {}
  bool Plotted(std::size_t band) const {
    return static_cast<int>(band) < bands_read && band * kBand < file.size();
  }
  std::uint8_t Pixel(int x, int y) const {
    if (x < 319) return 0;
    const std::size_t band = static_cast<std::size_t>(y) / kTitleBandRows;
    if (!Plotted(band)) return 0;
    const std::size_t i = (static_cast<std::size_t>(y) % kTitleBandRows) * kTitleWidth + (x - 319);
    for (std::size_t b = band + 1; b-- > 0;)
      if (b * kBand + i < file.size()) return file[b * kBand + i];
    return 0;
  }

  const Bytes& file;
  int bands_read;  // reads that delivered bytes before a failure (all of them without one)
};

// The title screen's kerbs and outlines over the picture.
std::uint8_t ScreenPixel(const TitleModel& picture, int x, int y) {
  if (x == 0 || x == 320 || x == 639 || y == 0 || y == 479) return 15;
  if (x >= 6 && x <= 19) return static_cast<std::uint8_t>(35 - x);
  if (x >= 301 && x <= 314) return static_cast<std::uint8_t>(x - 285);
  return picture.Pixel(x, y);
}

void Run(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  std::size_t length = 0;
  for (int shift = 0; shift < 24; shift += 8) length |= std::size_t{in.Byte()} << shift;
  length %= kLongest + 1;
  const Bytes pattern = in.Rest();
  // The file: the rest of the input over and over, up to the length asked for.
  Bytes file(length);
  for (std::size_t k = 0; k < length; ++k)
    file[k] = pattern.empty() ? static_cast<std::uint8_t>(k * 7 + k / 321) : pattern[k % pattern.size()];

  const bool missing = flags & 1;
  const int read_failure = flags & 2 ? (flags >> 4) % 6 + 1 : 0;
  const bool close_failure = flags & 4;
  const bool whole_screen = flags & 8;

  World w;
  if (!missing) w.files.Put("RAVONIK.PIC", file);
  if (read_failure) w.files.FailRead(read_failure, 30);
  if (close_failure) w.files.FailClose(1, 5);
  TitleBandBuffer band;
  int status = -1;
  try {
    if (whole_screen)
      DrawTitleScreen(*w.platform, band);
    else
      DrawTitlePicture(*w.platform, band);
  } catch (const ProgramEnd& end) {
    status = end.status;
    CheckRuntimeErrorEnd(w, status);
  }

  const int reads_needed = static_cast<int>((length + kBand - 1) / kBand) + 1;
  int bands_read = reads_needed;
  if (missing) {
    FUZZ_CHECK(status == kDosFileNotFound && w.files.reads() == 0,
               "a missing picture did not end the program");
    bands_read = 0;
  } else if (read_failure && read_failure <= reads_needed) {
    FUZZ_CHECK(status == 30 && w.files.reads() == read_failure, "a failed read went unnoticed");
    bands_read = read_failure - 1;
  } else if (close_failure) {
    FUZZ_CHECK(status == 5 && w.files.closes() == 1, "a failed close went unnoticed");
  } else {
    FUZZ_CHECK(status == -1 && w.backend.stdout_text().empty(), "the program ended without a failure");
    FUZZ_CHECK(w.files.reads() == reads_needed, "the picture was not read to its end");
    FUZZ_CHECK(band.count == 0, "the last read delivered bytes");
    FUZZ_CHECK(w.files.open_now() == 0, "the picture was left open");
  }
  for (std::size_t i = 0; i < w.files.read_sizes().size(); ++i)
    FUZZ_CHECK(w.files.read_sizes()[i] == kBand && w.files.read_buffers()[i] == band.bytes.data(),
               "a band read that does not fill the one band buffer");

  // The kerbs and outlines come only after the picture was closed.
  const TitleModel picture(file, bands_read);
  const bool framed = whole_screen && status == -1;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      FUZZ_CHECK(w.display().GetPixel(x, y) == (framed ? ScreenPixel(picture, x, y) : picture.Pixel(x, y)),
                 "a screen pixel differs from what the band reads leave");
}

}  // namespace
}  // namespace ravonik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravonik::fuzz::Run(data, size);
  return 0;
}
