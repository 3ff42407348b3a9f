// SHA-256 of the data files through OpenSSL's libcrypto.
#include "data_digest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sha256_hex.h"

namespace ravonik::replay {
namespace {

// Builds the folder's list of data files with their SHA-256, in the order of kDataFileNames. A
// file that is not a regular file, does not open or fails while being read gets an empty digest,
// which stands for missing, so a bad file does not stop the rest.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload returns false on a failed query instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return Sha256Hex(bytes);
}

}  // namespace

std::vector<recordings::DataDigest> DigestDataFiles(const std::string& dir) {
  const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
  std::vector<recordings::DataDigest> files;
  for (const char* name : recordings::kDataFileNames) files.push_back({name, Sha256OfFile(folder / name)});
  return files;
}

}  // namespace ravonik::replay
