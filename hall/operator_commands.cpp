// `ravonik-hall list` and `ravonik-hall remove ID`, on the same store a hall serves (its state
// folder's SQLite file, or PostgreSQL), while that hall runs or not.
#include "operator_commands.h"

#include <memory>
#include <stdexcept>

#include "sha256_hex.h"
#include "store.h"

namespace ravonik::hall {
namespace {

constexpr const char* kUsage =
    "usage: ravonik-hall list [--limit N] (--state DIR | --database URL)\n"
    "       ravonik-hall remove ID (--state DIR | --database URL)\n";

// Once Parse returns, exactly one of `state` and `database` is filled, and `id` is at least 1 for
// remove and stays 0 for list.
struct Command {
  std::string verb, state, database;
  std::int64_t id = 0;
  int limit = 20;
};

// A whole decimal number from 1 to `max`.
std::int64_t Positive(const std::string& what, const std::string& text, std::int64_t max) {
  // The order matters: stoll runs only on 1 to 18 digits, which always fit 64 bits, so it cannot
  // throw. A sign is no digit, so "-5" and "+5" are refused here, while "007" passes as 7.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoll(text) < 1 || std::stoll(text) > max)
    throw std::invalid_argument(what + " must be a number from 1 to " + std::to_string(max) + ", not '" +
                                text + "'");
  return std::stoll(text);
}

// Needs at least one argument, the verb, which RunOperatorCommand has checked; whatever is wrong
// with the rest is thrown.
Command Parse(const std::vector<std::string>& args) {
  Command c;
  c.verb = args[0];
  bool have_id = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves `i` onto it, so that the loop's own step
    // passes over it: with `list --limit 5`, `i` goes from 1 to 2 here and the loop goes on at 3.
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--state")
      c.state = value();
    else if (a == "--database")
      c.database = value();
    else if (a == "--limit" && c.verb == "list")
      c.limit = static_cast<int>(Positive("--limit", value(), 1000));
    else if (c.verb == "remove" && !have_id && a.rfind("--", 0) != 0) {
      // The largest number of 18 digits, the most that Positive reads.
      c.id = Positive("the entry's ID", a, 999'999'999'999'999'999);
      have_id = true;
    } else
      throw std::invalid_argument("unknown argument '" + a + "'");
  }
  if (c.verb == "remove" && !have_id) throw std::invalid_argument("remove needs the entry's ID");
  // Both sides are equal when neither store is named or both are, and either is refused.
  if (c.state.empty() == c.database.empty())
    throw std::invalid_argument("name the hall's store: --state DIR or --database URL");
  CheckDatabaseUrl(c.database);
  return c;
}

}  // namespace

// Twelve hex digits are 48 bits of the hash: the same address always shows the same, and two
// different ones very rarely do. "?" stands for a hash that could not be made.
std::string AddressHash(const std::string& address) {
  const std::optional<std::string> hex = Sha256Hex(address);
  return hex ? hex->substr(0, 12) : "?";
}

std::optional<int> RunOperatorCommand(const std::vector<std::string>& args, std::ostream& out,
                                      std::ostream& err) {
  // Nothing is printed before this return, so the caller is free to read the arguments its own
  // way.
  if (args.empty() || (args[0] != "list" && args[0] != "remove")) return std::nullopt;
  Command c;
  try {
    c = Parse(args);
  } catch (const std::exception& e) {
    // Status 2 is for a command line that cannot be read, found before the store is opened; status
    // 1 is for a store that failed or an entry that is not there.
    err << "ravonik-hall: " << e.what() << "\n" << kUsage;
    return 2;
  }
  try {
    const std::unique_ptr<Store> store = OpenStore(c.state, c.database);
    if (c.verb == "list") {
      out << "id\tsent (UTC)\tscore\taddress\tname\n";
      for (const ListedEntry& e : store->Newest(c.limit)) {
        out << e.id << "\t" << e.created_at << "\t" << e.score << "\t" << AddressHash(e.address) << "\t"
            << e.name << (e.removed ? "\t(removed)" : "") << "\n";
      }
      return 0;
    }
    const std::optional<Entry> entry = store->Remove(c.id);
    if (!entry) {
      err << "ravonik-hall: there is no entry " << c.id << "\n";
      return 1;
    }
    // An entry that was off the table already still ends with status 0, so the command may be
    // repeated; only the wording differs.
    out << (entry->removed ? "entry " + std::to_string(c.id) + " was removed already"
                           : "removed entry " + std::to_string(c.id))
        << " (" << entry->name << ", " << entry->score << "); its recording stays refused\n";
    return 0;
  } catch (const StoreError& e) {
    err << "ravonik-hall: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace ravonik::hall
