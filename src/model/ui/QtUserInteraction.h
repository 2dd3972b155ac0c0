#pragma once
// The shell's message boxes, questions, file and folder dialogs and input
// boxes, installed as the process's notifier and dialogs while it lives.

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include "model/UserDialogs.h"
#include "model/UserNotifier.h"

Q_DECLARE_LOGGING_CATEGORY(lcTrace)

namespace qv {

class TQtUserInteraction : public UserNotifier, public UserDialogs, public DebugTrace {
public:
    TQtUserInteraction();
    ~TQtUserInteraction() override;
    TQtUserInteraction(const TQtUserInteraction&) = delete;
    TQtUserInteraction& operator=(const TQtUserInteraction&) = delete;

    // Dialogs open over this window (the active window when none is set).
    void setParentWindow(QWidget* parent) { m_parent = parent; }

    void Show(TMessageKind kind, std::string_view text, std::string_view caption = {}) override;
    TAnswer Ask(std::string_view text, bool withCancel = false, std::string_view caption = {}) override;

    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override;
    std::vector<std::string> OpenFiles(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override;
    std::optional<std::string> ChooseFolder(std::string_view caption, std::string_view initialDir) override;
    std::optional<std::string> InputText(std::string_view caption, std::string_view prompt,
                                         std::string_view initial) override;

    void Trace(std::string_view text) override;

private:
    QWidget* Parent() const;

    QPointer<QWidget> m_parent;
    UserNotifier* m_previousNotifier;
    UserDialogs* m_previousDialogs;
};

// A "description|patterns|..." filter as Qt's name filters, each pattern
// given in lower and upper case too, since Linux names keep their case.
QStringList QtNameFilters(std::string_view filter);

// Shows the busy cursor while it lives. While a message box or a question is
// open the cursor is the arrow again (the interaction lifts it).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Disables a widget while it lives, and enables it again also when the
// guarded work failed.
class DisabledWhile {
public:
    explicit DisabledWhile(QWidget* widget);
    ~DisabledWhile();
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QPointer<QWidget> m_widget;
    bool m_wasEnabled = true;
};

inline QString QStr(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string StdStr(const QString& s)
{
    return s.toStdString();
}

}  // namespace qv
