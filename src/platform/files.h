// Files opened by bare name in the game's directory, with DOS error codes for failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ravonik {

// The operating-system error codes the game reports.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
// Every other failure of an open, read or close: the DOS "read fault" code.
constexpr int kDosOtherFailure = 30;

// Maps an errno value to one of the codes above.
int DosCodeFromErrno(int err);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a file read-only. Returns a handle >= 0, or a negative DOS code.
  virtual int Open(const std::string& name) = 0;
  // Reads up to `size` bytes. Returns the count (0 at the end), or a negative DOS code.
  virtual long Read(int handle, std::uint8_t* buffer, std::size_t size) = 0;
  // Returns 0, or a negative DOS code.
  virtual int Close(int handle) = 0;
};

// Real files in one directory, given once (the current directory when empty).
class DirectoryFileSystem : public FileSystem {
 public:
  explicit DirectoryFileSystem(std::string directory = "");
  ~DirectoryFileSystem() override;
  DirectoryFileSystem(const DirectoryFileSystem&) = delete;
  DirectoryFileSystem& operator=(const DirectoryFileSystem&) = delete;

  int Open(const std::string& name) override;
  long Read(int handle, std::uint8_t* buffer, std::size_t size) override;
  int Close(int handle) override;

 private:
  std::string directory_;
  int directory_fd_ = -1;
  int directory_error_ = 0;
};

}  // namespace ravonik
