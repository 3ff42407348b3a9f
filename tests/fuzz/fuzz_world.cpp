// Files in memory, the fuzz world's set-up and the shared checks.
#include "fuzz_world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ravonik::fuzz {

// Provides the surroundings the fuzz targets run in and the way they fail: a broken rule prints
// its message and aborts, which the fuzzer sees as a crash. World opens the display over files in
// memory, which count reads and closes so that a chosen one can fail.
void Broken(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

int MemoryFileSystem::Open(const std::string& name) {
  const auto file = files_.find(name);
  if (file == files_.end()) return -kDosFileNotFound;
  // Handles are not reused, and each open starts its own position at 0.
  const int handle = next_handle_++;
  open_[handle] = {&file->second};
  most_open_ = std::max(most_open_, open_now());
  return handle;
}

long MemoryFileSystem::Read(int handle, std::uint8_t* buffer, std::size_t size) {
  // Counted before the comparison below, so the first read is number 1 and the default nth of 0
  // fails none.
  ++reads_;
  read_sizes_.push_back(size);
  read_buffers_.push_back(buffer);
  const auto file = open_.find(handle);
  FUZZ_CHECK(file != open_.end(), "a read of a file that is not open");
  if (reads_ == fail_read_.nth) return -fail_read_.code;
  OpenFile& f = file->second;
  // With 2 bytes left, a request for 4 gives 2 and the next gives 0.
  const std::size_t n = std::min({size, read_limit_, f.bytes->size() - f.pos});
  if (n > 0) std::memcpy(buffer, f.bytes->data() + f.pos, n);
  f.pos += n;
  return static_cast<long>(n);
}

int MemoryFileSystem::Close(int handle) {
  ++closes_;
  // The handle is released even when this close is chosen to fail, so closing it again breaks the
  // check.
  FUZZ_CHECK(open_.erase(handle) == 1, "a close of a file that is not open");
  if (closes_ == fail_close_.nth) return -fail_close_.code;
  return 0;
}

World::World(PlatformOptions options) : platform(std::make_unique<Platform>(backend, files, options)) {
  Display& gfx = display();
  gfx.InstallUserDriver("SVGA256", [] { return 2; });
  gfx.RegisterBGIdriver(Svga256DriverImage());
  int driver = Detect, mode = 0;
  gfx.InitGraph(driver, mode, "");
  FUZZ_CHECK(gfx.IsOpen(), "the display did not open");
}

void CheckRuntimeErrorEnd(World& w, int status) {
  FUZZ_CHECK(status >= 0 && status <= 255, "an exit status out of range");
  const std::string& out = w.backend.stdout_text();
  char begins[32];
  std::snprintf(begins, sizeof begins, "Runtime error %03d at ", status);
  // The 12 characters are the nine of the location and the three of the ending. The exact length
  // leaves no room for a second report.
  FUZZ_CHECK(out.size() == std::strlen(begins) + 12 && out.rfind(begins, 0) == 0,
             "the report does not begin with its code");
  const std::string where = out.substr(std::strlen(begins), 9);
  for (std::size_t i = 0; i < where.size(); ++i) {
    const char ch = where[i];
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    FUZZ_CHECK(i == 4 ? ch == ':' : hex, "the location is not XXXX:XXXX");
  }
  FUZZ_CHECK(out.compare(out.size() - 3, 3, ".\r\n") == 0,
             "the report does not end with a full stop and CR LF");
  FUZZ_CHECK(w.backend.console().empty(), "the console was written");
  FUZZ_CHECK(w.backend.display_open() && w.display().IsOpen(), "the display was closed");
}

}  // namespace ravonik::fuzz
