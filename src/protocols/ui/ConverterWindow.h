#pragma once
// What the two converter windows share: a modeless tool window that frees
// itself when closed, the program file's date label, the Start and Close
// buttons, the log and how a conversion's messages reach the user.

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TConverterWindow : public QWidget {
    Q_OBJECT
public:
    // `startName` is the object name of the Start button.
    TConverterWindow(QWidget* parent, const char* name, const char* caption, const char* startName);

    QPushButton* startButton() const { return m_start; }
    QPushButton* quitButton() const { return m_quit; }

protected:
    // The log as one text, appended at once (a long log line by line would
    // take seconds).
    static void ShowLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);
    // One message box per message; warnings as warnings, the rest as errors.
    static void ShowMessages(const std::vector<std::string>& messages);
    // "Quendaline Vantrel, " and the program file's date.
    QLabel* DateLabel();
    // The Start button's work; what it throws is recorded and shown.
    virtual void Start() = 0;

private:
    QPushButton* m_start = nullptr;
    QPushButton* m_quit = nullptr;
};

}  // namespace qv
