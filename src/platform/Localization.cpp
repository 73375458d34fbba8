/*
 * Translates English UI text through one process-wide table, loaded lazily under its mutex on the
 * first lookup from the bundle's JSON file for the current or overridden language;
 * resetLocalizationTable only marks the table stale, so the following lookup reloads it.
 */
#include "platform/Localization.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>

namespace platform {
namespace {

struct Table {
    QMutex mutex;
    bool loaded = false;
    QString language;
    QHash<QString, QString> entries;
};

Table& table()
{
    static Table t;
    return t;
}

// String tables live in the bundle as strings/<language>.json, a flat object of English -> translation.
void load(Table& t)
{
    t.entries.clear();
    // With no override, the language is the part of the locale name before the underscore, so a
    // locale named "fr_CA" reads strings/fr.json.
    const QString lang = t.language.isEmpty() ? QLocale().name().section(QLatin1Char('_'), 0, 0) : t.language;
    const QString path = Bundle::main().pathForResource(lang, QStringLiteral("json"), QStringLiteral("strings"));
    if (!path.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
            for (auto it = obj.begin(); it != obj.end(); ++it)
                t.entries.insert(it.key(), it.value().toString());
        }
    }
    // Set even when no file was found, it failed to open or it did not parse, so a missing table
    // is not searched for on every lookup.
    t.loaded = true;
}

} // namespace

QString localized(const QString& english)
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    if (!t.loaded)
        load(t);
    const auto it = t.entries.constFind(english);
    // An empty translation counts as missing, so the English text is shown.
    return it == t.entries.constEnd() || it->isEmpty() ? english : *it;
}

void resetLocalizationTable(const QString& languageOverride)
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    t.loaded = false;
    t.language = languageOverride;
}

} // namespace platform
