/*
 * Builds the pseudosection tab: a picture widget that draws a rendered image, beside a foldable
 * side panel of plot, limit, value-scaling and mesh controls. TPseudoSectionLogic keeps the panel
 * state in a TPseudoSectionPanel record and renders, while the frame moves values between the
 * widgets and that record. Every user change goes through Act. Act pulls the whole panel into the
 * record, runs one logic call, then pushes the record back with signals blocked, so the logic may
 * change any control's value or enabled state. The logic calls RenderPicture when a picture is
 * ready. Widget resizes are gathered by a zero-interval single-shot timer before the logic learns
 * the new size.
 */
#include "views/PseudoSectionToolFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "model/Errors.h"
#include "model/InternalProject.h"
#include "model/InternalTask.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"
#include "plotting/ui/CadImageRenderer.h"
#include "plotting/ui/QtTextMeasurer.h"
#include "views/PseudoSectionPropertyEdits.h"
#include "views/PseudoSectionSettingsForm.h"
#include "views/ViewScrollers.h"

namespace qv {

namespace {

QLineEdit* Edit(QWidget* parent, const char* name)
{
    return Named(new QLineEdit(parent), name);
}

// The value is set after the range, so it is clamped into [lo, hi].
QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value)
{
    auto* s = Named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    s->setValue(value);
    // One change per finished entry: typing "12" must not pass through 1.
    s->setKeyboardTracking(false);
    return s;
}

// The text is written only when it differs, so an edit being typed in keeps its caret and undo
// history.
void SetText(QLineEdit* edit, const std::string& text)
{
    const QString q = QStr(text);
    if (edit->text() != q)
        edit->setText(q);
}

// Callers pass the two buttons of one pair, checked one first.
void SetChecked(QRadioButton* on, QRadioButton* off)
{
    on->setChecked(true);
    off->setChecked(false);
}

}  // namespace

// ---------------------------------------------------------------- picture area

TPseudoSectionImage::TPseudoSectionImage(QWidget* parent) : QWidget(parent)
{
    // The context menu, the resize signal and the rendered picture all attach to this widget.
    setObjectName(QStringLiteral("Image32"));
    setMinimumSize(kUsablePictureSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // paintEvent fills the whole rectangle itself, so Qt skips erasing the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// The image is drawn unscaled at the top-left, over white. With no image, or a null one, the area
// stays plain white.
void TPseudoSectionImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_image && !m_image->isNull())
        p.drawImage(0, 0, *m_image);
}

// The frame debounces this signal through its timer rather than refitting on every event.
void TPseudoSectionImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

// ---------------------------------------------------------------- frame

TPseudoSectionToolBaseFrame::TPseudoSectionToolBaseFrame(TInternalProject& project, TInternalTask& task,
                                                         QWidget* parent)
    : TWindowToolBaseFrame(parent), m_measurer(std::make_unique<QtTextMeasurer>())
{
    setObjectName(QStringLiteral("PseudoSectionToolFrame"));
    SetProject(&project);
    SetCaption(MakeCaption(project, task));
    setHint("Pseudosection tip");
    // The order matters. The widgets must exist before the logic reads Image32's size and before
    // PushPanel fills them. The picture callback is set before Resized, so any picture the logic
    // makes from then on reaches RenderPicture. Connect comes last, so the first PushPanel
    // triggers no handler.
    BuildControls();
    // The logic gets a raw pointer to the measurer held in m_measurer.
    m_logic = std::make_unique<TPseudoSectionLogic>(task, project.FullPath(), m_measurer.get());
    m_logic->SetOnPicture([this] { RenderPicture(); });
    m_logic->Resized(Image32->width(), Image32->height());
    PushPanel();
    Connect();
}

TPseudoSectionToolBaseFrame::~TPseudoSectionToolBaseFrame() = default;

// For a project "Site" and task 7 this gives "Site Task: 7 Pseudosection".
std::string TPseudoSectionToolBaseFrame::MakeCaption(const TInternalProject& project, const TInternalTask& task)
{
    return project.Name() + " Task: " + std::to_string(task.TaskId()) + " Pseudosection";
}

// The panel is pulled first, so StartClosing sees the current widget values. A std::exception is
// logged as a warning. Any other exception is dropped, so closing goes on either way.
void TPseudoSectionToolBaseFrame::startClosing()
{
    try {
        PullPanel();
        m_logic->StartClosing();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorInternal, eErrSevWarning, e.what(), kPseudoSectionUnit, "startClosing", e);
    } catch (...) {
    }
}

void TPseudoSectionToolBaseFrame::BuildControls()
{
    // The picture and its panel scroll together when the tab is smaller than
    // both need; the strip that folds the panel stays at the right edge.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QWidget;
    auto* section = new QHBoxLayout(body);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    auto* scrolled = new QWidget(this);
    ScrollWhenSmall(scrolled, body, "PseudoSectionScroller");
    outer->addWidget(scrolled, 1);

    // With stretch 1, the picture takes whatever width the side panel leaves.
    Image32 = new TPseudoSectionImage(body);
    section->addWidget(Image32, 1);
    pmChartMenu = Named(new QMenu(this), "pmChartMenu");
    miChartSettings = Named(pmChartMenu->addAction(QStringLiteral("Chart settings")), "miChartSettings");
    miChartSettings->setVisible(false);
    miExportAsPNG = Named(pmChartMenu->addAction(QStringLiteral("Export as PNG")), "miExportAsPNG");
    miCopyToClipboard = Named(pmChartMenu->addAction(QStringLiteral("Copy to clipboard")), "miCopyToClipboard");

    PropertyPanel = Named(new QWidget, "PropertyPanel");
    // The minimum width of 380 keeps the panel's grids from being squeezed.
    PropertyPanel->setMinimumWidth(380);
    auto* panel = new QVBoxLayout(PropertyPanel);
    panel->setContentsMargins(4, 4, 4, 4);

    BottomPanel = Named(new QGroupBox(QStringLiteral("Plot values"), PropertyPanel), "BottomPanel");
    auto* plot = new QGridLayout(BottomPanel);
    rdoPlotResistivity = Named(new QRadioButton(QStringLiteral("Plot apparent resistivity"), BottomPanel), "rdoPlotResistivity");
    rdoPlotIP = Named(new QRadioButton(QStringLiteral("Plot apparent chargeability"), BottomPanel), "rdoPlotIP");
    cbSumIP = Named(new QCheckBox(QStringLiteral("Sum IP"), BottomPanel), "cbSumIP");
    lblIPWindows = Named(new QLabel(QStringLiteral("IP window:"), BottomPanel), "lblIPWindows");
    // The range of 1..100 holds only until the first PushPanel. From then on the maximum comes
    // from the logic's IPWindowMax.
    spnIPWindowIndex = Spin(BottomPanel, "spnIPWindowIndex", 1, 100, 1);
    plot->addWidget(rdoPlotResistivity, 0, 0, 1, 3);
    plot->addWidget(rdoPlotIP, 1, 0, 1, 3);
    plot->addWidget(cbSumIP, 2, 0);
    plot->addWidget(lblIPWindows, 2, 1, Qt::AlignRight);
    plot->addWidget(spnIPWindowIndex, 2, 2);
    panel->addWidget(BottomPanel);

    PropertyPages = Named(new QTabWidget(PropertyPanel), "PropertyPages");
    // Without scroll buttons, the tab bar's size hint covers every tab title, so all four tabs
    // stay in view.
    PropertyPages->setUsesScrollButtons(false);
    panel->addWidget(PropertyPages, 1);
    HideButton = Named(new QPushButton(QStringLiteral("<<"), PropertyPanel), "HideButton");
    HideButton->setVisible(false);
    panel->addWidget(HideButton, 0, Qt::AlignRight);

    // "Basic info"
    auto* basic = new QWidget;
    auto* b = new QGridLayout(basic);
    b->addWidget(new QLabel(QStringLiteral("Title:")), 0, 0);
    txtTitle = Edit(basic, "txtTitle");
    b->addWidget(txtTitle, 0, 1);
    b->addWidget(new QLabel(QStringLiteral("Subtitle:")), 1, 0);
    txtSubtitle = Edit(basic, "txtSubtitle");
    b->addWidget(txtSubtitle, 1, 1);
    DirectionsRow = Named(new QWidget(basic), "DirectionsRow");
    auto* d = new QGridLayout(DirectionsRow);
    d->setContentsMargins(0, 0, 0, 0);
    d->addWidget(new QLabel(QStringLiteral("Directions:")), 0, 0);
    d->addWidget(new QLabel(QStringLiteral("Left")), 0, 1);
    // false: these combos take only the listed directions. Any other text from the logic shows as
    // the empty item.
    cboDirectionLeft = MakeDirectionCombo(DirectionsRow, "cboDirectionLeft", false);
    d->addWidget(cboDirectionLeft, 0, 2);
    d->addWidget(new QLabel(QStringLiteral("Right")), 0, 3);
    cboDirectionRight = MakeDirectionCombo(DirectionsRow, "cboDirectionRight", false);
    d->addWidget(cboDirectionRight, 0, 4);
    d->addWidget(new QLabel(QStringLiteral("Size")), 1, 1);
    txtDirectionTextSize = Edit(DirectionsRow, "txtDirectionTextSize");
    d->addWidget(txtDirectionTextSize, 1, 2);
    cbDirectionsVisible = Named(new QCheckBox(QStringLiteral("Visible"), DirectionsRow), "cbDirectionsVisible");
    d->addWidget(cbDirectionsVisible, 1, 3, 1, 2);
    // Although the row is hidden, its widgets are still read and written through m_edits.
    DirectionsRow->setVisible(false);
    b->addWidget(DirectionsRow, 2, 0, 1, 2);
    btnUpdateBasicInfo = Named(new QPushButton(QStringLiteral("Update"), basic), "btnUpdateBasicInfo");
    b->addWidget(btnUpdateBasicInfo, 3, 1, Qt::AlignRight);
    b->setRowStretch(4, 1);

    // "Geometrical limits"
    auto* limits = new QWidget;
    auto* g = new QGridLayout(limits);
    g->addWidget(new QLabel(QStringLiteral("Min")), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Max")), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("X limits")), 1, 0);
    XMinEdit = Edit(limits, "XMinEdit");
    XMaxEdit = Edit(limits, "XMaxEdit");
    AutoXCheck = Named(new QCheckBox(QStringLiteral("Auto"), limits), "AutoXCheck");
    g->addWidget(XMinEdit, 1, 1);
    g->addWidget(XMaxEdit, 1, 2);
    g->addWidget(AutoXCheck, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Y limits")), 2, 0);
    YMinEdit = Edit(limits, "YMinEdit");
    YMaxEdit = Edit(limits, "YMaxEdit");
    AutoYCheck = Named(new QCheckBox(QStringLiteral("Auto"), limits), "AutoYCheck");
    g->addWidget(YMinEdit, 2, 1);
    g->addWidget(YMaxEdit, 2, 2);
    g->addWidget(AutoYCheck, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("X")), 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Y")), 3, 2);
    g->addWidget(new QLabel(QStringLiteral("Label interval")), 4, 0);
    txtLabelIntervalX = Edit(limits, "txtLabelIntervalX");
    txtLabelIntervalY = Edit(limits, "txtLabelIntervalY");
    g->addWidget(txtLabelIntervalX, 4, 1);
    g->addWidget(txtLabelIntervalY, 4, 2);
    g->addWidget(new QLabel(QStringLiteral("Vertical exaggeration")), 5, 0, 1, 2);
    txtVerticalExaggeration = Edit(limits, "txtVerticalExaggeration");
    g->addWidget(txtVerticalExaggeration, 5, 2);
    g->addWidget(new QLabel(QStringLiteral("Label size")), 6, 0, 1, 2);
    txtGeometricalLabelSize = Edit(limits, "txtGeometricalLabelSize");
    g->addWidget(txtGeometricalLabelSize, 6, 2);
    btnUpdateGeometricalLimits = Named(new QPushButton(QStringLiteral("Update"), limits), "btnUpdateGeometricalLimits");
    g->addWidget(btnUpdateGeometricalLimits, 7, 2, 1, 2, Qt::AlignRight);
    g->setRowStretch(8, 1);
    // These are set before Connect, so no handler runs. PushPanel replaces them with the logic's
    // values.
    AutoXCheck->setChecked(true);
    AutoYCheck->setChecked(true);

    // "Values"
    auto* values = new QWidget;
    auto* v = new QVBoxLayout(values);
    auto* scaling = new QGroupBox(QStringLiteral("Value scaling"), values);
    auto* s = new QVBoxLayout(scaling);
    rbLinear = Named(new QRadioButton(QStringLiteral("Linear scale"), scaling), "rbLinear");
    rbLogarithmic = Named(new QRadioButton(QStringLiteral("Logarithmic scale"), scaling), "rbLogarithmic");
    s->addWidget(rbLinear);
    s->addWidget(rbLogarithmic);
    v->addWidget(scaling);
    auto* bounds = new QGroupBox(QStringLiteral("Choosing bounds"), values);
    auto* bl = new QGridLayout(bounds);
    rbMaxMin = Named(new QRadioButton(QStringLiteral("From max/min data"), bounds), "rbMaxMin");
    rbStdDev = Named(new QRadioButton(QStringLiteral("From +/- standard dev."), bounds), "rbStdDev");
    spnNoOfStdDev = Spin(bounds, "spnNoOfStdDev", 1, 10, 1);
    rbMaxMinUserDef = Named(new QRadioButton(QStringLiteral("User defined"), bounds), "rbMaxMinUserDef");
    edtMinVal = Edit(bounds, "edtMinVal");
    edtMaxVal = Edit(bounds, "edtMaxVal");
    UpdateButton = Named(new QPushButton(QStringLiteral("Update"), bounds), "UpdateButton");
    bl->addWidget(rbMaxMin, 0, 0, 1, 3);
    bl->addWidget(rbStdDev, 1, 0, 1, 3);
    bl->addWidget(new QLabel(QStringLiteral("Std. deviations from mean")), 2, 0, 1, 2);
    bl->addWidget(spnNoOfStdDev, 2, 2);
    bl->addWidget(rbMaxMinUserDef, 3, 0, 1, 3);
    bl->addWidget(new QLabel(QStringLiteral("Min")), 4, 0);
    bl->addWidget(edtMinVal, 4, 1, 1, 2);
    bl->addWidget(new QLabel(QStringLiteral("Max")), 5, 0);
    bl->addWidget(edtMaxVal, 5, 1, 1, 2);
    bl->addWidget(UpdateButton, 6, 1, 1, 2, Qt::AlignRight);
    v->addWidget(bounds);
    auto* legend = new QGroupBox(QStringLiteral("Legend"), values);
    auto* l = new QHBoxLayout(legend);
    l->addWidget(new QLabel(QStringLiteral("Number of significant digits:")));
    // Significant digits range from 1 to 10 and start at 2.
    spnLegendDecimals = Spin(legend, "spnLegendDecimals", 1, 10, 2);
    l->addWidget(spnLegendDecimals);
    v->addWidget(legend);
    v->addStretch(1);

    // "Mesh"
    auto* mesh = new QWidget;
    auto* m = new QGridLayout(mesh);
    AntialiasCheck = Named(new QCheckBox(QStringLiteral("Antialias"), mesh), "AntialiasCheck");
    AntialiasCheck->setChecked(true);
    m->addWidget(AntialiasCheck, 0, 0, 1, 2);
    m->addWidget(new QLabel(QStringLiteral("Duplicate processing")), 1, 0);
    DuplicateProcessingCombo = Named(new QComboBox(mesh), "DuplicateProcessingCombo");
    // PullPanel stores the index: 0 Ignore, 1 Mean, 2 Replace. Mean is preselected.
    DuplicateProcessingCombo->addItems({QStringLiteral("Ignore"), QStringLiteral("Mean"), QStringLiteral("Replace")});
    DuplicateProcessingCombo->setCurrentIndex(1);
    m->addWidget(DuplicateProcessingCombo, 1, 1);
    m->setRowStretch(2, 1);

    PropertyPages->addTab(basic, QStringLiteral("Basic info"));
    PropertyPages->addTab(limits, QStringLiteral("Geometrical limits"));
    PropertyPages->addTab(values, QStringLiteral("Values"));
    PropertyPages->addTab(mesh, QStringLiteral("Mesh"));
    // The panel opens on the Values page.
    PropertyPages->setCurrentWidget(values);
    // TogglePanel and HideButton hide and show this scroller, not PropertyPanel itself.
    PropertyScroller = new TSidePanelScroller(PropertyPanel, "PropertyScroller", body);
    section->addWidget(PropertyScroller);

    ExpandPanel = Named(new QWidget(this), "ExpandPanel");
    auto* e = new QVBoxLayout(ExpandPanel);
    e->setContentsMargins(0, 4, 0, 4);
    ExpandButton = Named(new QPushButton(QStringLiteral(">"), ExpandPanel), "ExpandButton");
    ExpandButton->setFixedWidth(18);
    e->addWidget(ExpandButton);
    e->addStretch(1);
    outer->addWidget(ExpandPanel);

    // Widgets are paired with the struct's members by position, in the same order as the struct.
    m_edits = {txtTitle, txtSubtitle, cboDirectionLeft, cboDirectionRight, txtDirectionTextSize, cbDirectionsVisible,
               XMinEdit, XMaxEdit, YMinEdit, YMaxEdit, txtLabelIntervalX, txtLabelIntervalY,
               txtVerticalExaggeration, txtGeometricalLabelSize};

    // Each resized signal restarts this zero-interval single-shot timer. A burst of resizes
    // handled in one event-loop pass therefore ends in a single timeout.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(0);
}

void TPseudoSectionToolBaseFrame::Connect()
{
    // A radio switch emits toggled twice, once for the button going off and once for the one going
    // on. Acting only on `on` runs the logic once per switch.
    auto onToggleOn = [this](QRadioButton* button, auto action) {
        connect(button, &QRadioButton::toggled, this, [this, action](bool on) {
            if (on && !m_pushing)
                Act("OnUserChangedDiagramType", action);
        });
    };
    // Both plot radios call PlotTypeClicked. The logic tells which one is on from PlotIP in the
    // pulled panel.
    onToggleOn(rdoPlotResistivity, [this] { m_logic->PlotTypeClicked(); });
    onToggleOn(rdoPlotIP, [this] { m_logic->PlotTypeClicked(); });
    connect(cbSumIP, &QCheckBox::toggled, this, [this] { Act("cbSumIPClick", [this] { m_logic->SumIPClicked(); }); });
    // Keyboard tracking is off, so this fires on arrows or a finished entry, not on each
    // keystroke.
    connect(spnIPWindowIndex, &QSpinBox::valueChanged, this,
            [this] { Act("spnIPWindowIndexChange", [this] { m_logic->IPWindowChanged(); }); });
    for (QRadioButton* r : {rbLinear, rbLogarithmic})
        onToggleOn(r, [this] { m_logic->ColorScaleChanged(); });
    for (QRadioButton* r : {rbMaxMin, rbStdDev, rbMaxMinUserDef})
        onToggleOn(r, [this] { m_logic->BoundsOptionClicked(); });
    // A new number of deviations is handled as a bounds-option change.
    connect(spnNoOfStdDev, &QSpinBox::valueChanged, this,
            [this] { Act("spnNoOfStdDevChange", [this] { m_logic->BoundsOptionClicked(); }); });
    connect(UpdateButton, &QPushButton::clicked, this,
            [this] { Act("UpdateButtonClick", [this] { m_logic->ColorScaleChanged(); }); });
    connect(spnLegendDecimals, &QSpinBox::valueChanged, this,
            [this] { Act("spnLegendDecimalsChange", [this] { m_logic->ColorScaleChanged(); }); });
    // Both Update buttons run the same logic call. It takes the title and limit texts from the
    // pulled panel.
    for (QPushButton* p : {btnUpdateBasicInfo, btnUpdateGeometricalLimits})
        connect(p, &QPushButton::clicked, this,
                [this] { Act("btnUpdateClick", [this] { m_logic->UpdatePropertiesClicked(); }); });
    // Act pulls the panel before AutoXClicked, so limits typed before the toggle are already in
    // the record.
    connect(AutoXCheck, &QCheckBox::toggled, this, [this] { Act("AutoXCheckClick", [this] { m_logic->AutoXClicked(); }); });
    connect(AutoYCheck, &QCheckBox::toggled, this, [this] { Act("AutoYCheckClick", [this] { m_logic->AutoYClicked(); }); });
    connect(AntialiasCheck, &QCheckBox::toggled, this,
            [this] { Act("AntialiasCheckClick", [this] { m_logic->AntialiasClicked(); }); });
    connect(DuplicateProcessingCombo, &QComboBox::currentIndexChanged, this,
            [this] { Act("DuplicateProcessingComboChange", [this] { m_logic->DuplicateProcessingChanged(); }); });
    connect(ExpandButton, &QPushButton::clicked, this, [this] { TogglePanel(); });
    // This leaves the state TogglePanel reads: with the scroller hidden, the next ExpandButton
    // click shows it again.
    connect(HideButton, &QPushButton::clicked, this, [this] {
        PropertyScroller->setVisible(false);
        ExpandPanel->setVisible(true);
        ExpandButton->setText(QStringLiteral("<"));
    });

    // The menu opens at the click point, mapped from picture to screen coordinates.
    connect(Image32, &TPseudoSectionImage::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmChartMenu->popup(Image32->mapToGlobal(pos)); });
    connect(miChartSettings, &QAction::triggered, this, [this] { ShowChartSettings(); });
    connect(miExportAsPNG, &QAction::triggered, this, [this] { ExportAsPNG(); });
    connect(miCopyToClipboard, &QAction::triggered, this, [this] { CopyToClipboard(); });
    // A live resize sends many events: one refit once they have passed.
    connect(Image32, &TPseudoSectionImage::resized, m_resizeTimer, qOverload<>(&QTimer::start));
    connect(m_resizeTimer, &QTimer::timeout, this, [this] { ImageResized(); });
}

// During PushPanel, m_pushing is set, so Act returns at once and no handler runs while widgets are
// filled. Otherwise the whole panel is pulled before the action. A std::exception is logged and
// shown to the user; anything else is only logged. PushPanel runs after success and failure alike,
// so the widgets always end up showing the record.
template <class F>
void TPseudoSectionToolBaseFrame::Act(const char* proc, F&& action)
{
    if (m_pushing)
        return;
    try {
        // The busy cursor lasts until this scope ends, which covers any exception path.
        const BusyCursor busy;
        PullPanel();
        action();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorInternal, eErrSevWarning, e.what(), kPseudoSectionUnit, proc, e);
        Notifier().Error(e.what());
    } catch (...) {
        AppErrors().Add(eErrorInternal, eErrSevWarning, "Unexpected failure", kPseudoSectionUnit, proc);
    }
    PushPanel();
}

void TPseudoSectionToolBaseFrame::PullPanel()
{
    TPseudoSectionPanel& p = m_logic->Panel();
    p.PlotIP = rdoPlotIP->isChecked();
    p.SumIP = cbSumIP->isChecked();
    p.IPWindow = spnIPWindowIndex->value();
    p.ValueScaling = rbLogarithmic->isChecked() ? 1 : 0;
    // A user-defined range wins over standard deviation. With neither checked this gives 0; with
    // std. dev. checked it gives 1.
    p.BoundsOption = rbMaxMinUserDef->isChecked() ? 2 : rbStdDev->isChecked() ? 1 : 0;
    p.NoOfStdDev = spnNoOfStdDev->value();
    p.MinText = StdStr(edtMinVal->text());
    p.MaxText = StdStr(edtMaxVal->text());
    p.SignificantDigits = spnLegendDecimals->value();
    m_edits.Read(p.Properties);
    p.AutoX = AutoXCheck->isChecked();
    p.AutoY = AutoYCheck->isChecked();
    p.Antialias = AntialiasCheck->isChecked();
    p.DuplicateProcessing = DuplicateProcessingCombo->currentIndex();
}

// The blockers cover every connected control and live until the function returns, after m_pushing
// has been cleared. Line edits not in the list have no connected signals.
void TPseudoSectionToolBaseFrame::PushPanel()
{
    const TPseudoSectionPanel& p = m_logic->Panel();
    m_pushing = true;
    const QSignalBlocker blockers[] = {
        QSignalBlocker(rdoPlotResistivity), QSignalBlocker(rdoPlotIP), QSignalBlocker(cbSumIP),
        QSignalBlocker(spnIPWindowIndex), QSignalBlocker(rbLinear), QSignalBlocker(rbLogarithmic),
        QSignalBlocker(rbMaxMin), QSignalBlocker(rbStdDev), QSignalBlocker(rbMaxMinUserDef),
        QSignalBlocker(spnNoOfStdDev), QSignalBlocker(spnLegendDecimals), QSignalBlocker(AutoXCheck),
        QSignalBlocker(AutoYCheck), QSignalBlocker(AntialiasCheck), QSignalBlocker(DuplicateProcessingCombo)};
    if (p.PlotIP)
        SetChecked(rdoPlotIP, rdoPlotResistivity);
    else
        SetChecked(rdoPlotResistivity, rdoPlotIP);
    rdoPlotIP->setEnabled(p.PlotIPEnabled);
    cbSumIP->setChecked(p.SumIP);
    cbSumIP->setEnabled(p.SumIPEnabled);
    // The maximum is set before the value, so the value is not clamped by a stale maximum. For
    // example, with an old maximum of 2, IPWindowMax 5 and IPWindow 3, this order shows 3, while
    // the reverse order would show 2.
    spnIPWindowIndex->setMaximum(p.IPWindowMax);
    spnIPWindowIndex->setValue(p.IPWindow);
    spnIPWindowIndex->setEnabled(p.IPWindowEnabled);
    lblIPWindows->setEnabled(p.IPWindowEnabled);
    if (p.ValueScaling == 1)
        SetChecked(rbLogarithmic, rbLinear);
    else
        SetChecked(rbLinear, rbLogarithmic);
    rbMaxMin->setChecked(p.BoundsOption == 0);
    rbStdDev->setChecked(p.BoundsOption == 1);
    rbMaxMinUserDef->setChecked(p.BoundsOption == 2);
    spnNoOfStdDev->setValue(p.NoOfStdDev);
    spnNoOfStdDev->setEnabled(p.NoOfStdDevEnabled);
    SetText(edtMinVal, p.MinText);
    SetText(edtMaxVal, p.MaxText);
    edtMinVal->setEnabled(p.MinMaxEnabled);
    edtMaxVal->setEnabled(p.MinMaxEnabled);
    spnLegendDecimals->setValue(p.SignificantDigits);
    // Show writes the limit texts the logic holds, which can include limits it computed for
    // automatic axes. The Auto boxes and the enabled states follow.
    m_edits.Show(p.Properties);
    AutoXCheck->setChecked(p.AutoX);
    AutoYCheck->setChecked(p.AutoY);
    m_edits.EnableLimits(p.AutoX, p.AutoY);
    AntialiasCheck->setChecked(p.Antialias);
    // The clamp keeps the index within the combo's three items; for example, 5 shows as 2,
    // "Replace".
    DuplicateProcessingCombo->setCurrentIndex(std::clamp(p.DuplicateProcessing, 0, 2));
    m_pushing = false;
}

// The image buffer is reallocated only when the device size changes. Sizes below 1 become 1, so
// the buffer always has a width and height of at least 1. Image32 is handed a pointer to
// m_picture, which the frame keeps.
void TPseudoSectionToolBaseFrame::RenderPicture()
{
    TCadG32Device& device = m_logic->Device();
    const int w = std::max(device.ImageWidth(), 1), h = std::max(device.ImageHeight(), 1);
    if (m_picture.width() != w || m_picture.height() != h)
        m_picture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    RenderCanvas(device, m_picture);
    Image32->setPicture(&m_picture);
}

// The logic gets the picture widget's size once a resize burst has passed. Failures are logged but
// not shown.
void TPseudoSectionToolBaseFrame::ImageResized()
{
    try {
        m_logic->Resized(Image32->width(), Image32->height());
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorInternal, eErrSevWarning, e.what(), kPseudoSectionUnit, "FrameResize", e);
    }
}

// The button reads ">" while the panel shows and "<" while it is folded. Restarting the timer
// refits the picture to the width the panel frees or takes.
void TPseudoSectionToolBaseFrame::TogglePanel()
{
    const bool show = PropertyScroller->isHidden();
    PropertyScroller->setVisible(show);
    ExpandButton->setText(show ? QStringLiteral(">") : QStringLiteral("<"));
    m_resizeTimer->start();
}

// The dialog runs inside Act: the panel is pulled before it opens and pushed after it closes. On
// accept, the diagram's properties are read back into the panel record, so the push shows the
// dialog's edits rather than the panel's older texts. A cancelled dialog leaves the record as it
// was.
void TPseudoSectionToolBaseFrame::ShowChartSettings()
{
    Act("miChartSettingsClick", [this] {
        TfrmPseudoSectionSettings dialog(this, m_logic->CurrentDiagram(), m_logic->Task());
        if (dialog.exec() == QDialog::Accepted) {
            m_logic->Redraw();
            m_logic->Panel().Properties =
                ReadSectionProperties(m_logic->CurrentDiagram().Axes(), m_logic->CurrentDiagram().Diagram());
        }
    });
}

void TPseudoSectionToolBaseFrame::ExportAsPNG()
{
    try {
        TFileDialogRequest request;
        request.Filter = "Portable Network Graphics File|*.png";
        request.DefaultExt = "png";
        const auto file = Dialogs().SaveFile(request);
        // A cancelled file dialog returns an empty result, and nothing is written or reported.
        if (!file)
            return;
        // A cropped copy of the last rendered picture is saved. A failed write is logged and shown
        // to the user.
        if (!CropImageToContent(m_picture).save(QStr(*file), "PNG")) {
            AppErrors().Add(eErrorDirFile, eErrSevWarning, "Could not write " + *file, kPseudoSectionUnit,
                            "miExportAsPNGClick");
            Notifier().Error("Could not write " + *file);
        }
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorDirFile, eErrSevWarning, e.what(), kPseudoSectionUnit, "miExportAsPNGClick", e);
        Notifier().Error(e.what());
    }
}

// The same crop of the last rendered picture goes to the clipboard, with no error reporting.
void TPseudoSectionToolBaseFrame::CopyToClipboard()
{
    QApplication::clipboard()->setImage(CropImageToContent(m_picture));
}

}  // namespace qv
