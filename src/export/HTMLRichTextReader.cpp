/*
 * Reads an HTML page into an attributed string in one pass, without building a tree. Builder::run
 * scans text runs and tags. Each opening tag pushes a copy of the enclosing Context with its own
 * style added, so styles inherit, and a closing tag pops back to the state before its element.
 * Text passes through whitespace collapsing and emitText into pieces that carry their attributes,
 * with '\n' as the paragraph break, and result joins the pieces. HTMLRichTextReader::read may
 * first take the page's notes out, then attaches each note, built by a Builder of its own, to the
 * mark that links to it.
 */
#include "export/HTMLRichTextReader.h"

#include "editor/fonts/FontManager.h"
#include "editor/text/TextFootnote.h"
#include "export/EngineHTMLNotes.h"
#include "export/HTMLEntities.h"
#include "editor/text/TextAttachment.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QSet>

#include <vector>

namespace {

// Opening or closing any of these ends the paragraph in progress; inline elements and table cells
// don't.
const QSet<QString>& blockElements()
{
    static const QSet<QString> blocks = {
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("h1"),       QStringLiteral("h2"),
        QStringLiteral("h3"),         QStringLiteral("h4"),      QStringLiteral("h5"),       QStringLiteral("h6"),
        QStringLiteral("blockquote"), QStringLiteral("pre"),     QStringLiteral("ul"),       QStringLiteral("ol"),
        QStringLiteral("li"),         QStringLiteral("dl"),      QStringLiteral("dt"),       QStringLiteral("dd"),
        QStringLiteral("table"),      QStringLiteral("tr"),      QStringLiteral("hr"),       QStringLiteral("figure"),
        QStringLiteral("figcaption"), QStringLiteral("section"), QStringLiteral("article"),  QStringLiteral("header"),
        QStringLiteral("footer"),     QStringLiteral("nav"),     QStringLiteral("aside"),    QStringLiteral("address"),
        QStringLiteral("caption"),    QStringLiteral("thead"),   QStringLiteral("tbody"),    QStringLiteral("tfoot"),
        QStringLiteral("main"),       QStringLiteral("details"), QStringLiteral("summary"),  QStringLiteral("center"),
    };
    return blocks;
}

// Elements without content: they are never pushed onto the style stack, since no end tag would pop
// them.
const QSet<QString>& voidElements()
{
    static const QSet<QString> voids = {QStringLiteral("br"),   QStringLiteral("hr"),    QStringLiteral("img"),
                                        QStringLiteral("meta"), QStringLiteral("link"),  QStringLiteral("input"),
                                        QStringLiteral("col"),  QStringLiteral("base"),  QStringLiteral("area"),
                                        QStringLiteral("wbr"),  QStringLiteral("source"), QStringLiteral("embed")};
    return voids;
}

// Elements whose content is never text of the page.
const QSet<QString>& skippedElements()
{
    // Inside these, text is dropped and other tags are ignored, with the nesting counted by
    // m_skipDepth.
    static const QSet<QString> skipped = {QStringLiteral("head"),   QStringLiteral("script"), QStringLiteral("style"),
                                          QStringLiteral("title"),  QStringLiteral("template"), QStringLiteral("noscript"),
                                          QStringLiteral("colgroup"), QStringLiteral("object"), QStringLiteral("iframe")};
    return skipped;
}

double headingScale(int level)
{
    static const double scales[] = {2.0, 1.5, 1.25, 1.1, 1.0, 1.0};
    // The level is clamped to 1–6. h3 gives 1.25 times the body size; h5 and h6 stay at body size.
    return scales[qBound(1, level, 6) - 1];
}

// Element and attribute names are lower-cased, and attribute values have their references decoded.
// When a key repeats, the later value replaces the earlier one.
struct Tag {
    QString name;               // lower case
    bool closing = false;
    bool selfClosing = false;
    QHash<QString, QString> attributes;
};

// Parses the inside of "<...>" (without the brackets).
Tag parseTag(QStringView inside)
{
    // A leading '/' makes a closing tag, and the name runs to the first space or '/'. A '/' counts
    // as self-closing only as the very last character, so 'br/' and 'img src=a.png /' are
    // self-closing. In an unquoted value such as href=a/b, the '/' stays part of the value. A
    // quote left open runs the value to the end, and an attribute without '=' gets an empty value.
    Tag tag;
    qsizetype i = 0;
    if (i < inside.size() && inside.at(i) == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < inside.size() && !inside.at(i).isSpace() && inside.at(i) != QLatin1Char('/'))
        ++i;
    tag.name = inside.mid(nameStart, i - nameStart).toString().toLower();
    while (i < inside.size()) {
        while (i < inside.size() && (inside.at(i).isSpace() || inside.at(i) == QLatin1Char('/'))) {
            if (inside.at(i) == QLatin1Char('/') && i == inside.size() - 1)
                tag.selfClosing = true;
            ++i;
        }
        const qsizetype keyStart = i;
        while (i < inside.size() && !inside.at(i).isSpace() && inside.at(i) != QLatin1Char('=') && inside.at(i) != QLatin1Char('/'))
            ++i;
        const QString key = inside.mid(keyStart, i - keyStart).toString().toLower();
        while (i < inside.size() && inside.at(i).isSpace())
            ++i;
        QString value;
        if (i < inside.size() && inside.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < inside.size() && inside.at(i).isSpace())
                ++i;
            if (i < inside.size() && (inside.at(i) == QLatin1Char('"') || inside.at(i) == QLatin1Char('\''))) {
                const QChar quote = inside.at(i++);
                const qsizetype valueStart = i;
                while (i < inside.size() && inside.at(i) != quote)
                    ++i;
                value = inside.mid(valueStart, i - valueStart).toString();
                if (i < inside.size())
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < inside.size() && !inside.at(i).isSpace())
                    ++i;
                value = inside.mid(valueStart, i - valueStart).toString();
            }
        }
        if (!key.isEmpty())
            tag.attributes.insert(key, decodeCharacterReferences(value));
    }
    return tag;
}

// The style a stretch of text is in, and the block it stands in.
struct Context {
    QString element;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    bool underline = false;
    bool strike = false;
    bool highlight = false;
    int superscript = 0;
    double scale = 1.0;
    QString link;
    int indentLevel = 0;       // quotes, lists and definitions
    bool preformatted = false;
    TextAlignment alignment = TextAlignment::Natural;
    // Lists: the list this element opened, its kind and running number. A page may start a list
    // at any int, and the numbers after it run on past the int's range (one an item: a page has
    // fewer items than characters, far from the end of this wider type).
    bool ordered = false;
    qint64 itemNumber = 0;
    int listId = -1;
    double spacingAfter = 0.5;  // in lines of body text
};

// The bottom frame, pushed here, is never popped, since close only looks above index 0. Each
// Builder in this file is run once and then read through result.
class Builder {
public:
    Builder(const QFont& base, const QUrl& baseURL) : m_base(base), m_baseURL(baseURL)
    {
        m_stack.push_back(Context{});
        m_mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }

    // Each text run reaches text decoded, unless it lies inside a skipped element. Comments end at
    // '-->', and '<!' or '<?' constructs end at the next '>'. A '<' not followed by a letter or
    // '/', as in 'a < b', is kept as text. The final finishParagraph closes the last paragraph
    // with its '\n', which result trims again.
    void run(const QString& html)
    {
        qsizetype i = 0;
        const qsizetype n = html.size();
        while (i < n) {
            const QChar c = html.at(i);
            if (c != QLatin1Char('<')) {
                const qsizetype next = html.indexOf(QLatin1Char('<'), i);
                const qsizetype end = next < 0 ? n : next;
                if (m_skipDepth == 0)
                    text(decodeCharacterReferences(QStringView(html).mid(i, end - i)));
                i = end;
                continue;
            }
            if (html.mid(i, 4) == QStringLiteral("<!--")) {
                const qsizetype close = html.indexOf(QStringLiteral("-->"), i + 4);
                i = close < 0 ? n : close + 3;
                continue;
            }
            if (i + 1 < n && (html.at(i + 1) == QLatin1Char('!') || html.at(i + 1) == QLatin1Char('?'))) {
                const qsizetype close = html.indexOf(QLatin1Char('>'), i);
                i = close < 0 ? n : close + 1;
                continue;
            }
            if (i + 1 >= n || !(html.at(i + 1).isLetter() || html.at(i + 1) == QLatin1Char('/'))) {
                if (m_skipDepth == 0)
                    text(QStringLiteral("<"));
                ++i;
                continue;
            }
            // findTagEnd skips a '>' inside quoted values, so title="a>b" doesn't end the tag; an
            // unclosed tag takes in the rest of the page.
            const qsizetype close = findTagEnd(html, i + 1);
            const Tag tag = parseTag(QStringView(html).mid(i + 1, close - i - 1));
            i = close < n ? close + 1 : n;
            // Script and style bodies are raw text up to their end tag.
            if (!tag.closing && (tag.name == QStringLiteral("script") || tag.name == QStringLiteral("style"))) {
                // The body is skipped whatever tags it holds, up to the first '</script' or
                // '</style' in any letter case, and the end tag goes with it. With no end tag, the
                // rest of the page is skipped.
                const qsizetype end = html.indexOf(QStringLiteral("</") + tag.name, i, Qt::CaseInsensitive);
                if (end < 0) {
                    i = n;
                } else {
                    const qsizetype gt = html.indexOf(QLatin1Char('>'), end);
                    i = gt < 0 ? n : gt + 1;
                }
                continue;
            }
            handle(tag);
        }
        finishParagraph();
    }

    AttributedString result() const
    {
        AttributedString out;
        for (const Piece& piece : m_pieces)
            out.append(AttributedString(piece.text, piece.attributes));
        // Trailing paragraph breaks carry nothing.
        while (out.length() > 0 && out.characterAt(out.length() - 1) == QLatin1Char('\n'))
            out.deleteCharacters({out.length() - 1, 1});
        return out;
    }

private:
    struct Piece {
        QString text;
        TextAttributes attributes;
    };

    static qsizetype findTagEnd(const QString& html, qsizetype from)
    {
        QChar quote;
        for (qsizetype j = from; j < html.size(); ++j) {
            const QChar c = html.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                return j;
            }
        }
        return html.size();
    }

    Context& top() { return m_stack.back(); }

    void handle(const Tag& tag)
    {
        if (tag.name.isEmpty())
            return;
        // Skipped elements are counted, not pushed, so text stays dropped until the outermost one
        // closes; a stray end tag can't take the count below zero.
        if (skippedElements().contains(tag.name)) {
            if (tag.closing)
                m_skipDepth = qMax(0, m_skipDepth - 1);
            else if (!tag.selfClosing)
                ++m_skipDepth;
            return;
        }
        if (m_skipDepth > 0)
            return;
        if (tag.closing) {
            close(tag.name);
            return;
        }
        if (tag.name == QStringLiteral("br")) {
            // A line break stays inside the paragraph as U+2028, so the paragraph keeps one style
            // and one list marker.
            emitText(QString(QChar(0x2028)));
            return;
        }
        if (tag.name == QStringLiteral("img")) {
            image(tag);
            return;
        }
        if (tag.name == QStringLiteral("hr")) {
            // A rule becomes its own centered paragraph '* * *', in a plain copy of the current
            // frame that is pushed only for it.
            finishParagraph();
            Context rule = top();
            rule.alignment = TextAlignment::Center;
            rule.bold = rule.italic = rule.monospace = rule.underline = rule.strike = false;
            m_stack.push_back(rule);
            emitText(QStringLiteral("* * *"));
            finishParagraph();
            m_stack.pop_back();
            return;
        }
        if (tag.name == QStringLiteral("td") || tag.name == QStringLiteral("th")) {
            // Cells of a row are parted by tabs. td is no block element, so a row's cells share
            // one paragraph, while tr ends that paragraph and resets the count.
            if (m_cellInRow > 0)
                emitText(QStringLiteral("\t"));
            ++m_cellInRow;
        }
        if (tag.name == QStringLiteral("tr"))
            m_cellInRow = 0;
        if (blockElements().contains(tag.name))
            finishParagraph();
        // Void and self-closing elements have already ended the paragraph where needed; they push
        // no frame.
        if (voidElements().contains(tag.name) || tag.selfClosing)
            return;
        open(tag);
    }

    void open(const Tag& tag)
    {
        // listId is reset so that only the list element's own frame carries one; li finds its list
        // by walking the stack down to the nearest such frame.
        Context c = top();
        c.element = tag.name;
        c.listId = -1;
        const QString& n = tag.name;
        if (n == QStringLiteral("strong") || n == QStringLiteral("b") || n == QStringLiteral("th") || n == QStringLiteral("dt"))
            c.bold = true;
        else if (n == QStringLiteral("em") || n == QStringLiteral("i") || n == QStringLiteral("cite") || n == QStringLiteral("dfn")
                 || n == QStringLiteral("var"))
            c.italic = true;
        else if (n == QStringLiteral("code") || n == QStringLiteral("kbd") || n == QStringLiteral("samp") || n == QStringLiteral("tt"))
            c.monospace = true;
        else if (n == QStringLiteral("u") || n == QStringLiteral("ins"))
            c.underline = true;
        else if (n == QStringLiteral("del") || n == QStringLiteral("s") || n == QStringLiteral("strike"))
            c.strike = true;
        else if (n == QStringLiteral("mark"))
            c.highlight = true;
        else if (n == QStringLiteral("sup"))
            c.superscript = 1;
        else if (n == QStringLiteral("sub"))
            c.superscript = -1;
        else if (n == QStringLiteral("a"))
            c.link = tag.attributes.value(QStringLiteral("href"));
        else if (n.size() == 2 && n.at(0) == QLatin1Char('h') && n.at(1) >= QLatin1Char('1') && n.at(1) <= QLatin1Char('6')) {
            c.bold = true;
            c.scale = headingScale(n.at(1).digitValue());
            c.spacingAfter = 0.4;
        } else if (n == QStringLiteral("blockquote")) {
            c.indentLevel += 1;
            c.italic = true;
        } else if (n == QStringLiteral("pre")) {
            c.preformatted = true;
            c.monospace = true;
        } else if (n == QStringLiteral("ul") || n == QStringLiteral("ol")) {
            c.indentLevel += 1;
            c.ordered = n == QStringLiteral("ol");
            bool ok = false;
            // '<ol start="3">' gives itemNumber 2, so the first item reads '3.'; a missing or
            // unreadable start numbers from 1.
            const qint64 start = tag.attributes.value(QStringLiteral("start")).toInt(&ok);
            c.itemNumber = ok ? start - 1 : 0;
            c.listId = int(m_lists.size());
            m_lists.push_back(TextList::create(c.ordered ? QStringLiteral("{decimal}.") : QStringLiteral("{disc}")));
            m_lists.back().startingItemNumber = ok ? start : 1;
        } else if (n == QStringLiteral("li")) {
            // The marker goes before the item's first text.
            Context* list = nullptr;
            // Each li adds one to the nearest list's running number. The marker waits in
            // m_pendingMarker for the item's first text or picture, and an item outside any list
            // gets a bullet and no list.
            for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
                if (it->listId >= 0) {
                    list = &*it;
                    break;
                }
            if (list) {
                list->itemNumber += 1;
                m_pendingMarker = list->ordered ? QStringLiteral("%1.\t").arg(list->itemNumber) : QStringLiteral("\u2022\t");
                m_pendingList = list->listId;
            } else {
                m_pendingMarker = QStringLiteral("\u2022\t");
                m_pendingList = -1;
            }
        } else if (n == QStringLiteral("dd")) {
            c.indentLevel += 1;
        } else if (n == QStringLiteral("center") || n == QStringLiteral("caption") || n == QStringLiteral("figcaption")
                   || n == QStringLiteral("figure")) {
            c.alignment = TextAlignment::Center;
            if (n != QStringLiteral("figure"))
                c.italic = true;
        }
        // An align attribute overrides the element's own alignment. A style text-align of center
        // or right, written with or without one space after the colon, overrides both.
        const QString align = tag.attributes.value(QStringLiteral("align")).toLower();
        if (align == QStringLiteral("center"))
            c.alignment = TextAlignment::Center;
        else if (align == QStringLiteral("right"))
            c.alignment = TextAlignment::Right;
        else if (align == QStringLiteral("left"))
            c.alignment = TextAlignment::Left;
        const QString style = tag.attributes.value(QStringLiteral("style")).toLower();
        if (style.contains(QStringLiteral("text-align:center")) || style.contains(QStringLiteral("text-align: center")))
            c.alignment = TextAlignment::Center;
        else if (style.contains(QStringLiteral("text-align:right")) || style.contains(QStringLiteral("text-align: right")))
            c.alignment = TextAlignment::Right;
        m_stack.push_back(c);
    }

    void close(const QString& name)
    {
        // Close up to the matching element; an end tag without an open element is ignored.
        qsizetype at = -1;
        // The search stops above index 0, so the base frame is never removed. Resizing to the
        // match drops it and every frame above it, so '<b><i>x</b>' ends the italic too.
        for (qsizetype k = qsizetype(m_stack.size()) - 1; k > 0; --k)
            if (m_stack[size_t(k)].element == name) {
                at = k;
                break;
            }
        if (at < 0)
            return;
        if (blockElements().contains(name))
            finishParagraph();
        m_stack.resize(size_t(at));
        // An item that closes before any text drops its marker, so an empty li leaves no bullet
        // behind.
        if (name == QStringLiteral("li")) {
            m_pendingMarker.clear();
            m_pendingList = -1;
        }
    }

    // Runs of space, tab, newline, carriage return and form feed become one space; other
    // characters, U+00A0 among them, stay. Space at a run's start or end is held in m_leadingSpace
    // and m_trailingSpace. It becomes a single ' ' only before the next text that isn't at a
    // paragraph start: in '<b>a</b> b' the second run starts with space, so 'a', ' ', 'b' are
    // emitted. A run of only whitespace just sets m_trailingSpace.
    void text(const QString& raw)
    {
        if (raw.isEmpty())
            return;
        // Preformatted text keeps every character, whitespace included; emitText turns its
        // newlines into paragraph breaks.
        if (top().preformatted) {
            emitText(raw);
            return;
        }
        QString collapsed;
        collapsed.reserve(raw.size());
        bool space = false;
        for (QChar ch : raw) {
            if (ch == QLatin1Char(' ') || ch == QLatin1Char('\n') || ch == QLatin1Char('\t') || ch == QLatin1Char('\r')
                || ch == QLatin1Char('\f')) {
                space = true;
                continue;
            }
            if (space && !collapsed.isEmpty())
                collapsed += QLatin1Char(' ');
            else if (space && collapsed.isEmpty())
                m_leadingSpace = true;
            space = false;
            collapsed += ch;
        }
        if (collapsed.isEmpty()) {
            if (space)
                m_trailingSpace = true;
            return;
        }
        if ((m_leadingSpace || m_trailingSpace) && !atParagraphStart())
            emitText(QStringLiteral(" "));
        m_leadingSpace = false;
        emitText(collapsed);
        m_trailingSpace = space;
    }

    bool atParagraphStart() const { return m_paragraphLength == 0; }

    void emitText(const QString& chars)
    {
        if (chars.isEmpty())
            return;
        if (!m_pendingMarker.isEmpty()) {
            // The marker takes the item's paragraph style but none of its inline styles, so the
            // bullet of a bold item isn't bold. Setting m_paragraphList makes the rest of the
            // paragraph a list paragraph.
            Context markerContext = top();
            markerContext.bold = markerContext.italic = markerContext.monospace = markerContext.underline = false;
            markerContext.strike = markerContext.highlight = false;
            markerContext.superscript = 0;
            markerContext.link.clear();
            const QString marker = std::exchange(m_pendingMarker, {});
            m_paragraphList = m_pendingList;
            append(marker, attributesFor(markerContext));
        }
        if (top().preformatted) {
            // Line breaks inside preformatted text end paragraphs of the same style.
            qsizetype from = 0;
            for (qsizetype k = 0; k < chars.size(); ++k) {
                if (chars.at(k) == QLatin1Char('\n')) {
                    if (k > from)
                        append(chars.mid(from, k - from), attributesFor(top()));
                    newline();
                    from = k + 1;
                }
            }
            if (from < chars.size())
                append(chars.mid(from), attributesFor(top()));
            return;
        }
        append(chars, attributesFor(top()));
    }

    // Neighbouring pieces with equal attributes are merged. m_paragraphAttributes keeps the last
    // attributes used, so the '\n' that newline adds carries the paragraph's style.
    void append(const QString& chars, const TextAttributes& attributes)
    {
        if (!m_pieces.empty() && m_pieces.back().attributes == attributes)
            m_pieces.back().text += chars;
        else
            m_pieces.push_back({chars, attributes});
        m_paragraphLength += chars.size();
        m_paragraphAttributes = attributes;
    }

    void newline()
    {
        // An empty line of preformatted text has no attributes of its own, so its break takes the
        // current frame's.
        TextAttributes attributes = m_paragraphAttributes.isEmpty() ? attributesFor(top()) : m_paragraphAttributes;
        append(QStringLiteral("\n"), attributes);
        m_paragraphLength = 0;
        m_paragraphAttributes.clear();
        m_paragraphList = -1;
        m_trailingSpace = m_leadingSpace = false;
    }

    void finishParagraph()
    {
        // Only a paragraph with characters gets a break, so nested or adjacent block elements make
        // no empty paragraphs.
        if (m_paragraphLength > 0)
            newline();
        m_trailingSpace = m_leadingSpace = false;
    }

    ParagraphStyle paragraphStyle(const Context& c) const
    {
        ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
        const double indent = 28.0 * c.indentLevel;
        // A paragraph counts as a list item once its marker is emitted or while one is pending.
        // The same frame can therefore give different attributes, and append won't merge across
        // that change.
        const bool listItem = m_paragraphList >= 0 || !m_pendingMarker.isEmpty();
        style.headIndent = indent;
        style.firstLineHeadIndent = listItem ? qMax(0.0, indent - 18.0) : indent;
        if (listItem) {
            style.tabStops = {TextTab{indent, TextAlignment::Left}};
            const int listId = m_paragraphList >= 0 ? m_paragraphList : m_pendingList;
            if (listId >= 0 && listId < int(m_lists.size()))
                style.textLists = {m_lists[size_t(listId)]};
        }
        style.alignment = c.alignment;
        const double lineHeight = m_base.pointSizeF() > 0 ? m_base.pointSizeF() : 12.0;
        style.paragraphSpacing = c.preformatted ? 0 : lineHeight * c.spacingAfter;
        if (c.scale > 1.0)
            style.paragraphSpacingBefore = lineHeight * 0.6;
        return style;
    }

    // The size is the base size (12 points when the font has none) times the heading scale, then
    // times 0.9 for monospace and 0.75 for super- or subscript. Code in an h2 with a 12-point base
    // is 12 × 1.5 × 0.9 = 16.2 points.
    TextAttributes attributesFor(const Context& c) const
    {
        QFont font = m_base;
        if (c.monospace)
            font.setFamily(m_mono);
        double size = (m_base.pointSizeF() > 0 ? m_base.pointSizeF() : 12.0) * c.scale;
        if (c.monospace)
            size *= 0.9;
        if (c.superscript != 0)
            size *= 0.75;
        font.setPointSizeF(size);
        font.setBold(c.bold);
        font.setItalic(c.italic);
        TextAttributes attributes;
        attributes.insert(TextAttribute::Font, TextAttributeValues::fontValue(font));
        attributes.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(paragraphStyle(c)));
        if (c.underline)
            attributes.insert(TextAttribute::UnderlineStyle, 1);
        if (c.strike)
            attributes.insert(TextAttribute::StrikethroughStyle, 1);
        if (c.highlight)
            attributes.insert(TextAttribute::BackgroundColor, QColor(0xf6, 0xe5, 0x8d));
        if (c.superscript != 0)
            attributes.insert(TextAttribute::Superscript, c.superscript);
        if (!c.link.isEmpty())
            attributes.insert(TextAttribute::Link, resolvedLink(c.link));
        return attributes;
    }

    // Relative links resolve against the base URL, but a bare fragment such as '#fn:1' stays as
    // written, which is what read matches note marks against.
    QVariant resolvedLink(const QString& href) const
    {
        const QUrl url(href);
        if (url.isRelative() && m_baseURL.isValid() && !m_baseURL.isEmpty() && !href.startsWith(QLatin1Char('#')))
            return m_baseURL.resolved(url);
        return url;
    }

    void image(const Tag& tag)
    {
        const QString alt = tag.attributes.value(QStringLiteral("alt"));
        const QString src = tag.attributes.value(QStringLiteral("src"));
        std::optional<TextAttachment> attachment = readPicture(src);
        // A picture that can't be read is replaced by its alt text, as ordinary text.
        if (!attachment) {
            text(alt);
            return;
        }
        // The size the page gives: its style before the width and height attributes.
        const QSizeF styled = TextAttachment::cssSize(tag.attributes.value(QStringLiteral("style")));
        // Width and height each come from the style first, then from the attribute, and are 0
        // where neither gives one.
        const auto given = [&](double fromStyle, const QString& attribute) {
            return fromStyle > 0 ? fromStyle : TextAttachment::cssLength(tag.attributes.value(attribute)).value_or(0);
        };
        attachment->showAt(QSizeF(given(styled.width(), QStringLiteral("width")), given(styled.height(), QStringLiteral("height"))));
        if ((m_leadingSpace || m_trailingSpace) && !atParagraphStart())
            emitText(QStringLiteral(" "));
        TextAttributes attributes = attributesFor(top());
        attributes.insert(TextAttribute::Attachment, QVariant::fromValue(*attachment));
        // A pending list marker goes before the picture when the picture is the item's first
        // content.
        if (!m_pendingMarker.isEmpty()) {
            const QString marker = std::exchange(m_pendingMarker, {});
            m_paragraphList = m_pendingList;
            append(marker, attributesFor(top()));
        }
        append(QString(QChar(attachmentCharacter)), attributes);
        m_paragraphLength = qMax<qsizetype>(m_paragraphLength, 1);
        m_trailingSpace = m_leadingSpace = false;
    }

    std::optional<TextAttachment> readPicture(const QString& src)
    {
        std::optional<TextAttachment> attachment = TextAttachment::fromPictureFile(src, m_baseURL);
        if (attachment)
            attachment->fileName = uniqueName(attachment->fileName);
        return attachment;
    }

    // A name already given by this builder gets a number before the suffix: a second 'photo.png'
    // becomes 'photo 2.png', and a third becomes 'photo 3.png'.
    QString uniqueName(const QString& name)
    {
        QString candidate = name;
        int n = 2;
        const QFileInfo info(name);
        while (m_names.contains(candidate))
            candidate = QStringLiteral("%1 %2.%3").arg(info.completeBaseName()).arg(n++).arg(info.suffix());
        m_names.insert(candidate);
        return candidate;
    }

    QFont m_base;
    QUrl m_baseURL;
    QString m_mono;
    std::vector<Context> m_stack;
    std::vector<Piece> m_pieces;
    std::vector<TextList> m_lists;
    QSet<QString> m_names;
    TextAttributes m_paragraphAttributes;
    // Characters in the paragraph in progress; 0 means the builder is at a paragraph start.
    qsizetype m_paragraphLength = 0;
    QString m_pendingMarker;
    // m_pendingList is the list of a marker not yet emitted, and m_paragraphList the list of the
    // paragraph in progress, with -1 for none; both index m_lists.
    int m_pendingList = -1;
    int m_paragraphList = -1;
    int m_cellInRow = 0;
    int m_skipDepth = 0;
    bool m_leadingSpace = false;
    bool m_trailingSpace = false;
};

} // namespace

HTMLRichTextReader::HTMLRichTextReader(QFont baseFont, QUrl baseResourcesURL)
    : m_baseFont(std::move(baseFont)), m_baseURL(std::move(baseResourcesURL))
{
}

AttributedString HTMLRichTextReader::read(const QString& html) const
{
    QString page = html;
    QHash<QString, QString> notes;
    // When notes are taken as footnotes, they come out of the page before it is read, keyed 'fn:'
    // plus their id, so a link '#fn:1' finds note 'fn:1'.
    if (m_notesAsFootnotes)
        for (const EngineHTMLNotes::Note& note : EngineHTMLNotes::takeNotes(page))
            notes.insert(QStringLiteral("fn:") + note.id, note.body);
    Builder builder(m_baseFont, m_baseURL);
    builder.run(page);
    AttributedString text = builder.result();
    if (notes.isEmpty())
        return text;
    // Each mark links to its note ("#fn:1"): the note goes onto the mark's characters.
    QList<std::pair<platform::Range, TextFootnote>> marks;
    text.enumerateAttribute(TextAttribute::Link, {0, text.length()}, [&](const QVariant& link, platform::Range range, bool&) {
        const QString target = link.typeId() == QMetaType::QUrl ? link.toUrl().toString() : link.toString();
        if (!target.startsWith(QLatin1Char('#')) || !notes.contains(target.mid(1)))
            return;
        // Each note is read by a Builder of its own and loses its trailing whitespace.
        Builder note(m_baseFont, m_baseURL);
        note.run(notes.value(target.mid(1)));
        AttributedString noteText = note.result();
        while (noteText.length() > 0 && (noteText.characterAt(noteText.length() - 1).isSpace()))
            noteText.deleteCharacters({noteText.length() - 1, 1});
        // The mark is its own characters, never the paragraph break after it.
        platform::Range mark = range;
        // Characters the text counts as line terminators are trimmed off the end of the mark, and
        // a mark made of nothing else is skipped.
        while (mark.length > 0 && isLineTerminator(text.characterAt(mark.location + mark.length - 1)))
            --mark.length;
        if (mark.length == 0)
            return;
        QString label = text.substring(mark);
        // The label drops square brackets: a mark '[1]' gets the label '1'.
        label.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        marks.append({mark, TextFootnote{label, noteText}});
    });
    // Footnotes are gathered first and added after the enumeration, so the text's attributes don't
    // change while they are being enumerated.
    for (const auto& [range, footnote] : marks)
        text.addAttribute(TextAttribute::Footnote, QVariant::fromValue(footnote), range);
    return text;
}

QFont HTMLRichTextReader::defaultBaseFont()
{
    // The font manager's current font at three quarters of its size, never below 6 points: 16
    // points gives 12, and a font without a point size counts as 16.
    QFont font = FontManager::sharedFontManager().currentFont();
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 16.0;
    font.setPointSizeF(qMax(6.0, points * 0.75));
    return font;
}
