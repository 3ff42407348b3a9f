// What the fuzz targets share: files held in memory with failures on demand, a headless platform
// with the display set up, and the checks every input must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/platform.h"

namespace ravonik::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Ends the fuzz run with a message when an input breaks a rule of the game.
[[noreturn]] void Broken(const char* what);
#define FUZZ_CHECK(condition, what)                  \
  do {                                               \
    if (!(condition)) ::ravonik::fuzz::Broken(what); \
  } while (0)

// Reads the fuzz input from the front: fixed-size values first, the rest as file bytes. Reading
// past the end gives zeros, so every input is usable.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::int16_t Int16() {
    const unsigned lo = Byte(), hi = Byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  bool Empty() const { return pos_ >= size_; }
  Bytes Rest() {
    Bytes out(data_ + pos_, data_ + size_);
    pos_ = size_;
    return out;
  }
  Bytes Take(std::size_t n) {
    Bytes out;
    while (n-- > 0 && !Empty()) out.push_back(Byte());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Files by name in memory. Reads deliver what is asked for up to the end of the file (or fewer
// when a read limit is set, as a slow device might); one chosen read or close fails with a code.
class MemoryFileSystem : public FileSystem {
 public:
  void Put(const std::string& name, Bytes bytes) { files_[name] = std::move(bytes); }
  void FailRead(int nth, int code) { fail_read_ = {nth, code}; }
  void FailClose(int nth, int code) { fail_close_ = {nth, code}; }
  void LimitReads(std::size_t most) { read_limit_ = most; }

  int Open(const std::string& name) override;
  long Read(int handle, std::uint8_t* buffer, std::size_t size) override;
  int Close(int handle) override;

  int reads() const { return reads_; }
  int closes() const { return closes_; }
  int open_now() const { return static_cast<int>(open_.size()); }
  int most_open() const { return most_open_; }
  // Every size and buffer asked for by a read.
  const std::vector<std::size_t>& read_sizes() const { return read_sizes_; }
  const std::vector<const std::uint8_t*>& read_buffers() const { return read_buffers_; }

 private:
  struct Failure {
    int nth = 0, code = 0;
  };
  struct OpenFile {
    const Bytes* bytes;
    std::size_t pos = 0;
  };
  std::map<std::string, Bytes> files_;
  std::map<int, OpenFile> open_;
  int next_handle_ = 5;
  Failure fail_read_, fail_close_;
  std::size_t read_limit_ = SIZE_MAX;
  int reads_ = 0, closes_ = 0, most_open_ = 0;
  std::vector<std::size_t> read_sizes_;
  std::vector<const std::uint8_t*> read_buffers_;
};

// A headless platform over files in memory, with the display set up as start-up does it.
struct World {
  explicit World(PlatformOptions options = {.seed = 1});
  MemoryFileSystem files;
  HeadlessBackend backend;
  std::unique_ptr<Platform> platform;
  Display& display() { return platform->display(); }
};

// Checks how a run that ended the program ended: exactly one run-time error report on standard
// output carrying the exit status, nothing on the console, and the display still set up.
void CheckRuntimeErrorEnd(World& w, int status);

}  // namespace ravonik::fuzz
