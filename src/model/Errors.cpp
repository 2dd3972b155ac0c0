/*
 * Keeps an application-wide, ordered list of timestamped error records. Each record renders as a
 * one-line summary or as a tab-separated debug line with its code location and any stack trace.
 * Every Add goes through Append, which stores the record and makes it current. For notified adds,
 * Append also lowers the list's severity and calls the new-error listener, with a depth counter
 * limiting re-entry. AppErrors returns either a static list or the list installed by the latest
 * live ScopedAppErrors, which puts the previous one back when it is destroyed.
 */
#include "model/Errors.h"

#include <algorithm>

namespace qv {
namespace {

// An outer listener call plus one nested: a listener can still report its own
// failure through the list, but that report cannot start another round.
constexpr int kMaxListenerDepth = 2;

// Changed only by ScopedAppErrors; while it is non-null, AppErrors returns it instead of the
// static list.
TErrors* g_appErrorsOverride = nullptr;

std::string TimeStampText(const DateTime& t)
{
    return t.ToString();
}

std::string StackTraceOf(const std::exception& e)
{
    // Only exceptions that also derive from StackTraceCarrier supply a trace; for others it stays
    // empty and AsStringDebug writes no trace field.
    if (const auto* carrier = dynamic_cast<const StackTraceCarrier*>(&e))
        return carrier->StackTrace();
    return {};
}

// Restores the listener depth also when a listener throws.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

}  // namespace

TError::TError() : TimeStamp(DateTime::Now()) {}

TError::TError(TErrorTypes peEType, TErrorSeverity peSeverity, std::string psText,
               std::string psUnit, std::string psProc)
    : EType(peEType), Severity(peSeverity), Text(std::move(psText)), TimeStamp(DateTime::Now()),
      CodeUnit(std::move(psUnit)), Proc(std::move(psProc))
{
}

TError::TError(TErrorTypes peEType, TErrorSeverity peSeverity, std::string psText,
               std::string psUnit, std::string psProc, const std::exception& pcException)
    : TError(peEType, peSeverity, std::move(psText), std::move(psUnit), std::move(psProc))
{
    // The delegating constructor has already set the timestamp; only the trace is added here.
    StackTrace = StackTraceOf(pcException);
}

std::string TError::ETypeAsString() const
{
    switch (EType) {
    case eErrorUnknown: return "Unknown";
    case eErrorAuto: return "Auto";
    case eErrorInternal: return "Internal";
    case eErrorLog: return "Log";
    case eErrorNormal: return "Normal";
    case eErrorDirFile: return "Dir_or_File";
    case eErrorXMLFile: return "Spread_or_Protocol";
    case eErrorMalformedProjectFile: return "MalformedProjectFile";
    case eErrorWindowIsNil: return "WindowIsNil";
    case eErrorSQLNoResult: return "SQLNoResult";
    case eErrorSorterArrayOutOfSync: return "SorterArrayOutOfSync";
    case eErrorActiveDataPointsArrayOutOfSync: return "ActiveDataPointsArrayOutOfSync";
    case eErrorCurrentArrayOutOfSync: return "CurrentArrayOutOfSync";
    case eErrorResistanceArrayOutOfSync: return "ResistanceArrayOutOfSync";
    case eErrorElectrodePositionArrayOutOfSync: return "ElectrodePositionArrayOutOfSync";
    case eErrorInstrumentComm: return "InstrumentComm";
    // Values outside the listed ones map to "Clause missing" instead of failing.
    default: return "Clause missing";
    }
}

std::string TError::SeverityAsString() const
{
    switch (Severity) {
    case eErrSevCritical: return "Critical";
    case eErrSevWarning: return "Warning";
    case eErrSevNotice: return "Notice";
    case eErrSevInfo: return "Info";
    case eErrSevDebug: return "Debug";
    case eErrSevExtra: return "ExtraInfo";
    case eErrSevNone: return "None";
    default: return "Clause missing";
    }
}

std::string TError::AsString() const
{
    return TimeStampText(TimeStamp) + " " + ETypeAsString() + ": " + SeverityAsString() + " " + Text;
}

std::string TError::AsStringDebug() const
{
    std::string line = TimeStampText(TimeStamp);
    // Fields are tab-separated so debug lines split into columns; the trace, when present, is
    // always the last field.
    line.append("\t").append(ETypeAsString()).append(":\t").append(SeverityAsString());
    line.append("\t").append(Text).append("\t").append(CodeUnit).append(".").append(Proc);
    if (!StackTrace.empty())
        line.append("\t").append(StackTrace);
    return line;
}

TError* TErrors::Item(int pIndex)
{
    // A failed lookup also clears the current index, so no entry stays current after it.
    if (pIndex < 0 || pIndex >= Count()) {
        m_index = -1;
        return nullptr;
    }
    m_index = pIndex;
    return m_list[size_t(pIndex)].get();
}

TError& TErrors::Append(std::unique_ptr<TError> entry, bool notify)
{
    TError& e = *entry;
    m_list.push_back(std::move(entry));
    // The new entry becomes current even when `notify` is false.
    m_index = Count() - 1;
    // Unnotified entries, as from Add() with no arguments, change neither the list severity nor
    // call the listener.
    if (!notify)
        return e;
    // m_listSeverity keeps the smallest Severity value among notified entries.
    if (e.Severity < m_listSeverity)
        m_listSeverity = e.Severity;
    // At depth 2 the entry is still stored and counted toward the severity above; only the
    // listener call is skipped.
    if (m_onNewError && m_listenerDepth < kMaxListenerDepth) {
        DepthGuard guard(m_listenerDepth);
        // A copy: the listener may replace itself while it runs.
        const TNewErrorEvent listener = m_onNewError;
        // The entry lives on the heap, so `e` stays valid even if the listener's own Add
        // reallocates m_list.
        listener(*this, e);
    }
    return e;
}

TError& TErrors::Add()
{
    return Append(std::make_unique<TError>(), false);
}

TError& TErrors::Add(TErrorTypes peType, TErrorSeverity peSeverity, std::string_view psText,
                     std::string_view psUnit, std::string_view psProc)
{
    return Append(std::make_unique<TError>(peType, peSeverity, std::string(psText),
                                           std::string(psUnit), std::string(psProc)),
                  true);
}

TError& TErrors::Add(TErrorTypes peType, TErrorSeverity peSeverity, std::string_view psText,
                     std::string_view psUnit, std::string_view psProc,
                     const std::exception& pcException)
{
    return Append(std::make_unique<TError>(peType, peSeverity, std::string(psText),
                                           std::string(psUnit), std::string(psProc), pcException),
                  true);
}

std::vector<std::string> TErrors::AsStringList() const
{
    std::vector<std::string> lines;
    lines.reserve(m_list.size());
    for (const auto& e : m_list)
        lines.push_back(e->AsString());
    return lines;
}

std::vector<std::string> TErrors::AsStringListDebug() const
{
    return AsStringListDebugFrom(0);
}

std::vector<std::string> TErrors::AsStringListDebugFrom(int piIndex) const
{
    std::vector<std::string> lines;
    // A negative start is clamped to 0; a start past the end gives an empty list.
    for (size_t i = size_t(std::max(piIndex, 0)); i < m_list.size(); ++i)
        lines.push_back(m_list[i]->AsStringDebug());
    return lines;
}

std::string TErrors::ShellExecuteErrorCodes(int piErrorCode)
{
    switch (piErrorCode) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found";
    case 3: return "The specified path was not found.";
    case 5: return "Windows 95 only: The operating system denied access to the specified file";
    case 8: return "Windows 95 only: There was not enough memory to complete the operation.";
    case 10: return "Wrong Windows version";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 12: return "Application was designed for a different operating system";
    case 13: return "Application was designed for MS-DOS 4.0";
    case 15: return "Attempt to load a real-mode program";
    case 16: return "Attempt to load a second instance of an application with non-readonly data segments";
    case 19: return "Attempt to load a compressed application file";
    case 20: return "Dynamic-link library (DLL) file failure";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "Windows 95 only: The specified dynamic-link library was not found.";
    // Codes not listed give an empty string.
    default: return {};
    }
}

TErrors& AppErrors()
{
    static TErrors appErrors;
    // The static list is built on first use and is what callers get whenever no override is
    // installed.
    return g_appErrorsOverride ? *g_appErrorsOverride : appErrors;
}

ScopedAppErrors::ScopedAppErrors()
    : m_own(std::make_unique<TErrors>()), m_current(m_own.get()), m_previous(g_appErrorsOverride)
{
    // Each scope remembers the override it replaced and restores it on destruction, so nested
    // scopes must end in reverse order.
    g_appErrorsOverride = m_current;
}

ScopedAppErrors::ScopedAppErrors(TErrors& errors)
    : m_current(&errors), m_previous(g_appErrorsOverride)
{
    // This scope does not own `errors`; the caller's list must outlive it.
    g_appErrorsOverride = m_current;
}

ScopedAppErrors::~ScopedAppErrors()
{
    g_appErrorsOverride = m_previous;
}

}  // namespace qv
