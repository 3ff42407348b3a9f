// PNG encoding through libpng into memory, and the file writes of both screenshot formats.
#include "screenshot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <png.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/display.h"
#include "platform/palette.h"

namespace ravonik::replay {
namespace {

// libpng calls this for each chunk of output. The io pointer is the vector that EncodeInto hands
// to png_set_write_fn, so the PNG grows in memory in the order it is written.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory has nothing to flush, but a null callback would make libpng install its default, which
// treats the io pointer as a FILE*.
void NoFlush(png_structp) {}

// libpng reports errors by longjmp; this function keeps only plain data on its stack so that the
// jump skips no destructor.
bool EncodeInto(std::vector<std::uint8_t>* out, const std::uint8_t* pixels, const png_color* palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call jumps back here with a nonzero value, so both kinds of
  // failure share this cleanup. `out` may then hold part of a PNG, which EncodeScreenPng drops by
  // throwing.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) png_write_row(png, pixels + y * kScreenWidth);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A file descriptor closed when this goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does not close a descriptor the caller has taken over.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens `name` for writing beneath the folder `dir` only: openat2's RESOLVE_BENEATH refuses an
// absolute name, '..' above the folder and a link that leads out of it, wherever it stands.
int OpenBeneath(const std::string& dir, const std::string& name) {
  // O_PATH gives only a handle to resolve `name` from. Links in `dir` itself are followed as
  // usual; the restrictions below apply to `name` alone.
  const Fd folder(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return -1;
  open_how how{};
  how.flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
  how.mode = 0666;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, folder.get(), name.c_str(), &how, sizeof how));
}

void WriteFile(const std::string& dir, const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = dir + "/" + name;
  // Reads errno when called, so it must directly follow the call that failed.
  const auto fail = [&] { throw ShotError("cannot write " + path + ": " + std::strerror(errno)); };
  Fd file(OpenBeneath(dir, name));
  if (file.get() < 0) fail();
  std::size_t done = 0;
  // A write may take fewer bytes than asked: of 307200, if 100000 go out first, the next call
  // starts at offset 100000 with 207200 left.
  while (done < size) {
    const ssize_t n = write(file.get(), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      fail();
    }
    done += static_cast<std::size_t>(n);
  }
  // Released first so that Fd does not close it again; closed by hand because a delayed write
  // error can surface only here.
  if (close(file.release()) != 0) fail();
}

}  // namespace

std::vector<std::uint8_t> EncodeScreenPng(const std::uint8_t* pixels) {
  png_color palette[256];
  const auto& colours = DefaultPalette();
  for (int i = 0; i < 256; ++i) palette[i] = {colours[i].r, colours[i].g, colours[i].b};
  std::vector<std::uint8_t> out;
  if (!EncodeInto(&out, pixels, palette)) throw ShotError("cannot encode the screen as PNG");
  return out;
}

// Compares whole components: "a/../b" is refused at its second one although it stays inside, while
// "a..b" passes. An empty name gets the absolute path's reason.
std::optional<std::string> ShotNameRefusal(const std::string& name) {
  if (name.empty() || name[0] == '/') return "an absolute path";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return "a '..' component";
    start = end + 1;
  }
  return std::nullopt;
}

void WriteScreenshot(const std::string& dir, const std::string& name, const std::uint8_t* pixels) {
  const auto format = recordings::ShotFormatOf(name);
  if (format == recordings::ShotFormat::kRaw) {
    WriteFile(dir, name, pixels, std::size_t{kScreenWidth} * kScreenHeight);
  } else if (format == recordings::ShotFormat::kPng) {
    // Encoded before WriteFile opens the target, so a failed encoding does not truncate an
    // existing file.
    const std::vector<std::uint8_t> png = EncodeScreenPng(pixels);
    WriteFile(dir, name, png.data(), png.size());
  } else {
    throw ShotError(name + ": a screenshot's name must end in .png or .raw");
  }
}

}  // namespace ravonik::replay
