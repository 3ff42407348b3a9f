// The hall's counters, and their text for GET /metrics.
#include "metrics.h"

#include <cstdio>

namespace ravonik::hall {

void Metrics::Answered(int status) {
  std::lock_guard lock(mutex_);
  ++answered_[status];
}

// The count and the seconds change under one lock, so Text cannot show a replay without its time,
// and dividing one by the other gives a true mean.
void Metrics::Verified(double seconds) {
  std::lock_guard lock(mutex_);
  ++verifications_;
  verification_seconds_ += seconds;
}

void Metrics::Cut() {
  std::lock_guard lock(mutex_);
  ++cut_;
}

// The lock is held while the whole text is built, so the counters are all of one moment; `waiting`
// and `running` are the caller's readings, taken outside this lock.
std::string Metrics::Text(std::size_t waiting, std::size_t running) {
  std::lock_guard lock(mutex_);
  std::string text =
      "# HELP ravonik_hall_requests_total Requests answered, by status.\n"
      "# TYPE ravonik_hall_requests_total counter\n";
  for (const auto& [status, count] : answered_)
    text += "ravonik_hall_requests_total{status=\"" + std::to_string(status) + "\"} " +
            std::to_string(count) + "\n";
  char seconds[64];
  // Six decimals, so 1.5 is written 1.500000; snprintf stops at the buffer's end.
  snprintf(seconds, sizeof seconds, "%.6f", verification_seconds_);
  text +=
      "# HELP ravonik_hall_connections_cut_total Connections cut for sending too slowly.\n"
      "# TYPE ravonik_hall_connections_cut_total counter\n"
      "ravonik_hall_connections_cut_total " +
      std::to_string(cut_) +
      "\n"
      "# HELP ravonik_hall_queue_length Submissions waiting for a verifier.\n"
      "# TYPE ravonik_hall_queue_length gauge\n"
      "ravonik_hall_queue_length " +
      std::to_string(waiting) +
      "\n"
      "# HELP ravonik_hall_verifications_running Submissions on a verifier now.\n"
      "# TYPE ravonik_hall_verifications_running gauge\n"
      "ravonik_hall_verifications_running " +
      std::to_string(running) +
      "\n"
      "# HELP ravonik_hall_verifications_total Replays run.\n"
      "# TYPE ravonik_hall_verifications_total counter\n"
      "ravonik_hall_verifications_total " +
      std::to_string(verifications_) +
      "\n"
      "# HELP ravonik_hall_verification_seconds_total Time the replays took, on the clock.\n"
      "# TYPE ravonik_hall_verification_seconds_total counter\n"
      "ravonik_hall_verification_seconds_total " +
      seconds + "\n";
  return text;
}

}  // namespace ravonik::hall
