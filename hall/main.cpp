// ravonik-hall: the hall of fame, a small HTTP service that stores a score only after replaying
// the game that made it.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "client_address.h"
#include "operator_commands.h"
#include "server.h"
#include "workers.h"

namespace {

using namespace ravonik::hall;

// The defaults of --max-frames and --verify-seconds are put in from their constants. The other
// defaults, and the words "three hours" and "twice as long", are plain text and have to be kept in
// step by hand.
const std::string kUsage =
    "usage: ravonik-hall --data DIR --state DIR --port N [--listen ADDRESS] [--database URL]\n"
    "                    [--replay PATH] [--max-frames N] [--verify-seconds N]\n"
    "                    [--submissions-per-minute N] [--verify-budget SECONDS]\n"
    "                    [--verifiers N] [--queue N] [--connections N]\n"
    "                    [--connections-per-address N] [--allow-origin ORIGIN]...\n"
    "                    [--trusted-proxy ADDRESS]... [--wait-seconds N] [--lease-seconds N]\n"
    "       ravonik-hall worker --data DIR --database URL [--verifiers N] [--state DIR]\n"
    "                    [--replay PATH] [--max-frames N] [--verify-seconds N] [--lease-seconds N]\n"
    "       ravonik-hall list [--limit N] (--state DIR | --database URL)\n"
    "       ravonik-hall remove ID (--state DIR | --database URL)\n"
    "       ravonik-hall --help\n"
    "\n"
    "Serves Ravonik's hall of fame: every score in its table was proved by replaying the recording\n"
    "of the game that made it, headless, on the data files the hall serves.\n"
    "\n"
    "  --data DIR        the game's data files; only recordings made on these are taken\n"
    "  --state DIR       the hall's own folder (made if missing): its SQLite database, hall.sqlite3,\n"
    "                    and the recordings being verified\n"
    "  --port N          the TCP port (0: any free one)\n"
    "  --listen ADDRESS  the address to serve on (default: 127.0.0.1)\n"
    "  --database URL    postgresql://... : keep the table in PostgreSQL instead of SQLite\n"
    "  --replay PATH     the replay tool that verifies (default: ravonik-replay beside this program,\n"
    "                    or in the bin or games folder next to its own)\n"
    "  --max-frames N    the longest game verified, in race frames (default: " +
    std::to_string(ravonik::replay::kDefaultMaxFrames) +
    ", three hours)\n"
    "  --verify-seconds N  the CPU time a verification may take (default: " +
    std::to_string(ravonik::replay::kDefaultVerifySeconds) +
    "; twice as long on the\n"
    "                    clock)\n"
    "  --submissions-per-minute N  from one address (default: 20; 0: no limit)\n"
    "  --verify-budget SECONDS  verification time one address may use in a minute (default: 120;\n"
    "                    0: no limit); past it, 429\n"
    "  --verifiers N     verifications run at once (default: the processor's cores), and one more\n"
    "                    kept for short games; on PostgreSQL the hall's own workers on the jobs, and\n"
    "                    0 for none: the hall then only serves, and workers elsewhere verify\n"
    "  --queue N         submissions that may wait for a verifier (default: 64); past it, 503\n"
    "  --connections N   connections open at once (default: 4000)\n"
    "  --connections-per-address N  from one address (default: 64); more are closed at once\n"
    "  --allow-origin ORIGIN  a page's origin elsewhere (https://host[:port]) that may read the hall\n"
    "                    and submit to it from a browser (CORS); again for more than one. Pages on\n"
    "                    any other origin but the hall's own get 403 when they submit\n"
    "  --trusted-proxy ADDRESS  a proxy in front of the hall (nginx): on its requests the client's\n"
    "                    address is the right-most one in X-Forwarded-For that is not a trusted\n"
    "                    proxy; its own connections are not held to --connections-per-address.\n"
    "                    Again for more than one\n"
    "  --wait-seconds N  on PostgreSQL, how long a submission waits for its job (default: 5); past\n"
    "                    it, 202 with where to ask for the answer\n"
    "  --lease-seconds N  on PostgreSQL, how long a job stays with a worker that stopped answering\n"
    "                    before another takes it (default: 30; renewed while it replays)\n"
    "\n"
    "It prints its address once it answers, and runs until SIGINT or SIGTERM. Each request's\n"
    "headers must come within 5 s, and a body at 16 KB/s after that, or the connection is cut.\n"
    "Standard error has one line a request: the time (UTC), the address, the method, the path,\n"
    "the status and the milliseconds it took.\n"
    "\n"
    "  POST /api/recordings   multipart/form-data with 'name' (1 to 16 characters) and 'recording'\n"
    "                         (at most 4 MB): 201 with {id, name, score, place}; the same recording\n"
    "                         again: 200 with its entry; a refusal: 4xx with {error}\n"
    "                         On PostgreSQL, a job not finished within --wait-seconds: 202 with\n"
    "                         {id, waiting: true} and Location: /api/submissions/ID\n"
    "  GET /api/submissions/ID  that submission's answer once its job is finished (the same\n"
    "                         status and body), 202 while it waits\n"
    "  GET /api/scores?limit=N  the table, best first (ties: the earlier entry), as JSON\n"
    "  GET /api/recordings/ID   an entry's recording, to watch\n"
    "  GET /                    the table as a page\n"
    "  GET /metrics             the hall's counters, for Prometheus\n"
    "A busy hall (the queue full, the table out of reach) answers 503 with Retry-After.\n"
    "\n"
    "For the operator, on the store a hall serves, while it runs or not:\n"
    "  list       the newest entries (20, or --limit N), with when they came, their score, the\n"
    "             start of their address's SHA-256 and their name; removed ones marked so\n"
    "  remove ID  takes an entry off the table and its recording out of reach; the same recording\n"
    "             sent again is refused (403)\n"
    "\n"
    "  worker     only verifies: takes jobs from the PostgreSQL of --database, replays them, and\n"
    "             stores their entries; no port. Its recordings wait for the verifier in\n"
    "             DIR/verifying with --state DIR, else in a private folder under $TMPDIR. Runs\n"
    "             until SIGINT or SIGTERM, finishing the replays it has begun\n";

// The starting values double as "not given": port is -1 because 0 is a real request for any free
// port, and an empty string marks a path or URL that was left out. Parse's closing checks depend
// on both.
struct Options {
  bool worker = false;
  std::string data, state, listen = "127.0.0.1", database, replay;
  int port = -1;
  VerifierLimits limits;
  HallSettings settings;
};

// Takes decimal digits only, since stoul by itself would read "12abc" as 12 and accept a sign or
// leading spaces. The limit of 10 characters comes before the conversion and keeps the value small
// enough for a 64-bit unsigned long. For --port, "0080" gives 80 and "70000" is refused as over
// 65535.
unsigned long Number(const std::string& option, const std::string& text, unsigned long max) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(text) > max)
    throw std::invalid_argument(option + " needs a number from 0 to " + std::to_string(max) + ", not '" +
                                text + "'");
  return std::stoul(text);
}

// The options of a hall, or with `worker` those of a worker.
Options Parse(const std::vector<std::string>& args, bool worker) {
  Options o;
  o.worker = worker;
  // hardware_concurrency may give 0 when the count is not known, and the default must still be one
  // verifier.
  o.settings.verifiers = std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Bound to the element and not to the index, so it still names the option in error messages
    // after value() has moved i on.
    const std::string& a = args[i];
    // Moves the loop's own index, so the value is not read again as an option in the next round.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--data")
      o.data = value();
    else if (a == "--state")
      o.state = value();
    else if (a == "--listen")
      o.listen = value();
    else if (a == "--database")
      o.database = value();
    else if (a == "--replay")
      o.replay = value();
    else if (a == "--port")
      o.port = static_cast<int>(Number(a, value(), 65535));
    else if (a == "--max-frames")
      o.limits.max_frames = std::max(1ul, Number(a, value(), 100'000'000));
    else if (a == "--verify-seconds") {
      // A 0 is raised to 1 here, as for the other options wrapped in max: it does not mean "no
      // limit" as it does for --submissions-per-minute and --verify-budget.
      o.limits.cpu_seconds = static_cast<unsigned>(std::max(1ul, Number(a, value(), 3600)));
      // The clock limit follows the CPU limit, so the two stay in proportion when only the one is
      // given. Without the option both keep the defaults of VerifierLimits.
      o.limits.wall_seconds = kWallSecondsPerCpuSecond * o.limits.cpu_seconds;
    } else if (a == "--submissions-per-minute")
      o.settings.submissions_per_minute = static_cast<unsigned>(Number(a, value(), 1'000'000));
    else if (a == "--allow-origin") {
      const std::string origin = value();
      const std::size_t host = origin.find("://");
      if ((origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0) ||
          origin.find_first_of("/?#", host + 3) != std::string::npos || origin.size() == host + 3)
        throw std::invalid_argument("--allow-origin takes an origin like https://example.org, not '" +
                                    origin + "'");
      o.settings.allowed_origins.push_back(origin);
    } else if (a == "--trusted-proxy" && !worker) {
      // A worker does not get here: the condition fails for it and the option ends as an unknown
      // one. The list keeps the canonical form, and the text as typed serves only the error
      // message.
      const std::string text = value();
      const std::optional<std::string> address = CanonicalAddress(text);
      if (!address) throw std::invalid_argument("--trusted-proxy takes an IP address, not '" + text + "'");
      o.settings.trusted_proxies.push_back(*address);
    } else if (a == "--wait-seconds" && !worker)
      o.settings.wait_seconds = static_cast<unsigned>(Number(a, value(), 3600));
    else if (a == "--lease-seconds")
      o.settings.lease_seconds = static_cast<unsigned>(std::max(1ul, Number(a, value(), 86400)));
    else if (a == "--verifiers")
      o.settings.verifiers = static_cast<unsigned>(Number(a, value(), 1024));
    else if (a == "--verify-budget")
      o.settings.verify_budget = static_cast<unsigned>(Number(a, value(), 1'000'000));
    else if (a == "--queue")
      o.settings.queue = static_cast<unsigned>(std::max(1ul, Number(a, value(), 100'000)));
    else if (a == "--connections")
      o.settings.connections = static_cast<unsigned>(std::max(1ul, Number(a, value(), 1'000'000)));
    else if (a == "--connections-per-address")
      o.settings.connections_per_address =
          static_cast<unsigned>(std::max(1ul, Number(a, value(), 1'000'000)));
    else
      throw std::invalid_argument("unknown option '" + a + "'");
  }
  // A worker's options are the verifier's; the serving ones are refused.
  if (worker && (o.port >= 0 || o.listen != "127.0.0.1" || !o.settings.allowed_origins.empty()))
    throw std::invalid_argument("a worker serves nothing: no --port, --listen or --allow-origin");
  // The checks wait until every argument is read, because options may come in any order and some
  // depend on others.
  if (o.data.empty()) throw std::invalid_argument("--data DIR is needed");
  if (o.state.empty() && !worker) throw std::invalid_argument("--state DIR is needed");
  if (o.port < 0 && !worker) throw std::invalid_argument("--port N is needed");
  // Runs for an empty URL too, which is the ordinary case of a hall on SQLite.
  CheckDatabaseUrl(o.database);
  if (o.database.empty() && worker) throw std::invalid_argument("a worker needs --database URL");
  // Without a jobs database no worker elsewhere could take the recordings, so a hall with no
  // verifiers of its own would have nobody to replay them.
  if (o.database.empty() && o.settings.verifiers == 0)
    throw std::invalid_argument("--verifiers 0 needs workers on PostgreSQL's jobs (--database URL)");
  o.settings.jobs_database = o.database;
  return o;
}

// The replay tool: beside the hall (a build folder), else in the programs' folder next to the
// hall's own (an install: sbin beside bin, or beside games as Debian puts the game's tools).
std::string FindReplay() {
  // The link gives the program's real path however it was started, where argv[0] may be relative
  // or a bare name. For /usr/sbin/ravonik-hall the candidates are /usr/sbin, then /usr/bin, then
  // /usr/games, and the first one that can be executed is taken.
  std::error_code ec;
  const std::filesystem::path me = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ravonik-replay";
  const std::filesystem::path dir = me.parent_path();
  for (const std::filesystem::path& p : {dir / "ravonik-replay", dir.parent_path() / "bin" / "ravonik-replay",
                                         dir.parent_path() / "games" / "ravonik-replay"})
    if (access(p.c_str(), X_OK) == 0) return p.string();
  // Nothing was found: Prepare checks this path again and names it in its message, so the operator
  // sees a definite place.
  return (dir / "ravonik-replay").string();
}

// Each connection is a descriptor, and so is each verifier's pipe: the soft limit is raised to the
// hard one, and the connections kept below it.
void RaiseOpenFiles(HallSettings& settings) {
  // Changes settings.connections, so it has to run after the options are parsed and before the
  // Hall is made from them.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // Read again because setrlimit may fail; the sum below must use the limit really in force.
  getrlimit(RLIMIT_NOFILE, &files);
  // With 8 verifiers 64 + 64 = 128 are set aside. Under a limit of 1024, 4000 connections become
  // 1024 - 128 = 896. The subtraction is unsigned, so it is made only when the limit is above
  // twice the spare; a limit of 200 gives 128 connections instead.
  const rlim_t spare = 64 + 8 * static_cast<rlim_t>(settings.verifiers);
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < settings.connections + spare)
    settings.connections = static_cast<unsigned>(files.rlim_cur > 2 * spare ? files.rlim_cur - spare : spare);
}

// What a hall and a worker check and make before they start: the options, the replay tool, the
// data folder and the verifier's scratch folder (emptied of what a killed one left). Gives the
// status to exit with when something is wrong.
std::optional<int> Prepare(const std::vector<std::string>& args, bool worker, Options& o,
                           std::string& scratch) {
  try {
    o = Parse(args, worker);
  } catch (const std::exception& e) {
    std::cerr << "ravonik-hall: " << e.what() << "\nravonik-hall: see ravonik-hall --help\n";
    // Status 2 stands for wrong options or folders, found before anything runs; Serve and Work use
    // 1 for a failure to start with good options.
    return 2;
  }
  if (o.replay.empty()) o.replay = FindReplay();
  // Tested at the start, so that a missing tool stops the program instead of failing each
  // verification. A bare name is looked for in the working folder here, not along PATH.
  if (access(o.replay.c_str(), X_OK) != 0) {
    std::cerr << "ravonik-hall: cannot run the replay tool " << o.replay << " (--replay PATH)\n";
    return 2;
  }
  std::error_code ec;
  // The overload with an error code reports a path that cannot be read as "not a folder" instead
  // of throwing.
  if (!std::filesystem::is_directory(o.data, ec)) {
    std::cerr << "ravonik-hall: " << o.data << " is not a folder (--data DIR)\n";
    return 2;
  }
  // Only a worker can come here, since Parse insists on --state for a hall.
  if (o.state.empty()) {
    // A worker without a state folder: a private one, removed when it stops.
    const char* tmp = getenv("TMPDIR");
    // mkdtemp writes the name it chose over the six X's, so the pattern must be a writable string
    // and afterwards holds the folder's path. An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ravonik-hall-worker.XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::cerr << "ravonik-hall: cannot make a folder in " << (tmp && *tmp ? tmp : "/tmp") << ": "
                << std::strerror(errno) << "\n";
      return 2;
    }
    scratch = pattern;
    return std::nullopt;
  }
  // The folder is emptied below, so two running processes must not be given the same --state: the
  // second would delete recordings the first is still verifying.
  scratch = (std::filesystem::path(o.state) / "verifying").string();
  std::filesystem::create_directories(scratch, ec);
  // A folder that exists already is no error, so a restart passes here. What cannot be deleted
  // afterwards does not stop the start.
  if (ec) {
    std::cerr << "ravonik-hall: cannot make " << scratch << ": " << ec.message() << "\n";
    return 2;
  }
  // Recordings left by a hall that was killed while verifying them.
  for (const auto& left : std::filesystem::directory_iterator(scratch, ec))
    std::filesystem::remove(left.path(), ec);
  return std::nullopt;
}

// SIGINT and SIGTERM are waited for by the main thread; every other thread, started after this,
// has them blocked.
sigset_t BlockStopSignals() {
  // Has to be called before any thread is made, because a thread inherits the mask of the one that
  // starts it. A thread left with these signals unblocked could receive one and end the process in
  // place of the orderly stop.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A write to a connection or pipe whose other end has closed then fails with EPIPE instead of
  // killing the process.
  signal(SIGPIPE, SIG_IGN);
  return stop_signals;
}

// Serves until SIGINT or SIGTERM.
int Serve(const std::vector<std::string>& args) {
  Options o;
  std::string scratch;
  // Scratch and options are filled in by Prepare; only when it gives no status are they complete.
  if (const std::optional<int> status = Prepare(args, false, o, scratch)) return *status;
  RaiseOpenFiles(o.settings);
  o.settings.scratch_dir = scratch;
  // Comes before the Hall is built, so that threads begun by its construction or its Start have
  // the signals blocked.
  sigset_t stop_signals = BlockStopSignals();

  // Declared outside the try blocks because the Hall must outlive them, up to Stop.
  std::unique_ptr<Hall> hall;
  try {
    std::unique_ptr<Store> store = OpenStore(o.state, o.database);
    hall =
        std::make_unique<Hall>(std::move(store), Verifier(o.replay, o.data, scratch, o.limits), o.settings);
  } catch (const StoreError& e) {
    std::cerr << "ravonik-hall: " << e.what() << "\n";
    return 1;
  }
  // Listen fills this in with the port really bound, which is what gets printed when --port 0
  // asked for any free one.
  int port = 0;
  try {
    hall->Start(Listen(o.listen, o.port, port));
  } catch (const std::exception& e) {
    std::cerr << "ravonik-hall: " << e.what() << "\n";
    return 1;
  }
  const bool v6 = o.listen.find(':') != std::string::npos;
  // Printed only after Start, so a script may take this line as the sign that the hall is up; endl
  // flushes it even when the output is a pipe.
  std::cout << "http://" << (v6 ? "[" + o.listen + "]" : o.listen) << ":" << port << "/" << std::endl;
  int signal_number = 0;
  // A signal that came during the start has stayed pending, so it is not lost and the hall stops
  // at once.
  sigwait(&stop_signals, &signal_number);
  hall->Stop();
  return 0;
}

// Verifies the database's jobs until SIGINT or SIGTERM.
int Work(const std::vector<std::string>& args) {
  Options o;
  std::string scratch;
  if (const std::optional<int> status = Prepare(args, true, o, scratch)) return *status;
  // Only the private folder made by Prepare is deleted at the end; one under --state is the
  // operator's and stays.
  const bool own_scratch = o.state.empty();
  sigset_t stop_signals = BlockStopSignals();
  int status = 0;
  try {
    // Lives inside the try block, so the workers are destroyed before their scratch folder is
    // removed. Parse lets --verifiers 0 through when a database is given, and it is raised to 1
    // here, since a worker without a verifier would do nothing.
    Workers workers(o.database, Verifier(o.replay, o.data, scratch, o.limits),
                    WorkerSettings{std::max(1u, o.settings.verifiers), o.settings.lease_seconds}, nullptr);
    workers.Start();
    std::cout << "ravonik-hall worker: " << std::max(1u, o.settings.verifiers) << " verifiers, pid "
              << getpid() << std::endl;
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    workers.Stop();
  } catch (const StoreError& e) {
    std::cerr << "ravonik-hall: " << e.what() << "\n";
    // Sets the status instead of returning, so that the cleanup below runs after a failure too.
    status = 1;
  }
  std::error_code ec;
  if (own_scratch) std::filesystem::remove_all(scratch, ec);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Operator commands are tried first; for arguments that are not one of them no status comes back
  // and the program goes on.
  if (const std::optional<int> status = RunOperatorCommand(args, std::cout, std::cerr)) return *status;
  // Only as the sole argument: beside other options, or after "worker", --help reaches Parse and
  // is refused as unknown.
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << kUsage;
    return 0;
  }
  // The word itself is dropped, because Parse accepts nothing but options and their values.
  if (!args.empty() && args[0] == "worker") return Work({args.begin() + 1, args.end()});
  // A call without arguments also comes here, and ends with status 2 and the message that --data
  // is needed.
  return Serve(args);
}
