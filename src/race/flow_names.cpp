// Names of the game flow's moments.
#include "race/flow_names.h"

namespace ravonik {

const char* RaceNextName(RaceNext next) {
  switch (next) {
    case RaceNext::RaceFrame:
      return "RaceFrame";
    case RaceNext::CrashSequence:
      return "CrashSequence";
    case RaceNext::RoundStart:
      return "RoundStart";
    case RaceNext::GameOver:
      return "GameOver";
    case RaceNext::Quit:
      return "Quit";
  }
  return "?";
}

const char* FlowEventName(FlowEvent event) {
  switch (event) {
    case FlowEvent::GameStart:
      return "GameStart";
    case FlowEvent::RoundStart:
      return "RoundStart";
    case FlowEvent::BonusPickup:
      return "BonusPickup";
    case FlowEvent::ClockExpiry:
      return "ClockExpiry";
    case FlowEvent::CrashSequence:
      return "CrashSequence";
    case FlowEvent::GameOver:
      return "GameOver";
    case FlowEvent::Quit:
      return "Quit";
  }
  return "?";
}

}  // namespace ravonik
