/*
 * Reads RTF bytes into an AttributedString of text runs and paragraph styles, and fills an
 * optional RTFDocumentInfo with paper size, margins and default tab width. Parser walks the bytes
 * once, keeping a stack of groups; each group carries its destination (text, a table, a field
 * instruction, a picture or a skipped group) together with the character and paragraph state it
 * inherited. Text bytes are buffered and decoded with the code page that applies at the moment
 * they are flushed. Decoded text then goes either into the current story or into the table being
 * read. Footnotes, the page header and the page footer are read into their own stories by swapping
 * buffers. After parsing, run() joins the stories, closes the last paragraph, repairs lone
 * surrogates and applies runs and paragraph styles to the result.
 */
#include "editor/rtf/RTFDocumentReader.h"

#include "editor/rtf/CodePageText.h"
#include "editor/rtf/RTFListMarkers.h"
#include "editor/text/TextAttachment.h"
#include "platform/Localization.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using platform::Range;

namespace {

// Only the first 32 letters of a control word are kept; the remaining letters are still consumed,
// so an overlong word matches no known word and is ignored.
constexpr int kMaximumControlWordLength = 32;
// The font size is counted in half-points, so 24 gives the 12 pt default; \fs0 or a negative \fs
// also goes back to this value.
constexpr int kDefaultHalfPoints = 24;

// The parse failure's reason becomes the failure reason, beside a fixed description.
platform::Error corruptFileError(const QString& reason)
{
    return platform::Error(platform::CocoaErrorDomain, 259,
                           {{platform::LocalizedFailureReasonKey, reason},
                            {platform::LocalizedDescriptionKey,
                             QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format.")}});
}

// Where a group's text and control words go; a child group starts with its parent's destination.
enum class Destination {
    Text,
    Skip,
    FontTable,
    ColorTable,
    ListTable,
    ListOverrideTable,
    FieldInstruction,
    LevelText,
    LevelMarker,
    Picture,
};

// Compared as a whole in appendToOutput, so attributes are rebuilt only when some field differs
// from the cached state.
struct CharacterState {
    int font = -1;  // -1: the document's default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    // 0 or 1; every underline kind is stored as 1.
    int underline = 0;
    int strike = 0;
    // Index into m_colors; 0 and indexes out of range give no colour attribute.
    int foreground = 0;
    int background = 0;
    // 1 for superscript, -1 for subscript, 0 for neither.
    int superscript = 0;
    double baselineOffset = 0;
    double kern = 0;
    // Index into m_fields; attributesFor turns its instruction into a link.
    int field = -1;  // the field whose result this text is
    // Text a reviewer deleted with changes tracked: not part of the document as it now reads.
    bool deleted = false;

    friend bool operator==(const CharacterState&, const CharacterState&) = default;
};

// Paragraph properties as set by control words; a paragraph takes the state in force at its break.
struct ParagraphState {
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    // Set by the first \tx, which clears the default stops so that only the listed stops remain.
    bool explicitTabs = false;
    TextAlignment nextTabAlignment = TextAlignment::Left;
    // Raw \li and \fi values in points, kept apart so each can be changed alone and the head
    // indents recomputed from both.
    double leftIndent = 0;
    double firstLineOffset = 0;
    // The \ls number; 0 means the paragraph is not in a list.
    int listOverride = 0;
    int listLevel = 0;
};

// The per-group state; pushGroup copies it from the parent, so formatting set inside a group ends
// when the group closes.
struct Group {
    Destination destination = Destination::Text;
    CharacterState character;
    ParagraphState paragraph;
    int unicodeSkip = 1;
    bool ignorableMarked = false;  // "\*" seen at the start of the group
    bool firstControl = true;      // no control word read yet in this group
    int field = -1;                // the field this group belongs to
    int opensStory = 0;            // the story a note's, header's or footer's group reads into
};

struct FontEntry {
    QString name;
    int charset = -1;
};

// One level of a list definition, as read from the list table.
struct ListLevel {
    // The \levelnfc value, passed on to RTFListMarkers when there is no marker.
    int numberFormat = 0;
    qint64 startAt = 1;
    QString marker;      // from a level marker, the editor's own form
    QString levelText;   // from the level text, when there is no marker
};

// A \list entry, matched to paragraphs through the override table by id.
struct ListDefinition {
    qint64 id = 0;
    std::vector<ListLevel> levels;
};

struct Field {
    QString instruction;
};

// A half-open range [start, end) in the story's text, including its closing break.
struct Paragraph {
    qsizetype start = 0;
    qsizetype end = 0;
    ParagraphState state;
};

// Hex digits arrive one at a time: pending holds the high nibble while halfByte is true.
struct PictureBeingRead {
    enum Format { Other, PNG, JPEG } format = Other;
    // The size the document shows it at (twips), and the scale it is shown at (percent).
    QSizeF goal;
    double scaleX = 100;
    double scaleY = 100;
    QByteArray data;
    int pending = 0;
    bool halfByte = false;
    // Once set, it stays set until the next \pict, and the picture is dropped.
    bool tooLarge = false;
};

// A span of text sharing one set of attributes; adjacent runs with equal attributes are merged as
// text is appended.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
    TextAttributes attributes;
};

// Text as it is read: the body, or the notes, the page header or the page footer met on the way.
enum StoryKind { BodyStory, NotesStory, HeaderStory, FooterStory };

// The same fields as the parser's m_text, m_runs, m_paragraphs, m_paragraphStart and
// m_lastParagraphState; switchStory swaps them in and out.
struct Story {
    QString text;
    std::vector<Run> runs;
    std::vector<Paragraph> paragraphs;
    qsizetype paragraphStart = 0;
    ParagraphState lastParagraphState;
};

// Keeps a parameter within int, so the later int(parameter) is exact, e.g. 5000000000 becomes
// 2147483647.
qint64 clampParameter(qint64 value)
{
    return std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// 20 twips to a point: 1440 twips give 72 points.
double twipsToPoints(qint64 twips) { return double(twips) / 20.0; }

// A PostScript-style name "Family-Bold" names the family and the traits.
void splitFontName(const QString& name, QString* family, bool* bold, bool* italic)
{
    *family = name;
    *bold = false;
    *italic = false;
    // A dash at index 0, or no dash at all, leaves the whole name as the family.
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash <= 0)
        return;
    // For example "Helvetica-BoldOblique" gives the family "Helvetica", bold and italic, while
    // "Times-Roman" gives "Times" with neither trait; an unknown suffix such as "Sans-Serif" keeps
    // the whole name.
    const QString style = name.mid(dash + 1);
    static const QStringList known = {QStringLiteral("Bold"),       QStringLiteral("Italic"),
                                      QStringLiteral("Oblique"),    QStringLiteral("BoldItalic"),
                                      QStringLiteral("BoldOblique"), QStringLiteral("Regular"),
                                      QStringLiteral("Roman")};
    if (!known.contains(style))
        return;
    *family = name.left(dash);
    *bold = style.contains(QLatin1String("Bold"));
    *italic = style.contains(QLatin1String("Italic")) || style.contains(QLatin1String("Oblique"));
}

// Meant to be used once: run() parses m_data and builds the result from the state built up along
// the way.
class Parser {
public:
    // Only a reference to the data is kept, so the bytes must outlive the parser.
    Parser(const QByteArray& data, RTFDocumentInfo* info) : m_data(data), m_info(info) {}

    std::optional<AttributedString> run(platform::Error* error);

private:
    bool parse(QString* failure);
    void readControl(qsizetype& pos);
    void handleControlWord(const QByteArray& word, bool hasParameter, qint64 parameter);
    void handleControlSymbol(char symbol, qsizetype& pos);
    bool handleDestination(const QByteArray& word);

    // Callers check first that the stack is not empty.
    Group& group() { return m_stack.back(); }
    void pushGroup();
    void popGroup();

    void addByte(char byte);
    void addUnicode(char16_t unit);
    void flushBytes();
    void emitText(const QString& text);
    void emitCharacter(QChar c) { flushBytes(); emitText(QString(c)); }
    void appendToOutput(const QString& text);
    void addPictureBytes(const QByteArray& bytes);
    void finishPicture();
    void endParagraph();
    bool consumeSkippedCharacter();
    void switchStory(int kind);
    void openStory(Group& group, int kind);
    void closeStory(const ParagraphState& state);
    void closeOpenParagraph();
    void appendStory(Story story);
    void prependStory(Story story);
    Story labelled(Story story, const QString& label) const;
    TextAttributes plainAttributes(const std::vector<Run>& runs) const;
    void assembleStories();

    QString currentConverterName();
    TextAttributes attributesFor(const CharacterState& state);
    QList<TextList> listsFor(const ParagraphState& state);
    void finishListLevelText(ListLevel& level, const QString& text);

    // Not owned; see the constructor.
    const QByteArray& m_data;
    RTFDocumentInfo* m_info;
    std::vector<Group> m_stack;
    bool m_finished = false;

    // Used until \ansicpg, \mac, \pc or \pca sets another code page; font charsets may override
    // it.
    int m_documentCodePage = 1252;
    int m_defaultFont = 0;
    QHash<int, FontEntry> m_fonts;
    // The font table entry being read, committed at ';', at the next \f or when the table's group
    // closes.
    int m_fontBeingRead = 0;
    int m_charsetBeingRead = -1;
    QString m_fontNameBeingRead;
    QList<QColor> m_colors;  // index 0 is the automatic colour (invalid)
    // -1 means this colour entry has not given that component yet.
    int m_red = -1, m_green = -1, m_blue = -1;
    std::vector<ListDefinition> m_lists;
    QHash<int, qint64> m_overrides;  // \ls number to list id
    int m_overrideBeingRead = 0;
    qint64 m_overrideListBeingRead = 0;
    // Cache of created lists keyed by (\ls number, level), so paragraphs of one list share one
    // TextList.
    QHash<QPair<qint64, int>, TextList> m_textLists;
    std::vector<Field> m_fields;
    QString m_levelTextBeingRead;
    PictureBeingRead m_picture;
    int m_pictureCount = 0;

    // Text bytes not yet decoded; they are flushed before any control word or group change, so
    // they decode with the font and code page that were in force when they were read.
    QByteArray m_pendingBytes;
    int m_skipCharacters = 0;
    // The last raw \sl value, which \slmult reinterprets.
    qint64 m_lastLineSpacingTwips = 0;
    ParagraphState m_lastParagraphState;
    // The right edges of the cells of the table row being defined, and the space inside them.
    QList<double> m_cellEdges;
    double m_cellGap = 0;
    // The converter name is looked up again only when the effective code page changes.
    int m_cachedCodePage = -1;
    QString m_cachedConverterName;

    QString m_text;
    std::vector<Run> m_runs;
    // The state that m_cachedAttributes was built from.
    CharacterState m_cachedState;
    TextAttributes m_cachedAttributes;
    bool m_hasCachedAttributes = false;
    std::vector<Paragraph> m_paragraphs;
    // Where the current unfinished paragraph of the current story starts.
    qsizetype m_paragraphStart = 0;

    // The members above hold the story being read; the others wait here.
    std::array<Story, 4> m_stories;
    // Which story's buffers are currently in m_text and the other current-story members.
    int m_story = BodyStory;
    // Set when a story is opened, so a second header or footer is skipped.
    std::array<bool, 4> m_storyRead{};  // only the first header and footer are kept
    // Counts the notes opened from the body and gives \chftn its number.
    int m_noteCount = 0;
};

std::optional<AttributedString> Parser::run(platform::Error* error)
{
    QString failure;
    if (!parse(&failure)) {
        if (error)
            *error = corruptFileError(failure);
        return std::nullopt;
    }
    // m_lastParagraphState holds whatever the story last set, since the group that would have
    // supplied its state never closed.
    if (m_story != BodyStory)
        closeStory(m_lastParagraphState);  // the file ended inside a note, header or footer
    assembleStories();
    // The text after the last paragraph break is a paragraph too.
    if (m_paragraphStart < m_text.size() || m_paragraphs.empty()) {
        // For an empty text this pushes the range [0, 0), which the loop below passes over.
        m_paragraphs.push_back(Paragraph{m_paragraphStart, m_text.size(), m_lastParagraphState});
    }
    // Lone surrogate halves (a broken \u pair) become replacement characters.
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QChar c = m_text.at(i);
        // A valid pair such as D83D followed by DE00 is stepped over whole; a high half without a
        // following low half, or a lone low half, is replaced.
        if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            m_text[i] = QChar(0xFFFD);
    }

    // Runs set the character attributes first, and paragraph styles are then added over them, so a
    // run's attributes never remove a paragraph style.
    AttributedString result(m_text);
    for (const Run& run : m_runs)
        result.setAttributes(run.attributes, Range(run.start, run.length));
    for (const Paragraph& paragraph : m_paragraphs) {
        if (paragraph.end <= paragraph.start)
            continue;
        ParagraphStyle style = paragraph.state.style;
        // Lists come from the paragraph's \ls and \ilvl; they are resolved only now, because the
        // list tables may be read after paragraphs reference them.
        style.textLists = listsFor(paragraph.state);
        result.addAttribute(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(style),
                            Range(paragraph.start, paragraph.end - paragraph.start));
    }
    return result;
}

bool Parser::parse(QString* failure)
{
    qsizetype pos = 0;
    const qsizetype size = m_data.size();
    // Leading whitespace and the UTF-8 byte order mark's bytes (EF, BB, BF) are passed over, in
    // any order, before the signature.
    while (pos < size && (QChar::isSpace(uchar(m_data[pos])) || uchar(m_data[pos]) == 0xEF || uchar(m_data[pos]) == 0xBB
                          || uchar(m_data[pos]) == 0xBF))
        ++pos;
    // The data must begin with "{\rtf" after that; anything else is refused as not RTF.
    if (!m_data.mid(pos, 5).startsWith("{\\rtf")) {
        *failure = QStringLiteral("The data is not RTF.");
        return false;
    }
    // Parsing stops once the outermost group closes, so bytes after it are ignored.
    while (pos < size && !m_finished) {
        const char c = m_data[pos];
        switch (c) {
        case '{':
            ++pos;
            // Pending bytes are decoded before the group changes, so they use the font that was
            // current when they were read.
            flushBytes();
            // Deep nesting is refused rather than pushed, e.g. a file that opens maximumGroupDepth
            // + 1 braces fails here.
            if (int(m_stack.size()) >= RTFDocumentReader::maximumGroupDepth) {
                *failure = QStringLiteral("The RTF groups nest deeper than %1 levels.")
                               .arg(RTFDocumentReader::maximumGroupDepth);
                return false;
            }
            pushGroup();
            break;
        case '}':
            ++pos;
            flushBytes();
            popGroup();
            break;
        case '\\':
            readControl(pos);
            break;
        // Raw line breaks in RTF are only formatting of the source; paragraphs break on \par or on
        // a backslash before a newline.
        case '\r':
        case '\n':
            ++pos;
            break;
        case '\t':
            ++pos;
            if (!m_stack.empty() && !consumeSkippedCharacter())
                emitCharacter(QLatin1Char('\t'));
            break;
        default:
            ++pos;
            // Bytes outside any group, and control characters other than tab, CR and LF, are
            // dropped.
            if (m_stack.empty() || uchar(c) < 0x20)
                break;
            if (!consumeSkippedCharacter())
                addByte(c);
            break;
        }
    }
    flushBytes();
    return true;
}

void Parser::pushGroup()
{
    // The child inherits destination, character and paragraph state; the top group starts from the
    // defaults.
    Group next = m_stack.empty() ? Group{} : group();
    next.ignorableMarked = false;
    next.firstControl = true;
    // Cleared so that only the group that opened a story closes it.
    next.opensStory = 0;
    m_stack.push_back(next);
    m_skipCharacters = 0;
}

void Parser::popGroup()
{
    if (m_stack.empty())
        return;
    // A copy, because pop_back destroys the group that is still needed below.
    const Group closing = group();
    // Tables that commit their last entry at the group's end.
    if (closing.destination == Destination::FontTable && !m_fontNameBeingRead.trimmed().isEmpty()) {
        m_fonts.insert(m_fontBeingRead, FontEntry{m_fontNameBeingRead.trimmed(), m_charsetBeingRead});
        m_fontNameBeingRead.clear();
    }
    // The level text is stored on the last level read, once its group ends.
    if (closing.destination == Destination::LevelText && !m_lists.empty() && !m_lists.back().levels.empty()) {
        m_lists.back().levels.back().levelText = m_levelTextBeingRead;
        m_levelTextBeingRead.clear();
    }
    m_stack.pop_back();
    m_skipCharacters = 0;
    // The story is closed with the paragraph state of the group that opened it, after that group
    // is gone.
    if (closing.opensStory)
        closeStory(closing.paragraph);
    // Only the group that leaves the Picture destination finishes the picture, so a nested group
    // that inherited Picture does not cut it short.
    if (closing.destination == Destination::Picture && (m_stack.empty() || group().destination != Destination::Picture))
        finishPicture();
    if (m_stack.empty())
        m_finished = true;  // the document's outermost group closed
}

bool Parser::consumeSkippedCharacter()
{
    if (m_skipCharacters <= 0)
        return false;
    --m_skipCharacters;
    return true;
}

void Parser::readControl(qsizetype& pos)
{
    const qsizetype size = m_data.size();
    ++pos;  // the backslash
    // A backslash at the end of the data is ignored.
    if (pos >= size)
        return;
    const char first = m_data[pos];
    // A non-letter after the backslash is a control symbol; pos is moved past it first, so \'
    // reads its hex digits from the new position.
    if (!std::isalpha(uchar(first))) {
        ++pos;
        handleControlSymbol(first, pos);
        return;
    }
    QByteArray word;
    while (pos < size && std::isalpha(uchar(m_data[pos]))) {
        if (word.size() < kMaximumControlWordLength)
            word += m_data[pos];
        ++pos;
    }
    bool hasParameter = false;
    bool negative = false;
    qint64 parameter = 0;
    // '-' counts as a sign only when a digit follows it.
    if (pos < size && m_data[pos] == '-' && pos + 1 < size && std::isdigit(uchar(m_data[pos + 1]))) {
        negative = true;
        ++pos;
    }
    while (pos < size && std::isdigit(uchar(m_data[pos]))) {
        hasParameter = true;
        // Digits past 2^40 are still consumed but no longer accumulated, so the value cannot
        // overflow before the clamp.
        if (parameter < qint64(1) << 40)
            parameter = parameter * 10 + (m_data[pos] - '0');
        ++pos;
    }
    if (negative)
        parameter = -parameter;
    parameter = clampParameter(parameter);
    // A single space after a control word is its delimiter and is not text.
    if (pos < size && m_data[pos] == ' ')
        ++pos;
    if (m_stack.empty())
        return;
    // \bin is handled before the skip check, so its bytes are always passed over whatever the
    // destination; inside a picture at most maximumContentsSize + 1 bytes are kept, enough for
    // addPictureBytes to see the limit was passed.
    if (word == "bin") {
        // Binary data: never read as text; a picture's bytes.
        flushBytes();
        // The length is clamped to the bytes that remain, so pos never passes the end.
        const qint64 length = std::clamp<qint64>(parameter, 0, size - pos);
        if (group().destination == Destination::Picture)
            addPictureBytes(m_data.mid(pos, std::min<qint64>(length, TextAttachment::maximumContentsSize + 1)));
        pos += length;
        return;
    }
    if (word == "u") {
        if (!hasParameter || parameter == 0)
            return;
        flushBytes();
        consumeSkippedCharacter();
        addUnicode(char16_t(parameter < 0 ? parameter + 65536 : parameter));
        m_skipCharacters = group().unicodeSkip;
        return;
    }
    // A control word can itself be a fallback character, and is then ignored.
    if (consumeSkippedCharacter())
        return;
    flushBytes();
    const bool wasFirst = group().firstControl;
    group().firstControl = false;
    // Destination words are recognized only as a group's first control word.
    if (wasFirst && handleDestination(word))
        return;
    if (group().ignorableMarked && wasFirst) {
        // "\*" before a destination this reader does not know: the group is skipped.
        group().destination = Destination::Skip;
        return;
    }
    handleControlWord(word, hasParameter, parameter);
}

void Parser::handleControlSymbol(char symbol, qsizetype& pos)
{
    if (m_stack.empty())
        return;
    switch (symbol) {
    // \* and \' are checked before the skip, since \* is not a character and \' is one byte that
    // counts as one fallback.
    case '*':
        group().ignorableMarked = true;
        return;
    case '\'': {
        const QByteArray hex = m_data.mid(pos, 2);
        bool ok = false;
        // Without two hex digits nothing more is consumed and the symbol adds nothing.
        const int value = hex.size() == 2 ? hex.toInt(&ok, 16) : 0;
        if (ok) {
            pos += 2;
            if (!consumeSkippedCharacter())
                addByte(char(value));
        }
        return;
    }
    default:
        break;
    }
    if (consumeSkippedCharacter())
        return;
    switch (symbol) {
    // Escaped braces and backslashes are literal bytes and decode with the text around them.
    case '\\':
    case '{':
    case '}':
        addByte(symbol);
        break;
    case '~':
        // \~ gives a no-break space, \_ a non-breaking hyphen and \- a soft hyphen.
        emitCharacter(QChar(0x00A0));
        break;
    case '_':
        emitCharacter(QChar(0x2011));
        break;
    case '-':
        emitCharacter(QChar(0x00AD));
        break;
    // A backslash before a raw line break ends the paragraph, as \par does.
    case '\n':
    case '\r':
        flushBytes();
        endParagraph();
        break;
    case '\t':
        emitCharacter(QLatin1Char('\t'));
        break;
    default:
        break;
    }
}

// Returns true when the word set or confirmed the group's destination; false hands the word to
// handleControlWord.
bool Parser::handleDestination(const QByteArray& word)
{
    Group& g = group();
    // Every first word inside a skipped group is swallowed, so none of its content is read.
    if (g.destination == Destination::Skip)
        return true;
    static const QList<QByteArray> skipped = {
        "info",      "object",    "stylesheet", "headerl",   "headerf",  "footerl",   "footerf",
        "annotation", "pntext",  "pn",
        "shp",       "nonshppict", "xmlnstbl", "rsidtbl",    "themedata",  "colorschememapping",
        "latentstyles", "datastore", "generator", "expandedcolortbl", "listname", "levelnumbers",
        "fonttbl_alt", "falt", "panose", "bkmkstart", "bkmkend", "filetbl", "revtbl", "pgdsctbl", "atnid",
        "atnauthor", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "template", "userprops",
        "docvar", "mmathPr", "wgrffmtfilter", "passwordhash", "protusertbl", "ud"};
    // The groups that only say where their content goes.
    static const std::pair<QByteArray, Destination> plainDestinations[] = {
        {"fonttbl", Destination::FontTable},
        {"colortbl", Destination::ColorTable},
        {"listtable", Destination::ListTable},
        {"listoverridetable", Destination::ListOverrideTable},
        {"fldinst", Destination::FieldInstruction},
    };
    for (const auto& [name, destination] : plainDestinations) {
        if (word == name) {
            g.destination = destination;
            return true;
        }
    }
    // The note story is opened only from the body; inside another story the note text is read in
    // place.
    if (word == "footnote") {
        // Footnotes and endnotes are gathered after the text, numbered in one sequence by
        // their marks; a note inside a note or a page header stays where it is, and a deleted
        // note goes with its deleted mark.
        if (g.destination != Destination::Text || g.character.deleted)
            g.destination = Destination::Skip;
        else if (m_story == BodyStory) {
            openStory(g, NotesStory);
            ++m_noteCount;
        }
        return true;
    }
    if (word == "header" || word == "headerr" || word == "footer" || word == "footerr") {
        // The page header and footer of every page (or of right-hand pages) open and close the
        // text; first-page and left-hand ones, and those of later sections, repeat them.
        const int kind = word.startsWith("header") ? HeaderStory : FooterStory;
        // Skipped when the group is not in text, when another story is open, or when a story of
        // this kind was read before.
        if (g.destination != Destination::Text || m_story != BodyStory || m_storyRead[kind])
            g.destination = Destination::Skip;
        else
            openStory(g, kind);
        return true;
    }
    // The group stays as it was, so the \pict inside it can set Picture.
    if (word == "shppict")
        return true;  // holds the picture proper; "nonshppict" holds a stand-in, skipped
    if (word == "pict") {
        g.destination = Destination::Picture;
        // Each \pict starts with a fresh picture, so \picscalex and the rest start from their
        // defaults.
        m_picture = PictureBeingRead{};
        return true;
    }
    if (word == "field") {
        // The field's instruction and result groups are its children and find it here.
        m_fields.push_back(Field{});
        // Child groups copy g.field in pushGroup, which is how \fldinst and \fldrslt find this
        // field.
        g.field = int(m_fields.size()) - 1;
        g.destination = Destination::Text;
        return true;
    }
    if (word == "fldrslt") {
        g.destination = Destination::Text;
        // Result text carries the field index, and attributesFor turns it into a link.
        g.character.field = g.field;
        return true;
    }
    // \levelmarker and \leveltext count only inside the list table, where \listlevel has already
    // made the level they fill.
    if (word == "levelmarker" && g.destination == Destination::ListTable) {
        g.destination = Destination::LevelMarker;
        return true;
    }
    if (word == "leveltext" && g.destination == Destination::ListTable) {
        g.destination = Destination::LevelText;
        m_levelTextBeingRead.clear();
        return true;
    }
    if (skipped.contains(word)) {
        g.destination = Destination::Skip;
        return true;
    }
    return false;
}

void Parser::handleControlWord(const QByteArray& word, bool hasParameter, qint64 parameter)
{
    Group& g = group();
    // Exact, because readControl clamped the parameter to the int range.
    const int value = int(parameter);
    const int flag = hasParameter ? value : 1;  // "\b" is "\b1"; "\b0" turns it off

    // Inside a picture every other word is ignored; the image's own pixel size comes from the data
    // in finishPicture.
    if (g.destination == Destination::Picture) {
        // The picture's own words: its form, and the size it is shown at; its pixels' size
        // comes from the picture itself.
        if (word == "picwgoal") m_picture.goal.setWidth(double(parameter));
        else if (word == "pichgoal") m_picture.goal.setHeight(double(parameter));
        else if (word == "picscalex") m_picture.scaleX = double(parameter);
        else if (word == "picscaley") m_picture.scaleY = double(parameter);
        else if (word == "pngblip") m_picture.format = PictureBeingRead::PNG;
        else if (word == "jpegblip") m_picture.format = PictureBeingRead::JPEG;
        else if (word.endsWith("blip") || word.endsWith("metafile") || word.endsWith("bitmap"))
            m_picture.format = PictureBeingRead::Other;
        return;
    }

    // Document-wide values, wherever they stand.
    if (word == "ansicpg") { m_documentCodePage = value; return; }
    if (word == "mac") { m_documentCodePage = 10000; return; }
    if (word == "pc") { m_documentCodePage = 437; return; }
    if (word == "pca") { m_documentCodePage = 850; return; }
    if (word == "deff") { m_defaultFont = value; return; }
    if (word == "uc") { g.unicodeSkip = std::clamp(value, 0, 10); return; }
    if (m_info) {
        // Clamped to 0..633600 twips, i.e. 0..31680 points, e.g. \paperw12240 gives 612.
        const double points = twipsToPoints(std::clamp(parameter, qint64(0), qint64(31680 * 20)));
        if (word == "paperw" || word == "paperh") {
            // When only one dimension is given the other keeps 612 or 792, e.g. \paperh15840 alone
            // gives 612 by 792.
            QSizeF size = m_info->paperSize.value_or(QSizeF(612, 792));
            (word == "paperw" ? size.rwidth() : size.rheight()) = points;
            m_info->paperSize = size;
            return;
        }
        if (word == "margl" || word == "margr" || word == "margt" || word == "margb") {
            // QMarginsF takes left, top, right, bottom, so the defaults are 90 at the sides and 72
            // at top and bottom.
            QMarginsF margins = m_info->margins.value_or(QMarginsF(90, 72, 90, 72));
            if (word == "margl") margins.setLeft(points);
            else if (word == "margr") margins.setRight(points);
            else if (word == "margt") margins.setTop(points);
            else margins.setBottom(points);
            m_info->margins = margins;
            return;
        }
        if (word == "deftab") {
            m_info->defaultTabInterval = points;
            return;
        }
    }

    // Control words in these destinations are ignored; the table destinations read only their own
    // words.
    switch (g.destination) {
    case Destination::Skip:
    case Destination::LevelMarker:
    case Destination::LevelText:
    case Destination::FieldInstruction:
        return;
    case Destination::FontTable:
        // A new \f commits the previous entry when its name was never ended by a ';'.
        if (word == "f") {
            if (!m_fontNameBeingRead.trimmed().isEmpty())
                m_fonts.insert(m_fontBeingRead, FontEntry{m_fontNameBeingRead.trimmed(), m_charsetBeingRead});
            m_fontBeingRead = value;
            m_charsetBeingRead = -1;
            m_fontNameBeingRead.clear();
        } else if (word == "fcharset") {
            m_charsetBeingRead = value;
        }
        return;
    case Destination::ColorTable:
        // Each component is clamped to 0..255 and waits for the ';' that ends the entry.
        if (word == "red") m_red = std::clamp(value, 0, 255);
        else if (word == "green") m_green = std::clamp(value, 0, 255);
        else if (word == "blue") m_blue = std::clamp(value, 0, 255);
        return;
    case Destination::ListTable:
        if (word == "list") {
            m_lists.push_back(ListDefinition{});
        } else if (word == "listlevel") {
            // A \listlevel before any \list makes a list with id 0 to hold it.
            if (m_lists.empty())
                m_lists.push_back(ListDefinition{});
            // At most 9 levels per list; later levels are ignored, and the words for them then set
            // the ninth.
            if (m_lists.back().levels.size() < 9)
                m_lists.back().levels.push_back(ListLevel{});
        } else if (word == "listid") {
            if (!m_lists.empty())
                m_lists.back().id = parameter;
        } else if (!m_lists.empty() && !m_lists.back().levels.empty()) {
            ListLevel& level = m_lists.back().levels.back();
            if (word == "levelnfc" || word == "levelnfcn")
                level.numberFormat = value;
            else if (word == "levelstartat")
                level.startAt = parameter;
        }
        return;
    case Destination::ListOverrideTable:
        // An override's \listid comes before its \ls, which maps the \ls number to that list.
        if (word == "listoverride") {
            m_overrideListBeingRead = 0;
        } else if (word == "listid") {
            m_overrideListBeingRead = parameter;
        } else if (word == "ls") {
            m_overrides.insert(value, m_overrideListBeingRead);
        }
        return;
    case Destination::Text:
        break;
    }

    CharacterState& c = g.character;
    ParagraphState& p = g.paragraph;
    // Characters.
    // A deleted paragraph mark joins its paragraph to the next; table cells and rows keep
    // their shape whatever was deleted in them.
    if (word == "par" || word == "sect") {
        if (!c.deleted)
            endParagraph();
        return;
    }
    if (word == "line") { emitCharacter(QChar(0x2028)); return; }
    if (word == "tab") { emitCharacter(QLatin1Char('\t')); return; }
    // Appended directly rather than through emitText, so the tab goes in whatever the group's
    // destination and deleted state.
    if (word == "cell") { appendToOutput(QStringLiteral("\t")); return; }
    if (word == "row") {
        // A row is one paragraph, its cells separated by tabs. The row's cell edges are its tab
        // stops, so that each cell starts in its column, or past it, but never against the text
        // before it: a tab to the next default stop may be a hair wide.
        if (!m_cellEdges.isEmpty()) {
            p.style.tabStops.clear();
            // The last edge is the row's right end and gives no stop. For example edges 2880,
            // 5760, 8640 twips with \trgaph108 give stops at 144 + 5.4 = 149.4 and 288 + 5.4 =
            // 293.4; a stop not past the previous one is left out.
            for (qsizetype i = 0; i + 1 < m_cellEdges.size(); ++i)
                if (p.style.tabStops.isEmpty() || m_cellEdges.at(i) + m_cellGap > p.style.tabStops.last().location)
                    p.style.tabStops.append(TextTab{m_cellEdges.at(i) + m_cellGap, TextAlignment::Left});
            p.explicitTabs = true;
        }
        endParagraph();
        return;
    }
    if (word == "page") { emitCharacter(QChar(0x000C)); return; }
    if (word == "chftn") {
        // The automatic number of a note's mark: the next note's in the text, the note's own in it.
        flushBytes();
        // For example, after two notes the third mark in the body reads 3; inside that note
        // m_noteCount is already 3, so the note's own mark matches.
        emitText(QString::number(m_story == NotesStory ? m_noteCount : m_noteCount + 1));
        return;
    }
    if (word == "emdash") { emitCharacter(QChar(0x2014)); return; }
    if (word == "endash") { emitCharacter(QChar(0x2013)); return; }
    if (word == "bullet") { emitCharacter(QChar(0x2022)); return; }
    if (word == "lquote") { emitCharacter(QChar(0x2018)); return; }
    if (word == "rquote") { emitCharacter(QChar(0x2019)); return; }
    if (word == "ldblquote") { emitCharacter(QChar(0x201C)); return; }
    if (word == "rdblquote") { emitCharacter(QChar(0x201D)); return; }
    if (word == "emspace") { emitCharacter(QChar(0x2003)); return; }
    if (word == "enspace") { emitCharacter(QChar(0x2002)); return; }
    if (word == "qmspace") { emitCharacter(QChar(0x2005)); return; }
    if (word == "zwj") { emitCharacter(QChar(0x200D)); return; }
    if (word == "zwnj") { emitCharacter(QChar(0x200C)); return; }
    if (word == "ltrmark") { emitCharacter(QChar(0x200E)); return; }
    if (word == "rtlmark") { emitCharacter(QChar(0x200F)); return; }

    // Character formatting.
    if (word == "plain") {
        // The field index survives \plain, so the rest of a field's result stays linked.
        const int field = c.field;
        c = CharacterState{};
        c.field = field;
        return;
    }
    // Tracked changes read as the document stands once they are accepted: deleted text is
    // left out, inserted text ("\revised") is ordinary text.
    if (word == "deleted") { c.deleted = flag != 0; return; }
    if (word == "f") { c.font = value; return; }
    // Capped at 3276 half-points, i.e. 1638 pt.
    if (word == "fs") { c.halfPoints = value > 0 ? std::min(value, 3276) : kDefaultHalfPoints; return; }
    if (word == "b") { c.bold = flag != 0; return; }
    if (word == "i") { c.italic = flag != 0; return; }
    if (word == "ul" || word == "uld" || word == "uldash" || word == "uldb" || word == "ulth" || word == "ulw"
        || word == "ulwave") {
        c.underline = flag != 0 ? 1 : 0;
        return;
    }
    if (word == "ulnone") { c.underline = 0; return; }
    if (word == "strike" || word == "striked") { c.strike = flag != 0 ? 1 : 0; return; }
    // Negative indexes become 0, the automatic colour.
    if (word == "cf") { c.foreground = std::max(value, 0); return; }
    if (word == "cb" || word == "highlight" || word == "chcbpat") { c.background = std::max(value, 0); return; }
    if (word == "super") { c.superscript = 1; return; }
    if (word == "sub") { c.superscript = -1; return; }
    if (word == "nosupersub") { c.superscript = 0; c.baselineOffset = 0; return; }
    if (word == "up") { c.baselineOffset = std::clamp(value, -3276, 3276) / 2.0; return; }
    if (word == "dn") { c.baselineOffset = -std::clamp(value, -3276, 3276) / 2.0; return; }
    // \expndtw is in twips (\expndtw40 is 2 points); \expnd is in quarter-points (\expnd8 is 2
    // points).
    if (word == "expndtw") { c.kern = std::clamp(value, -31680, 31680) / 20.0; return; }
    if (word == "expnd") { c.kern = std::clamp(value, -31680, 31680) / 4.0; return; }

    // Paragraph formatting.
    const double points = twipsToPoints(std::clamp(parameter, qint64(-31680 * 20), qint64(31680 * 20)));
    if (word == "pard") { p = ParagraphState{}; return; }
    // Cell edges stay in force for later rows until the next \trowd.
    if (word == "trowd") {
        m_cellEdges.clear();
        m_cellGap = 0;
        return;
    }
    if (word == "cellx") {
        // At most 64 cell edges per row; a negative edge counts as 0.
        if (m_cellEdges.size() < 64)
            m_cellEdges.append(std::max(0.0, points));
        return;
    }
    if (word == "trgaph") { m_cellGap = std::max(0.0, points); return; }
    if (word == "ql") { p.style.alignment = TextAlignment::Left; return; }
    if (word == "qr") { p.style.alignment = TextAlignment::Right; return; }
    if (word == "qc") { p.style.alignment = TextAlignment::Center; return; }
    if (word == "qj") { p.style.alignment = TextAlignment::Justified; return; }
    if (word == "qnatural") { p.style.alignment = TextAlignment::Natural; return; }
    // For example \li720\fi-360 gives a head indent of 36 and a first-line indent of 18; either
    // result is clamped to 0 if negative.
    if (word == "li" || word == "fi") {
        (word == "li" ? p.leftIndent : p.firstLineOffset) = points;
        p.style.headIndent = std::max(0.0, p.leftIndent);
        p.style.firstLineHeadIndent = std::max(0.0, p.leftIndent + p.firstLineOffset);
        return;
    }
    // Stored as a negative tail indent, measured from the trailing edge: \ri720 gives -36.
    if (word == "ri") { p.style.tailIndent = points > 0 ? -points : 0; return; }
    if (word == "sb") { p.style.paragraphSpacingBefore = std::max(0.0, points); return; }
    if (word == "sa") { p.style.paragraphSpacing = std::max(0.0, points); return; }
    // A positive value is a minimum height, a negative one an exact height of its magnitude, and 0
    // clears both bounds.
    if (word == "sl") {
        // The value is kept until \slmult says how to read it; alone it is an "at least" height.
        if (parameter == 0) {
            p.style.minimumLineHeight = p.style.maximumLineHeight = 0;
        } else if (parameter > 0) {
            p.style.minimumLineHeight = points;
        } else {
            p.style.minimumLineHeight = p.style.maximumLineHeight = -points;
        }
        m_lastLineSpacingTwips = parameter;
        return;
    }
    if (word == "slmult") {
        if (flag != 0 && m_lastLineSpacingTwips > 0) {
            // \sl360\slmult1 gives a multiple of 360 / 240 = 1.5, and the fixed heights set by \sl
            // are cleared.
            p.style.lineHeightMultiple = double(m_lastLineSpacingTwips) / 240.0;
            p.style.minimumLineHeight = p.style.maximumLineHeight = 0;
        }
        return;
    }
    if (word == "slleading") { p.style.lineSpacing = std::max(0.0, points); return; }
    if (word == "slmaximum") { p.style.maximumLineHeight = std::max(0.0, points); return; }
    if (word == "slminimum") { p.style.minimumLineHeight = std::max(0.0, points); return; }
    if (word == "pardeftab") { p.style.defaultTabInterval = std::max(0.0, points); return; }
    if (word == "tqr") { p.nextTabAlignment = TextAlignment::Right; return; }
    if (word == "tqc") { p.nextTabAlignment = TextAlignment::Center; return; }
    // Decimal tabs are read as right-aligned tabs.
    if (word == "tqdec") { p.nextTabAlignment = TextAlignment::Right; return; }
    // \tx and \tb add a stop; the alignment set by \tqr or \tqc applies only to that stop and then
    // goes back to left.
    if (word == "tx" || word == "tb") {
        if (!p.explicitTabs) {
            p.style.tabStops.clear();
            p.explicitTabs = true;
        }
        // At most 256 stops; negative positions are ignored.
        if (p.style.tabStops.size() < 256 && points >= 0)
            p.style.tabStops.append(TextTab{points, p.nextTabAlignment});
        p.nextTabAlignment = TextAlignment::Left;
        return;
    }
    if (word == "ls") { p.listOverride = value; return; }
    // Levels are 0..8, the nine levels a list definition can hold.
    if (word == "ilvl") { p.listLevel = std::clamp(value, 0, 8); return; }
}

QString Parser::currentConverterName()
{
    int codePage = m_documentCodePage;
    if (!m_stack.empty()) {
        // The group's font, or the document's default font when none is set, decides the charset.
        const int fontNumber = group().character.font >= 0 ? group().character.font : m_defaultFont;
        const auto it = m_fonts.constFind(fontNumber);
        // Charset 1, an unset charset and fonts missing from the table all keep the document's
        // code page.
        if (it != m_fonts.constEnd() && it->charset >= 0 && it->charset != 1) {
            const int fromCharset = CodePageText::codePageForFontCharset(it->charset);
            // A Western font in a document of another code page follows the document.
            if (fromCharset != 0 && !(it->charset == 0 && m_documentCodePage != 1252))
                codePage = fromCharset;
        }
    }
    // Repeated flushes under one code page reuse the cached name.
    if (codePage == m_cachedCodePage)
        return m_cachedConverterName;
    m_cachedCodePage = codePage;
    m_cachedConverterName = CodePageText::converterNameForCodePage(codePage);
    if (m_cachedConverterName.isEmpty())
        m_cachedConverterName = QStringLiteral("windows-1252");
    return m_cachedConverterName;
}

void Parser::addByte(char byte)
{
    if (group().destination == Destination::Picture) {
        // Only hex digits make up picture data; the line breaks and spaces between them are
        // skipped.
        if (!std::isxdigit(uchar(byte)))
            return;
        // Two digits make one byte, e.g. '8' then '9' give 0x89.
        const int nibble = std::isdigit(uchar(byte)) ? byte - '0' : (std::tolower(uchar(byte)) - 'a' + 10);
        if (m_picture.halfByte) {
            addPictureBytes(QByteArray(1, char((m_picture.pending << 4) | nibble)));
        } else {
            m_picture.pending = nibble;
        }
        m_picture.halfByte = !m_picture.halfByte;
        return;
    }
    m_pendingBytes += byte;
}

void Parser::addPictureBytes(const QByteArray& bytes)
{
    // Passing the limit drops everything gathered so far, and tooLarge keeps later bytes out.
    if (m_picture.data.size() + bytes.size() > TextAttachment::maximumContentsSize) {
        m_picture.tooLarge = true;
        m_picture.data.clear();
    }
    if (!m_picture.tooLarge)
        m_picture.data += bytes;
}

void Parser::finishPicture()
{
    // Pictures in the forms Qt reads become attachments; metafiles and device-dependent
    // bitmaps, and pictures past the size bound, are passed over.
    const char* format = m_picture.format == PictureBeingRead::PNG    ? "png"
                         : m_picture.format == PictureBeingRead::JPEG ? "jpg"
                                                                       : nullptr;
    // Runs after the picture group has been popped, so group() is the enclosing one: the picture
    // is kept only when that group is body text that is not deleted.
    if (!format || m_picture.tooLarge || m_picture.data.isEmpty() || m_stack.empty()
        || group().destination != Destination::Text || group().character.deleted)
        return;
    QBuffer buffer(&m_picture.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // QImageReader reads only the header for the size; an image it cannot read gives an invalid
    // size and is dropped.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return;
    ++m_pictureCount;
    TextAttachment attachment{QStringLiteral("Picture %1.%2").arg(m_pictureCount).arg(QLatin1String(format)),
                              m_picture.data, size};
    // There are 1440 twips to an inch, so this converts twips into attachment units.
    constexpr double unitsPerTwip = TextAttachment::unitsPerInch / 1440;
    // With no goal size, the pixel size stands in for it, converted to twips, so the \picscale
    // values still apply. For example a goal of 2880 by 1440 twips at 50% shows at 1440 by 720
    // twips, one inch by half an inch.
    const QSizeF goal = m_picture.goal.isEmpty() ? QSizeF(size) / unitsPerTwip : m_picture.goal;
    attachment.displaySize = TextAttachment::displaySizeIfSound(
        QSizeF(goal.width() * m_picture.scaleX / 100, goal.height() * m_picture.scaleY / 100) * unitsPerTwip);
    TextAttributes attributes = attributesFor(group().character);
    attributes.insert(TextAttribute::Attachment, QVariant::fromValue(attachment));
    m_lastParagraphState = group().paragraph;
    // The attachment takes one character in a run of its own.
    m_runs.push_back(Run{m_text.size(), 1, attributes});
    m_text += QChar(attachmentCharacter);
    m_picture = PictureBeingRead{};
}

void Parser::addUnicode(char16_t unit)
{
    flushBytes();
    emitText(QString(QChar(unit)));
}

void Parser::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    QByteArray bytes;
    // Swapping empties m_pendingBytes before emitText, so nothing is decoded twice.
    bytes.swap(m_pendingBytes);
    bool ascii = true;
    for (char b : bytes) {
        if (uchar(b) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Pure ASCII needs no code page and is taken as Latin-1.
    if (ascii) {
        emitText(QString::fromLatin1(bytes));
        return;
    }
    // If decoding fails, the bytes are taken as Latin-1 instead.
    emitText(CodePageText::decode(bytes, currentConverterName()).value_or(QString::fromLatin1(bytes)));
}

void Parser::emitText(const QString& text)
{
    if (m_stack.empty() || text.isEmpty())
        return;
    Group& g = group();
    switch (g.destination) {
    case Destination::Skip:
        return;
    case Destination::Text:
        // Deleted text is dropped here; \cell and \row bypass this check by calling appendToOutput
        // or endParagraph directly.
        if (!g.character.deleted)
            appendToOutput(text);
        return;
    case Destination::FieldInstruction:
        // A field instruction is capped at 4096 characters, a level marker and level text at 64,
        // and a font name at 256.
        if (g.field >= 0 && m_fields[g.field].instruction.size() < 4096)
            m_fields[g.field].instruction += text;
        return;
    case Destination::LevelMarker:
        if (!m_lists.empty() && !m_lists.back().levels.empty() && m_lists.back().levels.back().marker.size() < 64)
            m_lists.back().levels.back().marker += text;
        return;
    case Destination::LevelText:
        if (m_levelTextBeingRead.size() < 64)
            m_levelTextBeingRead += text;
        return;
    case Destination::ListTable:
    case Destination::ListOverrideTable:
        return;
    case Destination::FontTable:
        for (QChar ch : text) {
            // ';' ends a font entry; a blank name commits nothing but is still cleared.
            if (ch == QLatin1Char(';')) {
                if (!m_fontNameBeingRead.trimmed().isEmpty())
                    m_fonts.insert(m_fontBeingRead, FontEntry{m_fontNameBeingRead.trimmed(), m_charsetBeingRead});
                m_fontNameBeingRead.clear();
            } else if (m_fontNameBeingRead.size() < 256) {
                m_fontNameBeingRead += ch;
            }
        }
        return;
    case Destination::ColorTable:
        for (QChar ch : text) {
            if (ch != QLatin1Char(';'))
                continue;
            // An entry with no components is the automatic colour, kept as an invalid colour so
            // indexes stay aligned: in "{\colortbl;\red255\green0\blue0;}" index 0 is automatic
            // and index 1 is red.
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_colors.append(QColor());
            else
                m_colors.append(QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
            m_red = m_green = m_blue = -1;
        }
        return;
    }
}

void Parser::appendToOutput(const QString& text)
{
    const CharacterState& state = group().character;
    // Attributes are rebuilt only when the character state changed since the last append.
    if (!m_hasCachedAttributes || !(state == m_cachedState)) {
        m_cachedAttributes = attributesFor(state);
        m_cachedState = state;
        m_hasCachedAttributes = true;
    }
    const qsizetype start = m_text.size();
    m_text += text;
    // The paragraph's properties are those in force at its end; a last paragraph without a
    // break ends where its last character was read.
    m_lastParagraphState = group().paragraph;
    // Text that continues the last run with equal attributes lengthens that run instead of adding
    // a new one.
    if (!m_runs.empty() && m_runs.back().start + m_runs.back().length == start
        && m_runs.back().attributes == m_cachedAttributes) {
        m_runs.back().length += text.size();
    } else {
        m_runs.push_back(Run{start, text.size(), m_cachedAttributes});
    }
}

void Parser::switchStory(int kind)
{
    // Swapping moves buffers without copying; after the first exchange the current buffers are
    // empty, and the second loads the target story.
    auto exchange = [this](Story& other) {
        std::swap(m_text, other.text);
        std::swap(m_runs, other.runs);
        std::swap(m_paragraphs, other.paragraphs);
        std::swap(m_paragraphStart, other.paragraphStart);
        std::swap(m_lastParagraphState, other.lastParagraphState);
    };
    // For example, opening the notes from the body stores the body in slot 0 and loads whatever
    // notes text was gathered before, so all notes share one story.
    exchange(m_stories[m_story]);  // puts the current story away
    exchange(m_stories[kind]);
    m_story = kind;
}

void Parser::openStory(Group& group, int kind)
{
    group.opensStory = kind;
    // Marked on open, so a later header or footer of the same kind is skipped.
    m_storyRead[kind] = true;
    switchStory(kind);
}

void Parser::closeStory(const ParagraphState& state)
{
    // A story read ends its paragraph, so what comes next in it starts a paragraph of its own.
    if (m_paragraphStart < m_text.size()) {
        const qsizetype start = m_text.size();
        m_text += QLatin1Char('\n');
        // The closing newline joins the last run when that run ends at the text's end.
        if (!m_runs.empty() && m_runs.back().start + m_runs.back().length == start)
            ++m_runs.back().length;
        m_paragraphs.push_back(Paragraph{m_paragraphStart, m_text.size(), state});
        m_paragraphStart = m_text.size();
    }
    switchStory(BodyStory);
}

TextAttributes Parser::plainAttributes(const std::vector<Run>& runs) const
{
    // The first run's attributes, without those that should not spread to added text such as a
    // rule, a label or a break.
    TextAttributes plain = runs.empty() ? TextAttributes{} : runs.front().attributes;
    for (const QString& name : {TextAttribute::Attachment, TextAttribute::Link, TextAttribute::Superscript,
                                TextAttribute::BaselineOffset, TextAttribute::BackgroundColor})
        plain.remove(name);
    return plain;
}

void Parser::closeOpenParagraph()
{
    // Nothing to close when the last paragraph was already ended by a break.
    if (m_paragraphStart >= m_text.size())
        return;
    // The added break gets plain attributes, so it carries no link, picture or background.
    m_runs.push_back(Run{m_text.size(), 1, plainAttributes(m_runs)});
    m_text += QLatin1Char('\n');
    m_paragraphs.push_back(Paragraph{m_paragraphStart, m_text.size(), m_lastParagraphState});
    m_paragraphStart = m_text.size();
}

Story Parser::labelled(Story story, const QString& label) const
{
    qsizetype textStart = 0;
    // Leading whitespace that is not a line break is replaced by the label.
    while (textStart < story.text.size() && story.text.at(textStart).isSpace() && story.text.at(textStart) != u'\n')
        ++textStart;
    // For example "  Page\n" with the label "Header: " (8 characters): textStart is 2 and shift is
    // 6, the text becomes "Header: Page\n", and the run [0, 7) becomes [8, 13).
    story.text.replace(0, textStart, label);
    const qsizetype shift = label.size() - textStart;
    std::vector<Run> runs{Run{0, label.size(), plainAttributes(story.runs)}};
    for (Run& run : story.runs) {
        // Runs that lay wholly in the removed whitespace end up with length 0 or less and are
        // dropped.
        const qsizetype end = std::max(run.start + run.length, textStart);
        run.start = std::max(run.start, textStart) + shift;
        run.length = end + shift - run.start;
        if (run.length > 0)
            runs.push_back(std::move(run));
    }
    story.runs = std::move(runs);
    for (Paragraph& paragraph : story.paragraphs) {
        // The first paragraph grows to include the label, so it starts at 0.
        paragraph.start = paragraph.start <= textStart ? 0 : paragraph.start + shift;
        paragraph.end += shift;
    }
    story.paragraphStart += shift;
    return story;
}

void Parser::appendStory(Story story)
{
    // The story's last paragraph break is the text's end.
    if (story.text.endsWith(QLatin1Char('\n'))) {
        // The trailing break is removed, so the story's last paragraph stays open and run() closes
        // it as the document's last paragraph.
        story.text.chop(1);
        // The last run loses the removed character and is dropped if nothing is left.
        if (!story.runs.empty() && --story.runs.back().length == 0)
            story.runs.pop_back();
        if (!story.paragraphs.empty()) {
            // The reopened paragraph becomes the current one again, with the state it had.
            story.paragraphStart = story.paragraphs.back().start;
            story.lastParagraphState = story.paragraphs.back().state;
            story.paragraphs.pop_back();
        }
    }
    const qsizetype offset = m_text.size();
    m_text += story.text;
    for (Run run : story.runs) {
        run.start += offset;
        m_runs.push_back(std::move(run));
    }
    for (Paragraph paragraph : story.paragraphs) {
        paragraph.start += offset;
        paragraph.end += offset;
        m_paragraphs.push_back(std::move(paragraph));
    }
    // After appending, the current paragraph is the appended story's open one.
    m_paragraphStart = offset + story.paragraphStart;
    m_lastParagraphState = story.lastParagraphState;
}

void Parser::prependStory(Story story)
{
    // The header keeps its closing break, so all its paragraphs are complete before the body
    // starts.
    const qsizetype shift = story.text.size();
    m_text.prepend(story.text);
    for (Run& run : m_runs)
        run.start += shift;
    m_runs.insert(m_runs.begin(), story.runs.begin(), story.runs.end());
    for (Paragraph& paragraph : m_paragraphs) {
        paragraph.start += shift;
        paragraph.end += shift;
    }
    m_paragraphs.insert(m_paragraphs.begin(), story.paragraphs.begin(), story.paragraphs.end());
    m_paragraphStart += shift;
}

// Notes and the footer are appended first and the header is prepended last; prependStory shifts
// everything already in place.
void Parser::assembleStories()
{
    // As Word files read: the header, the text, the notes under a rule, the footer.
    if (!m_stories[NotesStory].text.isEmpty()) {
        // The body's last paragraph is closed so the rule starts on a line of its own.
        closeOpenParagraph();
        const qsizetype ruleStart = m_text.size();
        // Ten em dashes form the rule, as a paragraph with the default paragraph state.
        m_text += QString(10, QChar(0x2014)) + QLatin1Char('\n');
        m_runs.push_back(Run{ruleStart, m_text.size() - ruleStart, plainAttributes(m_runs)});
        m_paragraphs.push_back(Paragraph{ruleStart, m_text.size(), ParagraphState{}});
        m_paragraphStart = m_text.size();
        appendStory(std::move(m_stories[NotesStory]));
    }
    // A header or footer made only of whitespace is left out.
    if (!m_stories[FooterStory].text.trimmed().isEmpty()) {
        closeOpenParagraph();
        appendStory(labelled(std::move(m_stories[FooterStory]), platform::localized("Footer:") + QLatin1Char(' ')));
    }
    if (!m_stories[HeaderStory].text.trimmed().isEmpty())
        prependStory(labelled(std::move(m_stories[HeaderStory]), platform::localized("Header:") + QLatin1Char(' ')));
}

void Parser::endParagraph()
{
    // The break is a character of the paragraph and carries the current character attributes.
    appendToOutput(QStringLiteral("\n"));
    // The paragraph takes the group's paragraph state at the moment of the break.
    m_paragraphs.push_back(Paragraph{m_paragraphStart, m_text.size(), group().paragraph});
    m_paragraphStart = m_text.size();
}

TextAttributes Parser::attributesFor(const CharacterState& state)
{
    TextAttributes attributes;
    const int fontNumber = state.font >= 0 ? state.font : m_defaultFont;
    QString family;
    bool nameBold = false;
    bool nameItalic = false;
    // A font number missing from the table gives an empty name and so the Helvetica fallback;
    // traits in the name add to \b and \i.
    splitFontName(m_fonts.value(fontNumber).name, &family, &nameBold, &nameItalic);
    QFont font;
    font.setFamily(family.isEmpty() ? QStringLiteral("Helvetica") : family);
    // At least half a point, whatever \fs said.
    font.setPointSizeF(std::max(1, state.halfPoints) / 2.0);
    font.setBold(state.bold || nameBold);
    font.setItalic(state.italic || nameItalic);
    attributes.insert(TextAttribute::Font, TextAttributeValues::fontValue(font));
    if (state.underline)
        attributes.insert(TextAttribute::UnderlineStyle, state.underline);
    if (state.strike)
        attributes.insert(TextAttribute::StrikethroughStyle, state.strike);
    // Index 0 (automatic), an index past the table and an invalid (automatic) entry all give no
    // colour.
    if (state.foreground > 0 && state.foreground < m_colors.size() && m_colors.at(state.foreground).isValid())
        attributes.insert(TextAttribute::ForegroundColor, m_colors.at(state.foreground));
    if (state.background > 0 && state.background < m_colors.size() && m_colors.at(state.background).isValid())
        attributes.insert(TextAttribute::BackgroundColor, m_colors.at(state.background));
    if (state.superscript)
        attributes.insert(TextAttribute::Superscript, state.superscript);
    if (state.baselineOffset != 0)
        attributes.insert(TextAttribute::BaselineOffset, state.baselineOffset);
    if (state.kern != 0)
        attributes.insert(TextAttribute::Kern, state.kern);
    if (state.field >= 0 && state.field < int(m_fields.size())) {
        // Only HYPERLINK instructions give a valid link; other fields give an empty URL and no
        // attribute.
        const QUrl link = RTFDocumentReader::linkOfFieldInstruction(m_fields[state.field].instruction);
        if (link.isValid() && !link.isEmpty())
            attributes.insert(TextAttribute::Link, link);
    }
    return attributes;
}

QList<TextList> Parser::listsFor(const ParagraphState& state)
{
    // \ls0 or no \ls: not in a list, as are \ls numbers missing from the override table and list
    // ids with no definition.
    if (state.listOverride <= 0)
        return {};
    const auto overrideIt = m_overrides.constFind(state.listOverride);
    if (overrideIt == m_overrides.constEnd())
        return {};
    const qint64 listId = *overrideIt;
    const auto definition = std::find_if(m_lists.begin(), m_lists.end(),
                                         [&](const ListDefinition& d) { return d.id == listId; });
    if (definition == m_lists.end() || definition->levels.empty())
        return {};
    QList<TextList> lists;
    // The level is clamped to the levels the definition has, and one list is returned per level
    // from 0 down to it: \ls2\ilvl1 gives the lists keyed (2, 0) and (2, 1).
    const int deepest = std::min<int>(state.listLevel, int(definition->levels.size()) - 1);
    for (int level = 0; level <= deepest; ++level) {
        // One list object per list override and level, so that the paragraphs of one list
        // share its identity.
        const QPair<qint64, int> key(state.listOverride, level);
        auto it = m_textLists.find(key);
        if (it == m_textLists.end()) {
            const ListLevel& definitionLevel = definition->levels.at(level);
            QString marker = definitionLevel.marker.trimmed();
            // A level marker from the file wins; otherwise the marker is built from the number
            // format and level text.
            if (marker.isEmpty())
                marker = RTFListMarkers::markerFormatForLevel(definitionLevel.numberFormat, definitionLevel.levelText,
                                                               level);
            TextList list = TextList::create(marker);
            list.startingItemNumber = definitionLevel.startAt;
            it = m_textLists.insert(key, list);
        }
        lists.append(*it);
    }
    return lists;
}

} // namespace

QUrl RTFDocumentReader::linkOfFieldInstruction(const QString& instruction)
{
    // HYPERLINK "target" [\l "anchor"]; other fields carry no link.
    const QString trimmed = instruction.trimmed();
    // Matched without regard to case; any other field gives an empty URL.
    if (!trimmed.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    QStringList tokens;
    QString current;
    bool quoted = false;
    bool inToken = false;
    // Starts after the 9 letters of "HYPERLINK".
    for (qsizetype i = 9; i < trimmed.size(); ++i) {
        const QChar ch = trimmed.at(i);
        // A closing quote always ends a token, so "" yields an empty token.
        if (ch == QLatin1Char('"')) {
            if (quoted) {
                tokens.append(current);
                current.clear();
                inToken = false;
            }
            quoted = !quoted;
            continue;
        }
        if (!quoted && ch.isSpace()) {
            if (inToken)
                tokens.append(current);
            current.clear();
            inToken = false;
            continue;
        }
        current += ch;
        inToken = true;
    }
    // A token still open at the end, including an unclosed quoted one, is kept.
    if (inToken || quoted)
        tokens.append(current);
    QString target;
    QString anchor;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // The token after \l is the anchor; other switches are passed over, and the first plain
        // token is the target.
        if (tokens.at(i) == QLatin1String("\\l") && i + 1 < tokens.size()) {
            anchor = tokens.at(++i);
        } else if (tokens.at(i).startsWith(QLatin1Char('\\'))) {
            continue;
        } else if (target.isEmpty()) {
            target = tokens.at(i);
        }
    }
    // For example HYPERLINK \l "intro" gives "#intro", and HYPERLINK "page.html" \l "top" gives
    // "page.html#top".
    if (target.isEmpty() && !anchor.isEmpty())
        return QUrl(QLatin1Char('#') + anchor);
    if (!anchor.isEmpty())
        target += QLatin1Char('#') + anchor;
    return QUrl(target);
}

std::optional<AttributedString> RTFDocumentReader::read(const QByteArray& data, platform::Error* error,
                                                        RTFDocumentInfo* info)
{
    // A new parser per call, so no state carries over between documents.
    Parser parser(data, info);
    return parser.run(error);
}

bool RTFDocumentReader::looksLikeRTF(const QByteArray& data)
{
    qsizetype pos = 0;
    // Whitespace before the signature is passed over, and the next five bytes must be exactly
    // "{\rtf".
    while (pos < data.size() && QChar::isSpace(uchar(data[pos])))
        ++pos;
    return data.mid(pos, 5) == "{\\rtf";
}
