// The replay tool's headless backend.
#include "replay_backends.h"

namespace ravonik::replay {

ReplayHeadlessBackend::ReplayHeadlessBackend(GameStreams streams) : streams_(streams) {
  // No sound in memory, and a long game must not pile up a list of tones nobody reads.
  set_record_tones(false);
}

}  // namespace ravonik::replay
