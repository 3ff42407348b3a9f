// The game's two picture formats (46x46 sprite files and the 321x480 title picture) in memory and on disk.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/art_picture.h"
#include "assets/title_screen.h"

namespace ravonik::art {

constexpr int kSpriteSize = kArtSize;
constexpr int kSpritePixels = kArtPixels;
constexpr int kPictureWidth = kTitleWidth;
constexpr int kPictureHeight = kTitleHeight;
constexpr int kPictureBytes = kPictureWidth * kPictureHeight;

// Every failure of the art tools: a message that names the file and what is wrong with it.
class ArtError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rectangle of palette indices, row-major, (0, 0) the top-left pixel.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  IndexedImage() = default;
  IndexedImage(int w, int h, std::uint8_t fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}

  std::uint8_t& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  bool operator==(const IndexedImage&) const = default;
};

// What kind of file a name stands for, told by its extension (any letter case).
enum class FileKind { kSprite, kPicture, kPng, kUnknown };
FileKind KindOfPath(std::string_view path);

// The three header lines every sprite file written by the tools carries; the game skips them.
const std::vector<std::string>& StandardSpriteHeader();

// The bytes of a sprite file: the header lines, each ended by CR LF, then 2116 pixel bytes.
std::vector<std::uint8_t> EncodeSprite(const IndexedImage& sprite,
                                       const std::vector<std::string>& header = StandardSpriteHeader());
// Reads sprite bytes as the game does (three lines ended by CR or CR LF, then raw pixels) but refuses
// files the game would only half understand: fewer than three line ends, a SUB byte in the header or
// fewer than 2116 pixel bytes. `name` is used in the messages.
IndexedImage DecodeSprite(const std::vector<std::uint8_t>& bytes, const std::string& name);

std::vector<std::uint8_t> EncodePicture(const IndexedImage& picture);
IndexedImage DecodePicture(const std::vector<std::uint8_t>& bytes, const std::string& name);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

IndexedImage ReadSpriteFile(const std::string& path);
void WriteSpriteFile(const std::string& path, const IndexedImage& sprite);
IndexedImage ReadPictureFile(const std::string& path);
void WritePictureFile(const std::string& path, const IndexedImage& picture);

}  // namespace ravonik::art
