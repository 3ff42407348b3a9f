// SHA-256 in hexadecimal through OpenSSL's libcrypto.
#include "sha256_hex.h"

#include <openssl/evp.h>

namespace ravonik {

std::optional<std::string> Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // On success size becomes 32, the part of the buffer that SHA-256 fills.
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr)) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xA7 gives index 10, then 7, and so appends "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace ravonik
