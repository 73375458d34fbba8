#pragma once
// The styles of a Word file: run and paragraph properties as elements state them, the style
// table with what each style is based on, the document defaults, and what the properties come to
// in the text system's attributes and paragraph styles.

#include "editor/text/TextAttributes.h"
#include "platform/Error.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

namespace docx {

// Each of the fields left unset in properties takes its value from base.
template <class Properties, class... Fields>
void inheritUnset(Properties& properties, const Properties& base, Fields... fields)
{
    ((properties.*fields ? void() : void(properties.*fields = base.*fields)), ...);
}

// Run properties; unset values take those of the style, then of the document defaults.
struct RunProperties {
    std::optional<QString> font;
    std::optional<double> halfPoints;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strike;
    std::optional<bool> hidden;
    std::optional<QColor> color;      // invalid: automatic
    std::optional<QColor> background; // invalid: none
    std::optional<int> verticalAlign;

    void inherit(const RunProperties& base)
    {
        using R = RunProperties;
        inheritUnset(*this, base, &R::font, &R::halfPoints, &R::bold, &R::italic, &R::underline, &R::strike,
                     &R::hidden, &R::color, &R::background, &R::verticalAlign);
    }
};

struct ParagraphProperties {
    std::optional<TextAlignment> alignment;
    std::optional<double> left;
    std::optional<double> right;
    std::optional<double> firstLine;  // negative: hanging
    std::optional<double> before;
    std::optional<double> after;
    std::optional<double> lineMultiple;
    std::optional<double> lineExact;
    std::optional<double> lineAtLeast;
    std::optional<QList<TextTab>> tabs;
    std::optional<int> numId;
    std::optional<int> level;

    void inherit(const ParagraphProperties& base)
    {
        using P = ParagraphProperties;
        inheritUnset(*this, base, &P::alignment, &P::left, &P::right, &P::firstLine, &P::before, &P::after, &P::tabs,
                     &P::numId, &P::level);
        // The line spacing is one setting in three forms: it is inherited whole.
        if (!lineMultiple && !lineExact && !lineAtLeast) {
            lineMultiple = base.lineMultiple;
            lineExact = base.lineExact;
            lineAtLeast = base.lineAtLeast;
        }
    }
};

struct Style {
    QString basedOn;
    RunProperties run;
    ParagraphProperties paragraph;
};

} // namespace docx

class DOCXStyles {
public:
    using RunProperties = docx::RunProperties;
    using ParagraphProperties = docx::ParagraphProperties;

    // Reads a styles part; false with *error set when it is not what it should be.
    bool read(const QByteArray& bytes, const QString& part, platform::Error* error);

    // Reads a <w:rPr> or <w:pPr> element's children (the reader stands on its start); false when
    // they nest too deeply.
    bool readRunProperties(QXmlStreamReader& xml, RunProperties& run) const;
    bool readParagraphProperties(QXmlStreamReader& xml, ParagraphProperties& paragraph, QString* styleId,
                                 RunProperties* paragraphMark) const;

    // One part of a style's properties with what it is based on filled in, at most 16 levels deep.
    // A paragraph style gives its text the run part.
    RunProperties resolvedRunStyle(const QString& id) const;
    ParagraphProperties resolvedParagraphStyle(const QString& id) const;

    QString defaultParagraphStyle() const { return m_defaultParagraphStyle; }
    const RunProperties& defaultRun() const { return m_defaultRun; }
    const ParagraphProperties& defaultParagraph() const { return m_defaultParagraph; }

    // The attributes of text with these properties, linked when a link is given.
    static TextAttributes attributesFor(const RunProperties& run, const QString& link);
    static ParagraphStyle paragraphStyleFor(const ParagraphProperties& properties);

private:
    template <class Properties>
    Properties resolvedStyle(const QString& id, Properties docx::Style::*part, int depth = 0) const;

    QHash<QString, docx::Style> m_styles;
    QString m_defaultParagraphStyle;
    RunProperties m_defaultRun;
    ParagraphProperties m_defaultParagraph;
};
