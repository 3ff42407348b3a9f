// When a frame of the game's fixed grid runs on a screen that refreshes at its own pace: a frame
// whose deadline comes before the screen's next refresh runs in the refresh before it, so that it
// reads the pointer as late as it still can be shown in a refresh, instead of at its deadline, a
// part of a refresh before the picture it draws can be shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ravonik {

class RefreshPacer {
 public:
  // The most a frame runs ahead of its deadline: a screen refreshing more slowly than 50 times a
  // second runs the frames between its refreshes at their deadlines.
  static constexpr std::uint64_t kMostEarlyMicroseconds = 20'000;

  // A refresh began at this moment; the program now runs in its animation callback.
  void Refreshed(std::uint64_t at);
  // The program gave control back to the browser: the refresh's callback is over.
  void Left() { current_.reset(); }

  // Whether the frame held until `deadline` runs now, in the refresh whose callback this is: its
  // deadline comes before the next refresh is due, and not too far ahead.
  bool RunsInThisRefresh(std::uint64_t deadline) const;

  // The time between two refreshes, once a few in a row have been seen.
  std::optional<std::uint64_t> Period() const;

 private:
  // The refresh whose callback the program runs in.
  std::optional<std::uint64_t> current_;
  std::optional<std::uint64_t> last_;
  // The latest spans between two refreshes seen one after the other, as a ring: span n is at
  // n % kSpans.
  static constexpr std::size_t kSpans = 9;
  std::array<std::uint64_t, kSpans> spans_{};
  std::size_t spans_seen_ = 0;
};

}  // namespace ravonik
