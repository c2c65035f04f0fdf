/*
 * Presents a read-only QLineEdit to screen readers as text that can be read and selected, with its
 * state forced to read-only and not editable. Create answers only for read-only fields, and
 * Install registers that factory. interface_cast hands out the text interface, and each text
 * method reads from or writes to the field's own text, cursor and single selection.
 */
#include "ReadOnlyFieldAccessible.h"

#include <QLineEdit>

namespace ovento {

ReadOnlyFieldAccessible::ReadOnlyFieldAccessible(QLineEdit* field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{}

QAccessibleInterface* ReadOnlyFieldAccessible::Create(const QString&, QObject* object)
{
    auto* field = qobject_cast<QLineEdit*>(object);
    return field && field->isReadOnly() ? new ReadOnlyFieldAccessible(field) : nullptr;
}

void ReadOnlyFieldAccessible::Install()
{
    // The static's initialiser runs once, so repeated calls do not register the factory twice.
    static const bool installed =
        (QAccessible::installFactory(&ReadOnlyFieldAccessible::Create), true);
    Q_UNUSED(installed);
}

QLineEdit* ReadOnlyFieldAccessible::Field() const
{
    return static_cast<QLineEdit*>(widget());
}

void* ReadOnlyFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the text interface is offered; any other interface type goes to the base class.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ReadOnlyFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.selectableText = true;
    return state;
}

QString ReadOnlyFieldAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return Field()->text();
    return QAccessibleWidget::text(type);
}

void ReadOnlyFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // The field has at most one selection, so any index but 0 reports the empty range 0 to 0.
    if (selectionIndex != 0 || !Field()->hasSelectedText())
        return;
    *startOffset = Field()->selectionStart();
    *endOffset = *startOffset + int(Field()->selectedText().size());
}

int ReadOnlyFieldAccessible::selectionCount() const
{
    return Field()->hasSelectedText() ? 1 : 0;
}

void ReadOnlyFieldAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ReadOnlyFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Field()->deselect();
}

void ReadOnlyFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // Converts the reader's start and end offsets into the start and length the field expects.
    if (selectionIndex == 0)
        Field()->setSelection(startOffset, endOffset - startOffset);
}

int ReadOnlyFieldAccessible::cursorPosition() const
{
    return Field()->cursorPosition();
}

void ReadOnlyFieldAccessible::setCursorPosition(int position)
{
    Field()->setCursorPosition(position);
}

QString ReadOnlyFieldAccessible::text(int startOffset, int endOffset) const
{
    // Offsets are a half-open range: 2 to 5 gives the three characters at positions 2, 3 and 4.
    return Field()->text().mid(startOffset, endOffset - startOffset);
}

int ReadOnlyFieldAccessible::characterCount() const
{
    return int(Field()->text().size());
}

// Readers place their highlight by it; the field's own text rectangle is close enough.
QRect ReadOnlyFieldAccessible::characterRect(int) const
{
    // Every offset gets the same rectangle, in screen coordinates.
    return QRect(Field()->mapToGlobal(Field()->rect().topLeft()), Field()->size());
}

int ReadOnlyFieldAccessible::offsetAtPoint(const QPoint& point) const
{
    // The reader's point is in screen coordinates and must be mapped into the field's before the
    // lookup.
    return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
}

QString ReadOnlyFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

} // namespace ovento
