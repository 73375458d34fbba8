/*
 * Keeps per-user settings in an INI file through a QSettings guarded by a mutex, with one
 * process-wide standard store made on the first call to standard(). Its file is the path given to
 * setStandardFilePath if one was set, else QUILLO_SETTINGS_FILE, else a file under the user's
 * config folder. Every setObject writes to disk at once, and removeObject is setObject with an
 * invalid value. DefaultsController reads the stored value first and falls back to its map of
 * initial values; it writes only through the store.
 */
#include "platform/UserDefaults.h"

#include "platform/StoredNumber.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {
namespace {
// All fields are guarded by mutex. An empty overridePath means defaultFilePath() is used.
struct StandardHolder {
    QMutex mutex;
    std::unique_ptr<UserDefaults> defaults;
    QString overridePath;
};

StandardHolder& holder()
{
    // A function-local static is built on first use in a thread-safe way, so the mutex exists
    // before any caller locks it.
    static StandardHolder h;
    return h;
}

QString defaultFilePath()
{
    const QString env = qEnvironmentVariable("QUILLO_SETTINGS_FILE");
    if (!env.isEmpty())
        return env;
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // When Qt reports no config location, ~/.config is used instead, giving
    // ~/.config/Quillo/Quillo.conf.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Quillo/Quillo.conf");
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    StandardHolder& h = holder();
    QMutexLocker lock(&h.mutex);
    // The store is made under the holder's lock, so two threads calling at once still get one
    // object. Later calls return that same object.
    if (!h.defaults)
        h.defaults = std::make_unique<UserDefaults>(h.overridePath.isEmpty() ? defaultFilePath() : h.overridePath);
    return *h.defaults;
}

void UserDefaults::setStandardFilePath(const QString& path)
{
    StandardHolder& h = holder();
    QMutexLocker lock(&h.mutex);
    h.overridePath = path;
    // A store not yet made needs nothing here: it reads overridePath on its first standard() call.
    if (h.defaults) {
        // Re-point the existing object so that references handed out stay valid.
        QMutexLocker inner(&h.defaults->m_mutex);
        // Pending writes go to the old file before its QSettings is replaced.
        h.defaults->m_settings->sync();
        h.defaults->m_settings = std::make_unique<QSettings>(path.isEmpty() ? defaultFilePath() : path,
                                                             QSettings::IniFormat);
    }
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // The file's folder is made here, so that later syncs have a place to write.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

QVariant UserDefaults::object(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    // Only a default-constructed (invalid) QVariant removes the key. An empty string or 0 is
    // stored as a value.
    if (!value.isValid())
        m_settings->remove(key);
    else
        m_settings->setValue(key, value);
    m_settings->sync();
}

void UserDefaults::removeObject(const QString& key)
{
    setObject(key, QVariant());
}

void UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

DefaultsController::DefaultsController(UserDefaults& defaults, QVariantMap initialValues)
    : m_defaults(defaults), m_initial(std::move(initialValues))
{
}

QVariant DefaultsController::value(const QString& key) const
{
    const QVariant stored = m_defaults.object(key);
    // A stored false, 0 or empty string still wins over the initial value. Only a key with nothing
    // stored falls back.
    return stored.isValid() ? stored : m_initial.value(key);
}

void DefaultsController::setValue(const QString& key, const QVariant& value)
{
    m_defaults.setObject(key, value);
}

void DefaultsController::save()
{
    m_defaults.synchronize();
}

qint64 UserDefaults::integer(const QString& key) const
{
    // A value that storedInteger does not accept reads as 0, the same as a missing key.
    return storedInteger(object(key)).value_or(0);
}

double UserDefaults::doubleValue(const QString& key) const
{
    return storedReal(object(key)).value_or(0);
}

} // namespace platform
