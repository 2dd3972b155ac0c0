#pragma once
// The check behind the "Connect instrument" dialog.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The address without surrounding blanks when it is an IPv4 address; else
// nothing, after the message "Invalid IP". Blanks would break the name lookup
// of the connection and every comparison with known addresses.
std::optional<std::string> ValidateIP(std::string_view text);

}  // namespace qv
