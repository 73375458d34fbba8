/*
 * Holds an exception's name, reason and optional user information, and turns property-list values
 * into text for its description. what() rebuilds its text from description() on each call. error()
 * pulls the platform error out of the user information under ErrorKey.
 */
#include "evernote/ENException.h"

#include <QStringList>

ENException::ENException(QString name, QString reason, std::optional<QVariantMap> userInfo)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo))
{
}

ENException::~ENException() = default;

platform::Error ENException::error() const
{
    // If there is no user information, or nothing convertible is stored under ErrorKey, the result
    // is a default-constructed error.
    if (!m_userInfo)
        return {};
    const QVariant v = m_userInfo->value(ErrorKey);
    if (v.canConvert<platform::Error>())
        return v.value<platform::Error>();
    return {};
}

QString ENException::description() const
{
    // Only a null reason prints "(null)". An empty reason prints nothing after the colon.
    QString text = m_name + QStringLiteral(": ") + (m_reason.isNull() ? QStringLiteral("(null)") : m_reason);
    if (m_userInfo)
        text += QStringLiteral("\n  userInfo = ") + ENDescribeVariant(*m_userInfo);
    return text;
}

void ENException::raise() const
{
    // throw *this copies by the static type ENException, so a subclass keeps its own type only by
    // overriding raise (and clone likewise).
    throw *this;
}

std::shared_ptr<ENException> ENException::clone() const
{
    return std::make_shared<ENException>(*this);
}

const char* ENException::what() const noexcept
{
    // The text is rebuilt on every call. The returned pointer stays valid until the next what() on
    // this object or its destruction.
    m_what = description().toUtf8();
    return m_what.constData();
}

void ENException::setNameAndReason(QString name, QString reason)
{
    m_name = std::move(name);
    m_reason = std::move(reason);
}

QString ENDescribeVariant(const QVariant& value)
{
    // Only a value whose stored type is exactly platform::Error takes this form; values that are
    // merely convertible fall through.
    if (value.canConvert<platform::Error>() && value.metaType() == QMetaType::fromType<platform::Error>()) {
        const auto e = value.value<platform::Error>();
        return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(e.domain).arg(e.code).arg(e.localizedDescription());
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        QString text = QStringLiteral("{\n");
        // QVariantMap keeps its keys sorted, so a map of b=2 and a=1 lists "    a = 1;" first,
        // each entry on its own line.
        for (auto it = map.begin(); it != map.end(); ++it)
            text += QStringLiteral("    %1 = %2;\n").arg(it.key(), ENDescribeVariant(it.value()));
        return text + QStringLiteral("}");
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList parts;
        for (const QVariant& v : value.toList())
            parts << ENDescribeVariant(v);
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    if (!value.isValid())
        return QStringLiteral("(null)");
    // A type with no string conversion gives an empty string here.
    return value.toString();
}
