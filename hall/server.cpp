// The hall's routes on libmicrohttpd. A submission is checked in the order that costs least first:
// its origin, the sizes, the form, the name, the address's limits, whether its bytes are known, the
// queue's room; then, on a verifier's thread while its connection is suspended, its canonical form,
// whether that is known, the replay, and only a verified score is stored, in one committed
// transaction before the answer.
// A watcher cuts connections whose headers or body come too slowly, so that no client holds the
// hall by sending a byte a second.
#include "server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "answers.h"
#include "client_address.h"
#include "job_waiter.h"
#include "metrics.h"
#include "names.h"
#include "queue.h"
#include "sha256_hex.h"
#include "workers.h"

namespace ravonik::hall {
namespace {

using nlohmann::json;

// Threads of the event loop: a GET that waits for the store holds only its own thread's
// connections.
constexpr unsigned kServerThreads = 4;
// With the jobs, the hall's own threads only put recordings in canonical form, a small part of a
// second each.
constexpr unsigned kCanonicalThreads = 2;
// The time an answer may take to be read by its client.
constexpr auto kAnswerTime = std::chrono::seconds(60);
// What a client is told to wait before it asks again for a submission still waiting.
constexpr const char* kRetryWaiting = "1";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A path as it goes into the log: bytes outside printable ASCII, spaces and quotes as \xNN.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text.substr(0, 512)) {
    if (c > ' ' && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address && address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address && address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

// The wall-clock time in UTC to the millisecond, as the access log writes it.
std::string Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm utc{};
  gmtime_r(&ts.tv_sec, &utc);
  char text[40];
  const std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  snprintf(text + n, sizeof text - n, ".%03ldZ", ts.tv_nsec / 1'000'000);
  return text;
}

// One connection, as the watcher sees it: what it is waiting for, and since when.
struct Connection {
  enum class Phase {
    kHeaders,    // a request's headers, on a new or kept-alive connection
    kBody,       // a submission's body
    kWaiting,    // a verifier's answer: not the client's doing, no deadline
    kAnswering,  // the client to read the answer
  };
  int fd = -1;
  std::string address;
  Phase phase = Phase::kHeaders;
  Clock::time_point since;
  std::size_t received = 0;
  bool cut = false;
};

// A submission whose job is not finished yet: where to ask for its answer.
Answer Accepted(std::int64_t id) {
  Answer a = JsonAnswer(202, json{{"id", id}, {"waiting", true}});
  a.headers = {{"Location", "/api/submissions/" + std::to_string(id)}, {"Retry-After", kRetryWaiting}};
  return a;
}

Answer StoreFailed(const StoreError& e) {
  fprintf(stderr, "ravonik-hall: %s\n", e.what());
  return ErrorAnswer(503, "the hall's table cannot be reached now: try again shortly");
}

// One request, from its headers to its answer.
struct Request {
  MHD_Connection* mhd = nullptr;
  Connection* connection = nullptr;
  std::string method, path, address;
  Clock::time_point start;
  int status = 0;
  bool answered = false;
  // A submission: its form as it comes, and its recording once in canonical form.
  MHD_PostProcessor* post = nullptr;
  std::map<std::string, std::string> fields;
  std::size_t body_bytes = 0;
  std::string name, canonical, sha256;
  // What a verifier's thread left for the server to send once the connection is resumed.
  std::optional<Answer> answer;
};

MHD_Result Field(void* cls, MHD_ValueKind, const char* key, const char*, const char*, const char*,
                 const char* data, uint64_t, size_t size) {
  auto* r = static_cast<Request*>(cls);
  const std::string k = key ? key : "";
  // Only the two fields are kept; the body's size bounds them.
  if (k == "name" || k == "recording") r->fields[k].append(data ? data : "", data ? size : 0);
  return MHD_YES;
}

}  // namespace

// Going byte by byte is right for UTF-8 too, because the five characters replaced are ASCII and
// never occur inside a longer sequence.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

int Listen(const std::string& address, int port, int& bound_port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw std::runtime_error("cannot listen on " + address + ": no such address");
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 4096) != 0) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) close(fd);
    freeaddrinfo(found);
    throw std::runtime_error("cannot listen on " + address + " port " + service + ": " + reason);
  }
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  bound_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

struct Hall::Impl {
  Impl(std::unique_ptr<Store> store, Verifier verifier, HallSettings settings)
      : store(std::move(store)),
        verifier(std::move(verifier)),
        settings(std::move(settings)),
        queue(QueueSettings{Jobs() ? kCanonicalThreads : this->settings.verifiers, 1, 100'000,
                            this->settings.queue}) {
    if (!Jobs()) return;
    jobs = std::make_unique<JobBoard>(this->settings.jobs_database);
    waiter = std::make_unique<JobWaiter>(this->settings.jobs_database,
                                         std::chrono::seconds(this->settings.wait_seconds));
    if (this->settings.verifiers != 0)
      workers = std::make_unique<Workers>(
          this->settings.jobs_database, this->verifier,
          WorkerSettings{this->settings.verifiers, this->settings.lease_seconds}, &metrics);
  }

  // Whether verification goes through PostgreSQL's jobs; else through the queue in memory alone.
  bool Jobs() const { return !settings.jobs_database.empty(); }

  std::unique_ptr<Store> store;
  std::mutex store_mutex;
  Verifier verifier;
  HallSettings settings;
  MinuteLedger submissions;
  VerifyQueue queue;
  Metrics metrics;
  // With the jobs: the hall's connection for them, its wait for them, and its own workers.
  std::mutex jobs_mutex;
  std::unique_ptr<JobBoard> jobs;
  std::unique_ptr<JobWaiter> waiter;
  std::unique_ptr<Workers> workers;
  // Connections open from each address, counted here when a trusted proxy's are not limited.
  std::map<std::string, unsigned> connections_by_address;
  MHD_Daemon* daemon = nullptr;

  // Every open connection, for the watcher; a connection leaves it, under the mutex, before
  // libmicrohttpd closes its descriptor, so the watcher never shuts down a descriptor reused since.
  std::mutex connections_mutex;
  std::set<Connection*> connections;
  std::thread watcher;
  std::condition_variable watcher_wake;
  bool stopping = false;

  void SetPhase(Connection* c, Connection::Phase phase) {
    if (!c) return;
    std::lock_guard lock(connections_mutex);
    c->phase = phase;
    c->since = Clock::now();
    c->received = 0;
  }

  void Watch() {
    const auto header_time = std::chrono::seconds(settings.header_seconds);
    std::unique_lock lock(connections_mutex);
    while (!stopping) {
      watcher_wake.wait_for(lock, std::chrono::milliseconds(250));
      const Clock::time_point now = Clock::now();
      for (Connection* c : connections) {
        if (c->cut) continue;
        const auto spent = now - c->since;
        bool late = false;
        switch (c->phase) {
          case Connection::Phase::kHeaders:
            late = spent > header_time;
            break;
          case Connection::Phase::kBody:
            late = spent > header_time &&
                   static_cast<double>(c->received) <
                       kMinBodyRate * std::chrono::duration<double>(spent - header_time).count();
            break;
          case Connection::Phase::kWaiting:
            break;
          case Connection::Phase::kAnswering:
            late = spent > kAnswerTime;
            break;
        }
        if (!late) continue;
        shutdown(c->fd, SHUT_RDWR);
        c->cut = true;
        metrics.Cut();
      }
    }
  }

  // The headers every answer carries: no sniffing, and on a hall with other origins, whether
  // this one may read it.
  void Send(Request* r, const Answer& a) {
    MHD_Response* response = MHD_create_response_from_buffer(a.body.size(), const_cast<char*>(a.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response) return;
    MHD_add_response_header(response, "Content-Type", a.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (!settings.allowed_origins.empty()) {
      MHD_add_response_header(response, "Vary", "Origin");
      if (AllowedOrigin(r))
        MHD_add_response_header(response, "Access-Control-Allow-Origin", Header(r, "Origin"));
    }
    for (const auto& [name, value] : a.headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_queue_response(r->mhd, static_cast<unsigned>(a.status), response);
    MHD_destroy_response(response);
    r->status = a.status;
    r->answered = true;
    SetPhase(r->connection, Connection::Phase::kAnswering);
  }

  static const char* Header(Request* r, const char* name) {
    const char* value = MHD_lookup_connection_value(r->mhd, MHD_HEADER_KIND, name);
    return value ? value : "";
  }

  bool AllowedOrigin(Request* r) {
    const std::string origin = Header(r, "Origin");
    return !origin.empty() && std::find(settings.allowed_origins.begin(), settings.allowed_origins.end(),
                                        origin) != settings.allowed_origins.end();
  }

  // A page's own origin is the hall's (the request's Host), or one allowed; no Origin at all is a
  // client that is not a browser, which the limits hold as they are.
  bool MaySubmit(Request* r) {
    const std::string origin = Lower(Header(r, "Origin"));
    if (origin.empty() || AllowedOrigin(r)) return true;
    const std::string host = Lower(Header(r, "Host"));
    return !host.empty() && (origin == "http://" + host || origin == "https://" + host);
  }

  // The client's address through a trusted proxy: every X-Forwarded-For header, in order, as one
  // list.
  std::string ForwardedAddress(Request* r) {
    std::string forwarded;
    const auto gather = [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
      auto* list = static_cast<std::string*>(cls);
      if (key && value && strcasecmp(key, "X-Forwarded-For") == 0)
        *list += (list->empty() ? "" : ",") + std::string(value);
      return MHD_YES;
    };
    MHD_get_connection_values(r->mhd, MHD_HEADER_KIND, gather, &forwarded);
    return ClientAddress(r->address, forwarded, settings.trusted_proxies);
  }

  bool Trusted(const std::string& address) const {
    return std::find(settings.trusted_proxies.begin(), settings.trusted_proxies.end(), address) !=
           settings.trusted_proxies.end();
  }

  // Behind a trusted proxy the per-address connection limit is the hall's own: the proxy's
  // connections, which carry every client's requests, are not held to it.
  bool MayConnect(const sockaddr* address) {
    const std::string text = CanonicalAddress(AddressText(address)).value_or("?");
    if (Trusted(text)) return true;
    std::lock_guard lock(connections_mutex);
    const auto it = connections_by_address.find(text);
    return it == connections_by_address.end() || it->second < settings.connections_per_address;
  }

  // Gives a verifier thread's answer to the suspended connection; `r` is not touched after.
  void Finish(Request* r, Answer a) {
    r->answer = std::move(a);
    MHD_resume_connection(r->mhd);
  }

  // The request's answer on its first call, for everything but a submission's body.
  void Route(Request* r) {
    const std::string& path = r->path;
    const bool get = r->method == "GET" || r->method == "HEAD";
    if (r->method == "OPTIONS" && path.rfind("/api/", 0) == 0 && !settings.allowed_origins.empty()) {
      if (!AllowedOrigin(r)) return Send(r, ErrorAnswer(403, "this origin may not use the hall"));
      Answer a;
      a.status = 204;
      a.type = "text/plain";
      a.headers = {{"Access-Control-Allow-Methods", "GET, POST"},
                   {"Access-Control-Allow-Headers", "Content-Type"},
                   {"Access-Control-Max-Age", "600"}};
      return Send(r, a);
    }
    if (get && path == "/api/scores") return Send(r, Scores(r));
    const std::string recordings = "/api/recordings/";
    if (get && path.size() > recordings.size() && path.size() <= recordings.size() + 18 &&
        path.rfind(recordings, 0) == 0 &&
        path.find_first_not_of("0123456789", recordings.size()) == std::string::npos)
      return Send(r, RecordingAnswer(path.substr(recordings.size())));
    const std::string submissions = "/api/submissions/";
    if (get && Jobs() && path.size() > submissions.size() && path.size() <= submissions.size() + 18 &&
        path.rfind(submissions, 0) == 0 &&
        path.find_first_not_of("0123456789", submissions.size()) == std::string::npos)
      return Send(r, SubmissionAnswer(std::stoll(path.substr(submissions.size()))));
    if (get && path == "/") return Send(r, Page());
    if (get && path == "/metrics") {
      Answer a;
      a.status = 200;
      a.type = "text/plain; version=0.0.4; charset=utf-8";
      if (Jobs()) {
        // The jobs of every hall and worker on the database, beside this hall's recordings being
        // put in canonical form.
        JobBoard::Counts open;
        {
          std::lock_guard lock(jobs_mutex);
          open = jobs->Open();
        }
        a.body = metrics.Text(queue.Waiting() + open.waiting, open.running);
      } else {
        a.body = metrics.Text(queue.Waiting(), queue.Running());
      }
      return Send(r, a);
    }
    Send(r, ErrorAnswer(404, "no such page"));
  }

  Answer Scores(Request* r) {
    int limit = 10;
    if (const char* value = MHD_lookup_connection_value(r->mhd, MHD_GET_ARGUMENT_KIND, "limit")) {
      const std::string text = value;
      if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(text) < 1 || std::stoi(text) > 1000)
        return ErrorAnswer(400, "limit must be a number from 1 to 1000");
      limit = std::stoi(text);
    }
    std::vector<Entry> rows;
    {
      std::lock_guard lock(store_mutex);
      rows = store->Top(limit);
    }
    json table = json::array();
    for (const Entry& e : rows) table.push_back(EntryJson(e));
    return JsonAnswer(200, table);
  }

  // A submission left as a job: its answer once finished, else where to ask again.
  Answer SubmissionAnswer(std::int64_t id) {
    std::optional<JobState> state;
    {
      std::lock_guard lock(jobs_mutex);
      state = jobs->State(id);
    }
    if (!state) return ErrorAnswer(404, "no such submission");
    if (!state->finished) return Accepted(id);
    return state->answer;
  }

  Answer RecordingAnswer(const std::string& id) {
    std::optional<std::string> bytes;
    {
      std::lock_guard lock(store_mutex);
      bytes = store->Recording(std::stoll(id));
    }
    if (!bytes) return ErrorAnswer(404, "no such recording");
    Answer a;
    a.status = 200;
    a.body = std::move(*bytes);
    a.type = "text/plain; charset=utf-8";
    a.headers.emplace_back("Content-Disposition", "inline; filename=\"ravonik-" + id + ".txt\"");
    return a;
  }

  Answer Page() {
    std::vector<Entry> rows;
    {
      std::lock_guard lock(store_mutex);
      rows = store->Top(100);
    }
    Answer a;
    a.status = 200;
    a.type = "text/html; charset=utf-8";
    a.body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>Ravonik: hall of "
        "fame</title></head>\n"
        "<body>\n<h1>Ravonik: hall of fame</h1>\n<p>Every score here was proved by replaying the game that "
        "made it.</p>\n<table>\n<tr><th>Place</th><th>Name</th><th>Score</th><th>Game</th></tr>\n";
    for (const Entry& e : rows) {
      const std::string id = std::to_string(e.id);
      a.body += "<tr><td>" + std::to_string(e.place) + "</td><td>" + HtmlEscape(e.name) + "</td><td>" +
                std::to_string(e.score) + "</td><td><a href=\"/api/recordings/" + id + "\">recording " + id +
                "</a></td></tr>\n";
    }
    a.body += "</table>\n</body>\n</html>\n";
    // The page runs nothing and loads nothing, and no other page may frame it.
    a.headers.emplace_back("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
    return a;
  }

  // A submission's first call: refused at once where its origin or size says so, else its form
  // is read as it comes.
  void BeginSubmission(Request* r) {
    if (!MaySubmit(r)) return Send(r, ErrorAnswer(403, "pages on this origin may not submit to the hall"));
    const std::string length = Header(r, "Content-Length");
    if (!length.empty() && (length.size() > 12 || std::stoull(length) > kMaxBodyBytes))
      return Send(r, ErrorAnswer(413, "the request is larger than 4 MB"));
    if (Lower(Header(r, "Content-Type")).rfind("multipart/form-data", 0) == 0)
      r->post = MHD_create_post_processor(r->mhd, 64 * 1024, Field, r);
  }

  // A submission's body in full: checked here, then queued for a verifier with its connection
  // suspended.
  void EndSubmission(Request* r) {
    bool whole = r->post != nullptr;
    if (r->post) {
      whole = MHD_destroy_post_processor(r->post) == MHD_YES;
      r->post = nullptr;
    }
    if (!whole || !r->fields.count("name") || !r->fields.count("recording"))
      return Send(r, ErrorAnswer(400, "send multipart/form-data with the fields name and recording"));
    std::string& recording = r->fields["recording"];
    if (recording.size() > kMaxRecordingBytes)
      return Send(r, ErrorAnswer(413, "the recording is larger than 4 MB"));
    if (recording.empty()) return Send(r, ErrorAnswer(400, "the recording is empty"));
    const CheckedName name = CheckName(r->fields["name"]);
    if (!name.error.empty()) return Send(r, ErrorAnswer(400, name.error));
    if (Jobs()) {
      // Every hall on the database counts the same spending.
      std::optional<Answer> refused;
      {
        std::lock_guard lock(jobs_mutex);
        refused = jobs->Admit(r->address, {settings.submissions_per_minute, settings.verify_budget});
      }
      if (refused) return Send(r, *refused);
    } else {
      const Clock::time_point now = Clock::now();
      if (settings.submissions_per_minute != 0 &&
          !submissions.AddOneBelow(r->address, settings.submissions_per_minute, now))
        return Send(r, ErrorAnswer(429, "too many submissions from this address: try again in a minute"));
      if (settings.verify_budget != 0 && queue.Used(r->address) >= settings.verify_budget)
        return Send(r,
                    ErrorAnswer(429, "this address has used its verification time: try again in a minute"));
    }
    // The table keeps recordings in their canonical form: one sent as the hall served it is known
    // by its bytes as they are, and answered before it takes a place in the queue.
    if (const std::optional<std::string> digest = Sha256Hex(recording)) {
      std::optional<Entry> known;
      {
        std::lock_guard lock(store_mutex);
        known = store->FindBySha(*digest);
      }
      if (known) return Send(r, EntryAnswer(*known, false));
    }
    r->name = name.name;
    SetPhase(r->connection, Connection::Phase::kWaiting);
    MHD_suspend_connection(r->mhd);
    const auto cancel = [this, r] { Finish(r, ErrorAnswer(503, "the hall is stopping: try again shortly")); };
    if (!queue.Push(
            r->address, 0, [this, r] { Prepare(r); }, cancel))
      Finish(r, ErrorAnswer(503, "the hall has too many games to verify: try again shortly"));
  }

  // On a verifier's thread: the canonical form, and the entry when it is known already.
  void Prepare(Request* r) {
    Canonical c = verifier.Canonicalize(r->fields["recording"]);
    const std::size_t sent_bytes = r->fields["recording"].size();
    r->fields.clear();
    if (c.kind == Canonical::Kind::kRefused) return Finish(r, ErrorAnswer(422, c.reason));
    if (c.kind != Canonical::Kind::kTaken) {
      fprintf(stderr, "ravonik-hall: %s\n", c.reason.c_str());
      if (c.kind == Canonical::Kind::kFailed && DiskFull(sent_bytes))
        return Finish(r, ErrorAnswer(503, "the hall's disk is full: try again later"));
      return Finish(r, ErrorAnswer(500, "the recording could not be read: " + c.reason));
    }
    const std::optional<std::string> digest = Sha256Hex(c.recording);
    if (!digest) return Finish(r, ErrorAnswer(500, "the recording's SHA-256 could not be taken"));
    r->sha256 = *digest;
    r->canonical = std::move(c.recording);
    try {
      std::optional<Entry> known;
      {
        std::lock_guard lock(store_mutex);
        known = store->FindBySha(r->sha256);
      }
      if (known) return Finish(r, EntryAnswer(*known, false));
    } catch (const StoreError& e) {
      return Finish(r, StoreFailed(e));
    }
    if (Jobs()) return LeaveJob(r, c.reads);
    queue.Continue(
        r->address, c.reads, [this, r] { Replay(r); },
        [this, r] { Finish(r, ErrorAnswer(503, "the hall is stopping: try again shortly")); });
  }

  // On the queue's thread: the canonical recording left as a job for the workers, and the
  // submission answered when the job is finished or, past the hall's wait, with where to ask.
  void LeaveJob(Request* r, std::uint64_t reads) {
    std::int64_t id = 0;
    try {
      std::lock_guard lock(jobs_mutex);
      // The queue's bound holds the jobs waiting on the database (every hall's, as each sees them).
      if (jobs->Open().waiting >= settings.queue)
        return Finish(r, ErrorAnswer(503, "the hall has too many games to verify: try again shortly"));
      id = jobs->Submit({r->name, r->sha256, r->canonical, r->address, reads});
    } catch (const StoreError& e) {
      return Finish(r, StoreFailed(e));
    }
    r->canonical.clear();
    waiter->Wait(
        id, [this, r](const Answer& a) { Finish(r, a); }, [this, r, id] { Finish(r, Accepted(id)); });
  }

  // Whether the scratch folder's disk has no room for a recording of `bytes`.
  bool DiskFull(std::size_t bytes) {
    struct statvfs disk {};
    return !settings.scratch_dir.empty() && statvfs(settings.scratch_dir.c_str(), &disk) == 0 &&
           static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < bytes + 64 * 1024;
  }

  // On a verifier's thread: the replay, and the entry stored when it proves a score.
  void Replay(Request* r) {
    const Clock::time_point start = Clock::now();
    const Verdict verdict = verifier.Verify(r->canonical);
    metrics.Verified(std::chrono::duration<double>(Clock::now() - start).count());
    if (verdict.kind == Verdict::Kind::kRefused) return Finish(r, ErrorAnswer(422, verdict.reason));
    if (verdict.kind != Verdict::Kind::kVerified) {
      fprintf(stderr, "ravonik-hall: %s\n", verdict.reason.c_str());
      if (verdict.kind == Verdict::Kind::kFailed && DiskFull(r->canonical.size()))
        return Finish(r, ErrorAnswer(503, "the hall's disk is full: try again later"));
      return Finish(r, ErrorAnswer(500, "the recording could not be verified: " + verdict.reason));
    }
    try {
      bool created = false;
      Entry entry;
      {
        std::lock_guard lock(store_mutex);
        entry = store->Add({r->name, r->sha256, r->canonical, *verdict.best, verdict.frames, r->address},
                           created);
      }
      Finish(r, EntryAnswer(entry, created));
    } catch (const StoreError& e) {
      Finish(r, StoreFailed(e));
    }
  }

  MHD_Result Handle(MHD_Connection* mhd, const char* url, const char* method, const char* upload,
                    size_t* upload_size, void** req_cls) {
    auto* r = static_cast<Request*>(*req_cls);
    try {
      if (!r) {
        r = new Request;
        *req_cls = r;
        r->mhd = mhd;
        r->method = method;
        r->path = url;
        r->start = Clock::now();
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
          r->connection = static_cast<Connection*>(info->socket_context);
        if (r->connection) r->address = r->connection->address;
        if (!settings.trusted_proxies.empty()) r->address = ForwardedAddress(r);
        // Everything else is answered on the next call, once the request is whole: an answer
        // queued on the first call closes the connection after it.
        if (r->method == "POST" && r->path == "/api/recordings") {
          SetPhase(r->connection, Connection::Phase::kBody);
          BeginSubmission(r);
        }
        return MHD_YES;
      }
      if (r->answer) {
        Send(r, *r->answer);
        r->answer.reset();
        return MHD_YES;
      }
      if (*upload_size != 0) {
        const std::size_t size = *upload_size;
        *upload_size = 0;
        if (r->answered) return MHD_YES;
        r->body_bytes += size;
        // A body longer than it said, or sent without a length: the connection is closed.
        if (r->body_bytes > kMaxBodyBytes) return MHD_NO;
        if (r->connection) {
          std::lock_guard lock(connections_mutex);
          r->connection->received += size;
        }
        if (r->post && MHD_post_process(r->post, upload, size) != MHD_YES) {
          MHD_destroy_post_processor(r->post);
          r->post = nullptr;
        }
        return MHD_YES;
      }
      if (r->answered) return MHD_YES;
      if (r->method == "POST" && r->path == "/api/recordings")
        EndSubmission(r);
      else
        Route(r);
    } catch (const StoreError& e) {
      if (!r->answered) Send(r, StoreFailed(e));
    } catch (const std::exception& e) {
      fprintf(stderr, "ravonik-hall: %s\n", e.what());
      if (!r->answered) Send(r, ErrorAnswer(500, "the hall could not answer"));
    }
    return MHD_YES;
  }

  // One line a request on standard error: time, address, method, path, status, milliseconds.
  void Completed(void** req_cls) {
    auto* r = static_cast<Request*>(*req_cls);
    if (!r) return;
    *req_cls = nullptr;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - r->start).count();
    const std::string status = r->status ? std::to_string(r->status) : "-";
    fprintf(stderr, "%s %s %s %s %s %.1f\n", Now().c_str(), r->address.c_str(), Printable(r->method).c_str(),
            Printable(r->path).c_str(), status.c_str(), ms);
    if (r->status) metrics.Answered(r->status);
    if (r->post) MHD_destroy_post_processor(r->post);
    SetPhase(r->connection, Connection::Phase::kHeaders);
    delete r;
  }

  void Notify(MHD_Connection* mhd, void** socket_context, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* c = new Connection;
      if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD))
        c->fd = info->connect_fd;
      if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
        c->address = CanonicalAddress(AddressText(info->client_addr)).value_or("?");
      c->since = Clock::now();
      std::lock_guard lock(connections_mutex);
      connections.insert(c);
      ++connections_by_address[c->address];
      *socket_context = c;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      auto* c = static_cast<Connection*>(*socket_context);
      if (!c) return;
      std::lock_guard lock(connections_mutex);
      connections.erase(c);
      if (--connections_by_address[c->address] == 0) connections_by_address.erase(c->address);
      delete c;
      *socket_context = nullptr;
    }
  }
};

namespace {

MHD_Result OnAccept(void* cls, const sockaddr* address, socklen_t) {
  return static_cast<Hall::Impl*>(cls)->MayConnect(address) ? MHD_YES : MHD_NO;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* upload, size_t* upload_size, void** req_cls) {
  return static_cast<Hall::Impl*>(cls)->Handle(connection, url, method, upload, upload_size, req_cls);
}

void OnCompleted(void* cls, MHD_Connection*, void** req_cls, MHD_RequestTerminationCode) {
  static_cast<Hall::Impl*>(cls)->Completed(req_cls);
}

void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                  MHD_ConnectionNotificationCode code) {
  static_cast<Hall::Impl*>(cls)->Notify(connection, socket_context, code);
}

void OnLog(void*, const char* format, va_list args) {
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  std::string text = line;
  // A client gone, or cut by the watcher, is counted on /metrics: a line each would flood the log
  // under the very attack it shows.
  if (text.find("closed when reading request") != std::string::npos) return;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  fprintf(stderr, "ravonik-hall: %s\n", text.c_str());
}

}  // namespace

Hall::Hall(std::unique_ptr<Store> store, Verifier verifier, HallSettings settings)
    : impl_(std::make_unique<Impl>(std::move(store), std::move(verifier), std::move(settings))) {}

Hall::~Hall() {
  Stop();
}

void Hall::Start(int listen_fd) {
  Impl& h = *impl_;
  const bool proxied = !h.settings.trusted_proxies.empty();
  if (h.workers) h.workers->Start();
  if (h.waiter) h.waiter->Start();
  h.daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, 0,
      proxied ? OnAccept : nullptr, proxied ? &h : nullptr, OnRequest, &h, MHD_OPTION_EXTERNAL_LOGGER, OnLog,
      nullptr, MHD_OPTION_LISTEN_SOCKET, listen_fd, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads,
      MHD_OPTION_CONNECTION_LIMIT, h.settings.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      proxied ? 0u : h.settings.connections_per_address, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(std::chrono::seconds(kAnswerTime).count()), MHD_OPTION_NOTIFY_COMPLETED,
      OnCompleted, &h, MHD_OPTION_NOTIFY_CONNECTION, OnConnection, &h, MHD_OPTION_END);
  if (!h.daemon) {
    close(listen_fd);
    throw std::runtime_error("the HTTP server could not start");
  }
  h.watcher = std::thread([&h] { h.Watch(); });
}

void Hall::Stop() {
  Impl& h = *impl_;
  if (!h.daemon) return;
  h.queue.Stop();
  // The submissions still waiting for their jobs are told where to ask; the jobs stay for any
  // worker to finish.
  if (h.waiter) h.waiter->Stop();
  if (h.workers) h.workers->Stop();
  {
    std::lock_guard lock(h.connections_mutex);
    h.stopping = true;
  }
  h.watcher_wake.notify_all();
  h.watcher.join();
  MHD_stop_daemon(h.daemon);
  h.daemon = nullptr;
}

}  // namespace ravonik::hall
