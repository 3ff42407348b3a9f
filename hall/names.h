// Players' names: Unicode NFC without blanks around, 1 to 16 printable characters of which one shows,
// no control or bidi-override ones.
#pragma once

#include <string>
#include <string_view>

namespace ravonik::hall {

constexpr int kMaxNameCharacters = 16;

struct CheckedName {
  std::string name;   // in NFC, UTF-8; empty when refused
  std::string error;  // why it is refused; empty when accepted
};

// Checks a name sent as UTF-8 and gives it in NFC, or says why it is refused.
CheckedName CheckName(std::string_view utf8);

}  // namespace ravonik::hall
