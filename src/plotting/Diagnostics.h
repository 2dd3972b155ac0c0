#pragma once
// Where the plotting engine reports problems. The engine never shows a message
// itself: every component that can meet bad input or a failing outside tool
// takes a DiagnosticsSink and reports there; the program forwards the reports
// to its error list, tests record them.
//
// Use from engine code:
//     Report(sink, TDiagnosticSeverity::dsWarning, "Triangle", "Execute", "...");
// A component keeps a `DiagnosticsSink*` that defaults to NullDiagnostics(),
// so it never has to test for a missing sink. Report once per problem and
// run, never once per point or triangle: summarise counts instead.

#include <string>
#include <string_view>

namespace qv {

enum class TDiagnosticSeverity { dsInformation, dsWarning, dsError };

struct TDiagnostic {
    TDiagnosticSeverity Severity = TDiagnosticSeverity::dsWarning;
    std::string Module;     // the reporting unit, e.g. "CadCanvas"
    std::string Procedure;  // the reporting method, e.g. "TextOut"
    std::string Text;       // what happened, for the user and the log
};

class DiagnosticsSink {
public:
    virtual ~DiagnosticsSink() = default;
    virtual void Report(const TDiagnostic& diagnostic) = 0;
};

// A sink that drops everything; the default of every engine component.
DiagnosticsSink& NullDiagnostics();

inline void Report(DiagnosticsSink& sink, TDiagnosticSeverity severity, std::string_view module,
                   std::string_view procedure, std::string_view text)
{
    sink.Report({severity, std::string(module), std::string(procedure), std::string(text)});
}

}  // namespace qv
