#pragma once
// The exception the regular-expression facade raises for programming faults (bad arguments,
// ranges out of bounds, length limits) and for ICU failures while matching or replacing.
// It carries a name, a reason and user information; compile errors are error values instead.

#include <QString>
#include <QVariantMap>

#include <exception>

// Exception names.
inline const QString RXInvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
inline const QString RXRangeException = QStringLiteral("NSRangeException");
inline const QString RXInternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
inline const QString RXICURegexException = QStringLiteral("RXICURegexException");

class RXException : public std::exception {
public:
    RXException(QString name, QString reason, QVariantMap userInfo = {});

    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    QByteArray m_what;
};
