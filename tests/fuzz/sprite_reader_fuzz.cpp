// Fuzzes the sprite reader over arbitrary file bytes, short reads and failing reads and closes:
// every input ends in the pixels the file format gives, or in the run-time error report.
#include <cstddef>
#include <cstdint>

#include "assets/sprite_reader.h"
#include "fuzz_world.h"
#include "platform/program_end.h"

namespace ravonik::fuzz {
namespace {

constexpr std::uint8_t kCR = 13, kLF = 10, kSUB = 26;

// The pixel stream of a whole sprite file, worked out on the file as one array: where the third
// header line ends, and from there every byte as it is, then 26 for ever.
struct SpriteModel {
  explicit SpriteModel(const Bytes& file) : file(file) {
    for (int line = 0; line < 3; ++line) {
      while (start < file.size() && file[start] != kSUB) {
        if (file[start++] == kCR) {
          if (start < file.size() && file[start] == kLF) ++start;
          break;
        }
      }
    }
  }
  std::uint8_t Pixel(std::size_t k) const { return start + k < file.size() ? file[start + k] : kSUB; }

  const Bytes& file;
  std::size_t start = 0;
};

// How an input drives the reader.
enum Scenario : std::uint8_t {
  kLoad,            // LoadArtPicture
  kReadOnAndOn,     // header, 2116 pixels and many more, close
  kOpenOverOpen,    // another file left open with some pixels read, then the load
  kTwoFilesInTurn,  // the load, then another file with the same reader
};

void Run(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  const std::uint8_t count = in.Byte();
  const std::uint8_t chunk = in.Byte();
  const Bytes file = in.Rest();

  const auto scenario = static_cast<Scenario>(flags & 3);
  const bool missing = flags & 4;
  const int read_failure = flags & 8 ? count % 40 + 1 : 0;
  const int read_code = flags & 16 ? 30 : 5;
  const int close_failure = flags & 32 ? 1 + (flags >> 7) : 0;
  // The other file of the two-file scenarios: the input's bytes back to front.
  const Bytes other(file.rbegin(), file.rend());

  World w;
  if (!missing) w.files.Put("CARPIC_1.ART", file);
  w.files.Put("CARDEAD1.ART", other);
  if (read_failure) w.files.FailRead(read_failure, read_code);
  if (close_failure) w.files.FailClose(close_failure, 5);
  if (flags & 64) w.files.LimitReads(chunk % 128 + 1);

  SpriteReader reader(*w.platform);
  const SpriteModel model(file), other_model(other);
  auto expect_picture = [](const ArtPicture& picture, const SpriteModel& m) {
    for (int k = 0; k < kArtPixels; ++k)
      FUZZ_CHECK(picture[k / kArtSize + 1][k % kArtSize + 1] == m.Pixel(static_cast<std::size_t>(k)),
                 "a pixel differs from the file's");
  };

  bool ended = false;
  try {
    switch (scenario) {
      case kLoad:
        expect_picture(LoadArtPicture(reader, "CARPIC_1.ART"), model);
        break;
      case kReadOnAndOn: {
        reader.ReadArtHeader("CARPIC_1.ART");
        const std::size_t reads = kArtPixels + std::size_t{count} * 16;
        for (std::size_t k = 0; k < reads; ++k)
          FUZZ_CHECK(reader.ReadArtPixel() == model.Pixel(k), "a pixel read past the picture differs");
        reader.CloseArt();
        break;
      }
      case kOpenOverOpen:
        reader.ReadArtHeader("CARDEAD1.ART");
        for (int k = 0; k < count; ++k)
          FUZZ_CHECK(reader.ReadArtPixel() == other_model.Pixel(static_cast<std::size_t>(k)),
                     "a pixel of the file left open differs");
        expect_picture(LoadArtPicture(reader, "CARPIC_1.ART"), model);
        break;
      case kTwoFilesInTurn:
        expect_picture(LoadArtPicture(reader, "CARPIC_1.ART"), model);
        expect_picture(LoadArtPicture(reader, "CARDEAD1.ART"), other_model);
        break;
    }
  } catch (const ProgramEnd& end) {
    ended = true;
    CheckRuntimeErrorEnd(w, end.status);
    // Only a failure the input asked for ends the program, with that failure's code.
    const bool read_failed = read_failure && w.files.reads() >= read_failure && end.status == read_code;
    const bool close_failed = close_failure && w.files.closes() >= close_failure && end.status == 5;
    const bool open_failed = missing && end.status == kDosFileNotFound;
    FUZZ_CHECK(read_failed || close_failed || open_failed, "the program ended without the failure asked for");
  }
  if (!ended) {
    FUZZ_CHECK(w.backend.stdout_text().empty(), "a report without an end");
    FUZZ_CHECK(!missing, "a missing file was read");
    FUZZ_CHECK(!read_failure || w.files.reads() < read_failure, "a failed read went unnoticed");
    FUZZ_CHECK(!close_failure || w.files.closes() < close_failure, "a failed close went unnoticed");
    FUZZ_CHECK(w.files.open_now() == 0, "a file was left open");
  }
  FUZZ_CHECK(w.files.most_open() <= 1, "the reader held two files at once");
  for (std::size_t i = 0; i < w.files.read_sizes().size(); ++i) {
    FUZZ_CHECK(w.files.read_sizes()[i] == 128, "a read that does not fill the 128-byte buffer");
    FUZZ_CHECK(w.files.read_buffers()[i] == w.files.read_buffers()[0], "a read into another buffer");
  }
}

}  // namespace
}  // namespace ravonik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravonik::fuzz::Run(data, size);
  return 0;
}
