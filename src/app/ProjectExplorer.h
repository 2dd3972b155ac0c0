#pragma once
// The left panel of the main window: the project explorer tree over the
// caption bar and the information panel of the selected node.

#include <QWidget>

class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;

namespace qv {

class TProjectHandler;
class TInstrumentHandler;

class TProjectExplorer : public QWidget {
    Q_OBJECT
public:
    TProjectExplorer(TProjectHandler* projects, TInstrumentHandler* instruments, QWidget* parent = nullptr);
    ~TProjectExplorer() override;

    // Rebuilds the whole tree from the handlers.
    void RedrawProjectTree();
    // Empties the tree; called before the handlers free the objects the nodes refer to.
    void ClearTree();

    QTreeWidget* tree() const { return tvProjectExplorer; }

private:
    TProjectHandler* m_projects;
    TInstrumentHandler* m_instruments;
    QTreeWidget* tvProjectExplorer = nullptr;
    QSplitter* spltLeft = nullptr;
    QLabel* pnlPropLabel = nullptr;
    QStackedWidget* pnlInfo = nullptr;
};

}  // namespace qv
