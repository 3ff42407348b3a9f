// The replay tool's command line and its three runs: a script headless, a script in a window, and a
// recording of the real mouse.
#include "replay.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "canonical.h"
#include "data_digest.h"
#include "platform/files.h"
#include "platform/random.h"
#include "recordings/runs.h"
#include "recordings/script.h"
#include "recordings/script_mouse.h"
#include "recordings/script_recorder.h"
#include "recordings/trace.h"
#include "replay_backends.h"
#include "screenshot.h"
#include "verify.h"

namespace ravonik::replay {

using recordings::DataMismatch;
using recordings::ErrorLine;
using recordings::Pace;
using recordings::ParseScript;
using recordings::RecordedRun;
using recordings::RunWatchers;
using recordings::Script;
using recordings::ScriptError;
using recordings::ScriptMouse;
using recordings::ScriptRecorder;
using recordings::ScriptStep;
using recordings::TraceWriter;
using recordings::WatchedRun;

// Printed by ReplayMain for --help only; a bad command line gets a short pointer to it instead.
// The numbers in the text are typed by hand: 1080000 repeats kDefaultMaxFrames, the 8 in 8N
// repeats kReadsPerFrame, and the exit statuses repeat constants too, so a change to one of those
// has to be made here as well.
const char* const kUsageText =
    "usage: ravonik-replay [--data DIR] [--seed N] [--trace FILE] [--shots DIR] [--window] [--benchmark]\n"
    "                      [--any-data] SCRIPT\n"
    "       ravonik-replay --record FILE [--data DIR] [--seed N]\n"
    "       ravonik-replay --verify [--data DIR] [--max-frames N] RECORDING\n"
    "       ravonik-replay --canonical RECORDING\n"
    "       ravonik-replay --help\n"
    "\n"
    "Runs the game with its mouse driven by SCRIPT (\"-\" for standard input), headless by default.\n"
    "\n"
    "  --data DIR      the game's current directory, where its data files are (default: .)\n"
    "  --seed N        the random generator's seed (default: the script's seed line, else 1; with\n"
    "                  --record, the time of day, as the game seeds itself)\n"
    "  --trace FILE    writes every race frame's state and every game-flow event as JSON Lines\n"
    "  --shots DIR     writes the script's screenshots into DIR, and nowhere else: without it a\n"
    "                  script with a shot line is refused, and so is a shot name that is absolute\n"
    "                  or has a '..' component (status 2, before anything is played)\n"
    "  --window        plays the script in a window at the game's pace, with sound\n"
    "  --benchmark     ends with one line on standard error: frames, seconds, frames/s, us/frame\n"
    "  --any-data      replays a recording on data files other than those its data lines name\n"
    "  --record FILE   plays the game in a window with the real mouse and writes every mouse read\n"
    "                  to FILE as a script that replays the same game, its seed and the digests\n"
    "                  of the data files included\n"
    "  --verify        replays RECORDING headless on the data files it names and prints its\n"
    "                  verdict as one line of JSON: {\"verdict\": \"taken\", \"seed\": S, \"frames\": F,\n"
    "                  \"games\": N, \"best\": B}, the race frames, the games started and the best\n"
    "                  game's Score (null for none); or {\"verdict\": \"refused\", \"reason\": R}, R\n"
    "                  the line on standard error without the tool's name, for a damaged script,\n"
    "                  one that names no seed or no data files, one made on other data files, or\n"
    "                  one past --max-frames; nothing else goes to standard output\n"
    "  --max-frames N  with --verify, refuses with status 3 a recording that plays more than N\n"
    "                  race frames or answers more than 8N mouse reads (default: 1080000, three\n"
    "                  hours of racing)\n"
    "  --canonical     prints RECORDING's mouse reads as a line {\"reads\": N}, then its canonical\n"
    "                  form: the format line, the seed, the data lines and the mouse commands as\n"
    "                  'mouse' and 'reads' lines, LF line ends, no comments, no shots; it replays\n"
    "                  the same game. Status 2 for a damaged script or one without seed or data\n"
    "                  lines; nothing is played or read but RECORDING\n"
    "\n"
    "Script commands, one a line, '#' starts a comment:\n"
    "  format N        the recording format's version, as the first command: recordings are\n"
    "                  written in format 2; a script without it is read as format 1, the same but\n"
    "                  for the line; a newer format is refused\n"
    "  seed N          the seed, as the first command or right after the format line\n"
    "  data NAME D     a data file the recording was played on: D is its SHA-256 or 'missing';\n"
    "                  data lines come before the mouse commands, and a replay stops before the\n"
    "                  first mouse read when a named file differs\n"
    "  mouse X Y B     what mouse reads return from now on: X 0..639, Y 0..199, B '-' or L, R, M\n"
    "  reads N         the next N mouse reads return the current state\n"
    "  frames N        the same as reads 2N (a race frame reads the mouse twice)\n"
    "  shot FILE       at the next mouse read, first writes the screen as FILE in the --shots\n"
    "                  folder: .png (640x480 picture in the default palette) or .raw (307200\n"
    "                  palette indices, rows from the top)\n"
    "\n"
    "Exit status: with --verify, 0 when the recording is taken; 2 when it is refused as damaged, as\n"
    "naming no seed or no data files, or as made on other data files; 3 when it is refused as longer\n"
    "than --max-frames; 4 when the game stopped with a run-time error, with no verdict. With\n"
    "--canonical, 0, or 2 for a recording refused. Else the game's own when it ends; 124 when the\n"
    "script runs out first; 2 for a bad command line or script, a refused shot line, data files that\n"
    "differ from the recording's, or a trace or recording file that cannot be made; 125 when writing\n"
    "a screenshot, the trace or the recording fails during the run.\n";

namespace {

// Starts the messages written to env.err here; the benchmark line goes out without it.
constexpr const char* kPrefix = "ravonik-replay: ";

// Takes decimal digits only: a sign, a space, a point or an empty text gives nullopt, and so does
// a value past 64 bits. The limit of 20 characters is the length of the largest 64-bit number, so
// a longer text is refused even when it is only padded with zeros, while "007" is read as 7.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap without a sign of it. With
    // 1844674407370955161 read so far, a next digit 5 gives a bound of 1844674407370955161 and
    // passes, making the largest value; a 6 gives a bound of 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string BenchmarkLine(std::uint64_t frames, double seconds) {
  const double per_second = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  const double us_per_frame = frames > 0 ? seconds * 1e6 / static_cast<double>(frames) : 0.0;
  char line[160];
  std::snprintf(line, sizeof line, "frames: %" PRIu64 "  seconds: %.3f  frames/s: %.0f  us/frame: %.3f\n",
                frames, seconds, per_second, us_per_frame);
  return line;
}

// Goes through the stream's buffer and not through >>, so spaces and line ends arrive unchanged.
// An empty input is no failure here: it leaves an empty text for the parser to judge.
bool ReadWhole(std::istream& in, std::string& text) {
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Shared by the replay and the canonical mode. On nullopt the reason is already on env.err, so a
// caller has only to return its status and must not report the failure again.
std::optional<Script> LoadScript(const std::string& path, ReplayEnvironment& env) {
  std::string text;
  if (path == "-") {
    // env.in is a pointer and may be null, so it is tested before it is followed; a caller that
    // gives no input stream gets the same message as one whose stream fails.
    if (!env.in || !ReadWhole(*env.in, text)) {
      env.err << kPrefix << "cannot read the script from standard input\n";
      return std::nullopt;
    }
  } else {
    // Binary mode keeps the platform from translating line ends, so the parser sees the same bytes
    // everywhere.
    std::ifstream file(path, std::ios::binary);
    if (!file || !ReadWhole(file, text)) {
      env.err << kPrefix << "cannot read " << path << ": " << std::strerror(errno) << "\n";
      return std::nullopt;
    }
  }
  try {
    // Only ScriptError is turned into a message here; another exception passes through to the
    // caller.
    return ParseScript(text);
  } catch (const ScriptError& e) {
    env.err << kPrefix << ErrorLine(path, e) << "\n";
    return std::nullopt;
  }
}

namespace {

// Runs in three stages: everything that can refuse the script, then the game, then the report. The
// refusals return kUsageError before the game starts. The ending order matters as well: results
// are copied out of the run before it is destroyed, and the window is closed before the last
// messages are written.
int Replay(const ReplayOptions& o, ReplayEnvironment& env) {
  const std::optional<Script> loaded = LoadScript(o.script_path, env);
  if (!loaded) return kUsageError;
  const Script& script = *loaded;
  // A script is somebody's file: its screenshots go only into the folder the tool's user names,
  // and every shot line is checked before anything is played.
  for (const ScriptStep& step : script.steps) {
    if (step.kind != ScriptStep::Kind::kShot) continue;
    // Stays empty for an accepted shot line and so doubles as the flag tested below. The first
    // refused line ends the tool, so later ones are not reported.
    std::string refusal;
    if (o.shots_dir.empty())
      refusal = "screenshots are written only with --shots DIR";
    else if (const std::optional<std::string> why = ShotNameRefusal(step.shot_path))
      refusal = "a screenshot's name must stay inside the --shots folder, not " + *why;
    if (refusal.empty()) continue;
    env.err << kPrefix
            << ErrorLine(o.script_path,
                         ScriptError(step.line, "shot " + step.shot_path + " refused: " + refusal))
            << "\n";
    return kUsageError;
  }
  // The recording's data files are checked before the game reads any of them: on other pictures
  // the same mouse reads would play another game.
  if (!script.data.empty() && !o.any_data) {
    // Reached only for a script with data lines, so one without them plays on whatever the folder
    // holds and costs no hashing.
    if (const std::optional<ScriptError> mismatch = DataMismatch(script.data, DigestDataFiles(o.data_dir))) {
      env.err << kPrefix << ErrorLine(o.script_path, *mismatch) << " (--any-data replays it anyway)\n";
      return kUsageError;
    }
  }
  // make_window is an empty function in a build without the window backend, and calling it would
  // throw. The test stands before the trace file is opened, so that a refused run does not empty
  // an older trace.
  if (o.window && !env.make_window) {
    env.err << kPrefix << "--window needs the window backend, which this build does not have\n";
    return kUsageError;
  }
  // Declared before the writer that is given it, so that on every way out the stream is destroyed
  // after the writer.
  std::ofstream trace_file;
  std::optional<TraceWriter> trace;
  if (!o.trace_path.empty()) {
    // Truncation destroys an existing trace at once, which is why the checks of the script, its
    // data and the window come first.
    trace_file.open(o.trace_path, std::ios::binary | std::ios::trunc);
    if (!trace_file) {
      env.err << kPrefix << "cannot write " << o.trace_path << ": " << std::strerror(errno) << "\n";
      return kUsageError;
    }
    // A window's run can end in the middle, when its display goes away; its trace is on disk
    // line by line. Headless runs take microseconds a frame and write their lines in bulk.
    trace.emplace(trace_file, o.window);
  }

  // The measured time covers setting up the backend, the game and closing the window, but not
  // parsing the script or hashing the data files. The steady clock keeps a change of the system
  // time out of it.
  const auto started = std::chrono::steady_clock::now();
  const GameStreams streams{env.out, env.err};
  DirectoryFileSystem files(o.data_dir);
  // o.seed is an optional, so --seed 0 counts as given. With --seed 7, a recording whose seed line
  // says 42 is played on 7.
  const std::uint64_t seed = o.seed ? *o.seed : script.seed.value_or(1);

  // Breaks a circle: the run needs the mouse when it is built, and the mouse's shot callback needs
  // the run's screen. The callback captures this pointer by reference, so it sees the value set
  // once the run exists; until then it would write nothing.
  const Display* screen = nullptr;
  ScriptMouse mouse(script, [&](const ScriptStep& shot) {
    if (screen) WriteScreenshot(o.shots_dir, shot.shot_path, screen->Pixels());
  });

  // Headless, the in-memory backend plays the script as fast as it goes; in a window, the script
  // plays at the game's pace, the window's text sent to the tool's streams.
  std::optional<ReplayHeadlessBackend> headless;
  // The forwarding wrapper refers to the window, and the run uses the wrapper. Declaring them in
  // this order has them destroyed in reverse when an exception or an early return leaves the
  // function, so none outlives what it uses.
  std::unique_ptr<Backend> window;
  std::optional<ForwardingBackend> window_text;
  if (o.window) {
    window = env.make_window();
    window_text.emplace(*window, streams);
  } else {
    headless.emplace(streams);
  }
  // Held in an optional so that it can be destroyed before the function ends, ahead of the backend
  // it plays on.
  std::optional<WatchedRun> run;
  // Just one of window_text and headless is filled. The cast gives both arms of the choice the
  // type Backend&, as the two backend classes have no common type of their own.
  run.emplace(window_text ? static_cast<Backend&>(*window_text) : *headless, files, mouse,
              o.window ? Pace::kGame : Pace::kHeadless, seed,
              RunWatchers{.trace = trace ? &*trace : nullptr});
  // Shots can be written from here on. The pointer is valid only while the run lives, and the
  // callback uses it only during Run().
  screen = &run->screen();
  int status = 0;
  try {
    status = run->Run();
  } catch (const ShotError& e) {
    // Flushed first, so that text the game has already written comes out ahead of the error
    // message.
    env.out.flush();
    env.err << kPrefix << e.what() << "\n";
    return kToolFailure;
  }
  // These two must be read before the reset below, which destroys the run they come from.
  const bool script_ended = run->input_ended();
  const std::uint64_t frames = run->frames();
  // The window closes as soon as the game has ended, before the tool's own last lines.
  run.reset();
  // The wrapper goes before the window it forwards to. In a headless run both are empty and the
  // resets do nothing.
  window_text.reset();
  window.reset();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  env.out.flush();
  // A shot is taken at the mouse read that follows it, so one placed after the last read made is
  // left over. It is reported but does not change the status. The pointers lead into the loaded
  // script, which is still alive here.
  for (const ScriptStep* shot : mouse.ShotsNotTaken())
    env.err << kPrefix
            << ErrorLine(o.script_path,
                         ScriptError(shot->line, "shot " + shot->shot_path +
                                                     " not taken: the game ended before its next mouse read"))
            << "\n";
  if (trace) {
    // The writer's pending lines go to the stream first, then the stream to the disk. Stream
    // errors stay set until cleared, so the single test after close also catches a write that
    // failed in the middle of the run.
    trace->Flush();
    trace_file.close();
    if (!trace_file) {
      env.err << kPrefix << "cannot write " << o.trace_path << "\n";
      status = kToolFailure;
    }
  }
  if (script_ended) {
    env.err << kPrefix << "script ended\n";
    status = kMouseInputEnded;
  }
  // Comes last, as the help text promises, and also after a script that ran out or a trace that
  // failed; a failed screenshot has returned before this.
  if (o.benchmark) env.err << BenchmarkLine(frames, seconds);
  return status;
}

// Plays in a window while the recorder writes to the file, and returns the game's own status
// unless the file could not be completed, which then takes precedence.
int Record(const ReplayOptions& o, ReplayEnvironment& env) {
  // Tested before the file is opened, so a build that cannot record does not empty an earlier
  // recording.
  if (!env.make_window) {
    env.err << kPrefix << "--record needs the window backend, which this build does not have\n";
    return kUsageError;
  }
  std::ofstream file(o.record_path, std::ios::binary | std::ios::trunc);
  if (!file) {
    env.err << kPrefix << "cannot write " << o.record_path << ": " << std::strerror(errno) << "\n";
    return kUsageError;
  }
  DirectoryFileSystem files(o.data_dir);
  // Kept outside the block because it must outlast it. Leaving the block destroys the wrapper, the
  // recorder and the window, in that order, so the recorder is gone before its file is closed and
  // the window before any last message.
  int status = 0;
  {
    std::unique_ptr<Backend> window = env.make_window();
    // The game seeds itself from the time of day; the recording does the same, unless --seed
    // fixes the seed, and writes it down, so that its replay is the very game that was played.
    const std::uint64_t seed = o.seed ? *o.seed : TimeOfDaySeed(window->LocalTimeOfDay());
    ScriptRecorder recorder(file, seed);
    // Has to come before Run(), since data lines precede the mouse commands in a script.
    recorder.Data(DigestDataFiles(o.data_dir));
    ForwardingBackend backend(*window, {env.out, env.err});
    status = RecordedRun(backend, files, recorder).Run();
  }
  env.out.flush();
  // Closed by hand because a stream's destructor drops errors: a disk that fills up on the last
  // buffered bytes would otherwise pass for a complete recording.
  file.close();
  if (!file) {
    env.err << kPrefix << "cannot write " << o.record_path << "\n";
    return kToolFailure;
  }
  return status;
}

}  // namespace

// Works in two passes: the loop fills in the options in any order, then the checks below it judge
// the combination. An empty string or optional means "not given", which is how repeated and
// clashing options are noticed. Any failure is thrown as UsageError for ReplayMain to print.
ReplayOptions ParseCommandLine(const std::vector<std::string>& args) {
  ReplayOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word whatever it looks like, so "--trace --window" names a trace file
    // "--window". It moves i on, but `a` stays bound to the option itself, so the messages still
    // name the right one.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    // A repeated option is an error; the later one does not quietly replace the first.
    const auto once = [&](bool seen) {
      if (seen) throw UsageError(a + " given twice");
    };
    // An option whose value may not be empty; an empty field means it has not been given yet.
    const auto text_value = [&](std::string& field, const std::string& what) {
      once(!field.empty());
      field = value();
      if (field.empty()) throw UsageError(a + " needs " + what);
    };
    if (a == "--help") {
      o.help = true;
    } else if (a == "--data") {
      text_value(o.data_dir, "a directory");
    } else if (a == "--seed") {
      once(o.seed.has_value());
      const std::string& text = value();
      o.seed = ParseNumber(text);
      if (!o.seed) throw UsageError("--seed needs a number of 0 or more, not '" + text + "'");
    } else if (a == "--trace") {
      text_value(o.trace_path, "a file name");
    } else if (a == "--shots") {
      text_value(o.shots_dir, "a directory");
    } else if (a == "--canonical") {
      once(o.canonical);
      o.canonical = true;
    } else if (a == "--record") {
      text_value(o.record_path, "a file name");
    } else if (a == "--window") {
      once(o.window);
      o.window = true;
    } else if (a == "--any-data") {
      once(o.any_data);
      o.any_data = true;
    } else if (a == "--verify") {
      once(o.verify);
      o.verify = true;
    } else if (a == "--max-frames") {
      once(o.max_frames.has_value());
      const std::string& text = value();
      o.max_frames = ParseNumber(text);
      // The cap on mouse reads is eight times this number, and the upper bound keeps that product
      // within 64 bits: 2305843009213693951 is accepted, while one more times 8 would wrap to 0.
      // The 8 has to follow kReadsPerFrame.
      if (!o.max_frames || *o.max_frames == 0 || *o.max_frames > UINT64_MAX / 8)
        throw UsageError("--max-frames needs a number of frames of 1 or more, not '" + text + "'");
    } else if (a == "--benchmark") {
      once(o.benchmark);
      o.benchmark = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not come here, as it is one character long; it is kept as the script path
      // and means standard input.
      throw UsageError("unknown option '" + a + "'");
    } else {
      // An empty argument leaves the path empty, so it ends up reported as no script or no
      // recording given.
      if (!o.script_path.empty())
        throw UsageError("more than one script: '" + o.script_path + "' and '" + a + "'");
      o.script_path = a;
    }
  }
  if (o.help) {
    // Counting the arguments also refuses --help given twice, which has no check of its own in the
    // loop.
    if (args.size() != 1) throw UsageError("--help takes nothing else");
    return o;
  }
  // Gathers what neither --verify nor --canonical accepts. Despite the name it includes --record
  // itself and --seed, which --record allows. --data and --max-frames are left out because
  // --verify takes them.
  const bool for_replay_only = !o.record_path.empty() || o.window || o.benchmark || o.any_data ||
                               !o.trace_path.empty() || o.seed || !o.shots_dir.empty();
  if (o.verify) {
    if (o.canonical || for_replay_only) throw UsageError("--verify goes with --data and --max-frames only");
    if (o.script_path.empty()) throw UsageError("no recording given");
    return o;
  }
  if (o.canonical) {
    // This mode reads only the recording, so even --data, which the other modes accept, is
    // refused.
    if (for_replay_only || o.max_frames || !o.data_dir.empty())
      throw UsageError("--canonical takes a recording only");
    if (o.script_path.empty()) throw UsageError("no recording given");
    return o;
  }
  // --verify has returned by now, so a frame cap that is still set belongs to a mode that would
  // ignore it.
  if (o.max_frames) throw UsageError("--max-frames goes with --verify only");
  if (!o.record_path.empty()) {
    if (!o.script_path.empty()) throw UsageError("--record takes no script");
    if (!o.shots_dir.empty()) throw UsageError("--shots goes with a script's replay only");
    if (o.window || o.benchmark || o.any_data || !o.trace_path.empty())
      throw UsageError("--record goes with --data and --seed only (it always uses the window)");
    return o;
  }
  if (o.script_path.empty()) throw UsageError("no script given");
  return o;
}

// ParseCommandLine lets at most one of verify, canonical and record through, so the order of the
// tests at the end does not decide between modes; a plain replay is what remains. Only UsageError
// is handled here, and other exceptions go on to the caller.
int ReplayMain(const std::vector<std::string>& args, ReplayEnvironment env) {
  ReplayOptions o;
  try {
    o = ParseCommandLine(args);
  } catch (const UsageError& e) {
    env.err << kPrefix << e.what() << "\n" << kPrefix << "see ravonik-replay --help\n";
    return kUsageError;
  }
  if (o.help) {
    env.out << kUsageText;
    env.out.flush();
    return 0;
  }
  if (o.verify) return Verify(o, env);
  if (o.canonical) return PrintCanonical(o, env);
  return o.record_path.empty() ? Replay(o, env) : Record(o, env);
}

}  // namespace ravonik::replay
