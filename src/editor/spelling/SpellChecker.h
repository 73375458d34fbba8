#pragma once
// The spelling dictionary of the process, through Enchant (its Hunspell dictionaries on this
// desktop): whether a word is spelt right, suggestions, words learnt (kept in the user's
// personal word list) or ignored for the session. The language follows the system locale. Every
// answer is cached per word, so checking text already seen costs a look-up.

#include <QHash>
#include <QString>
#include <QStringList>

typedef struct str_enchant_broker EnchantBroker;
typedef struct str_enchant_dict EnchantDict;

// Posted with no object when learnt or ignored words or the language change what is misspelt.
inline const QString SpellCheckerDidChangeNotification = QStringLiteral("QuilloSpellCheckerDidChangeNotification");

class SpellChecker {
public:
    static SpellChecker& sharedSpellChecker();
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // A dictionary is loaded.
    bool isAvailable() const { return m_dictionary != nullptr; }
    QString language() const { return m_language; }
    // Loads the dictionary of a language tag ("en_US", "de"); false, and none loaded, when
    // there is no dictionary for it.
    bool setLanguage(const QString& tag);
    // The dictionary for the system locale: its language and region, its language alone, or
    // English.
    static QStringList preferredLanguages();

    bool isCorrect(const QString& word);
    QStringList suggestions(const QString& word, int maximum = 6);
    void learnWord(const QString& word);
    void ignoreWord(const QString& word);

private:
    SpellChecker();
    void releaseDictionary();
    // Into the user's word list (personal) or for this session only.
    void addWord(const QString& word, bool personal);

    EnchantBroker* m_broker = nullptr;
    EnchantDict* m_dictionary = nullptr;
    QString m_language;
    QHash<QString, bool> m_cache;
};
