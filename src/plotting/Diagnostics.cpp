/*
 * Supplies one shared function-local static sink that discards every report it receives.
 */
#include "plotting/Diagnostics.h"

namespace qv {

namespace {
class DroppingSink final : public DiagnosticsSink {
public:
    void Report(const TDiagnostic&) override {}
};
}  // namespace

DiagnosticsSink& NullDiagnostics()
{
    static DroppingSink sink;
    return sink;
}

}  // namespace qv
