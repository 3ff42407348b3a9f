// The sprite reader: line skip, raw pixels, buffering, misuse, and the run-time error report.
#include "assets/sprite_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/game_images.h"
#include "assets/runtime_error.h"
#include "assets/title_screen.h"
#include "platform/program_end.h"
#include "support/assets_support.h"
#include "support/fixtures.h"

namespace ravonik::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A literal passed here becomes a std::string first and so stops at its first NUL; a test file
// that needs byte 0 has to get it from a Bytes value, as the control bytes in FileCases do.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
// The first argument is taken by value and extended, so the caller's pieces stay unchanged and can
// be used again in other files.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The parentheses matter: with braces this would be a list of two elements instead of n copies of
// the value.
Bytes Repeat(std::uint8_t value, std::size_t n) {
  return Bytes(n, value);
}

// 2116 pixels without a CR, LF or SUB among them, different along rows and columns.
Bytes Plain() {
  // The values run from 30 to 229, which keeps them clear of 10, 13 and 26. Element (1, 1) is 30 +
  // 10 = 40, the next column adds 3 and the next row adds 7, so pixels read from a wrong offset do
  // not match.
  return SpritePixels([](int r, int c) { return static_cast<std::uint8_t>(30 + (r * 7 + c * 3) % 200); });
}
// 2116 pixels cycling through the given values, starting with the first.
Bytes Cycle(const Bytes& values) {
  Bytes out(kArtPixels);
  // The modulo needs at least one value; an empty list would divide by zero.
  for (int k = 0; k < kArtPixels; ++k) out[k] = values[k % values.size()];
  return out;
}
// The 2116 bytes of `file` from `from` on, with 26 for every byte past its end.
Bytes PixelsFrom(const Bytes& file, std::size_t from) {
  // Starting from all 26 gives the padding for free: the loop stops at the end of the file and
  // leaves the rest alone. A start at or past the end gives 2116 times 26.
  Bytes out(kArtPixels, 26);
  for (std::size_t k = 0; k < out.size() && from + k < file.size(); ++k) out[k] = file[from + k];
  return out;
}
// A picture's 2116 elements in row-major order: byte k is element [k div 46 + 1][k mod 46 + 1].
Bytes RowMajor(const ArtPicture& picture) {
  Bytes out(kArtPixels);
  for (int k = 0; k < kArtPixels; ++k) out[k] = picture[k / kArtSize + 1][k % kArtSize + 1];
  return out;
}

// A world with one reader that lives as long as it does. The base class is built before the
// members, so the platform exists when the reader is bound to it. A test can therefore load
// several files through the same reader and see whether anything carries over.
struct ReaderWorld : AssetWorld {
  explicit ReaderWorld(const std::string& folder = "") : AssetWorld({.seed = 1}, false, true, folder) {}
  SpriteReader reader{*platform};
  Bytes Load(const std::string& name) { return RowMajor(LoadArtPicture(reader, name)); }
};

// One input file and the 2116 pixels that loading it must give, whatever state the file is in.
struct FileCase {
  const char* what;
  Bytes file;
  Bytes pixels;
};

// The table fixes the rules of the header skip. A line ends at a CR, and one LF directly after it
// belongs to the line end; an LF without a CR ends nothing. A SUB (26) or the end of the file
// stops the skip, and the SUB is not consumed: it becomes the first pixel. Pixels are taken raw,
// and those past the end of the file are 26. Two tests run the table, one with full reads and one
// with short ones.
std::vector<FileCase> FileCases() {
  const Bytes header = Text(kSpriteHeader);
  // With no LF among these pixels, the byte after a lone CR cannot be mistaken for the second half
  // of a line end.
  const Bytes p = Plain();
  const Bytes thousand(p.begin(), p.begin() + 1000);
  // Without a CR these three lines count as the beginning of line one. If only Plain pixels
  // follow, the skip runs to the end of the file and every pixel is 26; if "x\ry\r\nz\r" follows,
  // line one ends after the x and the pixels start after the z.
  const Bytes lone_lf = Text("one\ntwo\nthree\n");
  // The third line's CR is the 128th byte of the file.
  const Bytes cr_at_128 = Cat(Text("a\r\nb\r\n"), Repeat('c', 121));
  // The literal is split after the SUB because c and d are hex digits and would otherwise be read
  // as part of the escape. The expected pixels start at offset 2, the SUB itself, since the skips
  // of lines two and three stop at the same byte.
  const Bytes sub_header = Cat(Text("ab\x1a"
                                    "cd\r\nline2\r\nline3\r\n"),
                               p);
  // Starting with 10 shows that at most one LF is dropped after the header: a second one is
  // already a pixel.
  const Bytes control = Cycle({10, 13, 26, 0, 255});
  const Bytes cr_first = Cycle({13, 10, 26});
  return {
      {"well-formed", Cat(header, p), p},
      {"empty file", {}, Repeat(26, kArtPixels)},
      {"header only", header, Repeat(26, kArtPixels)},
      {"ends after 1000 pixel bytes", Cat(header, thousand), Cat(thousand, Repeat(26, kArtPixels - 1000))},
      {"empty header lines", Cat(Text("\r\n\r\n\r\n"), p), p},
      {"lone CR line ends", Cat(Text("first\rsecond\rthird\r"), p), p},
      {"a lone CR, then a CR LF", Cat(Text("a\r\r\nb\r"), p), p},
      {"lone LF line ends, no CR anywhere", Cat(lone_lf, p), Repeat(26, kArtPixels)},
      {"lone LF line ends run on to the third CR", Cat(Cat(lone_lf, Text("x\ry\r\nz\r")), p), p},
      {"CR as byte 128, LF as byte 129", Cat(Cat(cr_at_128, Text("\r\n")), p), p},
      {"CR as byte 128, a pixel as byte 129", Cat(Cat(cr_at_128, Text("\r")), p), p},
      {"CR as the last byte, at the end of the first buffer", Cat(cr_at_128, Text("\r")),
       Repeat(26, kArtPixels)},
      {"CR as the last byte of a short file", Text("a\r\nb\r\nc\r"), Repeat(26, kArtPixels)},
      {"SUB inside the first header line", sub_header, PixelsFrom(sub_header, 2)},
      {"SUB at the start of the third line",
       Cat(Text("a\r\nb\r\n\x1a"
                "c\r\n"),
           p),
       PixelsFrom(Cat(Text("\x1a"
                           "c\r\n"),
                      p),
                  0)},
      {"pixel bytes 10, 13 and 26, LF first", Cat(header, control), control},
      {"pixel bytes 13, 10 and 26, CR first", Cat(header, cr_first), cr_first},
      {"a 500-byte header line", Cat(Cat(Repeat('h', 500), Text("\r\nb\r\nc\r\n")), p), p},
      {"bytes after the 2116th pixel", Cat(Cat(header, p), Repeat(77, 5000)), p},
  };
}

TEST(SpriteReader, SkipsThreeLinesAndReadsRawPixels) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.what);
    ReaderWorld w;
    w.dir.Write("CARPIC_1.ART", c.file);
    EXPECT_EQ(w.Load("CARPIC_1.ART"), c.pixels);
    // Files that are cut short or empty are no error: they give padded pixels and no report.
    EXPECT_EQ(w.backend.stdout_text(), "");
  }
}

TEST(SpriteReader, PictureIsIndexedByRowThenColumnFromOne) {
  ReaderWorld w;
  // Swapping row and column changes the value of every element off the diagonal: (1, 2) gives 48
  // and (2, 1) gives 93. A transposed picture would therefore fail.
  auto f = [](int r, int c) { return static_cast<std::uint8_t>((r * 46 + c) % 251); };
  w.dir.Write("KPDPIC_1.ART", SpriteFile(SpritePixels(f)));
  const ArtPicture picture = LoadArtPicture(w.reader, "KPDPIC_1.ART");
  for (int r = 1; r <= 46; ++r)
    for (int c = 1; c <= 46; ++c) ASSERT_EQ(picture[r][c], f(r, c)) << "row " << r << " column " << c;
}

TEST(SpriteReader, AtTheEndEveryReadGives26) {
  ReaderWorld w;
  w.dir.Write("CARPIC_1.ART", Cat(Text(kSpriteHeader), Bytes{1, 2, 3}));
  w.reader.ReadArtHeader("CARPIC_1.ART");
  for (std::uint8_t expected : {1, 2, 3}) EXPECT_EQ(w.reader.ReadArtPixel(), expected);
  // The run is longer than both the 128-byte buffer and a whole picture, so the end has to hold
  // across further attempts to refill.
  for (int k = 0; k < 3000; ++k) ASSERT_EQ(w.reader.ReadArtPixel(), 26) << "read " << k;
  w.reader.CloseArt();
}

TEST(SpriteReader, RefillsTheBufferWithOneRead128BytesAtATime) {
  ReaderWorld w;
  // The 5000 bytes behind the pixels keep the last read that holds pixels from being a short one
  // at the end of the file.
  const Bytes file = Cat(Cat(Text(kSpriteHeader), Plain()), Repeat(77, 5000));
  w.dir.Write("CARPIC_1.ART", file);
  const std::size_t header = kSpriteHeader.size();
  // Rounds up to whole buffers: 128 bytes take one read, 129 take two.
  auto reads_for = [](std::size_t bytes) { return static_cast<int>((bytes + 127) / 128); };

  w.reader.ReadArtHeader("CARPIC_1.ART");
  // The header fits into the first 128 bytes, and nothing is fetched ahead of need.
  EXPECT_EQ(w.files.reads(), 1);
  for (int k = 1; k <= kArtPixels; ++k) {
    // The pixel comes first and the count after it: once byte header + k has been handed out,
    // exactly the reads that cover it may have happened. A refill made as soon as the buffer runs
    // empty, rather than when the next byte is asked for, would fail at a multiple of 128.
    ASSERT_EQ(w.reader.ReadArtPixel(), file[header + k - 1]);
    ASSERT_EQ(w.files.reads(), reads_for(header + k)) << "after pixel " << k;
  }
  w.reader.CloseArt();

  // The reader's own counter has to agree with the reads seen at the file layer.
  EXPECT_EQ(static_cast<int>(w.reader.reads()), w.files.reads());
  for (std::size_t size : w.files.read_sizes()) EXPECT_EQ(size, 128u);
  const std::set<const std::uint8_t*> buffers(w.files.read_buffers().begin(), w.files.read_buffers().end());
  EXPECT_EQ(buffers.size(), 1u) << "every read fills the same buffer";
}

// The last buffer may bring in a few of the trailing bytes along with the pixels, but no further
// read is made for them, neither by the load nor by the close.
TEST(SpriteReader, BytesAfterThePixelsAreNeverRead) {
  ReaderWorld w;
  w.dir.Write("CARPIC_1.ART", Cat(Cat(Text(kSpriteHeader), Plain()), Repeat(77, 100000)));
  w.Load("CARPIC_1.ART");
  EXPECT_EQ(w.files.reads(), static_cast<int>((kSpriteHeader.size() + kArtPixels + 127) / 128));
}

TEST(SpriteReader, ShortOperatingSystemReadsGiveTheSameBytes) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.what);
    ReaderWorld w;
    // A read that delivers fewer bytes than asked for must not be taken for the end of the file,
    // or the well-formed file would turn into 26s after the first few bytes. The expected pixels
    // are the same as with full reads.
    w.files.LimitReads(7);
    w.dir.Write("CARPIC_1.ART", c.file);
    EXPECT_EQ(w.Load("CARPIC_1.ART"), c.pixels);
  }
}

TEST(SpriteReader, KeepsNothingFromOneFileToTheNext) {
  struct Case {
    const char* what;
    Bytes first;
    // Pixels taken from the first file before it is closed; the count decides which state is left
    // behind: unread bytes, a reached end, or a header that never finished.
    int pixels_read;
  };
  const Case cases[] = {
      {"first file closed with bytes left in the buffer", Cat(Text(kSpriteHeader), Plain()), 5},
      {"first file read past its end", Cat(Text(kSpriteHeader), Bytes{1, 2}), 10},
      {"first file empty", {}, 1},
      {"first file ended inside its header", Text("a\r\nb"), 0},
  };
  // Its first pixels are 13 and 10, so a line skip that is still under way, a remembered end or
  // stale buffer bytes would all change the result.
  const Bytes second = Cycle({13, 10, 26, 99});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderWorld w;
    w.dir.Write("CARDEAD1.ART", c.first);
    w.dir.Write("CARDEAD2.ART", SpriteFile(second));
    w.reader.ReadArtHeader("CARDEAD1.ART");
    for (int k = 0; k < c.pixels_read; ++k) w.reader.ReadArtPixel();
    w.reader.CloseArt();
    EXPECT_EQ(w.Load("CARDEAD2.ART"), second);
  }
}

TEST(SpriteReader, HoldsAtMostOneOpenFile) {
  ReaderWorld w;
  WriteStandardData(w.dir);
  for (const std::string& name : SpriteNames()) w.Load(name);
  // Comparing the whole list shows that each sprite is opened exactly once, under its own name and
  // in load order.
  EXPECT_EQ(w.files.opened(), SpriteNames());
  EXPECT_EQ(w.files.closes(), static_cast<int>(SpriteNames().size()));
  EXPECT_EQ(w.files.most_open(), 1);
  EXPECT_EQ(w.files.open_now(), 0);
}

TEST(SpriteReader, OpeningOverAnOpenFileClosesItFirst) {
  ReaderWorld w;
  w.dir.Write("CARDEAD1.ART", SpriteFile(Repeat(1, kArtPixels)));
  w.dir.Write("CARDEAD2.ART", SpriteFile(Plain()));
  // This file is deliberately left open. Opening the next one is allowed and closes it, unlike a
  // second CloseArt, which ends the program. Its pixels are all 1, a value Plain never contains,
  // so leftovers would show.
  w.reader.ReadArtHeader("CARDEAD1.ART");
  w.reader.ReadArtPixel();
  EXPECT_EQ(w.Load("CARDEAD2.ART"), Plain());
  EXPECT_EQ(w.files.most_open(), 1);
  EXPECT_EQ(w.files.open_now(), 0);
}

TEST(SpriteReader, AReadOnlyFileOpensAndReadsNormally) {
  ReaderWorld w;
  w.dir.Write("CARPIC_1.ART", SpriteFile(Plain()));
  // With the write permission gone, an ordinary user can open the file only if the reader asks for
  // read access alone.
  std::filesystem::permissions(w.dir.path() / "CARPIC_1.ART", std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read |
                                                                  std::filesystem::perms::others_read);
  EXPECT_EQ(w.Load("CARPIC_1.ART"), Plain());
  EXPECT_EQ(w.backend.stdout_text(), "");
}

// Ends the program through f and checks the report: the code, the status, and that the display
// is still in graphics mode with what it showed (a mark on the road, where no asset draws).
// Returns the report's location.
std::string ExpectRuntimeError(AssetWorld& w, const std::function<void()>& f, int code) {
  // The mark is set before the failure, so that finding it afterwards shows the screen was neither
  // cleared nor reopened.
  w.display().PutPixel(200, 300, 42);
  const int status = EndStatus(f);
  EXPECT_EQ(status, code);
  const auto report = ParseRuntimeReport(w.backend.stdout_text());
  EXPECT_TRUE(report.has_value()) << "standard output: " << w.backend.stdout_text();
  // The function returns a value, so a fatal ASSERT cannot be used here. A missing report is
  // recorded as a failure and the remaining checks still run; the caller then gets an empty
  // location.
  if (report) {
    EXPECT_EQ(report->code, code);
  }
  EXPECT_TRUE(w.backend.display_open());
  EXPECT_TRUE(w.display().IsOpen());
  EXPECT_EQ(w.Pixel(200, 300), 42);
  // The report belongs on standard output, and nothing of it may reach the console.
  EXPECT_EQ(w.backend.console(), "");
  return report ? report->location : "";
}

TEST(SpriteReader, MisuseEndsTheProgramWithItsCode) {
  struct Case {
    const char* what;
    std::function<void(SpriteReader&)> misuse;
    int code;
  };
  // The code depends on the operation: a pixel read without an open file gives 104, a close gives
  // 103. The pairs show that a closed reader behaves like one that never opened anything.
  const Case cases[] = {
      {"pixel read before any open", [](SpriteReader& r) { r.ReadArtPixel(); }, 104},
      {"pixel read after the close",
       [](SpriteReader& r) {
         r.ReadArtHeader("CARPIC_1.ART");
         r.CloseArt();
         r.ReadArtPixel();
       },
       104},
      {"close before any open", [](SpriteReader& r) { r.CloseArt(); }, 103},
      {"second close",
       [](SpriteReader& r) {
         r.ReadArtHeader("CARPIC_1.ART");
         r.CloseArt();
         r.CloseArt();
       },
       103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderWorld w;
    w.dir.Write("CARPIC_1.ART", SpriteFile(Plain()));
    ExpectRuntimeError(
        w, [&] { c.misuse(w.reader); }, c.code);
  }
}

// Opens the operating system refuses, each ending the program with the system's code.
TEST(SpriteReader, RefusedOpensEndWithTheOperatingSystemsCode) {
  // How the load is carried out: directly, with no file handle left to open, or in a child process
  // without root's rights.
  enum class Run { AsIs, NoFreeFileHandle, Unprivileged };
  struct Case {
    const char* what;
    const char* folder;  // where the reader looks, inside the temporary folder
    std::function<void(const TempDir&)> arrange;
    Run run;
    int code;
  };
  // The file always goes into the temporary folder itself. In the missing folder case the reader
  // looks one level below, in "gone", so the path fails before the name does and the code is 3
  // instead of 2.
  const auto write = [](const TempDir& d) { d.Write("CARPIC_1.ART", SpriteFile(Plain())); };
  const Case cases[] = {
      {"missing file", "", [](const TempDir&) {}, Run::AsIs, 2},
      {"missing folder", "gone", write, Run::AsIs, 3},
      {"too many open files", "", write, Run::NoFreeFileHandle, 4},
      {"a directory in place of the file", "",
       [](const TempDir& d) { std::filesystem::create_directory(d.path() / "CARPIC_1.ART"); }, Run::AsIs, 5},
      {"a file without read permission", "",
       [&](const TempDir& d) {
         write(d);
         std::filesystem::permissions(d.path() / "CARPIC_1.ART", std::filesystem::perms::none);
       },
       Run::Unprivileged, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderWorld w(c.folder);
    c.arrange(w.dir);
    if (c.run == Run::Unprivileged) {
      // Root reads whatever the permissions say, so the load runs as an ordinary user; the child
      // passes the status on only when the report on standard output carries the same code.
      EXPECT_EQ(RunUnprivileged([&] {
                  // Test failures recorded in the child would be lost to this process, so the
                  // outcome is folded into its status. A load that returns normally leaves status
                  // at -1 and writes no report.
                  int status = -1;
                  try {
                    w.Load("CARPIC_1.ART");
                  } catch (const ProgramEnd& end) {
                    status = end.status;
                  }
                  const auto report = ParseRuntimeReport(w.backend.stdout_text());
                  // 0 stands for any mismatch; the expected code is 5, so it fails the comparison
                  // in the parent.
                  return report && report->code == status && w.display().IsOpen() ? status : 0;
                }),
                c.code);
      continue;
    }
    ExpectRuntimeError(
        w,
        [&] {
          // The limit is set inside the function under test, after the world has been built.
          // Leaving the function releases it again, also when the load leaves by an exception, so
          // the checks that follow run with normal limits.
          std::optional<OpenFileLimit> limit;
          if (c.run == Run::NoFreeFileHandle) {
            limit.emplace();
            if (!limit->active()) ADD_FAILURE() << "could not lower the limit of open files";
          }
          w.Load("CARPIC_1.ART");
        },
        c.code);
  }
}

// The place a failure happened: failures at one place share a fixed location in the report, and
// two places never share one.
struct FailureCase {
  // A label used only within this test: cases with the same label must report the same location.
  std::string site;
  std::string what;
  int code;
  std::function<void(AssetWorld&)> run;  // arranges the failure and runs into it
  int images_that_fit = -1;              // when >= 0: the heap holds only this many images
};

void WriteCarpic(AssetWorld& w, const std::string& header) {
  w.dir.Write("CARPIC_1.ART", SpriteFile(Plain(), header));
}

void LoadCarpic(AssetWorld& w) {
  SpriteReader reader(*w.platform);
  LoadArtPicture(reader, "CARPIC_1.ART");
}

// The read failures are aimed by byte position. The reader fetches 128 bytes at a time, so a
// header padded to the right length decides which line needs the second read. The cases expect a
// world in which the standard data files are already in place.
std::vector<FailureCase> FailureCases() {
  const std::string lines_2_and_3 = "b\r\nc\r\n";
  std::vector<FailureCase> cases = {
      {"sprite open", "missing file", 2,
       [](AssetWorld& w) {
         // The file is removed first because the world already holds it; the directory case below
         // also needs the name to be free.
         w.dir.Remove("CARPIC_1.ART");
         LoadCarpic(w);
       }},
      {"sprite open", "a directory in place of the file", 5,
       [](AssetWorld& w) {
         w.dir.Remove("CARPIC_1.ART");
         std::filesystem::create_directory(w.dir.path() / "CARPIC_1.ART");
         LoadCarpic(w);
       }},
      {"header line 1", "the first read fails", 5,
       [](AssetWorld& w) {
         w.files.FailRead(1, 5);
         LoadCarpic(w);
       }},
      {"header line 1", "a read inside a 200-byte first line fails", 30,
       [lines_2_and_3](AssetWorld& w) {
         // The line is longer than one buffer, so byte 129 is still part of line one.
         WriteCarpic(w, std::string(200, 'h') + "\r\n" + lines_2_and_3);
         w.files.FailRead(2, 30);
         LoadCarpic(w);
       }},
      {"header line 1", "the look for an LF after a CR as byte 128 fails", 30,
       [lines_2_and_3](AssetWorld& w) {
         // 127 letters put the CR at byte 128. Whether an LF follows is known only after the
         // second read, which still counts as line one.
         WriteCarpic(w, std::string(127, 'h') + "\r\n" + lines_2_and_3);
         w.files.FailRead(2, 30);
         LoadCarpic(w);
       }},
      {"header line 2", "the read that starts the second line fails", 5,
       [lines_2_and_3](AssetWorld& w) {
         // One letter fewer: 126 letters, CR and LF fill the 128 bytes exactly, and the second
         // read is the first one made for line two.
         WriteCarpic(w, std::string(126, 'h') + "\r\n" + lines_2_and_3);
         w.files.FailRead(2, 5);
         LoadCarpic(w);
       }},
      {"header line 3", "the read that starts the third line fails", 5,
       [](AssetWorld& w) {
         // 3 bytes for line one and 123 + 2 for line two make 128, so the second read belongs to
         // line three.
         WriteCarpic(w, "a\r\n" + std::string(123, 'b') + "\r\nc\r\n");
         w.files.FailRead(2, 5);
         LoadCarpic(w);
       }},
      {"pixel read", "a read among the pixels fails", 30,
       [](AssetWorld& w) {
         // The header ends within the first read, so the third one, bytes 257 to 384, holds
         // nothing but pixels.
         w.files.FailRead(3, 30);
         LoadCarpic(w);
       }},
      {"pixel read", "the last read that holds pixels fails", 5,
       [](AssetWorld& w) {
         // Rounding up the header and pixel bytes to whole buffers gives the number of the last
         // read a load makes.
         w.files.FailRead(static_cast<int>((kSpriteHeader.size() + kArtPixels + 127) / 128), 5);
         LoadCarpic(w);
       }},
      {"pixel read", "a pixel read with no file open", 104,
       [](AssetWorld& w) { SpriteReader(*w.platform).ReadArtPixel(); }},
      {"close", "the close fails", 5,
       [](AssetWorld& w) {
         w.files.FailClose(1, 5);
         LoadCarpic(w);
       }},
      {"close", "a close with no file open", 103,
       [](AssetWorld& w) { SpriteReader(*w.platform).CloseArt(); }},
      {"close of a file left open", "opening the next file cannot close the one still open", 5,
       [](AssetWorld& w) {
         SpriteReader reader(*w.platform);
         reader.ReadArtHeader("CARPIC_1.ART");
         // Armed once the first file is open, this hits the close that the second ReadArtHeader
         // makes by itself. That close has a location apart from the one in CloseArt.
         w.files.FailClose(1, 5);
         reader.ReadArtHeader("CARPIC_2.ART");
       }},
      {"title open", "missing picture", 2,
       [](AssetWorld& w) {
         w.dir.Remove("RAVONIK.PIC");
         TitleBandBuffer band;
         DrawTitlePicture(*w.platform, band);
       }},
      {"title open", "a directory in place of the picture", 5,
       [](AssetWorld& w) {
         w.dir.Remove("RAVONIK.PIC");
         std::filesystem::create_directory(w.dir.path() / "RAVONIK.PIC");
         TitleBandBuffer band;
         DrawTitlePicture(*w.platform, band);
       }},
      {"title read", "the first band's read fails", 30,
       [](AssetWorld& w) {
         w.files.FailRead(1, 30);
         TitleBandBuffer band;
         DrawTitlePicture(*w.platform, band);
       }},
      {"title read", "the third band's read fails", 5,
       [](AssetWorld& w) {
         w.files.FailRead(3, 5);
         TitleBandBuffer band;
         DrawTitlePicture(*w.platform, band);
       }},
      {"title close", "the close fails", 5,
       [](AssetWorld& w) {
         w.files.FailClose(1, 5);
         TitleBandBuffer band;
         DrawTitlePicture(*w.platform, band);
       }},
  };
  // Every image in the order it is made, named by the statement that takes it from the heap.
  const char* const image_sites[kAllImages] = {
      "BlankImage",      "PlayerImage",   "TrafficImage", "TrafficImage", "TrafficImage", "BonusImage",
      "BonusImageSaved", "ObstacleImage", "EdgeFrame",    "EdgeFrame",    "EdgeFrame",    "EdgeFrame",
      "EdgeFrame",       "EdgeFrame",     "EdgeFrame",    "EdgeFrame",    "EdgeFrame",    "EdgeFrame"};
  // Case n has room for images 0 to n - 1, so image n is the first to be refused. Images taken by
  // the same statement share a label, as the three of TrafficImage do, and must report one
  // location.
  for (int n = 0; n < kAllImages; ++n)
    cases.push_back({std::string("memory for ") + image_sites[n], "no memory for image " + std::to_string(n),
                     203,
                     [](AssetWorld& w) {
                       SpriteReader reader(*w.platform);
                       GameImages images;
                       PrepareImages(*w.platform, reader, images);
                     },
                     n});
  return cases;
}

TEST(FatalRuntimeError, EveryFailureSiteReportsAFixedLocationOfItsOwn) {
  // Used only for its display, from which the image sizes are worked out; the cases run in worlds
  // of their own.
  AssetWorld probe({.seed = 1}, false);
  std::map<std::string, std::set<std::string>> locations;  // site -> locations seen
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.site + ": " + c.what);
    PlatformOptions options{.seed = 1};
    // One byte less than the first n + 1 images need: with n = 0 not even the first image fits,
    // with n = 1 the second is refused.
    if (c.images_that_fit >= 0)
      options.image_memory_limit = ImageBytesOfFirst(probe.display(), c.images_that_fit + 1) - 1;
    AssetWorld w(options);
    // The set swallows repeats, so a site with several cases ends up with one entry if its
    // location is fixed.
    locations[c.site].insert(ExpectRuntimeError(
        w, [&] { c.run(w); }, c.code));
  }
  std::map<std::string, std::string> site_at;  // location -> site
  for (const auto& [site, found] : locations) {
    EXPECT_EQ(found.size(), 1u) << site << ": one fixed location";
    for (const std::string& location : found) {
      // If the location is already taken, emplace keeps the old entry and returns it, which lets
      // the message name both sites.
      const auto [it, fresh] = site_at.emplace(location, site);
      EXPECT_TRUE(fresh) << site << " and " << it->second << " share " << location;
    }
  }
  // Ten sites for files (the sprite open, three header lines, the pixel read, two closes and three
  // for the title) and seven for image memory.
  EXPECT_EQ(locations.size(), 17u);
}

TEST(FatalRuntimeError, WritesTheCodeAsThreeDigitsAndEndsWithIt) {
  struct Case {
    int code;
    const char* begins;
  };
  const Case cases[] = {{2, "Runtime error 002 at "},   {3, "Runtime error 003 at "},
                        {5, "Runtime error 005 at "},   {30, "Runtime error 030 at "},
                        {103, "Runtime error 103 at "}, {203, "Runtime error 203 at "},
                        {255, "Runtime error 255 at "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    AssetWorld w({.seed = 1}, false);
    // The site is the same for all codes, since only the number's form and the status are under
    // test.
    ExpectRuntimeError(
        w, [&] { FatalRuntimeError(*w.platform, c.code, ErrorSite::kArtOpen); }, c.code);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(w.backend.stdout_text().rfind(c.begins, 0), 0u) << w.backend.stdout_text();
  }
}

TEST(FatalRuntimeError, AMissingSpriteEndsTheWholeProgramWithStatus2) {
  for (const char* name : {"KPDPIC_1.ART", "CARPIC_1.ART"}) {
    SCOPED_TRACE(name);
    HeadlessWorld w;
    w.dir.Remove(name);
    // This press would end the program with status 0 if the start-up got as far as the title wait.
    // No mouse read at the end shows that it did not.
    w.PushMouse(kRightButton, 0, 0, 1);
    EXPECT_EQ(w.Run(), 2);
    const auto report = ParseRuntimeReport(w.backend.stdout_text());
    ASSERT_TRUE(report.has_value()) << w.backend.stdout_text();
    EXPECT_EQ(report->code, 2);
    EXPECT_TRUE(w.backend.display_open()) << "the display is not closed";
    EXPECT_EQ(w.backend.console(), "");
    EXPECT_EQ(w.backend.mouse_reads(), 0u);
  }
}

}  // namespace
}  // namespace ravonik::testing
