#pragma once
// The list of cases expected to fail on a device, with the reason for each:
// one "case_id: reason" per line; blank lines and lines starting with '#'
// are ignored. A case listed without a reason is an error, so the list
// always says why.

#include <map>
#include <string>
#include <string_view>

namespace dp::replay {

bool readExpectedFailures(std::string_view text, std::map<std::string, std::string>& out, std::string& error);

}  // namespace dp::replay
