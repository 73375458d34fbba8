/*
 * Wraps an Enchant broker and one dictionary loaded from it, shared by the whole process through
 * sharedSpellChecker. The constructor goes through preferredLanguages and keeps the first tag that
 * setLanguage can load. Until a dictionary loads, every word counts as correct and suggestions
 * come back empty. isCorrect caches each answer under the word as given, and releaseDictionary
 * empties that cache whenever the dictionary goes, so answers from two languages never mix.
 * Changing the language or adding a word posts SpellCheckerDidChangeNotification so that views
 * check again.
 */
#include "editor/spelling/SpellChecker.h"

#include "platform/NotificationCenter.h"

#include <QLocale>

#include <enchant.h>

namespace {

// Typographic apostrophes are looked up as the dictionaries write them.
QByteArray dictionaryForm(const QString& word)
{
    QString plain = word;
    // Only U+2019 is mapped, so "don’t" is looked up as "don't". The cache still keys on the word
    // as typed, so the two forms get separate entries.
    plain.replace(QChar(0x2019), QLatin1Char('\''));
    return plain.toUtf8();
}

} // namespace

SpellChecker& SpellChecker::sharedSpellChecker()
{
    // Built on the first call; C++ runs this initialisation once, even across threads.
    static SpellChecker checker;
    return checker;
}

SpellChecker::SpellChecker() : m_broker(enchant_broker_init())
{
    for (const QString& tag : preferredLanguages())
        if (setLanguage(tag))
            break;
}

SpellChecker::~SpellChecker()
{
    // The dictionary is freed through the broker, so it has to go first.
    releaseDictionary();
    if (m_broker)
        enchant_broker_free(m_broker);
}

QStringList SpellChecker::preferredLanguages()
{
    const QLocale locale = QLocale::system();
    QStringList tags;
    if (locale.language() != QLocale::C) {
        tags << locale.name();
        tags << QLocale::languageToCode(locale.language());
    }
    tags << QStringLiteral("en_US") << QStringLiteral("en");
    // An en_US locale gives en_US, en, en_US, en, which becomes en_US, en. A de_AT locale gives
    // de_AT, de, en_US, en.
    tags.removeDuplicates();
    return tags;
}

void SpellChecker::releaseDictionary()
{
    if (m_dictionary)
        enchant_broker_free_dict(m_broker, m_dictionary);
    m_dictionary = nullptr;
    m_language.clear();
    m_cache.clear();
}

bool SpellChecker::setLanguage(const QString& tag)
{
    if (!m_broker)
        return false;
    const QByteArray name = tag.toUtf8();
    EnchantDict* dictionary = enchant_broker_dict_exists(m_broker, name.constData())
                                  ? enchant_broker_request_dict(m_broker, name.constData())
                                  : nullptr;
    if (!dictionary)
        return false;
    // The old dictionary is released only once the new one is in hand. A tag with no dictionary
    // therefore leaves the current language and cache as they were.
    releaseDictionary();
    m_dictionary = dictionary;
    m_language = tag;
    platform::NotificationCenter::defaultCenter().post(SpellCheckerDidChangeNotification);
    return true;
}

bool SpellChecker::isCorrect(const QString& word)
{
    if (!m_dictionary || word.isEmpty())
        return true;
    if (const auto it = m_cache.constFind(word); it != m_cache.constEnd())
        return *it;
    const QByteArray utf8 = dictionaryForm(word);
    // enchant_dict_check answers 0 for a word it knows.
    const bool correct = enchant_dict_check(m_dictionary, utf8.constData(), utf8.size()) == 0;
    m_cache.insert(word, correct);
    return correct;
}

QStringList SpellChecker::suggestions(const QString& word, int maximum)
{
    QStringList result;
    if (!m_dictionary || word.isEmpty())
        return result;
    const QByteArray utf8 = dictionaryForm(word);
    size_t count = 0;
    char** list = enchant_dict_suggest(m_dictionary, utf8.constData(), utf8.size(), &count);
    for (size_t i = 0; i < count && result.size() < maximum; ++i)
        result << QString::fromUtf8(list[i]);
    if (list)
        enchant_dict_free_string_list(m_dictionary, list);
    return result;
}

void SpellChecker::learnWord(const QString& word)
{
    addWord(word, true);
}

void SpellChecker::ignoreWord(const QString& word)
{
    addWord(word, false);
}

void SpellChecker::addWord(const QString& word, bool personal)
{
    if (!m_dictionary || word.isEmpty())
        return;
    const QByteArray utf8 = dictionaryForm(word);
    if (personal)
        enchant_dict_add(m_dictionary, utf8.constData(), utf8.size());
    else
        enchant_dict_add_to_session(m_dictionary, utf8.constData(), utf8.size());
    // The word is cached as correct at once, so the recheck that the notification triggers finds
    // it without asking Enchant.
    m_cache.insert(word, true);
    platform::NotificationCenter::defaultCenter().post(SpellCheckerDidChangeNotification);
}
