/*
 * Gives each window marked through OfferShownControlsOnly an accessible interface whose children
 * are only its direct child widgets that are not windows, not hidden and not marked decorative.
 * Both marks are dynamic properties, and Create answers only for the first. childCount, child and
 * indexOfChild each rebuild the list on every call, so an index holds only for the list as it
 * stands at that moment.
 */
#include "WindowAccessible.h"

#include <QDialog>
#include <algorithm>

namespace ovento {
namespace {

constexpr char kShownOnly[] = "oventoShownControlsOnly";
constexpr char kDecorative[] = "oventoDecorative";

QAccessible::Role WindowRole(const QWidget* window)
{
    // QDialog and its subclasses are read as dialogs; every other window is read as a window.
    return qobject_cast<const QDialog*>(window) ? QAccessible::Dialog : QAccessible::Window;
}

} // namespace

WindowAccessible::WindowAccessible(QWidget* window) : QAccessibleWidget(window, WindowRole(window))
{}

void WindowAccessible::OfferShownControlsOnly(QWidget* window)
{
    // The static's initializer runs once, so the factory is installed on the first call only; the
    // comma operator makes that initializer the install followed by true.
    static const bool installed = (QAccessible::installFactory(&WindowAccessible::Create), true);
    Q_UNUSED(installed);
    window->setProperty(kShownOnly, true);
}

void WindowAccessible::MarkDecorative(QWidget* widget)
{
    widget->setProperty(kDecorative, true);
}

QAccessibleInterface* WindowAccessible::Create(const QString&, QObject* object)
{
    auto* window = qobject_cast<QWidget*>(object);
    // Null for any object without the mark, so Qt goes on to its other factories and its own
    // interfaces.
    return window && window->property(kShownOnly).toBool() ? new WindowAccessible(window) : nullptr;
}

// Child windows (the history window under the main window, its boxes) are readers' windows of
// their own, as Qt has them.
std::vector<QWidget*> WindowAccessible::OfferedChildren() const
{
    std::vector<QWidget*> offered;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // isHidden reflects the child's own state, so a control stays listed while the window
        // itself is not shown yet.
        if (child && !child->isWindow() && !child->isHidden() &&
            !child->property(kDecorative).toBool())
            offered.push_back(child);
    }
    return offered;
}

int WindowAccessible::childCount() const
{
    return int(OfferedChildren().size());
}

QAccessibleInterface* WindowAccessible::child(int index) const
{
    const std::vector<QWidget*> offered = OfferedChildren();
    if (index < 0 || index >= int(offered.size()))
        return nullptr;
    return QAccessible::queryAccessibleInterface(offered[std::size_t(index)]);
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    const std::vector<QWidget*> offered = OfferedChildren();
    // Matched by the widget behind the interface; a child that is filtered out gives -1.
    const auto found = std::find(offered.begin(), offered.end(), child->object());
    return found == offered.end() ? -1 : int(found - offered.begin());
}

} // namespace ovento
