#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/Errors.h"

namespace qv {
namespace {

// Remembers what the list handed to its listener.
struct RecordingListener {
    std::vector<std::string> texts;     // the entry passed in
    std::vector<int> currIndexSeen;     // CurrIndex at the time of the call

    TNewErrorEvent Event()
    {
        return [this](TErrors& sender, const TError& entry) {
            texts.push_back(entry.Text);
            currIndexSeen.push_back(sender.CurrIndex());
        };
    }
};

class TracedError : public std::runtime_error, public StackTraceCarrier {
public:
    TracedError(const char* what, std::string trace) : std::runtime_error(what), m_trace(std::move(trace)) {}
    const std::string& StackTrace() const override { return m_trace; }

private:
    std::string m_trace;
};

TEST(Errors, SeverityCurrentIndexAndListenerFollowTypedAdds)
{
    TErrors list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CurrIndex(), -1);
    EXPECT_EQ(list.ListSeverity(), eErrSevNone);
    EXPECT_EQ(list.CurrItem(), nullptr);

    RecordingListener rec;
    list.SetOnNewError(rec.Event());
    list.Add(eErrorSQLNoResult, eErrSevNotice, "n", "DatabaseHandler", "GetTaskName");
    list.Add(eErrorDirFile, eErrSevWarning, "w", "ProjectHandler", "Load");
    list.Add(eErrorLog, eErrSevInfo, "i", "Mainform", "FormCreate");
    list.Add(eErrorLog, eErrSevDebug, "d", "Mainform", "FormShow");
    EXPECT_EQ(list.ListSeverity(), eErrSevWarning);
    EXPECT_EQ(list.CurrIndex(), 3);
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"n", "w", "i", "d"}));
    EXPECT_EQ(rec.currIndexSeen, (std::vector<int>{0, 1, 2, 3}));

    // The untyped Add neither notifies nor changes the severity.
    TError& plain = list.Add();
    EXPECT_EQ(rec.texts.size(), 4u);
    EXPECT_EQ(list.ListSeverity(), eErrSevWarning);
    EXPECT_EQ(list.CurrIndex(), 4);
    EXPECT_EQ(plain.ETypeAsString(), "Auto");
    EXPECT_EQ(plain.SeverityAsString(), "Info");
    EXPECT_EQ(plain.Text, "Unknown error");
    EXPECT_EQ(plain.Status, eErrStatNew);
    EXPECT_FALSE(plain.TimeStamp.IsMissing());

    list.Add(eErrorInternal, eErrSevCritical, "c", "u", "p");
    EXPECT_EQ(list.ListSeverity(), eErrSevCritical);
}

TEST(Errors, ItemAndCurrItemBounds)
{
    TErrors list;
    EXPECT_EQ(list.Item(0), nullptr);
    EXPECT_EQ(list.CurrIndex(), -1);
    for (const char* t : {"a", "b", "c"})
        list.Add(eErrorNormal, eErrSevInfo, t, "u", "p");

    struct Case {
        int index;
        const char* text;  // nullptr: no entry
        int currAfter;
    };
    const Case cases[] = {{-1, nullptr, -1}, {3, nullptr, -1}, {0, "a", 0}, {2, "c", 2}, {1, "b", 1}};
    for (const auto& c : cases) {
        TError* e = list.Item(c.index);
        EXPECT_EQ(e == nullptr, c.text == nullptr) << c.index;
        if (e && c.text) {
            EXPECT_EQ(e->Text, c.text);
        }
        EXPECT_EQ(list.CurrIndex(), c.currAfter) << c.index;
    }
    // An entry stays at its address while the list grows.
    TError* first = list.Item(0);
    for (int i = 0; i < 1000; ++i)
        list.Add();
    EXPECT_EQ(list.Item(0), first);

    list.SetCurrIndex(5000);
    EXPECT_EQ(list.CurrItem(), nullptr);
    EXPECT_EQ(list.CurrIndex(), -1);
    EXPECT_EQ(list.CurrItem(), nullptr);
}

TEST(Errors, LogLinesAndShortTexts)
{
    TError e(eErrorSQLNoResult, eErrSevNotice, "No task name", "DatabaseHandler", "GetTaskName");
    e.TimeStamp = DateTime::FromCivil(2024, 3, 1, 9, 7, 5);
    EXPECT_EQ(e.AsString(), "2024-03-01 09:07:05 SQLNoResult: Notice No task name");
    EXPECT_EQ(e.AsStringDebug(),
              "2024-03-01 09:07:05\tSQLNoResult:\tNotice\tNo task name\tDatabaseHandler.GetTaskName");

    // Empty unit and procedure leave the dot; midnight still shows its time.
    TError bare(eErrorLog, eErrSevInfo, "x", "", "");
    bare.TimeStamp = DateTime::FromCivil(2024, 3, 2);
    EXPECT_EQ(bare.AsStringDebug(), "2024-03-02 00:00:00\tLog:\tInfo\tx\t.");

    // An exception without a trace adds no trailing TAB; one with a trace adds it.
    const std::runtime_error plain("disk full");
    TError noTrace(eErrorDirFile, eErrSevWarning, "disk full", "u", "p", plain);
    noTrace.TimeStamp = bare.TimeStamp;
    EXPECT_EQ(noTrace.AsStringDebug(), "2024-03-02 00:00:00\tDir_or_File:\tWarning\tdisk full\tu.p");
    const TracedError traced("bad", "#0 main\n#1 start");
    TError withTrace(eErrorInternal, eErrSevCritical, "bad", "u", "p", traced);
    withTrace.TimeStamp = bare.TimeStamp;
    EXPECT_EQ(withTrace.AsStringDebug(),
              "2024-03-02 00:00:00\tInternal:\tCritical\tbad\tu.p\t#0 main\n#1 start");

    TErrors list;
    list.Add(eErrorLog, eErrSevInfo, "one", "A", "B").TimeStamp = bare.TimeStamp;
    list.Add(eErrorLog, eErrSevDebug, "two", "A", "C", traced).TimeStamp = bare.TimeStamp;
    EXPECT_EQ(list.Item(1)->StackTrace, "#0 main\n#1 start");
    EXPECT_EQ(list.AsStringList(), (std::vector<std::string>{"2024-03-02 00:00:00 Log: Info one",
                                                             "2024-03-02 00:00:00 Log: Debug two"}));
    EXPECT_EQ(list.AsStringListDebug().size(), 2u);
    EXPECT_EQ(list.AsStringListDebugFrom(1), std::vector<std::string>{list.Item(1)->AsStringDebug()});
    EXPECT_EQ(list.AsStringListDebugFrom(-3), list.AsStringListDebug());
    EXPECT_TRUE(list.AsStringListDebugFrom(2).empty());
}

TEST(Errors, ListenerThatAddsEntriesCannotRecurseWithoutEnd)
{
    TErrors list;
    std::vector<std::string> seen;
    int outerCurrAfterNested = -2;
    // A log writer that fails on every entry and reports the failure to the list.
    list.SetOnNewError([&](TErrors& sender, const TError& entry) {
        seen.push_back(entry.Text);
        sender.Add(eErrorLog, eErrSevWarning, "cannot write: " + entry.Text, "Mainform", "WriteLog");
        if (entry.Text == "first")
            outerCurrAfterNested = sender.CurrIndex();
    });
    list.Add(eErrorNormal, eErrSevInfo, "first", "u", "p");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "cannot write: first"}));
    EXPECT_EQ(list.Item(2)->Text, "cannot write: cannot write: first");
    EXPECT_EQ(outerCurrAfterNested, 2);  // a nested Add makes its entry current
    EXPECT_EQ(list.ListSeverity(), eErrSevWarning);

    // The next top-level entry is delivered again.
    list.Add(eErrorNormal, eErrSevInfo, "second", "u", "p");
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], "second");

    // A listener's exception reaches the caller and leaves the list usable.
    list.SetOnNewError([](TErrors&, const TError&) { throw std::runtime_error("listener"); });
    EXPECT_THROW(list.Add(eErrorNormal, eErrSevInfo, "x", "u", "p"), std::runtime_error);
    int calls = 0;
    list.SetOnNewError([&](TErrors&, const TError&) { ++calls; });
    list.Add(eErrorNormal, eErrSevInfo, "y", "u", "p");
    EXPECT_EQ(calls, 1);
}

TEST(Errors, EnumerationTextsAndShellCodes)
{
    const std::pair<TErrorTypes, const char*> types[] = {
        {eErrorUnknown, "Unknown"},
        {eErrorXMLFile, "Spread_or_Protocol"},
        {eErrorMalformedProjectFile, "MalformedProjectFile"},
        {eErrorElectrodePositionArrayOutOfSync, "ElectrodePositionArrayOutOfSync"},
        {eErrorInstrumentComm, "InstrumentComm"},
        {TErrorTypes(16), "Clause missing"},
        {TErrorTypes(-1), "Clause missing"},
    };
    TError e;
    for (const auto& [type, text] : types) {
        e.EType = type;
        EXPECT_EQ(e.ETypeAsString(), text);
    }
    const std::pair<TErrorSeverity, const char*> severities[] = {
        {eErrSevCritical, "Critical"}, {eErrSevExtra, "ExtraInfo"}, {eErrSevNone, "None"},
        {TErrorSeverity(7), "Clause missing"},
    };
    for (const auto& [severity, text] : severities) {
        e.Severity = severity;
        EXPECT_EQ(e.SeverityAsString(), text);
    }
    EXPECT_EQ(TErrors::ShellExecuteErrorCodes(4), "");
    EXPECT_EQ(TErrors::ShellExecuteErrorCodes(31),
              "There is no application associated with the given filename extension.");
    EXPECT_EQ(TErrors::ShellExecuteErrorCodes(0), "The operating system is out of memory or resources.");
}

TEST(Errors, ScopedAppErrorsRedirectsTheGlobalList)
{
    TErrors& global = AppErrors();
    {
        ScopedAppErrors scope;
        AppErrors().Add(eErrorNormal, eErrSevInfo, "scoped", "u", "p");
        EXPECT_EQ(&AppErrors(), &scope.Errors());
        EXPECT_EQ(scope.Errors().Count(), 1);
        TErrors mine;
        {
            ScopedAppErrors inner(mine);
            AppErrors().Add();
        }
        EXPECT_EQ(mine.Count(), 1);
        EXPECT_EQ(&AppErrors(), &scope.Errors());
    }
    EXPECT_EQ(&AppErrors(), &global);
    EXPECT_EQ(global.Count(), 0);
}

}  // namespace
}  // namespace qv
