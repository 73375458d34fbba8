#pragma once
// The resources the access window lists, grouped one level deep by folder: a file whose folder
// holds other listed files sits under a row for that folder.

#include <QList>
#include <QString>
#include <QUrl>

struct SecurityResourceNode {
    QString path;
    QList<SecurityResourceNode> children;

    bool isGroup() const { return !children.isEmpty(); }
};

// The top level of the tree for the URLs, in their order. Paths are compared without regard to
// case, as the folders of the platform this grouping was made for compare them.
QList<SecurityResourceNode> buildSecurityResourceTree(const QList<QUrl>& urls);
