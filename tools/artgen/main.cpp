// ravonik-artgen: writes the game's twenty data files from the sources in data/, plus the icons.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "art_files.h"
#include "art_map.h"
#include "art_png.h"
#include "art_rules.h"
#include "assets/data_files.h"
#include "title_picture.h"

namespace {

namespace fs = std::filesystem;
using namespace ravonik::art;
using ravonik::kCarFiles, ravonik::kSpriteFiles, ravonik::kSpriteWindow, ravonik::kTitlePictureFile;

constexpr const char* kUsage =
    "usage: ravonik-artgen SOURCE_DIR OUT_DIR [--window-icon HEADER] [--icons DIR] [--icon-sizes LIST]\n"
    "                      [--maskable-sizes LIST]\n"
    "  Reads the sprite maps SOURCE_DIR/sprites/*.txt, draws the title picture and writes the nineteen\n"
    "  .ART files and RAVONIK.PIC into OUT_DIR. --window-icon writes a C++ header with the window\n"
    "  icon; --icons writes ravonik-SIZE.png for the desktop at each size of the comma-separated\n"
    "  --icon-sizes (default 48,96), and ravonik-maskable-SIZE.png, for a phone's home screen that\n"
    "  cuts icons to its own shape, at each size of --maskable-sizes (default none).\n";

// Writes only when the bytes differ, so that what depends on an unchanged file is not rebuilt.
void WriteIfChanged(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  if (fs::exists(path) && ReadFileBytes(path.string()) == bytes) return;
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  WriteFileBytes(path.string(), bytes);
}

// The player's car, the kept window of CARPIC_1.ART, centred on a square of `size` pixels; colour 0
// stays 0 (transparent). From 48 pixels up each car pixel is drawn size/48 times over (whole
// times, so the pixels stay even); below, the car shrinks to size/48 taking the nearest pixels.
IndexedImage IconImage(const IndexedImage& car, int size) {
  const int num = size >= 48 ? size / 48 : size, den = size >= 48 ? 1 : 48;  // the scale, num/den
  IndexedImage icon(size, size, 0);
  const int width = kSpriteWindow.width() * num / den, height = kSpriteWindow.height() * num / den;
  const int x0 = (size - width) / 2, y0 = (size - height) / 2;
  const auto source = [&](int i) { return (2 * i + 1) * den / (2 * num); };  // the car pixel under i's centre
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      icon.at(x0 + x, y0 + y) = car.at(kSpriteWindow.left - 1 + source(x), kSpriteWindow.top - 1 + source(y));
  return icon;
}

// The player's car on an opaque black square of `size` pixels, for a launcher that cuts the icon
// to a circle or another shape of its own: the car is drawn a whole number of times over and fits
// well inside the middle circle of 80 % of the width that every such shape keeps.
IndexedImage MaskableIconImage(const IndexedImage& car, int size) {
  const int scale = std::max(1, size * 3 / 5 / kSpriteWindow.height());
  IndexedImage icon(size, size, 0);
  const int width = kSpriteWindow.width() * scale, height = kSpriteWindow.height() * scale;
  const int x0 = (size - width) / 2, y0 = (size - height) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      icon.at(x0 + x, y0 + y) = car.at(kSpriteWindow.left - 1 + x / scale, kSpriteWindow.top - 1 + y / scale);
  return icon;
}

// "16,32,48" as sizes; each a whole number of 16 to 1024 pixels.
std::vector<int> ParseSizes(const std::string& list) {
  std::vector<int> sizes;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, end - start);
    if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(item) < 16 || std::stoi(item) > 1024)
      throw ArtError("--icon-sizes: \"" + item + "\" is not a size of 16 to 1024 pixels");
    sizes.push_back(std::stoi(item));
    start = end + 1;
  }
  return sizes;
}

std::string WindowIconHeader(const IndexedImage& icon) {
  std::string out =
      "// The window icon: the player's car from CARPIC_1.ART in palette indices, 0 transparent.\n"
      "// Written by ravonik-artgen; edit data/sprites/CARPIC_1.txt instead.\n"
      "#pragma once\n\nnamespace ravonik {\n\n";
  out += "inline constexpr int kWindowIconWidth = " + std::to_string(icon.width) +
         ", kWindowIconHeight = " + std::to_string(icon.height) + ";\n";
  out += "inline constexpr unsigned char kWindowIconPixels[" + std::to_string(icon.pixels.size()) + "] = {\n";
  for (int y = 0; y < icon.height; ++y) {
    out += "   ";
    for (int x = 0; x < icon.width; ++x) {
      out += ' ';
      out += std::to_string(icon.at(x, y));
      out += ',';
    }
    out += "\n";
  }
  out += "};\n\n}  // namespace ravonik\n";
  return out;
}

SpriteSet ReadMaps(const fs::path& dir) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  const std::set<std::string> known(kSpriteFiles.begin(), kSpriteFiles.end());
  SpriteSet sprites;
  for (const fs::path& path : paths) {
    const auto bytes = ReadFileBytes(path.string());
    SpriteMap map = ParseSpriteMap(std::string(bytes.begin(), bytes.end()), path.string());
    if (!known.count(map.file))
      throw ArtError(path.string() + ": " + map.file + " is not one of the game's sprites");
    if (!sprites.emplace(map.file, map.image).second)
      throw ArtError(path.string() + ": a second map for " + map.file);
  }
  return sprites;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() < 2 || args.size() % 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const fs::path source = args[0], out = args[1];
  std::string icon_header, icon_dir, icon_sizes = "48,96", maskable_sizes;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (args[i] == "--window-icon")
      icon_header = args[i + 1];
    else if (args[i] == "--icons")
      icon_dir = args[i + 1];
    else if (args[i] == "--icon-sizes")
      icon_sizes = args[i + 1];
    else if (args[i] == "--maskable-sizes")
      maskable_sizes = args[i + 1];
    else {
      std::fprintf(stderr, "ravonik-artgen: unknown option %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
  }
  const std::vector<int> sizes = ParseSizes(icon_sizes);
  const std::vector<int> maskable = maskable_sizes.empty() ? std::vector<int>{} : ParseSizes(maskable_sizes);
  const SpriteSet sprites = ReadMaps(source / "sprites");
  const std::vector<std::string> problems = CheckArtRules(sprites);
  for (const std::string& p : problems) std::fprintf(stderr, "ravonik-artgen: %s\n", p.c_str());
  if (!problems.empty()) return 1;

  fs::create_directories(out);
  for (const auto& [name, image] : sprites) WriteIfChanged(out / name, EncodeSprite(image));
  WriteIfChanged(out / kTitlePictureFile, EncodePicture(DrawTitlePicture()));

  const IndexedImage& car = sprites.at(kCarFiles[0]);
  if (!icon_header.empty()) {
    const std::string text = WindowIconHeader(IconImage(car, 48));
    WriteIfChanged(icon_header, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  if (!icon_dir.empty()) {
    fs::create_directories(icon_dir);
    const auto write = [&](const std::string& name, const IndexedImage& image, ZeroMeaning zero) {
      const fs::path path = fs::path(icon_dir) / name;
      const fs::path temp = path.string() + ".new";
      WriteIndexedPng(temp.string(), image, zero);
      WriteIfChanged(path, ReadFileBytes(temp.string()));
      fs::remove(temp);
    };
    for (const int size : sizes)
      write("ravonik-" + std::to_string(size) + ".png", IconImage(car, size), ZeroMeaning::kTransparent);
    for (const int size : maskable)
      write("ravonik-maskable-" + std::to_string(size) + ".png", MaskableIconImage(car, size),
            ZeroMeaning::kBlack);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ravonik-artgen: error: %s\n", e.what());
    return 1;
  }
}
