// The two ways the game is run for its recordings: the player's run recorded as it is played, and
// a script watched, at the game's pace or headless; each optionally traced.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/mouse_source.h"
#include "platform/platform.h"
#include "race/game.h"
#include "recordings/script_recorder.h"
#include "recordings/scripted_backend.h"
#include "recordings/trace.h"

namespace ravonik::recordings {

// Who follows a run besides the run itself, and the order each is told in.
struct RunWatchers {
  // Told of every event and frame's end before any other observer, so that a line is in the
  // trace before anything another observer does in answer to it (the page's phases).
  TraceWriter* trace = nullptr;
  // The game's other observers, after the trace and the run's own, in this order.
  std::vector<GameObserver*> game = {};
  // The observers of the mouse driver's calls, in this order; a recorder is told after them.
  std::vector<MouseCallObserver*> mouse = {};
};

// The player's own run on a backend, every mouse read written by the recorder as the game saw it,
// on the seed the recording names.
class RecordedRun {
 public:
  RecordedRun(Backend& backend, FileSystem& files, ScriptRecorder& recorder, RunWatchers watchers = {});
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;

  // Runs the program, once, and returns its exit status. However the run ends, even by an exception
  // passing through, the recorder's open run is written and the trace handed on.
  int Run();

 private:
  ScriptRecorder& recorder_;
  RecordingObserver recording_;
  TraceWriter* trace_;
  std::vector<GameObserver*> observers_;
  Platform platform_;
};

// A script's reads played as the pointer of a backend: a window or the page at the game's pace
// (its waits for a button as long as the script's reads there), or the in-memory backend headless.
class WatchedRun {
 public:
  WatchedRun(Backend& backend, FileSystem& files, MouseSource& reads, Pace pace, std::uint64_t seed,
             RunWatchers watchers = {});
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;

  // Runs the program, once, until it ends or the reads run out, and returns the exit status
  // (kMouseInputEnded for the latter). However the run ends, the trace is handed on.
  int Run();

  // Whether the reads ran out before the game ended.
  bool input_ended() const { return backend_.input_ended(); }
  // The race frames played to their end.
  std::uint64_t frames() const { return follower_.frames; }
  // The game's screen, for the pictures a script takes.
  const Display& screen() { return platform_.display(); }

 private:
  // Counts the frames and tells the backend when the game waits for a button: from the title
  // until a game starts, and from the game over on (the curtain, drawn after the event, paces
  // itself).
  class Follower : public GameObserver {
   public:
    explicit Follower(ScriptedBackend& backend) : backend_(backend) {}
    void OnFrameEnd(const Game&, FlowState) override { ++frames; }
    void OnEvent(const Game& g, FlowState event) override;
    std::uint64_t frames = 0;

   private:
    ScriptedBackend& backend_;
  };

  ScriptedBackend backend_;
  Follower follower_;
  TraceWriter* trace_;
  std::vector<GameObserver*> observers_;
  Platform platform_;
};

}  // namespace ravonik::recordings
