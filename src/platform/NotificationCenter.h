#pragma once
// Process-wide notices by name: observers register for a name (or all names) and optionally one
// sender object; posting delivers synchronously, on the posting thread, in registration order.

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    const void* object = nullptr;   // the sender; compared by identity only
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notice; a null object observes every sender. When a context
    // object is given, the observer goes away with it.
    Token addObserver(const QString& name, const void* object, Handler handler, QObject* context = nullptr);
    void removeObserver(Token token);
    void removeObservers(const QObject* context);

    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});
    void post(const Notification& notification) { post(notification.name, notification.object, notification.userInfo); }

    std::size_t observerCount() const;

private:
    struct Entry {
        Token token;
        QString name;
        const void* object;
        std::shared_ptr<Handler> handler;
        const QObject* context;
        bool hasContext;
        QPointer<QObject> guard;
    };
    mutable QMutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_next = 1;
};

} // namespace platform
