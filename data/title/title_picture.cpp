// The title picture: the name RAVONIK over a night sky, a sunset race scene below it, and a calm dark
// dashboard strip at the bottom where the heads-up display is drawn (panel, life icons, gear dial).
//
// Every colour is an index of the default palette. The picture is drawn the same way every time: the
// few "random" details (stars) come from a fixed linear congruential sequence.
#include "title_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/font.h"

namespace ravonik::art {
namespace {

// Picture rows of the scene's main lines.
constexpr int kHorizon = 214;       // where the sky meets the ground
constexpr int kDashTop = 344;       // first row of the dark strip that carries the heads-up display
constexpr double kVanishX = 160.5;  // the road runs towards this column on the horizon

// Palette ramps, darkest or farthest first.
const std::vector<std::uint8_t> kNightSky = {176, 104, 105, 106, 107, 108, 5, 37, 38};
const std::vector<std::uint8_t> kSunRamp = {14, 44, 43, 42, 41, 39};
const std::vector<std::uint8_t> kLetterRamp = {15, 14, 44, 43, 42, 41, 40};

// A fixed pseudo-random sequence, so the picture never changes between builds.
class Sequence {
 public:
  explicit Sequence(std::uint32_t seed) : state_(seed) {}
  int Next(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    return int((state_ >> 8) % std::uint32_t(n));
  }

 private:
  std::uint32_t state_;
};

// Text in the display's 8x8 font, the same letters the game writes its panel in.
void DrawText(Canvas& c, int x, int y, const std::string& text, std::uint8_t colour) {
  for (char ch : text) {
    const auto glyph = FontGlyph(static_cast<unsigned char>(ch));
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[std::size_t(row)] & (0x80 >> col)) c.Set(x + col, y + row, colour);
    x += 8;
  }
}

int TextWidth(const std::string& text) {
  return 8 * int(text.size());
}

void DrawSky(Canvas& c) {
  for (int y = 0; y < kHorizon; ++y) {
    // Deep night above the name, warming towards the horizon; the curve keeps the top dark longer.
    const double t = std::pow(double(y) / kHorizon, 1.6);
    for (int x = 0; x < c.width(); ++x) c.Set(x, y, Canvas::Ramp(x, y, t, kNightSky));
  }
  Sequence stars(1987);
  for (int i = 0; i < 140; ++i) {
    const int x = stars.Next(c.width()), y = stars.Next(150);
    const int kind = stars.Next(10);
    const std::uint8_t colour = kind < 5 ? 24 : kind < 8 ? 28 : kind < 9 ? 101 : 15;
    c.Set(x, y, colour);
    if (kind == 9 && y > 2) {  // a few bright ones twinkle with short rays
      c.Set(x - 1, y, 22);
      c.Set(x + 1, y, 22);
      c.Set(x, y - 1, 22);
      c.Set(x, y + 1, 22);
    }
  }
}

void DrawSun(Canvas& c) {
  constexpr double cx = kVanishX, radius = 62;
  for (int y = int(kHorizon - radius); y < kHorizon; ++y) {
    const double dy = kHorizon - y - 0.5;
    const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
    // Bands cut out of the lower half, thicker towards the horizon.
    const int up = kHorizon - y;
    const bool cut = up == 28 || (up >= 20 && up <= 21) || (up >= 12 && up <= 14) || (up >= 4 && up <= 7);
    if (cut) continue;
    const double t = 1.0 - dy / radius;
    for (int x = int(cx - half); x <= int(cx + half); ++x) c.Set(x, y, Canvas::Ramp(x, y, t, kSunRamp));
  }
}

// Height of the mountain ridge at column x: high peaks at both sides, a low saddle behind the sun.
double Ridge(double x) {
  const double peaks[][3] = {{18, 150, 46},  {78, 182, 34},  {120, 200, 26},
                             {206, 196, 30}, {252, 176, 36}, {305, 146, 44}};
  double top = kHorizon;
  for (const auto& p : peaks) {
    const double y = p[1] + std::abs(x - p[0]) * (kHorizon - p[1]) / p[2];
    top = std::min(top, y);
  }
  return top + 2.5 * std::sin(x * 0.37) + 1.5 * std::sin(x * 1.1);
}

void DrawMountains(Canvas& c) {
  for (int x = 0; x < c.width(); ++x) {
    const int top = int(Ridge(x + 0.5));
    const bool lit = Ridge(x + 1.5) < Ridge(x - 0.5);  // slopes facing the sun catch its light
    for (int y = top; y < kHorizon; ++y) {
      std::uint8_t colour = 176;
      if (y == top)
        colour = lit ? 107 : 105;
      else if (y == top + 1 && lit)
        colour = 105;
      else if (y > kHorizon - 8)
        colour = Canvas::Dither(x, y, (y - (kHorizon - 8)) / 8.0, 176, 104);
      c.Set(x, y, colour);
    }
  }
}

// The x of the road edge `side` (-1 left, +1 right) at row y, in perspective.
double RoadEdge(int side, double y) {
  const double t = (y - kHorizon) / double(kDashTop - kHorizon);
  return kVanishX + side * (2.0 + 150.0 * t);
}

void DrawGround(Canvas& c) {
  // Dark ground with a glowing grid that runs into the distance.
  for (int y = kHorizon; y < kDashTop; ++y)
    for (int x = 0; x < c.width(); ++x) c.Set(x, y, 0);
  c.FillRect(0, kHorizon, c.width() - 1, kHorizon, 37);
  for (int k = 1; k < 30; ++k) {
    const int y = kHorizon + int(0.6 * k * k);
    if (y >= kDashTop) break;
    const std::uint8_t colour = k < 4 ? 106 : k < 9 ? 107 : 108;
    c.FillRect(0, y, c.width() - 1, y, colour);
  }
  for (int k = -24; k <= 24; ++k) {
    const double bottom_x = kVanishX + k * 36.0;
    for (int y = kHorizon + 1; y < kDashTop; ++y) {
      const double t = (y - kHorizon) / double(kDashTop - kHorizon);
      const int x = int(std::floor(kVanishX + (bottom_x - kVanishX) * t));
      c.Set(x, y, t < 0.3 ? 106 : t < 0.6 ? 107 : 108);
    }
  }
  // The road: dark asphalt, striped kerbs and a dashed middle line, all in perspective.
  for (int y = kHorizon + 1; y < kDashTop; ++y) {
    const double t = (y - kHorizon) / double(kDashTop - kHorizon);
    const int left = int(RoadEdge(-1, y)), right = int(RoadEdge(1, y));
    const int kerb = std::max(1, int(9 * t));
    // Stripes repeat at equal distances along the road, so in rows they shrink towards the horizon.
    const double distance = 60.0 / (t + 0.05);
    const bool red = int(distance) % 16 < 8;
    for (int x = left; x <= right; ++x) {
      std::uint8_t colour = Canvas::Dither(x, y, 0.35 * t, 16, 18);
      if (x < left + kerb || x > right - kerb) colour = red ? 40 : 15;
      c.Set(x, y, colour);
    }
    const bool dash = int(distance) % 24 < 11;
    const int half = std::max(0, int(2.2 * t));
    if (dash)
      for (int x = int(kVanishX) - half; x <= int(kVanishX) + half; ++x) c.Set(x, y, t < 0.25 ? 43 : 44);
  }
}

// A car seen from behind, `w` pixels wide, its bottom (tyres) on row `base`, centred on column cx.
void DrawCarFromBehind(Canvas& c, double cx, int base, double w, std::uint8_t body, std::uint8_t shade) {
  const double s = w / 64.0;  // the drawing below is laid out for a car 64 pixels wide
  auto X = [&](double u) { return cx + u * s; };
  auto Y = [&](double v) { return base - v * s; };
  auto poly = [&](std::initializer_list<Point> pts, std::uint8_t colour) {
    std::vector<Point> mapped;
    for (const Point& p : pts) mapped.push_back({X(p.x), Y(p.y)});
    c.FillPolygon(mapped, colour);
  };
  // Shadow and tyres.
  c.FillEllipse(X(0), Y(1), 36 * s, 4 * s, 16);
  poly({{-31, 0}, {-20, 0}, {-20, 14}, {-31, 14}}, 16);
  poly({{20, 0}, {31, 0}, {31, 14}, {20, 14}}, 16);
  poly({{-30, 1}, {-29, 1}, {-29, 13}, {-30, 13}}, 20);
  poly({{29, 1}, {30, 1}, {30, 13}, {29, 13}}, 20);
  // Lower body and bumper.
  poly({{-32, 6}, {32, 6}, {33, 22}, {30, 27}, {-30, 27}, {-33, 22}}, body);
  poly({{-30, 6}, {30, 6}, {31, 10}, {-31, 10}}, shade);
  // Cabin and rear window.
  poly({{-26, 27}, {26, 27}, {19, 42}, {-19, 42}}, body);
  poly({{-22, 28}, {22, 28}, {17, 39}, {-17, 39}}, 104);
  poly({{-13, 37}, {16, 37}, {17, 39}, {-12, 39}}, 55);
  // Rear wing on two struts.
  poly({{-30, 30}, {30, 30}, {30, 34}, {-30, 34}}, 16);
  poly({{-30, 33}, {30, 33}, {30, 34}, {-30, 34}}, 22);
  poly({{-14, 25}, {-11, 25}, {-11, 30}, {-14, 30}}, 16);
  poly({{11, 25}, {14, 25}, {14, 30}, {11, 30}}, 16);
  // Tail lights with their glow, a number plate, the racing stripes.
  poly({{-31, 14}, {-18, 14}, {-18, 20}, {-32, 20}}, 40);
  poly({{18, 14}, {31, 14}, {32, 20}, {18, 20}}, 40);
  poly({{-29, 16}, {-21, 16}, {-21, 18}, {-29, 18}}, 12);
  poly({{21, 16}, {29, 16}, {29, 18}, {21, 18}}, 12);
  poly({{-9, 11}, {9, 11}, {9, 17}, {-9, 17}}, 15);
  poly({{-7, 13}, {7, 13}, {7, 15}, {-7, 15}}, 24);
  poly({{-6, 20}, {-3, 20}, {-3, 27}, {-6, 27}}, 16);
  poly({{3, 20}, {6, 20}, {6, 27}, {3, 27}}, 16);
  poly({{-5, 27}, {-3, 27}, {-3, 28}, {-5, 28}}, 16);
  // Exhaust flames.
  poly({{-17, 6}, {-12, 6}, {-13, 3}, {-15, 1}, {-17, 3}}, 42);
  poly({{-16, 5}, {-13, 5}, {-14, 3}, {-15, 2}}, 44);
}

// Lights trailing behind a car that drives away, on the road towards the horizon.
void DrawLightTrails(Canvas& c, double x1, double x2, int y_from, int y_to, std::uint8_t colour) {
  for (int y = y_from; y <= y_to; ++y) {
    const double t = (y - y_from) / double(std::max(1, y_to - y_from));
    for (double xe : {x1, x2}) {
      const double x = kVanishX + (xe - kVanishX) * (0.55 + 0.45 * t);
      if (Canvas::Dither(int(x), y, 0.25 + 0.5 * t, 0, 1)) c.Set(int(x), y, colour);
    }
  }
}

// The name in bold rounded strokes, slanted for speed. Each letter is a few thick line segments laid
// out in a box 34 pixels wide and 52 tall (the I is 10 wide).
struct Stroke {
  double x1, y1, x2, y2;
};

struct Letter {
  int width;
  std::vector<Stroke> strokes;
};

const std::vector<Letter>& NameLetters() {
  static const std::vector<Letter> letters = {
      {34,
       {{5, 47, 5, 5},
        {5, 5, 22, 5},
        {22, 5, 29, 12},
        {29, 12, 29, 20},
        {29, 20, 22, 27},
        {22, 27, 5, 27},
        {17, 27, 29, 47}}},  // R
      {34,
       {{5, 47, 5, 14},
        {5, 14, 13, 5},
        {13, 5, 21, 5},
        {21, 5, 29, 14},
        {29, 14, 29, 47},
        {5, 30, 29, 30}}},                                                        // A
      {34, {{5, 5, 5, 27}, {5, 27, 17, 47}, {17, 47, 29, 27}, {29, 27, 29, 5}}},  // V
      {34,
       {{5, 13, 5, 39},
        {5, 39, 13, 47},
        {13, 47, 21, 47},
        {21, 47, 29, 39},
        {29, 39, 29, 13},
        {29, 13, 21, 5},
        {21, 5, 13, 5},
        {13, 5, 5, 13}}},                                       // O
      {34, {{5, 47, 5, 5}, {5, 5, 29, 47}, {29, 47, 29, 5}}},   // N
      {10, {{5, 5, 5, 47}}},                                    // I
      {34, {{5, 5, 5, 47}, {5, 30, 29, 5}, {13, 23, 29, 47}}},  // K
  };
  return letters;
}

double DistanceToStroke(double x, double y, const Stroke& s) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

void DrawName(Canvas& c) {
  constexpr int kGap = 7, kTop = 24, kHeight = 52;
  constexpr double kRadius = 5.3, kSlant = 0.22;
  int total = 0;
  for (const Letter& l : NameLetters()) total += l.width + kGap;
  total -= kGap;
  const int left = (c.width() - total - int(kSlant * kHeight)) / 2;

  // Coverage mask of the name, upright; it is drawn slanted in three layers: a deep shadow, a dark
  // outline and the glowing face.
  const int mask_w = total, mask_h = kHeight;
  std::vector<std::uint8_t> mask(std::size_t(mask_w) * mask_h, 0);
  int x0 = 0;
  for (const Letter& l : NameLetters()) {
    for (int my = 0; my < mask_h; ++my)
      for (int mx = 0; mx < l.width; ++mx)
        for (const Stroke& s : l.strokes)
          if (DistanceToStroke(mx + 0.5, my + 0.5, s) <= kRadius)
            mask[std::size_t(my) * mask_w + x0 + mx] = 1;
    x0 += l.width + kGap;
  }
  auto covered = [&](int mx, int my) {
    return mx >= 0 && my >= 0 && mx < mask_w && my < mask_h && mask[std::size_t(my) * mask_w + mx];
  };
  auto screen_x = [&](int mx, int my) { return left + mx + int(kSlant * (mask_h - my)); };
  // Shadow: the face pushed down and right, in deep red.
  for (int d = 4; d >= 1; --d)
    for (int my = 0; my < mask_h; ++my)
      for (int mx = 0; mx < mask_w; ++mx)
        if (covered(mx, my)) c.Set(screen_x(mx, my) + d, kTop + my + d, d > 2 ? 184 : 112);
  // Outline one pixel around the face.
  for (int my = -1; my <= mask_h; ++my)
    for (int mx = -1; mx <= mask_w; ++mx) {
      if (covered(mx, my)) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) edge |= covered(mx + dx, my + dy);
      if (edge) c.Set(screen_x(mx, my), kTop + my, 16);
    }
  // Face: hot white at the top through yellow and orange to red, with a light top edge on each stroke.
  for (int my = 0; my < mask_h; ++my)
    for (int mx = 0; mx < mask_w; ++mx) {
      if (!covered(mx, my)) continue;
      const int x = screen_x(mx, my), y = kTop + my;
      std::uint8_t colour = Canvas::Ramp(x, y, 0.08 + 0.92 * my / double(mask_h - 1), kLetterRamp);
      if (!covered(mx, my - 1))
        colour = 15;
      else if (!covered(mx, my + 1))
        colour = 112;
      c.Set(x, y, colour);
    }
}

// Three speed stripes under the name, each starting a little further left than the one above.
void DrawStripes(Canvas& c) {
  const std::uint8_t colours[3][2] = {{44, 43}, {42, 41}, {40, 112}};
  for (int i = 0; i < 3; ++i) {
    const int y = 91 + 3 * i, from = 56 - 22 * i;
    c.FillRect(from, y, c.width() - 3, y, colours[i][0]);
    c.FillRect(from + 1, y + 1, c.width() - 3, y + 1, colours[i][1]);
    c.FillRect(from - 6, y, from - 4, y, colours[i][0]);  // a short dash in front, like a speed trail
  }
}

void DrawDashboard(Canvas& c) {
  c.FillRect(0, kDashTop, c.width() - 1, c.height() - 1, 0);
  // A chrome edge between the scene and the dark strip.
  c.FillRect(0, kDashTop, c.width() - 1, kDashTop, 27);
  c.FillRect(0, kDashTop + 1, c.width() - 1, kDashTop + 1, 23);
  c.FillRect(0, kDashTop + 2, c.width() - 1, kDashTop + 2, 19);
  // How to start and how to quit, in the panel's own letters.
  const std::string start = "LEFT BUTTON: RACE", quit = "RIGHT: QUIT";
  const int gap = 16, width = TextWidth(start) + gap + TextWidth(quit);
  const int x = (c.width() - width) / 2;
  DrawText(c, x, 353, start, 26);
  DrawText(c, x + 13 * 8, 353, "RACE", 44);
  DrawText(c, x + TextWidth(start) + gap, 353, quit, 26);
  DrawText(c, x + TextWidth(start) + gap + 7 * 8, 353, "QUIT", 40);
  // Quiet labels beside the gear dial and the life icons.
  DrawText(c, 45 - TextWidth("GEAR") / 2, 400, "GEAR", 22);
  DrawText(c, 78, 450, "LIVES", 22);
}

}  // namespace

IndexedImage DrawTitlePicture() {
  Canvas c(kPictureWidth, kPictureHeight, 0);
  DrawSky(c);
  DrawSun(c);
  DrawMountains(c);
  DrawGround(c);
  DrawLightTrails(c, 132, 189, 262, 292, 112);
  DrawCarFromBehind(c, 160.5, 238, 18, 40, 112);  // a red car far ahead
  DrawCarFromBehind(c, 160.5, 336, 66, 44, 43);   // the player's yellow car
  DrawName(c);
  DrawStripes(c);
  DrawDashboard(c);
  return c.image();
}

}  // namespace ravonik::art
