#pragma once
// How the facade tells strings apart and keeps them alive: a stable content hash, the identity of
// a string's storage, and copies that own their characters.

#include <QString>

namespace rx {

// FNV-1a, one step per UTF-16 unit: the same value in every run and on every machine.
inline quint64 stableHash(const QChar* units, qsizetype length)
{
    quint64 h = 14695981039346656037ull;
    const auto* p = reinterpret_cast<const char16_t*>(units);
    for (qsizetype i = 0; i < length; ++i) {
        h ^= quint64(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}
inline quint64 stableHash(const QString& s) { return stableHash(s.constData(), s.size()); }

// A string that shares reference-counted storage: a copy of it keeps the characters alive and
// unchanged, because any writer detaches first. Literals and raw-data strings do not.
inline bool ownsStorage(const QString& s) { return s.data_ptr().isMutable(); }

// A copy that owns its characters, so it stays valid whatever the caller does with the original.
inline QString ownedCopy(const QString& s)
{
    return ownsStorage(s) ? s : QString(s.constData(), s.size());
}

// Both strings are the same storage, so equal without comparing characters.
inline bool sameStorage(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size() && ownsStorage(a) && a.isSharedWith(b);
}

} // namespace rx
