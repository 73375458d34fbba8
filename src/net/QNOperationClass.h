#pragma once
// The class of a connection operation as the client sees it: a name, a superclass, a way to make
// an instance, and the class-level answers of request operations (acceptable status codes and
// content types, whether a request suits the class). Adding codes or types to a class changes
// its answer and that of subclasses without answers of their own, never that of its superclass.

#include "net/QNIndexSet.h"
#include "net/URLRequest.h"

#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNURLConnectionOperation;

class QNOperationClass {
public:
    using Factory = std::function<std::shared_ptr<QNURLConnectionOperation>(const net::URLRequest&)>;
    // A rule for canProcessRequest, applied on behalf of the asking class.
    using RequestRule = std::function<bool(const QNOperationClass& asking, const net::URLRequest&)>;
    // Null: every content type is acceptable.
    using ContentTypes = std::optional<QSet<QString>>;

    // Registers the class under its name; a class lives for the whole process.
    QNOperationClass(QString name, const QNOperationClass* superclass, Factory factory);
    QNOperationClass(const QNOperationClass&) = delete;
    QNOperationClass& operator=(const QNOperationClass&) = delete;

    const QString& name() const { return m_name; }
    const QNOperationClass* superclass() const { return m_superclass; }
    // True for this class and every class below it.
    bool isSubclassOf(const QNOperationClass& other) const;
    std::shared_ptr<QNURLConnectionOperation> makeOperation(const net::URLRequest& request) const;

    // The class's own answers, set when the class is made.
    void defineAcceptableStatusCodes(const QNIndexSet& codes);
    void defineAcceptableContentTypes(const ContentTypes& types);
    void defineRequestRule(RequestRule rule);

    QNIndexSet acceptableStatusCodes() const;
    void addAcceptableStatusCodes(const QNIndexSet& codes) const;
    ContentTypes acceptableContentTypes() const;
    void addAcceptableContentTypes(const QSet<QString>& types) const;
    bool canProcessRequest(const net::URLRequest& request) const;
    // The rule of the nearest class above this one that has a rule (for "the inherited rule").
    bool superclassCanProcessRequest(const net::URLRequest& request, const QNOperationClass& asking) const;

    // A class by name, or null.
    static const QNOperationClass* named(const QString& name);

private:
    QString m_name;
    const QNOperationClass* m_superclass;
    Factory m_factory;
    mutable QMutex m_mutex;
    mutable std::optional<QNIndexSet> m_statusCodes;
    mutable std::optional<ContentTypes> m_contentTypes;
    RequestRule m_rule;
};
