// The verifiers' queue and the per-address ledgers behind its fairness and the hall's limits.
#include "queue.h"

#include <numeric>
#include <tuple>

namespace ravonik::hall {

constexpr auto kMinute = std::chrono::minutes(1);

MinuteLedger::Entries& MinuteLedger::Recent(const std::string& address, Clock::time_point now) {
  // Addresses quiet for a minute are forgotten, so that the map stays small.
  if (now - last_sweep_ > kMinute) {
    for (auto it = recent_.begin(); it != recent_.end();)
      it = it->second.empty() || now - it->second.back().first > kMinute ? recent_.erase(it) : std::next(it);
    last_sweep_ = now;
  }
  Entries& entries = recent_[address];
  while (!entries.empty() && now - entries.front().first > kMinute) entries.pop_front();
  return entries;
}

double MinuteLedger::Sum(const Entries& entries) {
  return std::accumulate(entries.begin(), entries.end(), 0.0,
                         [](double sum, const auto& entry) { return sum + entry.second; });
}

void MinuteLedger::Add(const std::string& address, double amount, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Recent(address, now).emplace_back(now, amount);
}

bool MinuteLedger::AddOneBelow(const std::string& address, double limit, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Entries& entries = Recent(address, now);
  if (Sum(entries) + 1 > limit) return false;
  entries.emplace_back(now, 1.0);
  return true;
}

double MinuteLedger::Total(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return Sum(Recent(address, now));
}

VerifyQueue::VerifyQueue(QueueSettings settings) : settings_(settings) {
  for (unsigned i = 0; i < settings_.verifiers + settings_.cheap_verifiers; ++i)
    threads_.emplace_back([this, cheap_only = i >= settings_.verifiers] { Run(cheap_only); });
}

VerifyQueue::~VerifyQueue() {
  Stop();
}

bool VerifyQueue::Push(const std::string& address, std::uint64_t cost, Work work, Work cancel) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || waiting_.size() >= settings_.capacity) return false;
  }
  Add({address, cost, true, 0, std::move(work), std::move(cancel)});
  return true;
}

void VerifyQueue::Continue(const std::string& address, std::uint64_t cost, Work work, Work cancel) {
  Add({address, cost, false, 0, std::move(work), std::move(cancel)});
}

void VerifyQueue::Add(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      job.order = next_order_++;
      waiting_.push_back(std::move(job));
      job.cancel = nullptr;
    }
  }
  if (job.cancel) return job.cancel();
  wake_.notify_all();
}

std::size_t VerifyQueue::Pick(bool cheap_only, Clock::time_point now) {
  std::size_t best = waiting_.size();
  // first steps first; then fewest running for the address, least time used, served longest ago,
  // and the order of arrival.
  using Key = std::tuple<bool, unsigned, double, std::uint64_t, std::uint64_t>;
  Key best_key{};
  std::map<std::string, double> used;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    const Job& job = waiting_[i];
    if (cheap_only && job.cost >= settings_.cheap_cost) continue;
    auto [it, fresh] = used.try_emplace(job.address, 0.0);
    if (fresh) it->second = used_.Total(job.address, now);
    const auto running = running_by_address_.find(job.address);
    const auto served = last_served_.find(job.address);
    const Key key{!job.first, running == running_by_address_.end() ? 0 : running->second, it->second,
                  served == last_served_.end() ? 0 : served->second, job.order};
    if (best == waiting_.size() || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  return best;
}

void VerifyQueue::Run(bool cheap_only) {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t index = waiting_.size();
    wake_.wait(lock, [&] { return stopping_ || (index = Pick(cheap_only, Clock::now())) < waiting_.size(); });
    if (stopping_) return;
    Job job = std::move(waiting_[index]);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
    ++running_;
    ++running_by_address_[job.address];
    last_served_[job.address] = ++served_;
    lock.unlock();
    const Clock::time_point start = Clock::now();
    job.work();
    const Clock::time_point end = Clock::now();
    used_.Add(job.address, std::chrono::duration<double>(end - start).count(), end);
    lock.lock();
    --running_;
    if (--running_by_address_[job.address] == 0) running_by_address_.erase(job.address);
    // Another thread may now take a job this address's running one held back.
    wake_.notify_all();
  }
}

void VerifyQueue::Stop() {
  std::vector<Job> cancelled;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    cancelled.swap(waiting_);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  for (Job& job : cancelled) job.cancel();
}

std::size_t VerifyQueue::Waiting() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::size_t VerifyQueue::Running() {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace ravonik::hall
