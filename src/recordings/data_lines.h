// A recording's data lines: which of the game's data files it was played on, each by its SHA-256
// or as missing, and the check that a replay runs on the same files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recordings/script_error.h"

namespace ravonik::recordings {

// The twenty files the game can read, in the order a recording lists them.
extern const std::array<const char*, 20> kDataFileNames;

// One data file as a recording names it, or as it is found now.
struct DataDigest {
  std::string name;
  // The SHA-256 in lower-case hexadecimal, as `sha256sum` writes it; nothing for a missing file.
  std::optional<std::string> sha256;
  int line = 0;  // the script line that named it; 0 for a file found now
  bool operator==(const DataDigest&) const = default;
};

// What a data line says of its file: the digest, or "missing".
std::string DigestWord(const std::optional<std::string>& sha256);

// Whether a word is a SHA-256 as a data line writes it: 64 lower-case hexadecimal digits.
bool IsSha256Word(std::string_view word);

// The first recorded file that differs from the one found (a different digest, missing now, or
// present where it was missing), as an error at the line that named it. Nothing when every
// recorded file is as recorded. Files the recording does not name are not compared.
std::optional<ScriptError> DataMismatch(const std::vector<DataDigest>& recorded,
                                        const std::vector<DataDigest>& found);

}  // namespace ravonik::recordings
