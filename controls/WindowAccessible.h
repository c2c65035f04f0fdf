#pragma once

#include <QAccessibleWidget>
#include <vector>

namespace ovento {

// What a screen reader learns of one of the program's windows: the controls the user can meet.
// Controls hidden for now and pictures that only decorate the skin are left out of its children,
// so a reader neither offers a button nobody can see nor a second "Volume" beside the slider.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget* window);

    // From now on the window offers readers only its shown, meaningful children.
    static void OfferShownControlsOnly(QWidget* window);
    // The widget only decorates: readers never meet it.
    static void MarkDecorative(QWidget* widget);

    // For QAccessible::installFactory: an interface for the windows set up above.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    std::vector<QWidget*> OfferedChildren() const;
};

} // namespace ovento
