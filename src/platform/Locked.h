#pragma once
// A field that more than one thread reaches, read or written under its owner's mutex: the
// accessors of such fields are one call each.

#include <QMutexLocker>

#include <utility>

namespace platform {

template <typename Mutex, typename T>
T lockedCopy(Mutex& mutex, const T& field)
{
    QMutexLocker lock(&mutex);
    return field;
}

template <typename Mutex, typename T, typename V>
void lockedAssign(Mutex& mutex, T& field, V&& value)
{
    QMutexLocker lock(&mutex);
    field = std::forward<V>(value);
}

} // namespace platform
