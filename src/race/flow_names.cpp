// Names of the game flow's moments.
#include "race/flow_names.h"

namespace ravonik {

// A switch maps each listed state to a string literal, so the returned pointer stays valid and is
// never freed.
const char* FlowStateName(FlowState state) {
  switch (state) {
    case FlowState::Title:
      return "Title";
    case FlowState::GameStart:
      return "GameStart";
    case FlowState::RoundStart:
      return "RoundStart";
    case FlowState::RaceFrame:
      return "RaceFrame";
    case FlowState::BonusPickup:
      return "BonusPickup";
    case FlowState::ClockExpiry:
      return "ClockExpiry";
    case FlowState::CrashSequence:
      return "CrashSequence";
    case FlowState::GameOver:
      return "GameOver";
    case FlowState::Quit:
      return "Quit";
  }
  // A value outside the cases, such as a cast integer, ends here and still yields printable text.
  return "?";
}

}  // namespace ravonik
