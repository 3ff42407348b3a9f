// When the window puts its picture on the screen: at once when it answers a move of the pointer,
// otherwise at most once per display refresh; during a wait for a deadline only when a show's
// recent cost still fits before the deadline. Waiting for the next refresh slot would hold a
// steered car back by most of a refresh; other changes (traffic, the panel) keep to the slots,
// so that the window costs no more than a refresh's worth of shows while the pointer is still. Software
// rendering can take milliseconds per show; a show that runs past a race frame's deadline would
// make that frame late and the engine buzz uneven. A show that has waited a few refreshes
// happens anyway, so a machine whose shows never fit still sees the game move.
#pragma once

#include <cstdint>
#include <limits>

namespace ravonik {

inline constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();

class ShowSchedule {
 public:
  void SetRefreshPeriod(std::uint64_t microseconds) { refresh_period_ = microseconds; }

  // The earliest moment from `now` on that the next show may start, for a caller that must be
  // done by `deadline`.
  std::uint64_t NextShow(std::uint64_t now, std::uint64_t deadline = kNoDeadline) const;
  bool Due(std::uint64_t now, std::uint64_t deadline = kNoDeadline) const {
    return NextShow(now, deadline) == now;
  }
  // A read brought a new pointer position: the next show need not wait for a refresh slot.
  void PointerMoved() { answer_pointer_ = true; }
  // A show ran from `start` to `end`.
  void Shown(std::uint64_t start, std::uint64_t end);

  // How long a show is expected to take: the longest recent one, forgotten slowly.
  std::uint64_t cost() const { return cost_; }

 private:
  // After this many refreshes without a show, one happens whatever the deadline.
  static constexpr std::uint64_t kLongestGapRefreshes = 3;

  std::uint64_t refresh_period_ = 1'000'000 / 60;
  bool shown_ = false;
  bool answer_pointer_ = false;
  std::uint64_t last_show_ = 0;
  std::uint64_t cost_ = 0;
};

}  // namespace ravonik
