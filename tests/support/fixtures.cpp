// Temporary folders, synthetic data files and headless worlds for the tests.
#include "support/fixtures.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "assets/data_files.h"
#include "game/startup.h"
#include "platform/program_end.h"

namespace ravonik::testing {

namespace fs = std::filesystem;

// The process id keeps folders of test programs running side by side apart, and the atomic counter
// does the same for folders within one process.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("ravonik-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A folder of the same name can be left from an earlier process with the same id, so it is
  // emptied before use.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Undo permission changes a test made so everything can be removed.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  // Binary mode writes the bytes unchanged, and truncation lets a test replace a standard file
  // with a shorter one without leaving an old tail.
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  Write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void TempDir::Remove(const std::string& name) const {
  fs::remove(path_ / name);
}

const std::string kSpriteHeader = "RAVONIK SPRITE\r\n46 46\r\ntest\r\n";

std::vector<std::uint8_t> SpriteFile(const std::vector<std::uint8_t>& pixels, const std::string& header) {
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Rows are the outer loop, so pixel (r, c) lands at offset (r - 1) * 46 + c - 1; pixel (2, 1) is
// at offset 46.
std::vector<std::uint8_t> SpritePixels(const std::function<std::uint8_t(int, int)>& f) {
  std::vector<std::uint8_t> out;
  out.reserve(46 * 46);
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c) out.push_back(f(r, c));
  return out;
}

const std::vector<std::string>& SpriteNames() {
  static const std::vector<std::string> names(kSpriteFiles.begin(), kSpriteFiles.end());
  return names;
}

std::uint8_t StandardSpritePixel(const std::string& name, int r, int c) {
  // A name outside SpriteNames keeps index 0 and so silently gets the first file's pixels. For
  // index 2, pixel (1, 1) is 1 + (26 + 7 + 3) % 255 = 37.
  int index = 0;
  for (std::size_t i = 0; i < SpriteNames().size(); ++i)
    if (SpriteNames()[i] == name) index = static_cast<int>(i);
  // 1..255, never 0; files differ by their index, pixels by row and column.
  return static_cast<std::uint8_t>(1 + (index * 13 + r * 7 + c * 3) % 255);
}

std::uint8_t StandardTitlePixel(int x, int y) {
  return static_cast<std::uint8_t>((x * 5 + y * 11) % 251);
}

void WriteStandardData(const TempDir& dir) {
  for (const std::string& name : SpriteNames())
    dir.Write(name, SpriteFile(SpritePixels([&](int r, int c) { return StandardSpritePixel(name, r, c); })));
  // The title picture has no header: 480 rows of 321 bytes, top row first.
  std::vector<std::uint8_t> title;
  title.reserve(321 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 321; ++x) title.push_back(StandardTitlePixel(x, y));
  dir.Write("RAVONIK.PIC", title);
}

HeadlessWorld::HeadlessWorld(PlatformOptions options, bool standard_data) {
  if (standard_data) WriteStandardData(dir);
  files = std::make_unique<DirectoryFileSystem>(dir.path().string());
  platform = std::make_unique<Platform>(backend, *files, options);
}

// The base class has already written the data files and built the platform, both of which StartUp
// needs here.
StartedGame::StartedGame(PlatformOptions options) : HeadlessWorld(options) {
  game = std::make_unique<Game>(*platform);
  StartUp(*game, ProgramOptions{});
}

int EndStatus(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  // This failure is not fatal, so the caller goes on with -1. Exceptions other than ProgramEnd
  // pass through.
  ADD_FAILURE() << "the program did not end";
  return -1;
}

int RunUnprivileged(const std::function<int()>& f) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The user id is given up last, because without root's rights the group calls would be
    // refused. A process that is not root runs f as it is.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(255);
    // 255 is kept for "could not run": it stays if f throws, and the parent turns it into -1.
    int result = 255;
    try {
      result = f();
    } catch (...) {
    }
    ::_exit(result & 0xFF);
  }
  int status = 0;
  // A child killed by a signal has no exit status and also gives -1.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

OpenFileLimit::OpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  soft_ = limit.rlim_cur;
  hard_ = limit.rlim_max;
  // The next open takes the lowest free descriptor; a limit at that number refuses it.
  const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowest_free < 0) return;
  ::close(lowest_free);
  // The limit is one above the highest descriptor allowed. If 5 is the lowest free number, a limit
  // of 5 permits only 0 to 4, all taken. The hard limit stays, so the destructor may raise the
  // soft one again.
  limit.rlim_cur = static_cast<rlim_t>(lowest_free);
  active_ = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

OpenFileLimit::~OpenFileLimit() {
  if (!active_) return;
  const rlimit limit{static_cast<rlim_t>(soft_), static_cast<rlim_t>(hard_)};
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace ravonik::testing
