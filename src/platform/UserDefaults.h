#pragma once
// The per-user preferences store: property-list values (QVariant) under string keys, kept in an
// INI file in the XDG config folder. Every write is persisted at once. Safe to use from any thread.

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace platform {

class UserDefaults {
public:
    // The store of the running user; $QUILLO_SETTINGS_FILE overrides its file.
    static UserDefaults& standard();
    // Points the standard store at another file (tests). Forgets what was cached.
    static void setStandardFilePath(const QString& path);

    explicit UserDefaults(const QString& filePath);

    QString filePath() const;
    QVariant object(const QString& key) const;   // invalid QVariant when nothing is stored
    bool contains(const QString& key) const;
    void setObject(const QString& key, const QVariant& value); // an invalid value removes the key
    void removeObject(const QString& key);
    void synchronize();

    QString string(const QString& key) const { return object(key).toString(); }
    bool boolValue(const QString& key) const { return object(key).toBool(); }
    // Numbers are range-checked before they are converted (see StoredNumber.h); one that is not
    // a number of the kind asked for, or does not fit, reads as 0.
    qint64 integer(const QString& key) const;
    double doubleValue(const QString& key) const;

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

// A defaults controller: factory (initial) values that reads fall back to but that are never
// written to the store, and writes that are saved at once.
class DefaultsController {
public:
    DefaultsController(UserDefaults& defaults, QVariantMap initialValues);

    UserDefaults& defaults() const { return m_defaults; }
    const QVariantMap& initialValues() const { return m_initial; }

    QVariant value(const QString& key) const;  // stored value, else the factory value
    void setValue(const QString& key, const QVariant& value);
    void save();

private:
    UserDefaults& m_defaults;
    QVariantMap m_initial;
};

} // namespace platform
