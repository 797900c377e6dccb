#pragma once

#include <QQuickItem>
#include <QString>

// The visible item named `name` at or under `root`, or nullptr. Pages and
// popups live in the window's item tree, not always among its QObject
// children, so the search walks the visual items; an item under a hidden one
// is hidden too, so hidden branches are passed over.
inline QQuickItem *visibleItemNamed(QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = visibleItemNamed(child, name))
            return found;
    }
    return nullptr;
}
