#pragma once
// The window that converts an ORG protocol file into a protocol XML file:
// Start, the log, and a note on how the conversion groups measurements,
// shown each time the window shows. Modeless; the main window keeps a
// QPointer to bring an open one forward.

#include "protocols/ui/ConverterWindow.h"

class QCheckBox;
class QPlainTextEdit;

namespace qv {

// The note shown when the window shows.
extern const char* const ORGConversionNote;

class TfrmConvertORGtoXML : public TConverterWindow {
    Q_OBJECT
public:
    explicit TfrmConvertORGtoXML(QWidget* parent = nullptr);

protected:
    void Start() override;
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* memOutputProtocol = nullptr;
    QPlainTextEdit* memInputProtocol = nullptr;  // the input echo; kept, not shown
};

}  // namespace qv
