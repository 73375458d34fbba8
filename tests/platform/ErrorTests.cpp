// What an error says to the writer when whoever raised it gave no description: the platform's
// sentence for its code, naming the file where the error carries one, and never a domain or a
// number.

#include "StringTableOverride.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

using namespace platform;

namespace {

// One table row per error code. plain is the expected text of a bare error; naming is the expected
// text when the error carries the path of "notes.json". The two are equal when the sentence has no
// place for a file, as in the rows for 3840 and 3851.
struct Standard {
    qint64 code;
    const char* plain;
    const char* naming; // with the file "notes.json"
};

// Every code of the Cocoa domain that Quillo raises.
const Standard standards[] = {
    {4, "The file doesn’t exist.", "The file “notes.json” doesn’t exist."},
    {256, "The file couldn’t be opened.", "The file “notes.json” couldn’t be opened."},
    {257, "The file couldn’t be opened because you don’t have permission to view it.",
     "The file “notes.json” couldn’t be opened because you don’t have permission to view it."},
    {259, "The file couldn’t be opened because it isn’t in the correct format.",
     "The file “notes.json” couldn’t be opened because it isn’t in the correct format."},
    {260, "The file couldn’t be opened because there is no such file.",
     "The file “notes.json” couldn’t be opened because there is no such file."},
    {261, "The file couldn’t be opened using the specified text encoding.",
     "The file “notes.json” couldn’t be opened using the specified text encoding."},
    {262, "The file couldn’t be opened because its kind isn’t supported.",
     "The file “notes.json” couldn’t be opened because its kind isn’t supported."},
    {512, "The file couldn’t be saved.", "The file “notes.json” couldn’t be saved."},
    {513, "You don’t have permission to save the file.", "You don’t have permission to save the file “notes.json”."},
    {517, "The file couldn’t be saved using the specified text encoding.",
     "The file “notes.json” couldn’t be saved using the specified text encoding."},
    {518, "The file couldn’t be saved because its location isn’t supported.",
     "The file “notes.json” couldn’t be saved because its location isn’t supported."},
    {640, "The file couldn’t be saved because there isn’t enough space.",
     "The file “notes.json” couldn’t be saved because there isn’t enough space."},
    // Data read or written in memory: there is no file to name.
    {3840, "The data couldn’t be read because it isn’t in the correct format.",
     "The data couldn’t be read because it isn’t in the correct format."},
    {3851, "The data couldn’t be written because it isn’t in the correct format.",
     "The data couldn’t be written because it isn’t in the correct format."},
    {66062, "The file couldn’t be saved because its kind can’t be written.",
     "The file “notes.json” couldn’t be saved because its kind can’t be written."},
};

// The fallback every code without a sentence of its own must produce.
const QString completed = QStringLiteral("The operation couldn’t be completed.");

// A sentence for the writer: no domain, no number.
void expectPlainSentence(const QString& text)
{
    // Together with the digit check below, this fails any text that shows the domain name or the
    // code, whatever other words surround them.
    EXPECT_FALSE(text.contains(QLatin1String("Domain"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[0-9]")))) << text.toStdString();
    // Each expected sentence must be a full sentence ending in a full stop.
    EXPECT_TRUE(text.endsWith(QLatin1Char('.'))) << text.toStdString();
}

} // namespace

TEST(ErrorTest, CocoaCodesReadAsThePlatformsSentencesWithAndWithoutTheFile)
{
    // Only the last component, "notes.json", appears in the expected sentences; the folders never
    // do.
    const QString path = QStringLiteral("/home/writer/Documents/notes.json");
    for (const Standard& s : standards) {
        // Failures inside the loop report the code of the row being checked.
        SCOPED_TRACE(s.code);
        const QString plain = QString::fromUtf8(s.plain);
        const QString naming = QString::fromUtf8(s.naming);
        const Error bare(CocoaErrorDomain, s.code);
        EXPECT_EQ(bare.localizedDescription(), plain);
        EXPECT_EQ(Error(CocoaErrorDomain, s.code, {{FilePathErrorKey, path}}).localizedDescription(), naming);
        // The file is given as a URL here, as a QUrl value; the next check gives it as a string.
        // All three ways of naming the file must give the same naming sentence.
        EXPECT_EQ(Error(CocoaErrorDomain, s.code, {{URLErrorKey, QUrl::fromLocalFile(path)}}).localizedDescription(), naming);
        EXPECT_EQ(Error(CocoaErrorDomain, s.code, {{URLErrorKey, QUrl::fromLocalFile(path).toString()}}).localizedDescription(),
                  naming);
        // A path that names no file (a folder's, with its slash) is left out of the sentence.
        EXPECT_EQ(Error(CocoaErrorDomain, s.code, {{FilePathErrorKey, QStringLiteral("/home/writer/")}}).localizedDescription(),
                  plain);
        // Checks the table's own sentences against the rule, which holds for the code's output
        // because the two were just compared equal.
        expectPlainSentence(plain);
        expectPlainSentence(naming);
        // A description given by whoever raised the error comes first.
        EXPECT_EQ(Error(CocoaErrorDomain, s.code, {{LocalizedDescriptionKey, QStringLiteral("Said so.")}, {FilePathErrorKey, path}})
                      .localizedDescription(),
                  QStringLiteral("Said so."));
    }
}

TEST(ErrorTest, TheFileIsNamedAsItIsCalled)
{
    // Placeholders and escapes in a name are the name's own characters.
    const char* const names[] = {"%2 and %1.json", "100% sure.md", "a%20b.md", "<b>bold<b>.pdf"};
    // The names contain "%", "%20", "%1"-style placeholders and markup. The expected text is built
    // with replace(), not arg(), so "%2 and %1.json" is not filled in a second time; the name must
    // appear exactly as written.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString file = QString::fromUtf8(name);
        const QString expected = QStringLiteral("The file “%1” couldn’t be opened because its kind isn’t supported.");
        EXPECT_EQ(Error(CocoaErrorDomain, 262, {{FilePathErrorKey, QStringLiteral("/tmp/") + file}}).localizedDescription(),
                  QString(expected).replace(QLatin1String("%1"), file));
        // QUrl::fromLocalFile percent-encodes characters such as the space and "%" in the name, so
        // the description must decode them back to the name as written.
        EXPECT_EQ(Error(CocoaErrorDomain, 262, {{URLErrorKey, QUrl::fromLocalFile(QStringLiteral("/tmp/") + file)}})
                      .localizedDescription(),
                  QString(expected).replace(QLatin1String("%1"), file));
    }
}

// Covers an unknown code in a domain that has sentences, even with a file path; negative codes;
// other domains; and an error carrying only a failure reason. All of these must give the fallback.
TEST(ErrorTest, ACodeWithoutASentenceOfItsOwnSaysTheOperationFailed)
{
    // Codes of no sentence in the Cocoa domain, the URL domain, and the application's own domains.
    const Error errors[] = {
        Error(CocoaErrorDomain, 999999, {{FilePathErrorKey, QStringLiteral("/tmp/notes.md")}}),
        Error(CocoaErrorDomain, -1),
        Error(URLErrorDomain, -1234),
        Error(QStringLiteral("QPEvernoteErrorDomain"), 0),
        Error(QStringLiteral("RXICURegexErrorDomain"), 66309),
        Error(QStringLiteral("RTFExporter"), -1),
        Error(QStringLiteral("Outer"), 7, {{LocalizedFailureReasonKey, QStringLiteral("why")}}),
    };
    for (const Error& error : errors) {
        SCOPED_TRACE(error.domain.toStdString() + " " + std::to_string(error.code));
        EXPECT_EQ(error.localizedDescription(), completed);
    }
    // The fallback itself must obey the same rule of no domain, no number and a final full stop.
    expectPlainSentence(completed);
}

TEST(ErrorTest, TheSentencesAreLookedUpInTheWritersLanguage)
{
    // The table's keys are the English sentences, with %1 where the file name goes. The first
    // expectation below shows the name placed where the German text puts %1, inside its own
    // quotation marks.
    const StringTableOverride german(
        "de", R"({"The file “%1” couldn’t be opened because its kind isn’t supported.": "Die Datei „%1“ hat eine Art, die nicht unterstützt wird.",
                  "The file couldn’t be opened because its kind isn’t supported.": "Die Datei hat eine Art, die nicht unterstützt wird.",
                  "The operation couldn’t be completed.": "Der Vorgang konnte nicht abgeschlossen werden."})");
    // Stops the test if the table could not be set up, rather than failing each lookup with a
    // misleading difference.
    ASSERT_TRUE(german.isValid());
    EXPECT_EQ(Error(CocoaErrorDomain, 262, {{FilePathErrorKey, QStringLiteral("/tmp/notes.json")}}).localizedDescription(),
              QStringLiteral("Die Datei „notes.json“ hat eine Art, die nicht unterstützt wird."));
    EXPECT_EQ(Error(CocoaErrorDomain, 262).localizedDescription(),
              QStringLiteral("Die Datei hat eine Art, die nicht unterstützt wird."));
    // A domain without sentences still gets the fallback, looked up in the same table.
    EXPECT_EQ(Error(QStringLiteral("QPTumblrErrorDomain"), 3).localizedDescription(),
              QStringLiteral("Der Vorgang konnte nicht abgeschlossen werden."));
}
