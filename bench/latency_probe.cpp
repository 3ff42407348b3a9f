// Times how soon a window's picture answers the pointer, as a user sees it: on an X server, moves
// the real pointer with XTest between two places and times each move until the pixels of a box at
// the new place are again what they were when the thing that follows the pointer last stood
// there, reading the screen with XShm. Each move comes after a pause with a random part, so that
// the moves fall at every phase of the program's frames and shows. For bench/latency.sh.
//   ravonik-latency-probe --window NAME --from X,Y --to X,Y --box-from X,Y,W,H --box-to X,Y,W,H
//                         [--moves N] [--pause MS] [--jitter MS] [--seed N] [--start-click]
//   ravonik-latency-probe --window NAME --sweep SECONDS
// Places and boxes are in the window's own coordinates. Before the moves, the probe learns both
// boxes' pictures with the thing there and with it away; with --start-click, a window that keeps
// showing no such thing gets a left click (held a moment) and another look, as a game waiting for
// one would start. A move that the picture does
// not answer within half a second (a crash, a game that ended) is counted as lost and the pictures are learnt
// again. Prints each move's time in milliseconds, then "moves N lost N median MS p90 MS max MS". --sweep
// instead moves the pointer to and fro across the window every 5 ms for SECONDS, for a measurement of what
// steering costs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Point {
  int x = 0, y = 0;
};
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Options {
  std::string window;
  Point place[2];
  Box box[2];
  int moves = 80, pause_ms = 150, jitter_ms = 100;
  unsigned seed = 1;
  bool start_click = false;
  int sweep_seconds = 0;
};

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool ParseInts(const char* text, int* out, int count) {
  std::string_view s(text);
  for (int i = 0; i < count; ++i) {
    const std::size_t comma = s.find(',');
    const std::string part(s.substr(0, comma));
    char* end = nullptr;
    const long v = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || v < 0 || v > 100'000) return false;
    out[i] = static_cast<int>(v);
    if ((comma == std::string_view::npos) != (i == count - 1)) return false;
    if (comma != std::string_view::npos) s.remove_prefix(comma + 1);
  }
  return true;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  bool have_place[2] = {}, have_box[2] = {};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--start-click") {
      o.start_click = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--window") {
      o.window = v;
    } else if (a == "--from" || a == "--to") {
      const int k = a == "--to";
      ok = ParseInts(v, &o.place[k].x, 2);
      have_place[k] = true;
    } else if (a == "--box-from" || a == "--box-to") {
      const int k = a == "--box-to";
      ok = ParseInts(v, &o.box[k].x, 4) && o.box[k].w > 0 && o.box[k].h > 0;
      have_box[k] = true;
    } else if (a == "--moves") {
      ok = ParseInts(v, &o.moves, 1) && o.moves > 0;
    } else if (a == "--pause") {
      ok = ParseInts(v, &o.pause_ms, 1);
    } else if (a == "--jitter") {
      ok = ParseInts(v, &o.jitter_ms, 1);
    } else if (a == "--seed") {
      int seed = 0;
      ok = ParseInts(v, &seed, 1);
      o.seed = static_cast<unsigned>(seed);
    } else if (a == "--sweep") {
      ok = ParseInts(v, &o.sweep_seconds, 1) && o.sweep_seconds > 0;
    } else {
      ok = false;
    }
    if (!ok) return std::nullopt;
  }
  if (o.window.empty()) return std::nullopt;
  if (o.sweep_seconds > 0) return o;
  if (!have_place[0] || !have_place[1] || !have_box[0] || !have_box[1]) return std::nullopt;
  return o;
}

// The first viewable window of this name below `w`.
Window FindWindow(Display* dpy, Window w, const std::string& name) {
  char* found = nullptr;
  if (XFetchName(dpy, w, &found) && found) {
    const bool same = name == found;
    XFree(found);
    XWindowAttributes attrs;
    if (same && XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
  Window result = 0;
  for (unsigned i = 0; i < count && !result; ++i) result = FindWindow(dpy, children[i], name);
  if (children) XFree(children);
  return result;
}

// Reads boxes of the screen through one shared-memory image.
class ScreenReader {
 public:
  ScreenReader(Display* dpy, int max_w, int max_h) : dpy_(dpy) {
    const int screen = DefaultScreen(dpy);
    image_ = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap, nullptr,
                             &shm_, max_w, max_h);
    if (!image_) return;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) return;
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    attached_ = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &shm_);
    XSync(dpy, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
  }
  ~ScreenReader() {
    if (attached_) XShmDetach(dpy_, &shm_);
    if (image_) XDestroyImage(image_);
    if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
  }
  bool ok() const { return attached_; }

  // The box's pixels, one 32-bit word each, row after row.
  bool Read(Point origin, const Box& b, std::vector<std::uint32_t>& out) {
    // XShmGetImage fills the image's size; a smaller box reads through a sub-image of its size.
    image_->width = b.w;
    image_->height = b.h;
    const bool got =
        XShmGetImage(dpy_, DefaultRootWindow(dpy_), image_, origin.x + b.x, origin.y + b.y, AllPlanes);
    if (!got) return false;
    out.resize(static_cast<std::size_t>(b.w) * b.h);
    for (int y = 0; y < b.h; ++y)
      std::memcpy(&out[static_cast<std::size_t>(y) * b.w], image_->data + y * image_->bytes_per_line,
                  static_cast<std::size_t>(b.w) * 4);
    return true;
  }

 private:
  Display* dpy_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool attached_ = false;
};

class Probe {
 public:
  Probe(Display* dpy, const Options& o, Point origin)
      : dpy_(dpy),
        o_(o),
        origin_(origin),
        reader_(dpy, std::max(o.box[0].w, o.box[1].w), std::max(o.box[0].h, o.box[1].h)),
        random_(o.seed) {}
  bool ok() const { return reader_.ok(); }

  void MoveTo(Point p) {
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), origin_.x + p.x, origin_.y + p.y, CurrentTime);
    XFlush(dpy_);
  }

  // Both boxes' pictures with the thing there and away from them, ending with it at the second
  // place; false when they show no difference (nothing follows the pointer there, or something
  // moved over a box). Each place is reached from a pixel beside it, so that the pointer moves
  // even where a program put it on that place itself.
  bool Learn() {
    for (int k : {0, 1}) {
      MoveTo({o_.place[k].x + 1, o_.place[k].y});
      MoveTo(o_.place[k]);
      Sleep(300);
      if (!Steady(o_.box[k], with_[k])) return false;
      if (!reader_.Read(origin_, o_.box[1 - k], without_[1 - k])) return false;
    }
    return with_[0] != without_[0] && with_[1] != without_[1] && Shows(1);
  }

  // Learns the pictures, looking again for a few seconds (a game's crash passes), then clicking
  // the left button (held a moment) before each further look, as a game waiting for a click
  // would start. Right after a click the pointer goes to and fro between the places, so that a
  // race that starts with the car in the middle of the road finds it steered aside at once.
  bool LearnOrStart() {
    for (int attempt = 0; attempt < 12; ++attempt) {
      if (Learn()) return true;
      if (!o_.start_click || attempt < 3) {
        Sleep(700);
        continue;
      }
      XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
      XFlush(dpy_);
      Sleep(150);
      XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
      XFlush(dpy_);
      for (int i = 0; i < 30; ++i) {
        MoveTo(o_.place[i % 2]);
        Sleep(50);
      }
    }
    return false;
  }

  // One move from the place the thing stands at to the other one: the milliseconds until the
  // other box shows it, or nothing when it does not within half a second.
  std::optional<double> Move(int to) {
    if (!Shows(1 - to) || Shows(to)) return std::nullopt;
    const auto began = Clock::now();
    MoveTo(o_.place[to]);
    const auto give_up = began + std::chrono::milliseconds(500);
    while (Clock::now() < give_up) {
      if (Shows(to)) return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
  }

  int Pause() {
    return o_.pause_ms + (o_.jitter_ms > 0 ? static_cast<int>(random_() % (o_.jitter_ms + 1)) : 0);
  }

 private:
  bool Shows(int k) { return reader_.Read(origin_, o_.box[k], now_) && now_ == with_[k]; }
  // The box's picture once two reads 50 ms apart agree.
  bool Steady(const Box& b, std::vector<std::uint32_t>& out) {
    std::vector<std::uint32_t> again;
    for (int i = 0; i < 10; ++i) {
      if (!reader_.Read(origin_, b, out)) return false;
      Sleep(50);
      if (!reader_.Read(origin_, b, again)) return false;
      if (again == out) return true;
    }
    return false;
  }

  Display* dpy_;
  const Options& o_;
  Point origin_;
  ScreenReader reader_;
  std::minstd_rand random_;
  std::vector<std::uint32_t> with_[2], without_[2], now_;
};

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const std::size_t i = static_cast<std::size_t>(q * (v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> o = ParseOptions(argc, argv);
  if (!o) {
    std::fprintf(stderr,
                 "usage: %s --window NAME --from X,Y --to X,Y --box-from X,Y,W,H --box-to X,Y,W,H\n"
                 "          [--moves N] [--pause MS] [--jitter MS] [--seed N] [--start-click]\n"
                 "       %s --window NAME --sweep SECONDS\n",
                 argv[0], argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each move as it is measured
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor) || !XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "the X server lacks the XTEST or MIT-SHM extension\n");
    return 1;
  }
  Window window = 0;
  for (int i = 0; i < 100 && !window; ++i) {
    window = FindWindow(dpy, DefaultRootWindow(dpy), o->window);
    if (!window) Sleep(100);
  }
  if (!window) {
    std::fprintf(stderr, "no window named \"%s\"\n", o->window.c_str());
    return 1;
  }
  Point origin;
  Window child = 0;
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &origin.x, &origin.y, &child);

  if (o->sweep_seconds > 0) {
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, window, &attrs);
    const auto end = Clock::now() + std::chrono::seconds(o->sweep_seconds);
    for (int step = 0; Clock::now() < end; ++step) {
      const int span = std::max(attrs.width - 2, 1), phase = (step * 7) % (2 * span);
      const int x = 1 + (phase < span ? phase : 2 * span - phase);
      XTestFakeMotionEvent(dpy, DefaultScreen(dpy), origin.x + x, origin.y + attrs.height * 9 / 10,
                           CurrentTime);
      XFlush(dpy);
      Sleep(5);
    }
    XCloseDisplay(dpy);
    return 0;
  }

  int status = 0;
  {
    Probe probe(dpy, *o, origin);
    if (!probe.ok()) {
      std::fprintf(stderr, "cannot read the screen through shared memory\n");
      XCloseDisplay(dpy);
      return 1;
    }
    std::vector<double> times;
    int lost = 0, at = 1;
    if (!probe.LearnOrStart()) {
      std::fprintf(stderr, "the window shows nothing that follows the pointer between the two boxes\n");
      status = 1;
    }
    while (status == 0 && static_cast<int>(times.size()) < o->moves) {
      Sleep(probe.Pause());
      const std::optional<double> took = probe.Move(1 - at);
      if (took) {
        times.push_back(*took);
        at = 1 - at;
        std::printf("%.2f\n", *took);
        continue;
      }
      // A crash, a game that ended, or something over a box: learn again.
      if (++lost > o->moves) {
        std::fprintf(stderr, "lost more moves than asked for\n");
        status = 1;
      } else if (!probe.LearnOrStart()) {
        std::fprintf(stderr, "the window no longer shows anything that follows the pointer\n");
        status = 1;
      }
      at = 1;
    }
    if (status == 0)
      std::printf("moves %zu lost %d median %.2f p90 %.2f max %.2f\n", times.size(), lost,
                  Quantile(times, 0.5), Quantile(times, 0.9), Quantile(times, 1.0));
  }
  XCloseDisplay(dpy);
  return status;
}
