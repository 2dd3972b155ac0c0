/*
 * Checks a typed address and returns it trimmed for connecting.
 */
#include "instrument/InstrumentIP.h"

#include "model/KQCommon.h"
#include "model/UserNotifier.h"

namespace qv {

std::optional<std::string> ValidateIP(std::string_view text)
{
    if (!IsValidIPAddress(text)) {
        Notifier().Show(TMessageKind::mkError, "Invalid IP");
        return std::nullopt;
    }
    // The check ignores the same characters around the address.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace qv
