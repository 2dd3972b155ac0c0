#pragma once
// What a reader sees of a text that a label, message box or tooltip shows:
// the characters as written when the widget takes it as plain text, else the
// text that the markup leaves.

#include <QLabel>
#include <QString>
#include <string>
#include <vector>
#include <QTextDocument>

namespace qv::test {

inline QString ShownText(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString ShownText(const QLabel& label)
{
    return ShownText(label.text(), label.textFormat());
}

// A tooltip has no format of its own: Qt guesses from the text.
inline QString ShownToolTip(const QString& tip)
{
    return ShownText(tip, Qt::AutoText);
}

// The labels under `window` whose markup would change what they hold, as
// "name: text".
inline std::vector<std::string> LabelsTakingMarkup(const QWidget& window)
{
    std::vector<std::string> out;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (ShownText(*label) != label->text())
            out.push_back((label->objectName() + QStringLiteral(": ") + label->text()).toStdString());
    }
    return out;
}

// Texts from files and the instrument that markup would change.
inline const char* const kMarkupTexts[] = {"<b>x</b>", "Spread <a href=\"file:///etc/passwd\">here</a>"};

}  // namespace qv::test
