#include "app/ProjectExplorer.h"

#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

TProjectExplorer::TProjectExplorer(TProjectHandler* projects, TInstrumentHandler* instruments, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_instruments(instruments)
{
    setObjectName(QStringLiteral("pnlLeft"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spltLeft = new QSplitter(Qt::Vertical, this);
    spltLeft->setObjectName(QStringLiteral("spltLeft"));
    tvProjectExplorer = new QTreeWidget(spltLeft);
    tvProjectExplorer->setObjectName(QStringLiteral("tvProjectExplorer"));
    tvProjectExplorer->setHeaderHidden(true);
    auto* lower = new QWidget(spltLeft);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    pnlPropLabel = new QLabel(QStringLiteral("Properties"), lower);
    pnlPropLabel->setObjectName(QStringLiteral("pnlPropLabel"));
    pnlPropLabel->setFixedHeight(17);
    pnlPropLabel->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 white, stop:1 silver); padding-left: 4px;"));
    pnlInfo = new QStackedWidget(lower);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    lowerLayout->addWidget(pnlPropLabel);
    lowerLayout->addWidget(pnlInfo, 1);
    layout->addWidget(spltLeft);
}

TProjectExplorer::~TProjectExplorer() = default;

void TProjectExplorer::RedrawProjectTree()
{
    ClearTree();
}

void TProjectExplorer::ClearTree()
{
    tvProjectExplorer->clear();
}

}  // namespace qv
