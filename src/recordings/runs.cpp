// The recorded and the watched run: their observers in order, the program, and what is written
// whatever way the program ends.
#include "recordings/runs.h"

#include "game/program.h"

namespace ravonik::recordings {
namespace {

// The trace first, then the run's own observer, then the others in their order.
std::vector<GameObserver*> InOrder(TraceWriter* trace, GameObserver* own,
                                   const std::vector<GameObserver*>& others) {
  std::vector<GameObserver*> all;
  if (trace) all.push_back(trace);
  if (own) all.push_back(own);
  all.insert(all.end(), others.begin(), others.end());
  return all;
}

// The program on a platform with these observers; `after` runs however it ends, before an
// exception goes on.
template <typename After>
int RunThen(Platform& platform, const std::vector<GameObserver*>& observers, After after) {
  int status = 0;
  try {
    status = RunProgram(platform, {.observers = observers});
  } catch (...) {
    after();
    throw;
  }
  after();
  return status;
}

}  // namespace

RecordedRun::RecordedRun(Backend& backend, FileSystem& files, ScriptRecorder& recorder, RunWatchers watchers)
    : recorder_(recorder),
      recording_(recorder),
      trace_(watchers.trace),
      observers_(InOrder(watchers.trace, nullptr, watchers.game)),
      platform_(backend, files, [&] {
        PlatformOptions options{.seed = recorder.seed(), .mouse_observers = watchers.mouse};
        options.mouse_observers.push_back(&recording_);
        return options;
      }()) {}

int RecordedRun::Run() {
  return RunThen(platform_, observers_, [this] {
    recorder_.Finish();
    if (trace_) trace_->Flush();
  });
}

void WatchedRun::Follower::OnEvent(const Game&, FlowState event) {
  if (event == FlowState::GameStart) backend_.SetWaiting(false);
  if (event == FlowState::GameOver) backend_.SetWaiting(true);
}

WatchedRun::WatchedRun(Backend& backend, FileSystem& files, MouseSource& reads, Pace pace, std::uint64_t seed,
                       RunWatchers watchers)
    : backend_(backend, reads, pace),
      follower_(backend_),
      trace_(watchers.trace),
      observers_(InOrder(watchers.trace, &follower_, watchers.game)),
      platform_(backend_, files, {.seed = seed, .mouse_observers = watchers.mouse}) {}

int WatchedRun::Run() {
  return RunThen(platform_, observers_, [this] {
    if (trace_) trace_->Flush();
  });
}

}  // namespace ravonik::recordings
