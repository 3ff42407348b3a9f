// Players' names: what NFC makes of them, and which characters keep a name out of the table.
#include "names.h"

#include <gtest/gtest.h>

#include <string>

namespace ravonik::hall {
namespace {

// Runs CheckName over a table of names and checks both halves of each answer: the name as taken
// and the reason for a refusal. The accented inputs are built first, since their length before and
// after NFC is what one row is about, and the loop then treats every row alike. A row passes only
// if the half that does not apply comes back empty.
TEST(HallNamesTest, NamesAreTakenInNfcOrRefusedWithTheirReason) {
  const std::string e_acute_nfd = "e\xcc\x81";
  // Sixteen times e plus a combining accent is 48 bytes and 32 code points, and NFC folds it to 16
  // code points in 32 bytes. Its row is taken only if the limit of 16 is applied after NFC and not
  // to bytes.
  std::string sixteen_nfd;
  for (int i = 0; i < 16; ++i) sixteen_nfd += e_acute_nfd;
  std::string sixteen_nfc;
  for (int i = 0; i < 16; ++i) sixteen_nfc += "\xc3\xa9";
  struct Case {
    const char* what;
    std::string name;
    std::string taken;  // empty: refused
    std::string reason;
  };
  // Some literals are split because a \x escape swallows every hex digit after it: in "\x9f"
  // followed by "Ada", the A would join the escape.
  const Case cases[] = {
      {"plain", "Ada", "Ada", ""},
      {"spaces inside", "Ada L", "Ada L", ""},
      {"a car", "\xf0\x9f\x9a\x97 go", "\xf0\x9f\x9a\x97 go", ""},
      {"sixteen decomposed characters, 32 code points", sixteen_nfd, sixteen_nfc, ""},
      {"seventeen", "abcdefghijklmnopq", "", "longer than 16"},
      {"sixteen and a combining mark NFC cannot fold", "abcdefghijklmnop\xcc\xb8", "", "longer than 16"},
      {"empty", "", "", "empty"},
      {"blank", "   ", "", "blank"},
      {"an ideographic space alone", "\xe3\x80\x80", "", "blank"},
      {"spaces around", " Ada ", "Ada", ""},
      {"sixteen characters and spaces around", "  abcdefghijklmnop ", "abcdefghijklmnop", ""},
      {"a Hangul filler after", "Ada\xe3\x85\xa4", "Ada", ""},
      {"a Hangul choseong filler before",
       "\xe1\x85\x9f"
       "Ada",
       "Ada", ""},
      {"a filler inside, like a space",
       "A\xe3\x85\xa4"
       "B",
       "A\xe3\x85\xa4"
       "B",
       ""},
      {"a heart with its emoji selector", "\xe2\x9d\xa4\xef\xb8\x8f", "\xe2\x9d\xa4\xef\xb8\x8f", ""},
      {"the Hangul filler alone", "\xe3\x85\xa4", "", "blank"},
      {"the Hangul choseong filler alone", "\xe1\x85\x9f", "", "blank"},
      {"the Hangul jungseong filler alone", "\xe1\x85\xa0", "", "blank"},
      {"the halfwidth Hangul filler alone", "\xef\xbe\xa0", "", "blank"},
      {"the blank Braille pattern alone", "\xe2\xa0\x80", "", "blank"},
      {"fillers and spaces", "\xe1\x85\x9f \xe3\x85\xa4\xe2\xa0\x80", "", "blank"},
      {"a variation selector alone", "\xef\xb8\x8f", "", "blank"},
      {"a combining grapheme joiner alone", "\xcd\x8f", "", "blank"},
      {"a tab", "a\tb", "", "control character"},
      {"DEL", "a\x7f", "", "control character"},
      {"a C1 control", "a\xc2\x85", "", "control character"},
      {"right-to-left override", "a\xe2\x80\xae", "", "bidirectional"},
      {"left-to-right isolate", "a\xe2\x81\xa6", "", "bidirectional"},
      {"right-to-left mark", "a\xe2\x80\x8f", "", "bidirectional"},
      {"a zero-width space",
       "a\xe2\x80\x8b"
       "b",
       "", "control character"},
      {"a line separator", "a\xe2\x80\xa8", "", "control character"},
      {"private use", "a\xee\x80\x80", "", "cannot be shown"},
      {"unassigned",
       "a\xf3\xb0\x80\x80"
       "b",
       "", "cannot be shown"},
      {"an overlong encoding", "a\xc0\xaf", "", "not valid UTF-8"},
      {"an encoded surrogate", "a\xed\xa0\x80", "", "not valid UTF-8"},
      {"a cut sequence", "a\xe2\x80", "", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CheckedName got = CheckName(c.name);
    EXPECT_EQ(got.name, c.taken);
    // An empty reason needs its own comparison, as find("") succeeds at position 0 in any string
    // and would let an unexpected error pass.
    if (c.reason.empty()) {
      EXPECT_EQ(got.error, "");
    } else {
      // The reason is only a fragment of the message, so the wording around it may change.
      EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
    }
  }
}

}  // namespace
}  // namespace ravonik::hall
