// The hall's HTTP service: submissions, the table as JSON and as a page, and the stored recordings.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store.h"
#include "verifier.h"

namespace httplib {
class Server;
}

namespace ravonik::hall {

// The largest recording taken, and the largest request body around it.
constexpr std::size_t kMaxRecordingBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxBodyBytes = kMaxRecordingBytes + 64 * 1024;

struct HallSettings {
  // Submissions one address may send in a minute; 0 for no limit.
  unsigned submissions_per_minute = 20;
  // Verifiers that may run at once.
  unsigned verifiers = 4;
  // The origins (scheme://host[:port]) of pages elsewhere that may read the hall and submit to
  // it from a browser; none: only pages on the hall's own origin.
  std::vector<std::string> allowed_origins;
};

// Remembers each address's recent submissions, a minute's worth.
class SubmissionLimit {
 public:
  explicit SubmissionLimit(unsigned per_minute) : per_minute_(per_minute) {}
  // True, and counted, when `address` may submit now.
  bool Allow(const std::string& address, std::chrono::steady_clock::time_point now);

 private:
  unsigned per_minute_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> recent_;
  std::chrono::steady_clock::time_point last_sweep_{};
};

// The routes, limits and time-outs on an httplib server.
class Hall {
 public:
  Hall(std::unique_ptr<Store> store, Verifier verifier, HallSettings settings);
  ~Hall();

  void Install(httplib::Server& server);

 private:
  class Slots;
  std::unique_ptr<Store> store_;
  std::mutex store_mutex_;
  Verifier verifier_;
  HallSettings settings_;
  SubmissionLimit limit_;
  std::unique_ptr<Slots> slots_;
};

std::string HtmlEscape(const std::string& text);

}  // namespace ravonik::hall
