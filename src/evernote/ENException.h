#pragma once
// The root of every exception the Evernote client raises: a name, a reason and, when a platform
// error caused it, user information holding that error under "error". Callers tell the kinds apart
// by class or by name.

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>

class ENException : public std::exception {
public:
    // The user-information key under which an underlying platform error travels.
    static inline const QString ErrorKey = QStringLiteral("error");

    ENException(QString name, QString reason, std::optional<QVariantMap> userInfo = std::nullopt);
    ~ENException() override;

    QString name() const { return m_name; }
    // The reason; a null string stands for no reason at all.
    QString reason() const { return m_reason; }
    // Absent (never empty) when nothing was attached.
    const std::optional<QVariantMap>& userInfo() const { return m_userInfo; }
    // The platform error attached under "error", or an invalid error.
    platform::Error error() const;

    // "name: reason", then "\n  userInfo = ..." when user information is present.
    virtual QString description() const;
    // Throws a copy of this exception with its dynamic type.
    [[noreturn]] virtual void raise() const;
    virtual std::shared_ptr<ENException> clone() const;

    const char* what() const noexcept override;

protected:
    void setNameAndReason(QString name, QString reason);

private:
    QString m_name;
    QString m_reason;
    std::optional<QVariantMap> m_userInfo;
    mutable QByteArray m_what;
};

// Describes a user-information map (or any property-list value) the way exception descriptions show it.
QString ENDescribeVariant(const QVariant& value);
