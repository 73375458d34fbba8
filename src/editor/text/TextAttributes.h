#pragma once
// The attributes a stretch of text can carry, and the value types of the paragraph-level ones.
// Fonts, paragraph styles, background colour, ligature and link are stored in the text;
// foreground colour, shadow and the underline attributes are drawing-only and live on the
// layout manager (see QuilloLayoutManager), never in the text.

#include "editor/themes/QuilloShadow.h"

#include <QFont>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// An attribute set: attribute name to value. A missing name means "not set".
using TextAttributes = QVariantMap;

namespace TextAttribute {
inline const QString Font = QStringLiteral("Font");                       // QFont
inline const QString ParagraphStyle = QStringLiteral("ParagraphStyle");   // ::ParagraphStyle
inline const QString ForegroundColor = QStringLiteral("ForegroundColor"); // QColor
inline const QString BackgroundColor = QStringLiteral("BackgroundColor"); // QColor
inline const QString Shadow = QStringLiteral("Shadow");                   // QuilloShadow
inline const QString UnderlineStyle = QStringLiteral("UnderlineStyle");   // int, 0 none, 1 single
inline const QString UnderlineColor = QStringLiteral("UnderlineColor");   // QColor
inline const QString StrikethroughStyle = QStringLiteral("StrikethroughStyle"); // int
inline const QString StrikethroughColor = QStringLiteral("StrikethroughColor"); // QColor
inline const QString StrokeColor = QStringLiteral("StrokeColor");         // QColor
inline const QString StrokeWidth = QStringLiteral("StrokeWidth");         // double
inline const QString Ligature = QStringLiteral("Ligature");               // int, 0 off, 1 default
inline const QString Link = QStringLiteral("Link");                       // QUrl or QString
inline const QString Attachment = QStringLiteral("Attachment");           // any
inline const QString ToolTip = QStringLiteral("ToolTip");                 // QString
inline const QString Kern = QStringLiteral("Kern");                       // double
inline const QString BaselineOffset = QStringLiteral("BaselineOffset");   // double
inline const QString Superscript = QStringLiteral("Superscript");         // int
inline const QString Footnote = QStringLiteral("Footnote");               // TextFootnote, on its mark
// Drawing-only marks of the text view: the spelling state (1 misspelled) of a word.
inline const QString SpellingState = QStringLiteral("SpellingState");     // int
} // namespace TextAttribute

// Whether an attribute is drawing-only (kept on the layout manager, never stored).
bool isTemporaryTextAttribute(const QString& name);

enum class TextAlignment : int { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

struct TextTab {
    double location = 0;
    TextAlignment alignment = TextAlignment::Left;

    friend bool operator==(const TextTab& a, const TextTab& b) = default;
};

// A list that paragraphs belong to. Two lists are the same list only when they are the same
// object: every list made with create() has an identity of its own, kept by its copies.
struct TextList {
    QString markerFormat;       // "{disc}", "{decimal}.", "{hyphen}", ...
    quint64 listOptions = 0;
    qint64 startingItemNumber = 1;
    quint64 identifier = 0;

    static TextList create(const QString& markerFormat, quint64 options = 0);
    // The marker text of an item: the format with its {kind} replaced by the item's marker.
    QString markerForItemNumber(qint64 itemNumber) const;

    friend bool operator==(const TextList& a, const TextList& b)
    {
        return a.identifier == b.identifier && a.markerFormat == b.markerFormat
            && a.startingItemNumber == b.startingItemNumber && a.listOptions == b.listOptions;
    }
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;  // <= 0: from the right margin; > 0: from the leading margin
    double lineHeightMultiple = 0;
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    QList<TextTab> tabStops;
    double defaultTabInterval = 0;
    QList<TextList> textLists;
    float hyphenationFactor = 0;

    // The style of text that carries none: twelve left tab stops 28 points apart, no
    // default interval, natural alignment.
    static ParagraphStyle defaultParagraphStyle();

    friend bool operator==(const ParagraphStyle& a, const ParagraphStyle& b) = default;
};

// Typed readers of an attribute set.
namespace TextAttributeValues {
bool hasFont(const TextAttributes& attributes);
QFont font(const TextAttributes& attributes, const QFont& fallback = QFont());
ParagraphStyle paragraphStyle(const TextAttributes& attributes);
bool hasParagraphStyle(const TextAttributes& attributes);
QVariant fontValue(const QFont& font);
QVariant paragraphStyleValue(const ParagraphStyle& style);
} // namespace TextAttributeValues

// The marker value that, in an attribute set given to setOrRemoveAttributes(), removes the
// attribute instead of setting it.
inline QVariant nullAttributeValue() { return QVariant::fromValue(nullptr); }
inline bool isNullAttributeValue(const QVariant& value) { return !value.isValid() || value.isNull(); }
