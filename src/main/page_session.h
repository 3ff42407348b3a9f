// The page's session: the player's own program, recorded as it is played and traced when the page
// asks, a recording the player chose to watch in its place, and what the page waits for between
// them, as a loop over named states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/web/page_interface.h"
#include "platform/web/web_backend.h"
#include "recordings/script.h"
#include "recordings/script_recorder.h"
#include "recordings/text_out.h"
#include "recordings/trace.h"

namespace ravonik {

class PageSession {
 public:
  // The session's states, one run of the loop each.
  enum class State {
    kPlaying,     // the player's own program runs, recorded from its start
    kEnded,       // it has ended; the page stays, a click on the picture starts it again
    kWatching,    // a chosen recording plays at the game's pace, with sound
    kWatchEnded,  // it has played to its end; a click on the picture plays again
  };

  PageSession(WebBackend& web, FileSystem& files);
  ~PageSession();
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  // The session until the page goes away: it never returns.
  [[noreturn]] void Run();

  // The page's calls (page_interface.h), on the session that runs.
  static PageSession* Current() { return current_; }
  // Everything the player's program played so far, as a script that replays it; the run still
  // open is included without being closed.
  const std::string& RecordingText();
  // The trace of the run so far (the player's or a watched one), as the replay tool's --trace
  // writes it; empty unless the page asked for it.
  const std::string& TraceText();
  // Room for a recording of `size` bytes that the page is about to hand over.
  char* WatchBuffer(std::size_t size);
  // Reads and checks the recording in the buffer. Accepted, it replaces what runs at the next
  // mouse read, and the answer is empty; else the answer is the refusal's line ("NAME:LINE: …").
  const std::string& ChooseRecording(std::string_view name);
  // The refusal of a file too long to be a recording, naming the line the limit falls on.
  const std::string& RefuseLongRecording(std::string_view name, int line);

  // Whether a recording has been chosen to watch.
  bool WatchChosen() const { return chosen_.has_value(); }
  void SetPhase(PagePhase phase);

 private:
  State Play();
  State WatchChosenRecording();
  State WaitForClick();
  void StartTrace();

  static inline PageSession* current_ = nullptr;

  WebBackend& web_;
  FileSystem& files_;
  int status_ = 0;  // the player's program's exit status, once it has ended

  // The recording of the player's program. It lives on after the program has ended, so that the
  // page can still save it then.
  recordings::StringTextOut script_;
  std::optional<recordings::ScriptRecorder> recorder_;
  // The trace of the run, when the page asks for one.
  recordings::StringTextOut trace_lines_;
  std::optional<recordings::TraceWriter> trace_;
  // A recording the player chose to watch, read and checked, and the bytes the page put it in.
  std::optional<recordings::Script> chosen_;
  std::string chosen_bytes_;
  std::string answer_;  // the last text handed to the page
};

}  // namespace ravonik
