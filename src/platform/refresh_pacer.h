// When a frame of the game's fixed grid runs on a screen that refreshes at its own pace: a frame
// whose deadline comes before the screen's next refresh runs in the refresh before it, so that it
// reads the pointer as late as it still can be shown in a refresh, instead of at its deadline, a
// part of a refresh before the picture it draws can be shown. A refresh due by then that comes a
// little after the deadline still carries the frame, rather than the frame running alone at its
// deadline and its picture waiting for the refresh after.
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
  // The most a frame waits past its deadline for a refresh that is due: a quarter of a 60 Hz
  // refresh. The next deadline stays on the grid, and a tone switch this late still belongs to
  // the deadline (kSwitchNearWaitMicroseconds), so neither the pace nor the tone moves.
  static constexpr std::uint64_t kMostLateMicroseconds = 4'000;

  // A refresh began at this moment; the program now runs in its animation callback.
  void Refreshed(std::uint64_t at);
  // The program gave control back to the browser: the refresh's callback is over.
  void Left() { current_.reset(); }

  // Whether the frame held until `deadline` runs now, in the refresh whose callback this is: its
  // deadline comes before the next refresh is due, and not too far ahead.
  bool RunsInThisRefresh(std::uint64_t deadline) const;

  // Until when a frame held until `deadline` waits, at `now`, for a refresh to run in: a little
  // past its deadline when the next refresh is due by then and not long overdue; otherwise (no
  // period known yet, the refreshes stopped as on a hidden page, or the next one due well after
  // the deadline) the deadline itself.
  std::uint64_t WaitEnd(std::uint64_t deadline, std::uint64_t now) const;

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
