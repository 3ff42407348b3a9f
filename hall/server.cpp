// The hall's routes. A submission is checked in the order that costs least first: the form, the
// sizes, the name, the address's limit, whether the recording is known; only then is it replayed,
// and only a verified score is stored, in one committed transaction before the answer.
#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "names.h"
#include "sha256_hex.h"

namespace ravonik::hall {
namespace {

using nlohmann::json;

void Error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump() + "\n", "application/json");
}

json EntryJson(const Entry& e) {
  return json{{"id", e.id}, {"name", e.name}, {"score", e.score}, {"place", e.place}};
}

}  // namespace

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

bool SubmissionLimit::Allow(const std::string& address, std::chrono::steady_clock::time_point now) {
  if (per_minute_ == 0) return true;
  const auto window = std::chrono::minutes(1);
  std::lock_guard lock(mutex_);
  // Addresses that have been quiet for a minute are forgotten, so that the map stays small.
  if (now - last_sweep_ > window) {
    for (auto it = recent_.begin(); it != recent_.end();)
      it = it->second.empty() || now - it->second.back() > window ? recent_.erase(it) : std::next(it);
    last_sweep_ = now;
  }
  auto& times = recent_[address];
  while (!times.empty() && now - times.front() > window) times.pop_front();
  if (times.size() >= per_minute_) return false;
  times.push_back(now);
  return true;
}

// Lets at most `count` verifiers run at once; the others wait their turn.
class Hall::Slots {
 public:
  explicit Slots(unsigned count) : free_(count) {}
  void Take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void Give() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned free_;
};

Hall::Hall(std::unique_ptr<Store> store, Verifier verifier, HallSettings settings)
    : store_(std::move(store)),
      verifier_(std::move(verifier)),
      settings_(settings),
      limit_(settings.submissions_per_minute),
      slots_(std::make_unique<Slots>(settings.verifiers)) {}

Hall::~Hall() = default;

void Hall::Install(httplib::Server& server) {
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(100);

  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* message = res.status == 413   ? "the request is larger than 4 MB"
                          : res.status == 404 ? "no such page"
                          : res.status == 400 ? "bad request"
                                              : "the request was refused";
    Error(res, res.status, message);
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    fprintf(stderr, "ravonik-hall: %s\n", what.c_str());
    Error(res, 500, "the hall could not answer");
  });

  // Pages on the allowed origins may read every answer, and send a submission after the browser's
  // preflight; any other origin gets no such headers, so its pages cannot read the hall.
  if (!settings_.allowed_origins.empty()) {
    const auto allowed = [origins = settings_.allowed_origins](const httplib::Request& req) {
      const std::string origin = req.get_header_value("Origin");
      return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
    };
    server.set_post_routing_handler([allowed](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Vary", "Origin");
      if (allowed(req)) res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
    });
    server.Options(R"(/api/.*)", [allowed](const httplib::Request& req, httplib::Response& res) {
      if (!allowed(req)) return Error(res, 403, "this origin may not use the hall");
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST");
      res.set_header("Access-Control-Allow-Headers", "Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    });
  }

  server.Post("/api/recordings", [this](const httplib::Request& req, httplib::Response& res) {
    if (!req.is_multipart_form_data() || !req.has_file("name") || !req.has_file("recording"))
      return Error(res, 400, "send multipart/form-data with the fields name and recording");
    const std::string& recording = req.get_file_value("recording").content;
    if (recording.size() > kMaxRecordingBytes) return Error(res, 413, "the recording is larger than 4 MB");
    if (recording.empty()) return Error(res, 400, "the recording is empty");
    const CheckedName name = CheckName(req.get_file_value("name").content);
    if (!name.error.empty()) return Error(res, 400, name.error);
    if (!limit_.Allow(req.remote_addr, std::chrono::steady_clock::now()))
      return Error(res, 429, "too many submissions from this address: try again in a minute");

    const std::optional<std::string> digest = Sha256Hex(recording);
    if (!digest) return Error(res, 500, "the recording's SHA-256 could not be taken");
    const std::string& sha256 = *digest;
    {
      std::lock_guard lock(store_mutex_);
      if (const std::optional<Entry> known = store_->FindBySha(sha256)) {
        if (known->removed) return Error(res, 403, "this recording was taken off the hall's table");
        json body = EntryJson(*known);
        body["duplicate"] = true;
        res.status = 200;
        res.set_content(body.dump() + "\n", "application/json");
        return;
      }
    }
    slots_->Take();
    Verdict verdict;
    try {
      verdict = verifier_.Verify(recording);
    } catch (...) {
      slots_->Give();
      throw;
    }
    slots_->Give();
    if (verdict.kind == Verdict::Kind::kRefused) return Error(res, 422, verdict.reason);
    if (verdict.kind != Verdict::Kind::kVerified) {
      fprintf(stderr, "ravonik-hall: %s\n", verdict.reason.c_str());
      return Error(res, 500, "the recording could not be verified: " + verdict.reason);
    }
    bool created = false;
    Entry entry;
    {
      std::lock_guard lock(store_mutex_);
      entry = store_->Add({name.name, sha256, recording, *verdict.best, verdict.frames, req.remote_addr},
                          created);
    }
    if (entry.removed) return Error(res, 403, "this recording was taken off the hall's table");
    json body = EntryJson(entry);
    if (!created) body["duplicate"] = true;
    res.status = created ? 201 : 200;
    res.set_content(body.dump() + "\n", "application/json");
  });

  server.Get("/api/scores", [this](const httplib::Request& req, httplib::Response& res) {
    int limit = 10;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(text) < 1 || std::stoi(text) > 1000)
        return Error(res, 400, "limit must be a number from 1 to 1000");
      limit = std::stoi(text);
    }
    std::vector<Entry> rows;
    {
      std::lock_guard lock(store_mutex_);
      rows = store_->Top(limit);
    }
    json table = json::array();
    for (const Entry& e : rows) table.push_back(EntryJson(e));
    res.set_content(table.dump() + "\n", "application/json");
  });

  server.Get(R"(/api/recordings/([0-9]{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> bytes;
    {
      std::lock_guard lock(store_mutex_);
      bytes = store_->Recording(std::stoll(req.matches[1]));
    }
    if (!bytes) return Error(res, 404, "no such recording");
    res.set_header("Content-Disposition",
                   "inline; filename=\"ravonik-" + std::string(req.matches[1]) + ".txt\"");
    res.set_content(*bytes, "text/plain; charset=utf-8");
  });

  server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    std::vector<Entry> rows;
    {
      std::lock_guard lock(store_mutex_);
      rows = store_->Top(100);
    }
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>Ravonik: hall of "
        "fame</title></head>\n"
        "<body>\n<h1>Ravonik: hall of fame</h1>\n<p>Every score here was proved by replaying the game that "
        "made "
        "it.</p>\n<table>\n<tr><th>Place</th><th>Name</th><th>Score</th><th>Game</th></tr>\n";
    for (const Entry& e : rows) {
      const std::string id = std::to_string(e.id);
      page += "<tr><td>" + std::to_string(e.place) + "</td><td>" + HtmlEscape(e.name) + "</td><td>" +
              std::to_string(e.score) + "</td><td><a href=\"/api/recordings/" + id + "\">recording " + id +
              "</a></td></tr>\n";
    }
    page += "</table>\n</body>\n</html>\n";
    res.set_header("Content-Security-Policy", "default-src 'none'");
    res.set_content(page, "text/html; charset=utf-8");
  });
}

}  // namespace ravonik::hall
