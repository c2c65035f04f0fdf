/*
 * Builds a snapshot of a window's accessible tree at construction and answers lookups on it
 * afterwards. The constructor installs the catching handler before walking, so Qt warnings raised
 * during the walk land in a shared static list. The destructor restores the earlier handler and
 * clears that list. Nodes keep walk order, and Find and Named scan them linearly.
 */
#include "ReaderTree.h"

namespace ovento::test {
namespace {

// Deep enough for a window, its tree view and the tree's cells.
constexpr int kDepth = 6;

} // namespace

ReaderTree::ReaderTree(QObject* window)
{
    // Installed first so that warnings from querying the window's interface are caught too.
    s_previous = qInstallMessageHandler(&ReaderTree::Catch);
    Walk(QAccessible::queryAccessibleInterface(window), 0);
}

ReaderTree::~ReaderTree()
{
    qInstallMessageHandler(s_previous);
    const std::lock_guard guard(s_lock);
    s_warnings.clear();
}

void ReaderTree::Walk(QAccessibleInterface* parent, int depth)
{
    // The window's interface is depth 0, so children are recorded down to six levels below it.
    if (!parent || depth >= kDepth)
        return;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (!child)
            continue;
        QAccessibleActionInterface* actions = child->actionInterface();
        m_nodes.push_back({child->object(), child->role(), child->text(QAccessible::Name),
                           child->text(QAccessible::Value),
                           actions ? actions->actionNames() : QStringList(),
                           child->valueInterface() != nullptr, child->state(),
                           child->editableTextInterface() != nullptr});
        Walk(child, depth + 1);
    }
}

// The pointer stays valid for the tree's life, since m_nodes only grows during construction.
const ReaderTree::Node* ReaderTree::Find(const QObject* object) const
{
    for (const Node& node : m_nodes)
        if (node.object == object)
            return &node;
    return nullptr;
}

std::vector<const ReaderTree::Node*> ReaderTree::Named(const QString& name) const
{
    std::vector<const Node*> named;
    for (const Node& node : m_nodes)
        if (node.name == name)
            named.push_back(&node);
    return named;
}

QStringList ReaderTree::Warnings() const
{
    const std::lock_guard guard(s_lock);
    return s_warnings;
}

void ReaderTree::Catch(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg) {
        const std::lock_guard guard(s_lock);
        s_warnings << text;
    }
    // Chains on so that warnings still reach the usual output as well.
    if (s_previous)
        s_previous(type, context, text);
}

} // namespace ovento::test
