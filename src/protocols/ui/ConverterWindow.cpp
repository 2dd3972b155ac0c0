/*
 * Provides the shared base of the converter windows: a tool window deleted when closed, with Start
 * and Close buttons. Start's click calls the subclass's `Start` behind a busy cursor, with the
 * button disabled. A `std::exception` is recorded in the application errors and shown as an error
 * box. The static helpers render a log into a memo and turn result messages into warning or error
 * boxes. `DateLabel` makes the program-date label. Subclasses place the two buttons and the label
 * in their own layouts.
 */
#include "protocols/ui/ConverterWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

TConverterWindow::TConverterWindow(QWidget* parent, const char* name, const char* caption, const char* startName)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QString::fromUtf8(caption));
    // Modeless: each command opens a new window, and a closed one is freed.
    setAttribute(Qt::WA_DeleteOnClose);
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QString::fromLatin1(startName));
    m_quit = new QPushButton(QStringLiteral("Close"), this);
    m_quit->setObjectName(QStringLiteral("btnQuit"));
    // `BusyCursor` and `DisabledWhile` are scoped, so the cursor and the button come back both
    // after a normal return and during unwinding, before the catch runs.
    connect(m_start, &QPushButton::clicked, this, [this] {
        try {
            BusyCursor busy;
            DisabledWhile disabled(m_start);
            Start();
        } catch (const std::exception& e) {
            // The entry is recorded under the window's object name, with "Start" as the procedure.
            AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), objectName().toStdString(), "Start", e);
            Notifier().Error(e.what());
        }
    });
    // Because of `WA_DeleteOnClose`, closing through this button also deletes the window.
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);
}

void TConverterWindow::ShowLines(QPlainTextEdit* memo, const std::vector<std::string>& lines)
{
    // The lines are joined with '\n' and the last newline is removed, so ["a","b"] becomes "a\nb".
    // An empty list gives an empty text and a blank memo.
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    if (!text.empty())
        text.pop_back();
    // A fixed-pitch font keeps columns in the log aligned.
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setPlainText(QStr(text));
}

void TConverterWindow::ShowMessages(const std::vector<std::string>& messages)
{
    for (const auto& message : messages) {
        // `rfind(..., 0) == 0` is a prefix test. Only messages that begin with exactly "WARNING"
        // (case-sensitive) become warnings; everything else, empty messages included, is shown as
        // an error.
        if (message.rfind("WARNING", 0) == 0)
            Notifier().Warning(message);
        else
            Notifier().Error(message);
    }
}

QLabel* TConverterWindow::DateLabel()
{
    // The date is the executable file's last-modified time, read when the label is made.
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    auto* label = new QLabel(QStringLiteral("Quendaline Vantrel, ") + built.toString(QStringLiteral("yyyy-MM-dd")), this);
    label->setObjectName(QStringLiteral("lblDateCompiled"));
    // Disabled, so the label shows greyed as plain information.
    label->setEnabled(false);
    return label;
}

}  // namespace qv
