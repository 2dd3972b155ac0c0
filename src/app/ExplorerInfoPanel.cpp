/*
 * Builds the information panel as a stack of five pages: an empty one, a general page, a project
 * page, a task page and an instrument page. When a Show method is called, it fills one page from a
 * text struct and makes that page current. The constructor creates every label once and keeps
 * pointers to them in fields. The Show methods only set texts, visibility and check states, so
 * they can be called repeatedly and in any order. MakePage and AddRow lay out each page as a
 * two-column grid of captions and values, appending rows at rowCount(). The size queries are
 * answered by the current page, so the panel's height follows what it shows.
 */
#include "app/ExplorerInfoPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>

#include "app/ExplorerImages.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"

namespace qv {

// The path label is selectable with the mouse and takes its width from the layout, never from its
// text.
TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent)
{
    // The full path must never widen the panel.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text keeps a path or name containing markup characters from being rendered as rich
    // text.
    setTextFormat(Qt::PlainText);
}

// Keeps the untruncated text, which FullText returns, and shortens it at once to the label's
// current width.
void TElidedLabel::SetFullText(const QString& text)
{
    m_full = text;
    Fit();
}

// A minimum width of zero lets the layout shrink the label below the width of its text. The height
// keeps the one-line minimum of QLabel.
QSize TElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TElidedLabel::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first so that contentsRect() already has the new width when Fit
    // measures it.
    QLabel::resizeEvent(event);
    Fit();
}

// Runs on every resize and every new text, so the shown text always matches the current width and
// font.
void TElidedLabel::Fit() { setText(FitTextWithEllipsis(m_full, contentsRect().width(), font())); }

TExplorerInfoPanel::TExplorerInfoPanel(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pnlInfo"));
    // Without auto-fill the palette's Window colour would not be painted behind the pages.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // This empty page is current after construction and after ShowNone, and Page() reports it as
    // None.
    m_none = new QWidget(this);
    m_none->setObjectName(QStringLiteral("pnlNoInfo"));
    addWidget(m_none);

    // MakePage sets this grid through its reference parameter for each page in turn; AddRow then
    // appends to it.
    QGridLayout* grid = nullptr;
    m_other = MakePage("pnlOther", grid);
    lblOther1 = new QLabel(QStringLiteral("Number of Project Groups:"), m_other);
    lblOther1->setObjectName(QStringLiteral("lblOther1"));
    lblOther1Text = new QLabel(m_other);
    lblOther1Text->setObjectName(QStringLiteral("lblOther1Text"));
    lblOther1Text->setTextFormat(Qt::PlainText);
    // The caption and value of the general page sit in row 0.
    grid->addWidget(lblOther1, 0, 0);
    grid->addWidget(lblOther1Text, 0, 1);
    // Pairs the panel has room for; nothing fills them.
    for (int i = 2; i <= 5; ++i) {
        auto* caption = new QLabel(m_other);
        caption->setObjectName(QStringLiteral("lblOther%1").arg(i));
        auto* value = new QLabel(m_other);
        value->setObjectName(QStringLiteral("lblOther%1Text").arg(i));
        caption->hide();
        value->hide();
        // Rows 1 to 4 hold the hidden pairs, so the picture and note rows below keep fixed row
        // numbers.
        grid->addWidget(caption, i - 1, 0);
        grid->addWidget(value, i - 1, 1);
    }
    // The picture spans both columns in row 5 and stays hidden until ShowOther asks for it.
    imgInfo = new QLabel(m_other);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    imgInfo->setPixmap(ExplorerInfoPicture());
    imgInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgInfo->hide();
    // The note takes row 6 across both columns and wraps. ShowOther shows it only when the note is
    // non-empty.
    lblOther6Text = new QLabel(m_other);
    lblOther6Text->setObjectName(QStringLiteral("lblOther6Text"));
    lblOther6Text->setWordWrap(true);
    lblOther6Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblOther6Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblOther6Text->setTextFormat(Qt::PlainText);
    lblOther6Text->hide();
    grid->addWidget(imgInfo, 5, 0, 1, 2);
    grid->addWidget(lblOther6Text, 6, 0, 1, 2);
    // The stretch in row 7 takes any spare height, so the rows above stay packed at the top.
    grid->setRowStretch(7, 1);

    m_project = MakePage("pnlProjectInfo", grid);
    lblProjectNameText = AddRow(grid, "Project:", "lblProjectName", "lblProjectNameText");
    // The path needs the shortening label, which AddRow does not make. AddRow is given no value
    // name here, and the path label goes into the row it just added (rowCount() - 1).
    lblPathText = new TElidedLabel(m_project);
    lblPathText->setObjectName(QStringLiteral("lblPathText"));
    AddRow(grid, "Path:", "lblPath", nullptr);
    grid->addWidget(lblPathText, grid->rowCount() - 1, 1);
    lblDateTimeText = AddRow(grid, "Date-Time:", "lblDateTime", "lblDateTimeText");
    lblDBVerText = AddRow(grid, "DB Version:", "lblDBVer", "lblDBVerText");
    // The update note gets a row of its own under the DB version, in the value column only, and
    // shows only while UpdateNeeded is set.
    lblDBUpdate = new QLabel(QStringLiteral("Note! Update needed"), m_project);
    lblDBUpdate->setObjectName(QStringLiteral("lblDBUpdate"));
    lblDBUpdate->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    lblDBUpdate->hide();
    grid->addWidget(lblDBUpdate, grid->rowCount(), 1);
    lblNoOfTasksText = AddRow(grid, "No of Tasks:", "lblNoOfTasks", "lblNoOfTasksText");
    AddRow(grid, "Has Data:", "lblHasData", nullptr);
    {
        // The Has Data value cell holds the check box and the data count side by side. The count
        // gets stretch factor 1 and ignores its width hint, so it wraps instead of widening the
        // row.
        auto* box = new QWidget(m_project);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        chkHasData = new QCheckBox(box);
        chkHasData->setObjectName(QStringLiteral("chkHasData"));
        lblNoOfDataText = new QLabel(box);
        lblNoOfDataText->setObjectName(QStringLiteral("lblNoOfDataText"));
        lblNoOfDataText->setTextFormat(Qt::PlainText);
        lblNoOfDataText->setWordWrap(true);
        lblNoOfDataText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(chkHasData);
        row->addWidget(lblNoOfDataText, 1);
        grid->addWidget(box, grid->rowCount() - 1, 1);
    }
    AddRow(grid, "Has Raw Data:", "lblHasRaw", nullptr);
    chkHasRaw = new QCheckBox(m_project);
    chkHasRaw->setObjectName(QStringLiteral("chkHasRaw"));
    grid->addWidget(chkHasRaw, grid->rowCount() - 1, 1);
    AddRow(grid, "Dormant:", "lblDormant", nullptr);
    chkDormant = new QCheckBox(m_project);
    chkDormant->setObjectName(QStringLiteral("chkDormant"));
    grid->addWidget(chkDormant, grid->rowCount() - 1, 1);
    // They only display.
    for (QCheckBox* box : {chkHasData, chkHasRaw, chkDormant})
        box->setEnabled(false);
    // The stretch goes into the row after the last filled row, here and on the two pages below.
    grid->setRowStretch(grid->rowCount(), 1);

    m_task = MakePage("pnlTaskInfo", grid);
    lblTaskNameText = AddRow(grid, "Task:", "lblTaskName", "lblTaskNameText");
    lblTaskCreatedText = AddRow(grid, "Date-Time:", "lblTaskCreated", "lblTaskCreatedText");
    lblArrayText = AddRow(grid, "Array:", "lblArray", "lblArrayText");
    lblProtocolText = AddRow(grid, "Protocol:", "lblProtocol", "lblProtocolText");
    lblSpreadText = AddRow(grid, "Spread:", "lblSpread", "lblSpreadText");
    lblTaskNoOfText = AddRow(grid, "No of Data Points:", "lblTaskNoOf", "lblTaskNoOfText");
    lblECSpaceText = AddRow(grid, "Electrode Spacing:", "lblECSpace", "lblECSpaceText");
    lblProfilingText = AddRow(grid, "Profiling size (m):", "lblProfiling", "lblProfilingText");
    grid->setRowStretch(grid->rowCount(), 1);

    m_instrument = MakePage("pnlInstrumentInfo", grid);
    lblInstrText = AddRow(grid, "Instrument:", "lblInstr", "lblInstrText");
    lblStatusText = AddRow(grid, "Status:", "lblStatus", "lblStatusText");
    lblIPText = AddRow(grid, "IP Number:", "lblIP", "lblIPText");
    lblRevisionText = AddRow(grid, "Revision:", "lblRevision", "lblRevisionText");
    lblFWVersionText = AddRow(grid, "Firmware version:", "lblFWVersion", "lblFWVersionText");
    lblTXVersionText = AddRow(grid, "TX Version:", "lblTXVersion", "lblTXVersionText");
    grid->setRowStretch(grid->rowCount(), 1);

    // The room asked for follows the page shown.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    // The panel starts on the empty page, which also triggers the geometry update connected above.
    ShowNone();
}

QSize TExplorerInfoPanel::sizeHint() const
{
    // With no pages in the stack, currentWidget() is null and the base class answers.
    const QWidget* page = currentWidget();
    return page ? page->sizeHint() : QStackedWidget::sizeHint();
}

QSize TExplorerInfoPanel::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}

bool TExplorerInfoPanel::hasHeightForWidth() const
{
    const QWidget* page = currentWidget();
    return page ? page->hasHeightForWidth() : QStackedWidget::hasHeightForWidth();
}

// Forwarding height-for-width lets the wrapping value labels of the current page report the height
// they need at a given width.
int TExplorerInfoPanel::heightForWidth(int width) const
{
    const QWidget* page = currentWidget();
    return page ? page->heightForWidth(width) : QStackedWidget::heightForWidth(width);
}

// The page is owned by the panel. Column 1 stretches, so values take all width left after the
// captions. The new grid is handed back for the AddRow calls that follow.
QWidget* TExplorerInfoPanel::MakePage(const char* name, QGridLayout*& grid)
{
    auto* page = new QWidget(this);
    page->setObjectName(QString::fromLatin1(name));
    grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    addWidget(page);
    return page;
}

// Appends one row at rowCount() with a grey, top-aligned caption in column 0, so it lines up with
// the first line of a wrapped value. With a null valueName it returns nullptr, and the caller puts
// its own widget in column 1 of that same row.
QLabel* TExplorerInfoPanel::AddRow(QGridLayout* grid, const char* caption, const char* captionName,
                                   const char* valueName)
{
    // Labels get the grid's page as their parent, so they are destroyed with it.
    QWidget* page = grid->parentWidget();
    const int row = grid->rowCount();
    auto* label = new QLabel(QString::fromUtf8(caption), page);
    label->setObjectName(QString::fromLatin1(captionName));
    label->setStyleSheet(QStringLiteral("color: #505a66;"));
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    if (!valueName)
        return nullptr;
    auto* value = new QLabel(page);
    value->setObjectName(QString::fromLatin1(valueName));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Names and versions come from project files and the instrument.
    value->setTextFormat(Qt::PlainText);
    // A long value wraps instead of widening the narrow panel.
    value->setWordWrap(true);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(value, row, 1);
    return value;
}

// Compares the current widget with each stored page. The empty page, or any other widget, gives
// None.
TInfoPage TExplorerInfoPanel::Page() const
{
    QWidget* page = currentWidget();
    if (page == m_other)
        return TInfoPage::Other;
    if (page == m_project)
        return TInfoPage::Project;
    if (page == m_task)
        return TInfoPage::Task;
    if (page == m_instrument)
        return TInfoPage::Instrument;
    return TInfoPage::None;
}

void TExplorerInfoPanel::ShowNone() { setCurrentWidget(m_none); }

void TExplorerInfoPanel::ShowOther(const TOtherPanelTexts& t)
{
    lblOther1->setText(QStr(t.Caption));
    lblOther1Text->setText(QStr(t.Value));
    // The picture and note visibility is set on every call, so a note or picture from an earlier
    // call never remains.
    imgInfo->setVisible(t.ShowPicture);
    lblOther6Text->setText(QStr(t.Note));
    lblOther6Text->setVisible(!t.Note.empty());
    setCurrentWidget(m_other);
}

void TExplorerInfoPanel::ShowProject(const TProjectPanelTexts& t)
{
    lblProjectNameText->setText(QStr(t.Name));
    // The path goes through SetFullText so that it is shortened to the width the label has now and
    // again on every resize.
    lblPathText->SetFullText(QStr(t.Path));
    lblDateTimeText->setText(QStr(t.DateTime));
    lblDBVerText->setText(QStr(t.DBVersion));
    lblDBUpdate->setVisible(t.UpdateNeeded);
    lblNoOfTasksText->setText(QStr(t.NoOfTasks));
    chkHasData->setChecked(t.HasData);
    lblNoOfDataText->setText(QStr(t.NoOfData));
    chkHasRaw->setChecked(t.HasRaw);
    chkDormant->setChecked(t.Dormant);
    setCurrentWidget(m_project);
}

void TExplorerInfoPanel::ShowTask(const TTaskPanelTexts& t)
{
    // Each task text is replaced before the page is shown, so no value from an earlier task
    // remains.
    lblTaskNameText->setText(QStr(t.Name));
    lblTaskCreatedText->setText(QStr(t.Created));
    lblArrayText->setText(QStr(t.Array));
    lblProtocolText->setText(QStr(t.Protocol));
    lblSpreadText->setText(QStr(t.Spread));
    lblTaskNoOfText->setText(QStr(t.NoOfDataPoints));
    lblECSpaceText->setText(QStr(t.Spacing));
    lblProfilingText->setText(QStr(t.Profiling));
    setCurrentWidget(m_task);
}

void TExplorerInfoPanel::ShowInstrument(const TInstrumentPanelTexts& t)
{
    // Like the other pages, every value is set first and the page is switched to last.
    lblInstrText->setText(QStr(t.Instrument));
    lblStatusText->setText(QStr(t.Status));
    lblIPText->setText(QStr(t.IP));
    lblRevisionText->setText(QStr(t.Revision));
    lblFWVersionText->setText(QStr(t.Firmware));
    lblTXVersionText->setText(QStr(t.TX));
    setCurrentWidget(m_instrument);
}

}  // namespace qv
