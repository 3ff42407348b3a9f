// Reading and writing sprite files and the title picture byte for byte.
#include "art_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ravonik::art {
namespace {

// Converts sprites and the title picture between in-memory palette indices and raw bytes, and
// moves those bytes to and from disk. The path-taking functions chain the steps: reading loads the
// whole file and then decodes it, writing encodes first and only then opens the target. Size and
// format checks sit in the encode and decode functions, so they also apply to bytes that never
// touch a file. Failures found here are thrown as ArtError, and no state is kept between calls.
constexpr std::uint8_t kCr = 13, kLf = 10, kSub = 26;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  // The length test must come first: with a short s the unsigned subtraction would wrap round and
  // substr would throw.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

FileKind KindOfPath(std::string_view path) {
  const std::string lower = Lower(path);
  if (EndsWith(lower, ".art")) return FileKind::kSprite;
  if (EndsWith(lower, ".pic")) return FileKind::kPicture;
  if (EndsWith(lower, ".png")) return FileKind::kPng;
  return FileKind::kUnknown;
}

const std::vector<std::string>& StandardSpriteHeader() {
  static const std::vector<std::string> header = {"RAVONIK SPRITE", "46 x 46 palette indices",
                                                  "row by row from the top left"};
  return header;
}

std::vector<std::uint8_t> EncodeSprite(const IndexedImage& sprite, const std::vector<std::string>& header) {
  if (sprite.width != kSpriteSize || sprite.height != kSpriteSize)
    throw ArtError("a sprite is 46 x 46 pixels, not " + std::to_string(sprite.width) + " x " +
                   std::to_string(sprite.height));
  // DecodeSprite looks for pixels right after the third line end, so one line more or less would
  // shift the whole picture.
  if (header.size() != 3) throw ArtError("a sprite header has exactly three lines");
  std::vector<std::uint8_t> out;
  for (const std::string& line : header) {
    for (char c : line) {
      // The game's line skip ends a line at CR and stops at SUB, so neither may stand inside one.
      if (c == char(kCr) || c == char(kSub) || c == char(kLf))
        throw ArtError("a sprite header line holds no CR, LF or SUB byte");
      out.push_back(std::uint8_t(c));
    }
    out.push_back(kCr);
    out.push_back(kLf);
  }
  // With the standard header this gives 65 text bytes, 6 line-end bytes and 2116 pixels, 2187
  // bytes in all.
  out.insert(out.end(), sprite.pixels.begin(), sprite.pixels.end());
  return out;
}

IndexedImage DecodeSprite(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::size_t pos = 0;
  for (int line = 1; line <= 3; ++line) {
    while (true) {
      if (pos == bytes.size())
        throw ArtError(name + ": header line " + std::to_string(line) +
                       " never ends (a sprite file starts with three lines, each ended by CR LF)");
      const std::uint8_t b = bytes[pos];
      if (b == kSub)
        throw ArtError(name + ": a SUB byte (26) in header line " + std::to_string(line) +
                       " would end the header early");
      ++pos;
      if (b == kCr) {
        // The LF belongs to the line end only directly after a CR; an LF elsewhere is passed over
        // as header text and ends nothing.
        if (pos < bytes.size() && bytes[pos] == kLf) ++pos;
        break;
      }
    }
  }
  const std::size_t available = bytes.size() - pos;
  if (available < std::size_t(kSpritePixels))
    throw ArtError(name + ": only " + std::to_string(available) +
                   " pixel bytes after the header; a sprite needs 2116 (46 x 46)");
  IndexedImage sprite(kSpriteSize, kSpriteSize);
  // Bytes after the 2116th pixel are ignored, so a longer file still decodes.
  std::copy_n(bytes.begin() + std::ptrdiff_t(pos), kSpritePixels, sprite.pixels.begin());
  return sprite;
}

std::vector<std::uint8_t> EncodePicture(const IndexedImage& picture) {
  if (picture.width != kPictureWidth || picture.height != kPictureHeight)
    throw ArtError("the title picture is 321 x 480 pixels, not " + std::to_string(picture.width) + " x " +
                   std::to_string(picture.height));
  return picture.pixels;
}

IndexedImage DecodePicture(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  // There is no header or length field to check against, so the size is the only test, and unlike
  // a sprite a longer file is refused too.
  if (bytes.size() != std::size_t(kPictureBytes))
    throw ArtError(name + ": " + std::to_string(bytes.size()) +
                   " bytes; the title picture is exactly 154080 bytes (321 x 480)");
  IndexedImage picture(kPictureWidth, kPictureHeight);
  picture.pixels = bytes;
  return picture;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ArtError(path + ": cannot open: " + std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // gives an empty vector, which both decoders refuse.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ArtError(path + ": read failed");
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ArtError(path + ": cannot create: " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffered bytes, so a failure such as a full disk may show only now; the
  // stream is therefore tested after it.
  out.close();
  if (!out) throw ArtError(path + ": write failed");
}

IndexedImage ReadSpriteFile(const std::string& path) {
  return DecodeSprite(ReadFileBytes(path), path);
}

void WriteSpriteFile(const std::string& path, const IndexedImage& sprite) {
  // The encoding runs before the file is opened, so a sprite of the wrong size throws and leaves
  // an existing file untouched.
  WriteFileBytes(path, EncodeSprite(sprite));
}

IndexedImage ReadPictureFile(const std::string& path) {
  return DecodePicture(ReadFileBytes(path), path);
}

void WritePictureFile(const std::string& path, const IndexedImage& picture) {
  WriteFileBytes(path, EncodePicture(picture));
}

}  // namespace ravonik::art
