// The hall's counters for GET /metrics, in Prometheus' text format.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ravonik::hall {

class Metrics {
 public:
  // A request answered with `status`.
  void Answered(int status);
  // A replay run to its end, or cut off, after `seconds` on the clock.
  void Verified(double seconds);
  // A connection the hall cut for being too slow.
  void Cut();
  // Everything counted, with the queue's length and the verifications running now.
  std::string Text(std::size_t waiting, std::size_t running);

 private:
  std::mutex mutex_;
  std::map<int, std::uint64_t> answered_;
  std::uint64_t verifications_ = 0, cut_ = 0;
  double verification_seconds_ = 0;
};

}  // namespace ravonik::hall
