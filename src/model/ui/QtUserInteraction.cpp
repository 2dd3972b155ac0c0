/*
 * Implements the notifier, dialogs and trace with Qt widgets, and installs itself as all three for
 * the process from construction to destruction. Each modal method first lifts busy cursors through
 * ArrowWhileModal, opens its box over Parent(), and maps Qt's result back to the core's types, a
 * cancelled dialog giving nothing or an empty list. Filters in the core's "description|patterns"
 * form pass through ParseFileFilter and QtNameFilters before reaching QFileDialog. Trace lines go
 * to the "qv.trace" logging category.
 */
#include "model/ui/QtUserInteraction.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcTrace, "qv.trace")

namespace qv {
namespace {

// Lifts an override cursor for as long as a modal box is open.
class ArrowWhileModal {
public:
    // Counts how many override cursors were stacked, so the destructor can push the same number
    // back.
    ArrowWhileModal()
    {
        while (QGuiApplication::overrideCursor()) {
            QGuiApplication::restoreOverrideCursor();
            ++m_lifted;
        }
    }
    ~ArrowWhileModal()
    {
        // All lifted cursors come back as the wait cursor, whatever shape they had before.
        for (int i = 0; i < m_lifted; ++i)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }

private:
    int m_lifted = 0;
};

QString Title(std::string_view caption)
{
    if (!caption.empty())
        return QStr(caption);
    // Without a caption the display name is used, or the application name when that is empty.
    QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

// Messages carry names and error texts from project files and the instrument,
// so a "<b>" in them is shown as written, never taken for markup.
void ShowLiterally(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
}

QString QtFilterText(std::string_view filter)
{
    return QtNameFilters(filter).join(QStringLiteral(";;"));
}

}  // namespace

QStringList QtNameFilters(std::string_view filter)
{
    QStringList out;
    for (const auto& pair : ParseFileFilter(filter)) {
        QStringList pats;
        for (const auto& p : pair.Patterns) {
            QString q = QStr(p);
            // Each pattern is offered as given, in lower and in upper case, with duplicates
            // dropped: "*.tar" gives "*.tar *.TAR".
            for (const QString& v : {q, q.toLower(), q.toUpper()})
                if (!pats.contains(v))
                    pats << v;
        }
        QString desc = QStr(pair.Description);
        // Qt reads the patterns from the parentheses, so they go there whatever the description says.
        int paren = desc.indexOf('(');
        // A description that starts with "(" is kept whole; otherwise "Packages (*.tar)" becomes
        // "Packages (*.tar *.TAR)".
        if (paren > 0)
            desc = desc.left(paren).trimmed();
        out << QStringLiteral("%1 (%2)").arg(desc, pats.join(' '));
    }
    return out;
}

TQtUserInteraction::TQtUserInteraction()
    : m_previousNotifier(&Notifier()), m_previousDialogs(&Dialogs())
{
    SetNotifier(this);
    SetDialogs(this);
    SetTrace(this);
}

TQtUserInteraction::~TQtUserInteraction()
{
    // Null brings back the stderr defaults for all three, so after destruction the core no longer
    // reaches this object.
    SetNotifier(nullptr);
    SetDialogs(nullptr);
    SetTrace(nullptr);
}

QWidget* TQtUserInteraction::Parent() const
{
    if (m_parent)
        return m_parent;
    // The QPointer turns null when the set window is destroyed, which also leads here; with no
    // active window either, the box opens without a parent.
    return QApplication::activeWindow();
}

void TQtUserInteraction::Show(TMessageKind kind, std::string_view text, std::string_view caption)
{
    ArrowWhileModal arrow;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case TMessageKind::mkInformation: icon = QMessageBox::Information; break;
    case TMessageKind::mkWarning: icon = QMessageBox::Warning; break;
    case TMessageKind::mkError: icon = QMessageBox::Critical; break;
    case TMessageKind::mkConfirmation: icon = QMessageBox::Question; break;
    case TMessageKind::mkPlain: break;
    }
    QMessageBox box(icon, Title(caption), QStr(text), QMessageBox::Close, Parent());
    ShowLiterally(box);
    // Paths and addresses in a message can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

TAnswer TQtUserInteraction::Ask(std::string_view text, bool withCancel, std::string_view caption)
{
    ArrowWhileModal arrow;
    auto buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, Title(caption), QStr(text), buttons, Parent());
    ShowLiterally(box);
    switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::aYes;
    case QMessageBox::No: return TAnswer::aNo;
    // Any other result, such as the box being closed, counts as Cancel when Cancel was offered and
    // as No otherwise.
    default: return withCancel ? TAnswer::aCancel : TAnswer::aNo;
    }
}

std::optional<std::string> TQtUserInteraction::OpenFile(const TFileDialogRequest& r)
{
    ArrowWhileModal arrow;
    QString dir = QStr(r.InitialDir);
    // Joining the proposed name to the folder makes the dialog preselect it; without a folder the
    // name is passed alone.
    if (!r.FileName.empty())
        dir = dir.isEmpty() ? QStr(r.FileName) : dir + '/' + QStr(r.FileName);
    QString file = QFileDialog::getOpenFileName(Parent(), QStr(r.Caption), dir, QtFilterText(r.Filter));
    if (file.isEmpty())
        return std::nullopt;
    return StdStr(file);
}

std::vector<std::string> TQtUserInteraction::OpenFiles(const TFileDialogRequest& r)
{
    ArrowWhileModal arrow;
    const QStringList files =
        QFileDialog::getOpenFileNames(Parent(), QStr(r.Caption), QStr(r.InitialDir), QtFilterText(r.Filter));
    std::vector<std::string> out;
    for (const QString& f : files)
        out.push_back(StdStr(f));
    return out;
}

std::optional<std::string> TQtUserInteraction::SaveFile(const TFileDialogRequest& r)
{
    ArrowWhileModal arrow;
    QFileDialog dialog(Parent(), QStr(r.Caption), QStr(r.InitialDir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(QtNameFilters(r.Filter));
    if (!r.DefaultExt.empty())
        dialog.setDefaultSuffix(QStr(r.DefaultExt));
    if (!r.FileName.empty())
        dialog.selectFile(QStr(r.FileName));
    // A rejected dialog, or one that returns no file, gives nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return StdStr(dialog.selectedFiles().first());
}

std::optional<std::string> TQtUserInteraction::ChooseFolder(std::string_view caption, std::string_view initialDir)
{
    ArrowWhileModal arrow;
    QString dir = QFileDialog::getExistingDirectory(Parent(), QStr(caption), QStr(initialDir));
    if (dir.isEmpty())
        return std::nullopt;
    return StdStr(dir);
}

std::optional<std::string> TQtUserInteraction::InputText(std::string_view caption, std::string_view prompt,
                                                         std::string_view initial)
{
    ArrowWhileModal arrow;
    bool ok = false;
    QString text = QInputDialog::getText(Parent(), QStr(caption), QStr(prompt), QLineEdit::Normal, QStr(initial), &ok);
    // Only a cancel gives nothing; an accepted empty field gives an empty string.
    if (!ok)
        return std::nullopt;
    return StdStr(text);
}

void TQtUserInteraction::Trace(std::string_view text)
{
    // noquote keeps Qt from wrapping the text in quotes in the log.
    qCDebug(lcTrace).noquote() << QStr(text);
}

BusyCursor::BusyCursor()
{
    // Override cursors stack, so nested BusyCursors each add one and each destructor removes one.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

DisabledWhile::DisabledWhile(QWidget* widget) : m_widget(widget)
{
    if (m_widget) {
        // The earlier state is remembered, so a widget that was disabled already stays disabled
        // afterwards.
        m_wasEnabled = m_widget->isEnabled();
        m_widget->setEnabled(false);
    }
}

DisabledWhile::~DisabledWhile()
{
    // If the widget was destroyed meanwhile, the QPointer is null and nothing is touched.
    if (m_widget)
        m_widget->setEnabled(m_wasEnabled);
}

}  // namespace qv
