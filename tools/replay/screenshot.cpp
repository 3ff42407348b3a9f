// PNG encoding through libpng into memory, and the file writes of both screenshot formats.
#include "screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/display.h"
#include "platform/palette.h"

namespace ravonik::replay {
namespace {

// The io pointer is the vector that EncodeInto hands to png_set_write_fn, so libpng's output
// collects there piece by piece.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but a null callback would make libpng fall back to its default,
// which treats the io pointer as a FILE*.
void NoFlush(png_structp) {}

// libpng reports errors by longjmp; this function keeps only plain data on its stack so that the
// jump skips no destructor.
bool EncodeInto(std::vector<std::uint8_t>* out, const std::uint8_t* pixels, const png_color* palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first; a libpng error in the calls below comes back here with a nonzero
  // value, so one branch frees both structs for either failure.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  // One byte per pixel, so row 1 starts at byte 640.
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, pixels + y * kScreenWidth);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing explicitly writes out what is still buffered while a failure can be seen; the
  // destructor would swallow it. A failed open or write skips to the throw.
  if (out) out.close();
  if (!out) throw ShotError("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

std::vector<std::uint8_t> EncodeScreenPng(const std::uint8_t* pixels) {
  png_color palette[256];
  const auto& colours = DefaultPalette();
  for (int i = 0; i < 256; ++i) palette[i] = {colours[i].r, colours[i].g, colours[i].b};
  // The vector lives here, outside the frame that libpng's longjmp abandons, so a failed encoding
  // still releases the partial bytes.
  std::vector<std::uint8_t> out;
  if (!EncodeInto(&out, pixels, palette)) throw ShotError("cannot encode the screen as PNG");
  return out;
}

void WriteScreenshot(const std::string& path, const std::uint8_t* pixels) {
  const auto format = recordings::ShotFormatOf(path);
  if (format == recordings::ShotFormat::kRaw) {
    WriteFile(path, pixels, std::size_t{kScreenWidth} * kScreenHeight);
  } else if (format == recordings::ShotFormat::kPng) {
    // Encoding comes before WriteFile truncates the path, so a failed encoding leaves an existing
    // file as it was.
    const std::vector<std::uint8_t> png = EncodeScreenPng(pixels);
    WriteFile(path, png.data(), png.size());
  } else {
    throw ShotError(path + ": a screenshot's name must end in .png or .raw");
  }
}

}  // namespace ravonik::replay
