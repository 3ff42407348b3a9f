// The hall's HTTP service: submissions, the table as JSON and as a page, the stored recordings,
// and the operator's counters.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "store.h"
#include "verifier.h"

namespace ravonik::hall {

// The largest recording taken, and the largest request body around it.
constexpr std::size_t kMaxRecordingBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxBodyBytes = kMaxRecordingBytes + 64 * 1024;

struct HallSettings {
  // Submissions one address may send in a minute; 0 for no limit.
  unsigned submissions_per_minute = 20;
  // Seconds of verification one address may use in a minute; 0 for no limit.
  unsigned verify_budget = 120;
  // Verifications that may run at once, beside the one kept for cheap games; with the jobs, the
  // hall's own workers (0: none, the hall only serves).
  unsigned verifiers = 4;
  // Submissions that may wait for a verifier; more are answered 503.
  unsigned queue = 64;
  // Connections open at once, in all and from one address.
  unsigned connections = 4000;
  unsigned connections_per_address = 64;
  // The time a request's headers may take to come, and a kept-alive connection may stay idle;
  // a body must come at kMinBodyRate after it.
  unsigned header_seconds = 5;
  // The folder the verifier's scratch files are written in: when a verifier cannot be started
  // and its disk is full, the answer is 503, as for a full store.
  std::string scratch_dir;
  // The origins (scheme://host[:port]) of pages elsewhere that may read the hall and submit to
  // it from a browser; besides them only the hall's own origin may submit.
  std::vector<std::string> allowed_origins;
  // PostgreSQL's connection string when verification goes through its jobs, shared with other
  // halls and workers; empty for the queue in memory alone.
  std::string jobs_database;
  // How long a submission waits for its job before it is answered 202 with where to ask.
  unsigned wait_seconds = 5;
  // The lease of a job taken by the hall's own workers.
  unsigned lease_seconds = 30;
  // The proxies whose X-Forwarded-For names the client (canonical addresses); their own
  // connections are not held to the per-address limit.
  std::vector<std::string> trusted_proxies;
};

// The slowest a request body may come, in bytes a second, once the header time is spent.
constexpr std::size_t kMinBodyRate = 16 * 1024;

// A listening TCP socket on `address` (an IPv4 or IPv6 address, or a name of one) and `port` (0: any free
// one): its descriptor, and the port it got. Throws std::runtime_error with the reason.
int Listen(const std::string& address, int port, int& bound_port);

// The routes, limits and time-outs, served by libmicrohttpd: one event loop over every connection
// (epoll) on a few threads, submissions suspended while they wait for a verifier.
class Hall {
 public:
  Hall(std::unique_ptr<Store> store, Verifier verifier, HallSettings settings);
  ~Hall();
  Hall(const Hall&) = delete;
  Hall& operator=(const Hall&) = delete;

  // Serves on the listening socket `listen_fd`, which it takes; throws std::runtime_error when
  // the server cannot start.
  void Start(int listen_fd);
  // Answers what is waiting, finishes what is running, and closes every connection.
  void Stop();

  // The server's state, in server.cpp.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

std::string HtmlEscape(const std::string& text);

}  // namespace ravonik::hall
