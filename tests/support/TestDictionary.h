#pragma once
// A Hunspell dictionary of a few English words, written where Enchant looks for the user's own
// dictionaries ($XDG_CONFIG_HOME/enchant/hunspell, a temporary folder in the test programs), and
// loaded as the spell checker's language. Spelling tests use it so that they do not depend on
// the dictionaries installed.

#include "editor/spelling/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

inline const QString testDictionaryLanguage = QStringLiteral("qx_QX");

// Loads the test dictionary; false when Enchant has no provider that reads it.
inline bool useTestDictionary()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString folder = config + QStringLiteral("/enchant/hunspell");
    if (config.isEmpty() || !QDir().mkpath(folder))
        return false;
    QFile aff(folder + QStringLiteral("/qx_QX.aff"));
    QFile dic(folder + QStringLiteral("/qx_QX.dic"));
    if (!aff.open(QIODevice::WriteOnly) || !dic.open(QIODevice::WriteOnly))
        return false;
    aff.write("SET UTF-8\nTRY esianrtolcdugmphbyfvkwz\n");
    dic.write("9\nthe\nquick\nbrown\nfox\njumps\nover\nlazy\ndog\nquilt\n");
    aff.close();
    dic.close();
    return SpellChecker::sharedSpellChecker().setLanguage(testDictionaryLanguage);
}

// Back to the dictionary of the system's language.
inline void useSystemDictionary()
{
    for (const QString& tag : SpellChecker::preferredLanguages())
        if (SpellChecker::sharedSpellChecker().setLanguage(tag))
            break;
}

} // namespace testsupport
