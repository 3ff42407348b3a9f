// SHA-256 as 64 lower-case hexadecimal digits, through OpenSSL's libcrypto: how the recordings
// name their data files, and how the hall of fame tells one recording from another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravonik {

// Nothing when libcrypto fails.
std::optional<std::string> Sha256Hex(std::string_view bytes);

}  // namespace ravonik
