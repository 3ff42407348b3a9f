// The data lines' words and the comparison of recorded and found data files.
#include "recordings/data_lines.h"

#include <algorithm>

#include "assets/data_files.h"

namespace ravonik::recordings {

// Lists the data files' names and checks recorded digests against those found now. The title
// picture takes index 0 and the sprite files follow from index 1, so there is room for nineteen of
// them. The comparison goes through the recorded files in order and stops at the first difference.
const std::array<const char*, 20> kDataFileNames = [] {
  std::array<const char*, 20> all{};
  all[0] = kTitlePictureFile;
  std::copy(kSpriteFiles.begin(), kSpriteFiles.end(), all.begin() + 1);
  return all;
}();

std::string DigestWord(const std::optional<std::string>& sha256) {
  return sha256 ? *sha256 : "missing";
}

bool IsSha256Word(std::string_view word) {
  return word.size() == 64 && std::all_of(word.begin(), word.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<ScriptError> DataMismatch(const std::vector<DataDigest>& recorded,
                                        const std::vector<DataDigest>& found) {
  for (const DataDigest& r : recorded) {
    const auto now =
        std::find_if(found.begin(), found.end(), [&](const DataDigest& f) { return f.name == r.name; });
    // A name absent from the found list counts as a missing file, so it matches a recorded
    // "missing" and differs from a recorded digest.
    const std::optional<std::string> found_sha256 = now == found.end() ? std::nullopt : now->sha256;
    if (found_sha256 == r.sha256) continue;
    return ScriptError(r.line, "data file " + r.name + " is not the one recorded: recorded " +
                                   DigestWord(r.sha256) + ", found " + DigestWord(found_sha256));
  }
  return std::nullopt;
}

}  // namespace ravonik::recordings
