/*
 * Collects every diagnostic passed to Report, in the order it arrived, so a test can inspect the
 * list or count entries of one severity with Count.
 */
#pragma once
// Records what the plotting engine reports.

#include <string>
#include <vector>

#include "plotting/Diagnostics.h"

namespace qv::test {

class RecordingDiagnostics : public DiagnosticsSink {
public:
    std::vector<TDiagnostic> Reports;

    void Report(const TDiagnostic& diagnostic) override { Reports.push_back(diagnostic); }

    std::size_t Count(TDiagnosticSeverity severity) const
    {
        std::size_t n = 0;
        for (const auto& r : Reports)
            n += r.Severity == severity ? 1 : 0;
        return n;
    }
};

}  // namespace qv::test
