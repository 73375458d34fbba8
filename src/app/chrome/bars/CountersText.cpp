/*
 * Builds the counters line from a document format and two counts, choosing singular or plural
 * labels and joining kind, words and characters with a bullet separator.
 */
#include "app/chrome/bars/CountersText.h"

#include "app/chrome/common/FormatString.h"
#include "platform/Localization.h"

namespace CountersText {

QString kindForDocumentFormat(qint64 format)
{
    return platform::localized(format == 1 ? "Rich Text" : "Markdown");
}

QString labelText(qint64 documentFormat, qint64 words, qint64 characters, bool selection)
{
    using platform::localized;
    QString wordLabel;
    QString characterLabel;
    // With selection set, the labels name the selection: 1 word and 5 characters give the kind,
    // then "1 word selected" and "5 characters selected".
    if (selection) {
        wordLabel = localized(words == 1 ? "word selected" : "words selected");
        characterLabel = localized(characters == 1 ? "character selected" : "characters selected");
    } else {
        wordLabel = localized(words == 1 ? "word" : "words");
        characterLabel = localized(characters == 1 ? "character" : "characters");
    }
    const QString separator = QStringLiteral(" \u2022 ");
    QString text = formatString(localized("%@"), {kindForDocumentFormat(documentFormat)});
    text += separator;
    text += formatString(localized("%d %@"), {words, wordLabel});
    text += separator;
    text += formatString(localized("%d %@"), {characters, characterLabel});
    return text;
}

} // namespace CountersText
