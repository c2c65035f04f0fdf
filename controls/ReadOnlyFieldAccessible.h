#pragma once

#include <QAccessibleWidget>

class QLineEdit;

namespace ovento {

// What a screen reader learns of a read-only line edit: text it can read and select, marked
// read-only and not editable. Qt 6.4 offers such a field as editable text with its editing
// operations, and readers announce it as a field to type in.
class ReadOnlyFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReadOnlyFieldAccessible(QLineEdit* field);

    // For QAccessible::installFactory: an interface for read-only line edits.
    static QAccessibleInterface* Create(const QString& className, QObject* object);
    // Makes sure read-only fields get this interface; call before a reader first asks.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QLineEdit* Field() const;
};

} // namespace ovento
