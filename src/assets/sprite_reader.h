// The shared reader of .ART sprite files: three skipped header lines, then raw pixel bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "assets/art_picture.h"
#include "assets/runtime_error.h"
#include "platform/platform.h"

namespace ravonik {

// What a pixel read returns at the end of a file (the DOS end-of-file mark).
constexpr std::uint8_t kEndOfFileByte = 26;

// One reader for every sprite file, holding at most one open file and a 128-byte buffer that is
// refilled with one read of the operating system whenever it has been used up. Every failure ends
// the program through FatalRuntimeError.
class SpriteReader {
 public:
  explicit SpriteReader(Platform& platform) : platform_(platform) {}

  // Opens the named file read-only and skips its three header lines.
  void ReadArtHeader(const std::string& name);
  // The next byte, raw; at the end of the file 26, without moving.
  std::uint8_t ReadArtPixel();
  void CloseArt();

  // How many operating-system reads this reader has made (for tests of the buffering).
  std::uint64_t reads() const { return reads_; }

 private:
  // One header line; a failure is reported at the given line's own site.
  void SkipLine(ErrorSite site);
  void Close(ErrorSite site);
  // Makes a byte available at pos_, refilling the buffer if it is used up; false at the end.
  bool Available(ErrorSite site);
  [[noreturn]] void Fail(int code, ErrorSite site) { FatalRuntimeError(platform_, code, site); }

  Platform& platform_;
  int handle_ = -1;
  bool open_ = false;
  bool at_end_ = false;
  std::array<std::uint8_t, 128> buffer_{};
  std::size_t pos_ = 0, count_ = 0;
  std::uint64_t reads_ = 0;
};

// Reads a whole sprite file into a picture: header, 2116 pixels row by row, close.
ArtPicture LoadArtPicture(SpriteReader& reader, const std::string& name);

}  // namespace ravonik
