// libpng reading and writing for the art tools; each libpng call sequence sits in a function with no
// C++ objects of its own, so the error jump of libpng never skips a destructor.
#include "art_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/palette.h"

namespace ravonik::art {
namespace {

// Writes palette-index images as PNG files and turns PNG files back into indices of the default
// palette. The public functions own the open file, the buffers and the error sink, and lend them
// to the two functions that talk to libpng. Those return false on failure with the reason left in
// the sink; the caller then closes the file and throws ArtError. On reading, the file is first
// decoded whole, and only afterwards is each pixel matched to the palette.
struct ErrorSink {
  char message[256];
};

// libpng does not allow an error handler to return, so the message is copied, cut to 255
// characters if longer, before the jump back to the setjmp of the running call.
void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr; a file that only causes warnings is
// converted without a word.
void OnPngWarning(png_structp, png_const_charp) {}

// The decoded file: either palette indices with the file's palette, or RGBA bytes.
struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  bool indexed = false;
  std::vector<png_byte> data;  // width*height indices, or width*height*4 RGBA bytes
  std::vector<png_bytep> rows;
  // Only the first palette_size entries come from the file.
  png_color palette[256] = {};
  int palette_size = 0;
  png_byte alpha[256] = {};
};

// Returns false with sink->message set when libpng reports an error.
bool DecodePngFile(std::FILE* file, DecodedPng* out, ErrorSink* sink) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(sink->message, sizeof sink->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // The jump target must be set before the first call that can report an error. Both ways in here
  // free the structs; the file stays open for the caller to close.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // A larger picture becomes a libpng error before its pixels are allocated; at the limit, RGBA
  // data takes 1 GiB.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(png, info, &out->width, &out->height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
  out->indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (out->indexed) {
    // Spreads 1, 2 and 4 bit pixels to a byte each, so that data[i] is the index of pixel i.
    png_set_packing(png);
    png_colorp plte = nullptr;
    png_get_PLTE(png, info, &plte, &out->palette_size);
    std::memcpy(out->palette, plte, sizeof(png_color) * std::size_t(out->palette_size));
    // The tRNS chunk may list fewer entries than the palette, and those it leaves out are opaque.
    std::memset(out->alpha, 255, sizeof out->alpha);
    png_bytep trans = nullptr;
    int trans_count = 0;
    if (png_get_tRNS(png, info, &trans, &trans_count, nullptr) && trans)
      std::memcpy(out->alpha, trans, std::size_t(trans_count));
  } else {
    // Together these bring every other colour type to 8-bit RGBA: low-depth grey and tRNS are
    // expanded, 16 bits cut to 8, grey spread to three channels, and alpha 255 added where there
    // is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Must follow all the transformations: only then does the row size count the converted pixels,
  // one byte each when indexed and four when RGBA.
  png_read_update_info(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  out->data.resize(stride * out->height);
  out->rows.resize(out->height);
  // The row pointers are taken after the resize, which may move the buffer.
  for (png_uint_32 y = 0; y < out->height; ++y) out->rows[y] = out->data.data() + stride * y;
  png_read_image(png, out->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool EncodePngFile(std::FILE* file, const IndexedImage* image, bool zero_transparent,
                   std::vector<png_bytep>* rows, ErrorSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(sink->message, sizeof sink->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  // All 256 colours are written even if few are used, so pixel values go out unchanged and
  // ReadPngToIndices can recognise the palette and keep them.
  for (int i = 0; i < 256; ++i) {
    const Rgb c = DefaultPalette()[std::size_t(i)];
    colours[i] = {c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, colours, 256);
  png_byte transparent = 0;
  // One entry covers index 0 alone; the indices after it stay opaque.
  if (zero_transparent) png_set_tRNS(png, info, &transparent, 1, nullptr);
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void WriteIndexedPng(const std::string& path, const IndexedImage& image, ZeroMeaning zero) {
  std::vector<png_bytep> rows(std::size_t(image.height));
  // The cast is there because libpng's row type is not const. The rows point straight into the
  // image, so it must outlive the write.
  for (int y = 0; y < image.height; ++y)
    rows[std::size_t(y)] = const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * image.width);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw ArtError(path + ": cannot create: " + std::strerror(errno));
  ErrorSink sink{};
  const bool ok = EncodePngFile(file, &image, zero == ZeroMeaning::kTransparent, &rows, &sink);
  // Closed before either result is tested, so the file is released on failure too, and an error in
  // the final flush is still noticed.
  const bool closed = std::fclose(file) == 0;
  if (!ok) throw ArtError(path + ": PNG write failed: " + sink.message);
  if (!closed) throw ArtError(path + ": write failed");
}

PngConversion ReadPngToIndices(const std::string& path, ZeroMeaning zero) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw ArtError(path + ": cannot open: " + std::strerror(errno));
  png_byte signature[8] = {};
  const bool is_png = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  if (!is_png) {
    std::fclose(file);
    throw ArtError(path + ": not a PNG file");
  }
  // The signature check used up 8 bytes, and libpng expects to read them itself.
  std::rewind(file);
  DecodedPng decoded;
  ErrorSink sink{};
  const bool ok = DecodePngFile(file, &decoded, &sink);
  std::fclose(file);
  if (!ok) throw ArtError(path + ": unreadable PNG: " + sink.message);

  PngConversion result;
  result.image = IndexedImage(int(decoded.width), int(decoded.height));
  // When 0 means transparent, matching starts at 1, so that opaque black is not turned into a
  // transparent pixel.
  const int first = zero == ZeroMeaning::kTransparent ? 1 : 0;
  const auto& pal = DefaultPalette();
  for (std::size_t i = 0; i < result.image.pixels.size(); ++i) {
    Rgb colour{};
    int alpha = 255;
    if (decoded.indexed) {
      const int index = decoded.data[i];
      // A damaged file can hold such a pixel, and it has no colour to convert.
      if (index >= decoded.palette_size)
        throw ArtError(path + ": pixel index " + std::to_string(index) + " lies outside the file's palette");
      const png_color c = decoded.palette[index];
      colour = {c.red, c.green, c.blue};
      alpha = decoded.alpha[index];
      // A file in the default palette keeps its indices, so 0 and 16 (both black) stay apart.
      if (colour == pal[std::size_t(index)] && (alpha == 255 || (index == 0 && alpha == 0))) {
        result.image.pixels[i] = std::uint8_t(index);
        result.had_transparency |= alpha == 0;
        continue;
      }
    } else {
      const png_byte* p = &decoded.data[i * 4];
      colour = {p[0], p[1], p[2]};
      alpha = p[3];
    }
    // Pixels are either there or not: alpha 127 becomes index 0 and alpha 128 an opaque colour,
    // and both count as changed. Alpha 0 is not counted, as nothing visible is lost.
    if (alpha < 128) {
      result.image.pixels[i] = 0;
      result.had_transparency = true;
      if (alpha != 0) ++result.changed;
      continue;
    }
    const std::uint8_t index = NearestPaletteIndex(colour, first);
    result.image.pixels[i] = index;
    // Counts a pixel once if its colour had no exact match or its partial alpha was made opaque.
    if (alpha != 255 || !(pal[index] == colour)) ++result.changed;
  }
  return result;
}

}  // namespace ravonik::art
