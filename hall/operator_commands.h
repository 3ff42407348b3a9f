// The operator's commands on a hall's store: the newest entries with where they came from, and an
// entry taken off the table.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ravonik::hall {

// Runs `list` or `remove` when `args` (the program's arguments) begin with one, and gives its exit
// status; nothing when they name no operator command.
std::optional<int> RunOperatorCommand(const std::vector<std::string>& args, std::ostream& out,
                                      std::ostream& err);

// What a client's address is shown as: the start of its SHA-256, which tells addresses apart
// without printing them.
std::string AddressHash(const std::string& address);

}  // namespace ravonik::hall
