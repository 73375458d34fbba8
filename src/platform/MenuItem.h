#pragma once
// Menu items carry a numeric tag and the name of the action they send, as the menu commands and
// their validation expect. Both live as dynamic properties of the QAction.

#include <QAction>
#include <QVariant>

namespace platform {

inline qint64 tag(const QObject* item)
{
    return item ? item->property("quilloTag").toLongLong() : 0;
}
inline void setTag(QObject* item, qint64 value)
{
    item->setProperty("quilloTag", value);
}
inline QString actionName(const QObject* item)
{
    return item ? item->property("quilloAction").toString() : QString();
}
inline void setActionName(QObject* item, const QString& name)
{
    item->setProperty("quilloAction", name);
}

} // namespace platform
