#pragma once
// The program's list of everything worth recording while it runs: failures,
// notices about missing data, log events and debug traces. Every part of the
// program appends to the one list reached through `AppErrors()`; the list
// stamps each entry, keeps the most severe severity seen and hands every new
// entry to one listener (the main window, which writes the error log).

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/DateTime.h"

namespace qv {

// What an entry is about.
enum TErrorTypes : int {
    eErrorUnknown,
    eErrorAuto,
    eErrorInternal,
    eErrorLog,
    eErrorNormal,
    eErrorDirFile,
    eErrorXMLFile,
    eErrorMalformedProjectFile,
    eErrorWindowIsNil,
    eErrorSQLNoResult,
    eErrorSorterArrayOutOfSync,
    eErrorActiveDataPointsArrayOutOfSync,
    eErrorCurrentArrayOutOfSync,
    eErrorResistanceArrayOutOfSync,
    eErrorElectrodePositionArrayOutOfSync,
    eErrorInstrumentComm,
};

// Most severe first: a lower value is more severe.
enum TErrorSeverity : int {
    eErrSevCritical,
    eErrSevWarning,
    eErrSevNotice,
    eErrSevInfo,
    eErrSevDebug,
    eErrSevExtra,
    eErrSevNone,
};

enum TErrorStatuses : int { eErrStatNew, eErrStatShown, eErrStatHandled, eErrStatDeleted };

// A fatal error; the main window turns it into its fatal-error message.
class ECritical : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exceptions that know where they were raised implement this, so that an
// entry made from them keeps the trace. Others leave the entry's trace empty.
class StackTraceCarrier {
public:
    virtual ~StackTraceCarrier() = default;
    virtual const std::string& StackTrace() const = 0;
};

// One entry of the list.
class TError {
public:
    // An "Auto" / "Info" entry with the text "Unknown error".
    TError();
    TError(TErrorTypes peEType, TErrorSeverity peSeverity, std::string psText, std::string psUnit,
           std::string psProc);
    // As above; `StackTrace` is the trace `pcException` carries (empty when none).
    TError(TErrorTypes peEType, TErrorSeverity peSeverity, std::string psText, std::string psUnit,
           std::string psProc, const std::exception& pcException);

    int Id = 0;  // never assigned by the list
    TErrorTypes EType = eErrorAuto;
    TErrorSeverity Severity = eErrSevInfo;
    TErrorStatuses Status = eErrStatNew;
    std::string Text = "Unknown error";
    DateTime TimeStamp;  // local time of creation
    std::string CodeUnit;
    std::string Proc;
    std::string StackTrace;

    // time " " type ": " severity " " text
    std::string AsString() const;
    // The error-log line: time TAB type ":" TAB severity TAB text TAB unit "." proc,
    // then TAB and the stack trace only when there is one.
    std::string AsStringDebug() const;
    std::string ETypeAsString() const;
    std::string SeverityAsString() const;
};

class TErrors;

// Called with the list and the new entry after every typed `Add`. The listener
// may add entries itself; see `TErrors::Add`.
using TNewErrorEvent = std::function<void(TErrors& sender, const TError& entry)>;

class TErrors {
public:
    TErrors() = default;
    TErrors(const TErrors&) = delete;
    TErrors& operator=(const TErrors&) = delete;

    // The entry at `pIndex` (0-based), which becomes current; out of range
    // gives nullptr and `CurrIndex` -1. Entries live as long as the list.
    TError* Item(int pIndex);
    TError* CurrItem() { return Item(m_index); }
    int Count() const { return static_cast<int>(m_list.size()); }
    int CurrIndex() const { return m_index; }
    void SetCurrIndex(int value) { m_index = value; }
    TErrorSeverity ListSeverity() const { return m_listSeverity; }
    void SetListSeverity(TErrorSeverity value) { m_listSeverity = value; }
    void SetOnNewError(TNewErrorEvent listener) { m_onNewError = std::move(listener); }

    // Appends a default entry and makes it current; the severity and the
    // listener are left alone.
    TError& Add();
    // Appends an entry, makes it current, raises `ListSeverity` when the entry
    // is more severe, then calls the listener. An entry that a listener adds
    // while it handles an entry that was itself added by a listener is stored
    // and made current but not passed on, so a listener whose own reporting
    // keeps failing cannot recurse without end.
    TError& Add(TErrorTypes peType, TErrorSeverity peSeverity, std::string_view psText,
                std::string_view psUnit, std::string_view psProc);
    TError& Add(TErrorTypes peType, TErrorSeverity peSeverity, std::string_view psText,
                std::string_view psUnit, std::string_view psProc, const std::exception& pcException);

    std::vector<std::string> AsStringList() const;
    std::vector<std::string> AsStringListDebug() const;
    // The log lines from `piIndex` (a negative index counts as 0) to the last.
    std::vector<std::string> AsStringListDebugFrom(int piIndex) const;

    // The text of a result code of the Windows shell's "execute" call; empty
    // for any other code.
    static std::string ShellExecuteErrorCodes(int piErrorCode);

private:
    TError& Append(std::unique_ptr<TError> entry, bool notify);

    // A deque of owned entries: references handed out stay valid while more are added.
    std::deque<std::unique_ptr<TError>> m_list;
    int m_index = -1;
    TErrorSeverity m_listSeverity = eErrSevNone;
    TNewErrorEvent m_onNewError;
    int m_listenerDepth = 0;
};

// The program's one error list.
TErrors& AppErrors();

// Points `AppErrors()` at another list for the lifetime of the object: at
// `errors`, or at a fresh list of its own.
class ScopedAppErrors {
public:
    ScopedAppErrors();
    explicit ScopedAppErrors(TErrors& errors);
    ~ScopedAppErrors();
    ScopedAppErrors(const ScopedAppErrors&) = delete;
    ScopedAppErrors& operator=(const ScopedAppErrors&) = delete;

    TErrors& Errors() { return *m_current; }

private:
    std::unique_ptr<TErrors> m_own;
    TErrors* m_current;
    TErrors* m_previous;
};

}  // namespace qv
