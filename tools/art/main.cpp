// ravonik-art: converts the game's sprite files and title picture to PNG and back, and draws the contact
// sheet.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "art_files.h"
#include "art_map.h"
#include "art_png.h"
#include "sheet.h"

namespace {

using namespace ravonik::art;

// Turns a command line into one conversion or drawing. Run picks the handler by the first
// argument, and each handler reads and checks its input before it writes, so a rejected input
// leaves the output file untouched. Failures travel up as exceptions to main, which prints them
// and returns 1, while a misused command line returns 2 through Usage.
constexpr const char* kUsage =
    "usage: ravonik-art COMMAND ARGUMENTS\n"
    "\n"
    "  to-png FILE.ART|RAVONIK.PIC OUT.png\n"
    "      Writes the picture as a PNG in the game's default palette (8-bit indexed). In sprite PNGs\n"
    "      colour 0 is transparent; colour 16 is the black that is always drawn.\n"
    "  from-png IN.png OUT.ART|OUT.PIC\n"
    "      Reads a PNG of 46x46 (sprite) or 321x480 (title picture) pixels. An indexed PNG in the\n"
    "      default palette keeps its indices; any other colour becomes the nearest palette colour and\n"
    "      the number of pixels that had to change is reported. Transparent pixels become colour 0.\n"
    "  to-map FILE.ART|IN.png MAP.txt\n"
    "      Writes the sprite as a text pixel map, the editable source in data/sprites. An existing\n"
    "      MAP.txt keeps its comments, file name and legend symbols.\n"
    "  sheet DATA_DIR OUT.png\n"
    "      Draws all nineteen sprites, the title picture and a race screen on one PNG.\n"
    "  screen DATA_DIR OUT.png\n"
    "      Draws only the race screen (640x480): the game, played headless on the files in DATA_DIR\n"
    "      by the README's screenshot script, at its race shot.\n"
    "  --help\n"
    "      Shows this text.\n";

// Returns the exit code so that Run can end with "return Usage(...)". The text goes to stderr
// here, but to stdout when help was asked for.
int Usage(const std::string& complaint) {
  std::fprintf(stderr, "ravonik-art: %s\n\n%s", complaint.c_str(), kUsage);
  return 2;
}

// Hands back two results: the picture, and through `zero` how its colour 0 must be written. A PNG
// path is refused here along with unknown kinds.
IndexedImage ReadGamePicture(const std::string& path, ZeroMeaning* zero) {
  switch (KindOfPath(path)) {
    case FileKind::kSprite:
      *zero = ZeroMeaning::kTransparent;
      return ReadSpriteFile(path);
    case FileKind::kPicture:
      *zero = ZeroMeaning::kBlack;
      return ReadPictureFile(path);
    default:
      throw ArtError(path + ": expected a sprite file (.ART) or the title picture (.PIC)");
  }
}

// Reads a PNG for a sprite, reporting what the palette mapping did.
IndexedImage SpriteFromPng(const std::string& path) {
  PngConversion png = ReadPngToIndices(path, ZeroMeaning::kTransparent);
  if (png.image.width != kSpriteSize || png.image.height != kSpriteSize)
    throw ArtError(path + ": " + std::to_string(png.image.width) + "x" + std::to_string(png.image.height) +
                   " pixels; a sprite PNG must be 46x46");
  // Printed after the size check, so a PNG of the wrong size gives only the error.
  std::printf("%ld pixels changed\n", png.changed);
  if (!png.had_transparency)
    std::fprintf(stderr,
                 "ravonik-art: note: %s has no transparent pixels, so the sprite has no colour 0; "
                 "opaque black became colour 16\n",
                 path.c_str());
  return png.image;
}

// The kind of the input carries through to the writer: index 0 of a sprite ends up transparent,
// index 0 of the title picture black.
int ToPng(const std::string& in, const std::string& out) {
  ZeroMeaning zero{};
  const IndexedImage image = ReadGamePicture(in, &zero);
  WriteIndexedPng(out, image, zero);
  return 0;
}

// The output path alone chooses between sprite and title picture, since the input is a PNG in both
// cases.
int FromPng(const std::string& in, const std::string& out) {
  const FileKind kind = KindOfPath(out);
  if (kind == FileKind::kSprite) {
    WriteSpriteFile(out, SpriteFromPng(in));
    return 0;
  }
  // Tested before the PNG is read, so a wrong output name fails at once.
  if (kind != FileKind::kPicture) throw ArtError(out + ": the output must be a .ART or a .PIC file");
  // With kBlack colour 0 stays among the candidates for the nearest match, unlike in
  // SpriteFromPng.
  PngConversion png = ReadPngToIndices(in, ZeroMeaning::kBlack);
  if (png.image.width != kPictureWidth || png.image.height != kPictureHeight)
    throw ArtError(in + ": " + std::to_string(png.image.width) + "x" + std::to_string(png.image.height) +
                   " pixels; the title picture PNG must be 321x480");
  std::printf("%ld pixels changed\n", png.changed);
  WritePictureFile(out, png.image);
  return 0;
}

int ToMap(const std::string& in, const std::string& out) {
  IndexedImage image;
  switch (KindOfPath(in)) {
    case FileKind::kSprite:
      image = ReadSpriteFile(in);
      break;
    case FileKind::kPng:
      image = SpriteFromPng(in);
      break;
    default:
      throw ArtError(in + ": expected a sprite file (.ART) or a 46x46 PNG");
  }
  SpriteMap previous;
  // The old map has to be read before WriteFileBytes below replaces the same file; MapFromImage
  // gets it together with the new pixels.
  if (std::filesystem::exists(out)) {
    const auto bytes = ReadFileBytes(out);
    previous = ParseSpriteMap(std::string(bytes.begin(), bytes.end()), out);
  } else {
    // Only a new map takes its sprite name from the input: both CARPIC_1.ART and CARPIC_1.png give
    // CARPIC_1.ART. ravonik-artgen refuses a map whose name is not one of the game's sprites, so a
    // PNG called car.png would need the name in its map edited.
    const std::string base = std::filesystem::path(in).stem().string();
    previous.file =
        KindOfPath(in) == FileKind::kSprite ? std::filesystem::path(in).filename().string() : base + ".ART";
  }
  const std::string text = FormatSpriteMap(MapFromImage(image, previous));
  WriteFileBytes(out, std::vector<std::uint8_t>(text.begin(), text.end()));
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  // Comes before the count of arguments, because help needs none.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The count includes the command itself. An unknown command with another number of arguments
  // also ends here, not at the last line.
  if (args.size() != 3) return Usage("\"" + command + "\" takes two arguments");
  if (command == "to-png") return ToPng(args[1], args[2]);
  if (command == "from-png") return FromPng(args[1], args[2]);
  if (command == "to-map") return ToMap(args[1], args[2]);
  if (command == "sheet") {
    // The sheet paints the ground of windowed sprites with colour 0, which must come out as opaque
    // black.
    WriteIndexedPng(args[2], MakeContactSheet(args[1]), ZeroMeaning::kBlack);
    return 0;
  }
  if (command == "screen") {
    WriteIndexedPng(args[2], RaceScreen(args[1]), ZeroMeaning::kBlack);
    return 0;
  }
  return Usage("unknown command \"" + command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Skips the program name, so args[0] is the command.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ravonik-art: error: %s\n", e.what());
    return 1;
  }
}
