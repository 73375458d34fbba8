/*
 * Keeps a list of observers, each with a name filter, a sender filter, a shared handler and an
 * optional context object. Posting matches a snapshot of that list under the lock, then calls each
 * match outside it. Tokens come from a counter starting at 1 and are the only handle for removing
 * a single entry.
 */
#include "platform/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object, Handler handler,
                                                          QObject* context)
{
    Token token;
    {
        QMutexLocker lock(&m_mutex);
        token = m_next++;
        m_entries.push_back(Entry{token, name, object, std::make_shared<Handler>(std::move(handler)), context,
                                  context != nullptr, QPointer<QObject>(context)});
    }
    // The direct connection removes the entry on the thread that destroys the context; the lambda
    // captures this center, so the center has to outlive the context.
    if (context)
        QObject::connect(context, &QObject::destroyed, context, [this, token] { removeObserver(token); },
                         Qt::DirectConnection);
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObservers(const QObject* context)
{
    if (!context)
        return;
    QMutexLocker lock(&m_mutex);
    // Entries added without a context never match here, even though their context field is null.
    std::erase_if(m_entries, [context](const Entry& e) { return e.hasContext && e.context == context; });
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    // Handlers run outside the lock so that they can add and remove observers and post again.
    std::vector<std::pair<Token, std::shared_ptr<Handler>>> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry& e : m_entries) {
            if (!e.name.isEmpty() && e.name != name)
                continue;
            if (e.object && e.object != object)
                continue;
            // Between the context's destruction and its removal running, the QPointer guard is
            // already null, so such an entry is skipped.
            if (e.hasContext && e.guard.isNull())
                continue;
            // Copying the shared handler keeps it callable even if its entry is erased while
            // earlier handlers of this post run.
            targets.emplace_back(e.token, e.handler);
        }
    }
    const Notification n{name, object, userInfo};
    for (auto& [token, handler] : targets) {
        {
            // An observer removed by an earlier handler of this same post is not called.
            QMutexLocker lock(&m_mutex);
            const bool alive = std::any_of(m_entries.begin(), m_entries.end(),
                                           [t = token](const Entry& e) { return e.token == t; });
            if (!alive)
                continue;
        }
        (*handler)(n);
    }
}

std::size_t NotificationCenter::observerCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

} // namespace platform
