// Names checked with ICU: strict UTF-8, NFC, and each character's general category and
// Bidi_Control property, so that no name can hide characters, turn the table's text around or
// break the page's lines.
#include "names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <vector>

namespace ravonik::hall {

CheckedName CheckName(std::string_view utf8) {
  if (utf8.empty()) return {"", "the name is empty"};
  // Longer than 16 characters can be in any form: 4 bytes a character, with room for combining
  // marks that NFC folds, but nothing that could make normalising costly.
  if (utf8.size() > 16 * kMaxNameCharacters) return {"", "the name is longer than 16 characters"};
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> units(utf8.size() + 1);
  int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return {"", "the name is not valid UTF-8"};
  const icu::UnicodeString text(units.data(), length);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return {"", "the name cannot be normalised"};
  const icu::UnicodeString normal = nfc->normalize(text, status);
  if (U_FAILURE(status)) return {"", "the name cannot be normalised"};
  const int32_t characters = normal.countChar32();
  if (characters > kMaxNameCharacters) return {"", "the name is longer than 16 characters"};
  bool blank = true;
  for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
    const UChar32 c = normal.char32At(i);
    if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
      return {"", "the name holds a bidirectional control character"};
    switch (u_charType(c)) {
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
        return {"", "the name holds a control character"};
      case U_SURROGATE:
      case U_PRIVATE_USE_CHAR:
      case U_UNASSIGNED:
        return {"", "the name holds a character that cannot be shown"};
      case U_SPACE_SEPARATOR:
        break;
      default:
        blank = false;
    }
  }
  if (blank) return {"", "the name is blank"};
  std::string out;
  normal.toUTF8String(out);
  return {out, ""};
}

}  // namespace ravonik::hall
