/*
 * Keeps operation classes in a process-wide registry keyed by name, and answers class-level
 * questions by walking the superclass chain. Each answer is optional per class: lookups return the
 * first one found going up the chain. The add methods copy that inherited answer, merge into it,
 * and store the result on this class alone. Each class's mutex is held only while that one class
 * is read, and rules are copied out and called unlocked, so a rule may query other classes.
 */
#include "net/QNOperationClass.h"

#include <QHash>

namespace {
struct Registry {
    QMutex mutex;
    QHash<QString, const QNOperationClass*> classes;
};

Registry& registry()
{
    // Made on first use, so classes built during static initialization elsewhere find it ready.
    static Registry r;
    return r;
}
} // namespace

QNOperationClass::QNOperationClass(QString name, const QNOperationClass* superclass, Factory factory)
    : m_name(std::move(name)), m_superclass(superclass), m_factory(std::move(factory))
{
    QMutexLocker lock(&registry().mutex);
    // A second class with the same name replaces the first in lookups.
    registry().classes.insert(m_name, this);
}

const QNOperationClass* QNOperationClass::named(const QString& name)
{
    QMutexLocker lock(&registry().mutex);
    return registry().classes.value(name, nullptr);
}

bool QNOperationClass::isSubclassOf(const QNOperationClass& other) const
{
    for (const QNOperationClass* c = this; c; c = c->m_superclass) {
        if (c == &other)
            return true;
    }
    return false;
}

std::shared_ptr<QNURLConnectionOperation> QNOperationClass::makeOperation(const net::URLRequest& request) const
{
    return m_factory ? m_factory(request) : nullptr;
}

void QNOperationClass::defineAcceptableStatusCodes(const QNIndexSet& codes)
{
    QMutexLocker lock(&m_mutex);
    m_statusCodes = codes;
}

void QNOperationClass::defineAcceptableContentTypes(const ContentTypes& types)
{
    QMutexLocker lock(&m_mutex);
    m_contentTypes = types;
}

void QNOperationClass::defineRequestRule(RequestRule rule)
{
    QMutexLocker lock(&m_mutex);
    m_rule = std::move(rule);
}

QNIndexSet QNOperationClass::acceptableStatusCodes() const
{
    for (const QNOperationClass* c = this; c; c = c->m_superclass) {
        QMutexLocker lock(&c->m_mutex);
        // If no class in the chain has codes, the result is an empty set.
        if (c->m_statusCodes)
            return *c->m_statusCodes;
    }
    return {};
}

void QNOperationClass::addAcceptableStatusCodes(const QNIndexSet& codes) const
{
    QNIndexSet all = acceptableStatusCodes();
    all.addIndexes(codes);
    QMutexLocker lock(&m_mutex);
    // With 200-299 inherited, adding 404 stores 200-299 and 404 here, while the superclass keeps
    // 200-299.
    m_statusCodes = all;
}

QNOperationClass::ContentTypes QNOperationClass::acceptableContentTypes() const
{
    for (const QNOperationClass* c = this; c; c = c->m_superclass) {
        QMutexLocker lock(&c->m_mutex);
        // The outer optional says whether this class has an answer; a stored null still ends the
        // search, meaning every type.
        if (c->m_contentTypes)
            return *c->m_contentTypes;
    }
    return std::nullopt;
}

void QNOperationClass::addAcceptableContentTypes(const QSet<QString>& types) const
{
    // An inherited "every type" becomes an empty set here, so the result holds only the added
    // types.
    QSet<QString> all = acceptableContentTypes().value_or(QSet<QString>());
    all.unite(types);
    QMutexLocker lock(&m_mutex);
    m_contentTypes = ContentTypes(all);
}

bool QNOperationClass::canProcessRequest(const net::URLRequest& request) const
{
    for (const QNOperationClass* c = this; c; c = c->m_superclass) {
        RequestRule rule;
        {
            QMutexLocker lock(&c->m_mutex);
            rule = c->m_rule;
        }
        if (rule)
            return rule(*this, request);
    }
    return false;
}

bool QNOperationClass::superclassCanProcessRequest(const net::URLRequest& request, const QNOperationClass& asking) const
{
    // Starts above this class, so a rule can defer to the one it overrides.
    for (const QNOperationClass* c = m_superclass; c; c = c->m_superclass) {
        RequestRule rule;
        {
            QMutexLocker lock(&c->m_mutex);
            rule = c->m_rule;
        }
        if (rule)
            return rule(asking, request);
    }
    return false;
}
