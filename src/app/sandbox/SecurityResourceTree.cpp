#include "app/sandbox/SecurityResourceTree.h"

#include <QFileInfo>

namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

bool samePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<SecurityResourceNode> buildSecurityResourceTree(const QList<QUrl>& urls)
{
    QList<SecurityResourceNode> tree;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
        const QString folder = folderOf(path);
        SecurityResourceNode node{path, {}};
        bool placed = false;
        for (qsizetype i = 0; i < tree.size() && !placed; ++i) {
            if (samePath(tree[i].path, folder)) {
                tree[i].children.append(node);
                placed = true;
            } else if (!tree[i].isGroup() && samePath(folderOf(tree[i].path), folder)) {
                // A sibling file: both go under a new row for their folder, at the end of the list.
                // Folder rows are not grouped again, so the tree stays one level deep.
                SecurityResourceNode group{folder, {tree[i], node}};
                tree.removeAt(i);
                tree.append(group);
                placed = true;
            }
        }
        if (!placed)
            tree.append(node);
    }
    return tree;
}
