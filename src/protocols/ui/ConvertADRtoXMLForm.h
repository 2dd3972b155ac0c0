#pragma once
// The window that converts an ADR address file into a spread XML file: the
// first electrode's coordinates, the borehole choice, Start and the log.
// Modeless; the main window keeps a QPointer to bring an open one forward.

#include "protocols/ui/ConverterWindow.h"

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QSpinBox;

namespace qv {

class TfrmConvertADRtoXML : public TConverterWindow {
    Q_OBJECT
public:
    explicit TfrmConvertADRtoXML(QWidget* parent = nullptr);

protected:
    void Start() override;

private:
    QPlainTextEdit* Memo1 = nullptr;
    QGroupBox* gbxFirstElectrodeCoord = nullptr;
    QSpinBox* sedX0 = nullptr;
    QSpinBox* sedY0 = nullptr;
    QSpinBox* sedZ0 = nullptr;
    QCheckBox* chbBoreholeArray = nullptr;
};

}  // namespace qv
