// The sprite reader: text-style line skipping over a 128-byte buffer, then raw bytes.
#include "assets/sprite_reader.h"

namespace ravonik {
namespace {
constexpr std::uint8_t kCR = 13, kLF = 10;
}

bool SpriteReader::Available(ErrorSite site) {
  if (pos_ < count_) return true;
  if (at_end_) return false;
  const long n = platform_.files().Read(handle_, buffer_.data(), buffer_.size());
  ++reads_;
  if (n < 0) Fail(static_cast<int>(-n), site);
  pos_ = 0;
  count_ = static_cast<std::size_t>(n);
  if (count_ == 0) at_end_ = true;
  return count_ > 0;
}

void SpriteReader::ReadArtHeader(const std::string& name) {
  // Opening over a file that is still open closes that one first, so the reader never holds two.
  if (open_) Close(ErrorSite::kArtCloseStillOpen);
  const int handle = platform_.files().Open(name);
  if (handle < 0) Fail(-handle, ErrorSite::kArtOpen);
  handle_ = handle;
  open_ = true;
  at_end_ = false;
  pos_ = count_ = 0;
  SkipLine(ErrorSite::kArtHeaderLine1);
  SkipLine(ErrorSite::kArtHeaderLine2);
  SkipLine(ErrorSite::kArtHeaderLine3);
}

void SpriteReader::SkipLine(ErrorSite site) {
  if (!open_) Fail(kFileNotOpenForInput, site);
  // A line ends at CR (with an LF right after it taken too), at the end of the file, or in front
  // of a SUB byte, which stays for the next read. A lone LF is part of the line.
  while (Available(site)) {
    const std::uint8_t b = buffer_[pos_];
    if (b == kEndOfFileByte) return;
    ++pos_;
    if (b == kCR) {
      if (Available(site) && buffer_[pos_] == kLF) ++pos_;
      return;
    }
  }
}

std::uint8_t SpriteReader::ReadArtPixel() {
  if (!open_) Fail(kFileNotOpenForInput, ErrorSite::kArtPixelRead);
  if (!Available(ErrorSite::kArtPixelRead)) return kEndOfFileByte;
  return buffer_[pos_++];
}

void SpriteReader::CloseArt() {
  Close(ErrorSite::kArtClose);
}

void SpriteReader::Close(ErrorSite site) {
  if (!open_) Fail(kFileNotOpen, site);
  open_ = false;
  const int result = platform_.files().Close(handle_);
  handle_ = -1;
  if (result < 0) Fail(-result, site);
}

ArtPicture LoadArtPicture(SpriteReader& reader, const std::string& name) {
  ArtPicture picture;
  reader.ReadArtHeader(name);
  for (int row = 1; row <= kArtSize; ++row)
    for (int col = 1; col <= kArtSize; ++col) picture[row][col] = reader.ReadArtPixel();
  reader.CloseArt();
  return picture;
}

}  // namespace ravonik
