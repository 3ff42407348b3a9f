// Names checked with ICU: strict UTF-8, NFC, and each character's general category and
// Bidi_Control property, so that no name can hide characters, turn the table's text around or
// break the page's lines; a name must show at least one character, and is kept without the
// spaces around it, so that " Ada " cannot pass for Ada's.
#include "names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <vector>

namespace ravonik::hall {
namespace {

// Blanks: spaces, and the Hangul fillers and the blank Braille pattern, which fonts draw as spaces.
bool Blank(UChar32 c) {
  return u_charType(c) == U_SPACE_SEPARATOR || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 ||
         c == 0x2800;
}

// What shows nothing: the blanks, and whatever Unicode says a renderer may leave out (a variation
// selector, say), which may go with a character that shows but never makes a name on its own.
bool ShowsNothing(UChar32 c) {
  return Blank(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Blanks at either end of a name go: they only make it look like another.
icu::UnicodeString Trimmed(const icu::UnicodeString& text) {
  int32_t begin = 0, end = text.length();
  while (begin < end && Blank(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin && Blank(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
  return icu::UnicodeString(text, begin, end - begin);
}

}  // namespace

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
  const icu::UnicodeString normal = Trimmed(nfc->normalize(text, status));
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
      default:
        if (!ShowsNothing(c)) blank = false;
    }
  }
  if (blank) return {"", "the name is blank"};
  std::string out;
  normal.toUTF8String(out);
  return {out, ""};
}

}  // namespace ravonik::hall
