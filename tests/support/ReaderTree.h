#pragma once

#include <QAccessible>
#include <QStringList>
#include <QtGlobal>
#include <mutex>
#include <vector>

namespace ovento::test {

// A window as a screen reader walks it: every interface below the window's, depth first, with
// what a reader hears of it. Qt's warnings while walking (an item view's "Invalid index") are
// kept, since a reader's walk shows them too.
class ReaderTree
{
public:
    struct Node
    {
        QObject* object;
        QAccessible::Role role;
        QString name;
        QString value;
        QStringList actions;
        bool hasValueInterface;
        QAccessible::State state;
        bool hasEditableText;
    };

    explicit ReaderTree(QObject* window);
    ~ReaderTree();
    ReaderTree(const ReaderTree&) = delete;
    ReaderTree& operator=(const ReaderTree&) = delete;

    const std::vector<Node>& Nodes() const { return m_nodes; }
    // The node of the object; null when readers do not meet it.
    const Node* Find(const QObject* object) const;
    std::vector<const Node*> Named(const QString& name) const;
    QStringList Warnings() const;

private:
    void Walk(QAccessibleInterface* parent, int depth);
    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::vector<Node> m_nodes;
    static inline std::mutex s_lock;
    static inline QStringList s_warnings;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace ovento::test
