/*
 * Walks a shown widget tree and collects one readable line for each layout fault. LayoutFaults
 * first checks a window against the work area, or a docked part against its window, and then hands
 * the root to a Checker. Container checks that each visible child lies inside its parent, widened
 * by the tolerance, and that no two siblings overlap. It recurses into children that are not
 * controls and passes controls to Control. Control compares a control's size with NeededSize and,
 * for a QScrollArea, checks the content along axes that cannot scroll before walking that content
 * as a container. Every fault is appended to one vector that the Checker holds by reference, so
 * the list follows the order of the walk.
 */
#include "support/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>
#include <sstream>

namespace qv::test {

namespace {

// Formats a rectangle as width x height + x + y. A 100x20 rect at (5,7) gives "100x20+5+7".
std::string Text(const QRect& r)
{
    std::ostringstream out;
    out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return out.str();
}

// A control whose inside is its own business: it is looked at as a whole.
bool IsControl(const QWidget& w)
{
    // Widgets whose children are never walked: their insides are judged only as a whole, by size.
    return qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
           qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QTabBar*>(&w) ||
           qobject_cast<const QAbstractSlider*>(&w) || qobject_cast<const QProgressBar*>(&w) ||
           qobject_cast<const QLabel*>(&w) || qobject_cast<const QMenuBar*>(&w) ||
           qobject_cast<const QCalendarWidget*>(&w) || qobject_cast<const QToolBar*>(&w) ||
           qobject_cast<const QSplitterHandle*>(&w) || qobject_cast<const QSizeGrip*>(&w);
}

// The size a layout has to give the control before it stops working: the
// minimum the widget states, else what its size policy lets it shrink to.
QSize NeededSize(const QWidget& w)
{
    const QSizePolicy policy = w.sizePolicy();
    const QSize hint = w.sizeHint();
    const QSize minHint = w.minimumSizeHint();
    // An explicit minimum wins. Ignored needs nothing. A policy with ShrinkFlag (Preferred,
    // Maximum, Expanding) may shrink to the minimum hint, while Fixed, Minimum and
    // MinimumExpanding need the larger hint. With a size hint of 120 and a minimum hint of 40,
    // Preferred needs 40 and Fixed needs 120.
    auto need = [](QSizePolicy::Policy p, int explicitMin, int sizeHint, int minSizeHint) {
        if (explicitMin > 0)
            return explicitMin;
        if (p == QSizePolicy::Ignored)
            return 0;
        return (p & QSizePolicy::ShrinkFlag) ? minSizeHint : std::max(sizeHint, minSizeHint);
    };
    QSize out(need(policy.horizontalPolicy(), w.minimumWidth(), hint.width(), minHint.width()),
              need(policy.verticalPolicy(), w.minimumHeight(), hint.height(), minHint.height()));
    // A control held smaller on purpose (a collapsed status panel) needs no more.
    out = out.boundedTo(w.maximumSize());
    // Wrapped text needs its height at the width it got.
    if (w.hasHeightForWidth() && policy.verticalPolicy() != QSizePolicy::Ignored && w.minimumHeight() <= 0)
        out.setHeight(std::max(0, w.heightForWidth(w.width())));
    return out;
}

// Direct children only. Top-level windows parented here and hidden widgets are skipped.
std::vector<QWidget*> ShownChildren(const QWidget& parent)
{
    std::vector<QWidget*> out;
    for (QObject* o : parent.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->isVisible())
            out.push_back(w);
    }
    return out;
}

// Holds its options and fault list by reference, so it must not outlive them. In LayoutFaults both
// outlive it.
class Checker {
public:
    Checker(const LayoutCheckOptions& options, std::vector<std::string>& faults) : m_options(options), m_faults(faults)
    {
    }

    void Container(const QWidget& parent)
    {
        const std::vector<QWidget*> children = ShownChildren(parent);
        const int tol = m_options.tolerance;
        // With a tolerance of 2, a 100x50 parent accepts children from -2 to 101 across and from
        // -2 to 51 down.
        const QRect inside = parent.rect().adjusted(-tol, -tol, tol, tol);
        for (QWidget* child : children) {
            if (!inside.contains(child->geometry()))
                Fault(*child, "is cut by the edge of " + DescribeWidget(parent) + " (" + Text(child->geometry()) +
                                  " in " + Text(parent.rect()) + ")");
            if (IsControl(*child))
                Control(*child);
            else
                Container(*child);
        }
        // Each pair is compared once. Overlap counts only when both its width and height exceed
        // the tolerance: with a tolerance of 2, a 3x40 overlap is a fault and a 2x40 shared frame
        // line is not.
        for (size_t i = 0; i < children.size(); ++i)
            for (size_t j = i + 1; j < children.size(); ++j) {
                const QRect common = children[i]->geometry().intersected(children[j]->geometry());
                if (common.width() > tol && common.height() > tol)
                    Fault(*children[i], "lies on " + DescribeWidget(*children[j]) + " (" + Text(common) + ")");
            }
    }

    void Control(const QWidget& control)
    {
        const QSize need = NeededSize(control);
        const int tol = m_options.tolerance;
        // The tolerance also excuses a shortfall of up to that many pixels on each axis.
        if (control.width() + tol < need.width() || control.height() + tol < need.height()) {
            std::ostringstream text;
            text << "is squeezed to " << control.width() << "x" << control.height() << " (it needs " << need.width()
                 << "x" << need.height() << ")";
            Fault(control, text.str());
        }
        // A scroll area's content may be larger than the viewport, but what it
        // holds must lie inside it.
        auto* scroll = qobject_cast<const QScrollArea*>(&control);
        // Only a QScrollArea with visible content gets the content checks. Content larger than the
        // viewport is fine on any axis that can scroll.
        if (!scroll || !scroll->widget() || !scroll->widget()->isVisible())
            return;
        const QWidget& content = *scroll->widget();
        const QSize room = scroll->viewport()->size();
        if (scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && content.width() > room.width() + tol)
            Fault(content, "is cut at the right of " + DescribeWidget(control) + ", which cannot scroll sideways (" +
                               std::to_string(content.width()) + " wide in " + std::to_string(room.width()) + ")");
        if (scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && content.height() > room.height() + tol)
            Fault(content, "is cut at the bottom of " + DescribeWidget(control) + ", which cannot scroll (" +
                               std::to_string(content.height()) + " high in " + std::to_string(room.height()) + ")");
        Container(content);
    }

    void Fault(const QWidget& w, const std::string& what)
    {
        std::string where;
        // Names the nearest ancestor below the window that has a real object name, skipping Qt's
        // internal "qt_" names. Without one, the fault has no location part.
        for (const QWidget* p = w.parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
                where = " in " + DescribeWidget(*p);
                break;
            }
        m_faults.push_back(DescribeWidget(w) + where + " " + what);
    }

private:
    const LayoutCheckOptions& m_options;
    std::vector<std::string>& m_faults;
};

}  // namespace

// Falls back to the class name without its namespace when the object name is empty or internal. A
// caption is collapsed to single spaces, and one longer than 40 characters is cut to 37 plus
// "...".
std::string DescribeWidget(const QWidget& w)
{
    QString name = w.objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        name = QString::fromLatin1(w.metaObject()->className()).section(QLatin1String("::"), -1);
    QString caption;
    if (auto* button = qobject_cast<const QAbstractButton*>(&w))
        caption = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(&w))
        caption = label->text();
    else if (auto* box = qobject_cast<const QGroupBox*>(&w))
        caption = box->title();
    else if (w.isWindow())
        caption = w.windowTitle();
    caption = caption.simplified();
    if (caption.size() > 40)
        caption = caption.left(37) + QStringLiteral("...");
    if (!caption.isEmpty())
        name += QStringLiteral(" \"") + caption + QLatin1Char('"');
    return name.toStdString();
}

std::vector<std::string> LayoutFaults(const QWidget& window, const LayoutCheckOptions& options)
{
    std::vector<std::string> faults;
    // An unshown widget gives one fault and is not walked, since its children would all count as
    // hidden.
    if (!window.isVisible()) {
        faults.push_back(DescribeWidget(window) + " is not shown");
        return faults;
    }
    if (window.isWindow()) {
        // A null work area skips this check. frameGeometry includes the window frame.
        if (!options.workArea.isNull() && !options.workArea.contains(window.frameGeometry()))
            faults.push_back(DescribeWidget(window) + " (" + Text(window.frameGeometry()) +
                             ") does not lie inside the work area " + Text(options.workArea));
    } else {
        // A part of a window (a docked view) must be inside the window as a whole.
        const QWidget& top = *window.window();
        // The part's position is mapped into its top window's coordinates before it is compared
        // with the window's rect.
        const QRect where(window.mapTo(&top, QPoint(0, 0)), window.size());
        const int tol = options.tolerance;
        if (!top.rect().adjusted(-tol, -tol, tol, tol).contains(where))
            faults.push_back(DescribeWidget(window) + " is cut by the edge of its window (" + Text(where) + " in " +
                             Text(top.rect()) + ")");
    }
    Checker checker(options, faults);
    // The root itself may be a control, and is then checked only by size and scroll content.
    if (IsControl(window))
        checker.Control(window);
    else
        checker.Container(window);
    return faults;
}

}  // namespace qv::test
