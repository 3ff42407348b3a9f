// POSIX files relative to one directory descriptor, so a name can never climb out of it.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ravonik {

// Opens, reads and closes files through a directory descriptor that the constructor takes once and
// the destructor releases. A directory that cannot be opened raises nothing at construction; its
// error is kept and returned by each later Open. Failed system calls pass their errno through one
// mapping and come back negated, so callers can tell them from handles and byte counts.
int DosCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kDosAccessDenied;
    default:
      return kDosOtherFailure;
  }
}

DirectoryFileSystem::DirectoryFileSystem(std::string directory) : directory_(std::move(directory)) {
  const char* dir = directory_.empty() ? "." : directory_.c_str();
  directory_fd_ = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A missing directory is stored as ENOTDIR, so Open answers path not found (3) and not file not
  // found (2).
  if (directory_fd_ < 0) directory_error_ = errno == ENOENT ? ENOTDIR : errno;
}

DirectoryFileSystem::~DirectoryFileSystem() {
  if (directory_fd_ >= 0) ::close(directory_fd_);
}

int DirectoryFileSystem::Open(const std::string& name) {
  if (directory_fd_ < 0) return -DosCodeFromErrno(directory_error_);
  // Bare names only: a separator would name another directory.
  if (name.empty() || name.find('/') != std::string::npos) return -kDosPathNotFound;
  const int fd = ::openat(directory_fd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -DosCodeFromErrno(errno);
  struct stat st {};
  // A read-only open succeeds on a directory, so it is refused here; this also stops "..", which
  // has no separator.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // The code is worked out before close, which may overwrite errno.
    const int code = S_ISDIR(st.st_mode) ? kDosAccessDenied : DosCodeFromErrno(errno);
    ::close(fd);
    return -code;
  }
  return fd;
}

long DirectoryFileSystem::Read(int handle, std::uint8_t* buffer, std::size_t size) {
  std::size_t total = 0;
  // A read may return fewer bytes than asked, so only a count of 0 ends the loop early. An error
  // after some bytes returns its code, not the partial count.
  while (total < size) {
    const ssize_t n = ::read(handle, buffer + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -DosCodeFromErrno(errno);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return static_cast<long>(total);
}

int DirectoryFileSystem::Close(int handle) {
  if (::close(handle) != 0) return -DosCodeFromErrno(errno);
  return 0;
}

}  // namespace ravonik
