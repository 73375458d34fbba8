/*
 * Reads the numbering part into level definitions per abstract numbering, a map from each
 * numbering to its abstract one, and per-level start overrides, then turns list paragraphs into
 * marker text. read must run before markerFor. markerFor builds one TextList per numbering and
 * level the first time that level is asked for, and keeps a counter per numbering, so the markers
 * depend on the order in which paragraphs ask. listOf finds only lists that markerFor has already
 * built, and restartCounting clears the counters but keeps the lists.
 */
#include "editor/rtf/DOCXNumbering.h"

#include "editor/rtf/DOCXMarkup.h"
#include "editor/rtf/RTFListMarkers.h"

#include <QXmlStreamReader>

#include <algorithm>

using namespace DOCXMarkup;

bool DOCXNumbering::read(const QByteArray& bytes, const QString& part, platform::Error* error)
{
    QXmlStreamReader xml;
    start(xml, bytes);
    // These track the innermost abstractNum, num, lvl and lvlOverride being read. Each is cleared
    // at its end tag, so children found outside their parent are ignored.
    int abstractId = -1;
    int numId = -1;
    int overrideLevel = -1;
    Level* level = nullptr;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            *error = declaresDocumentType();
            return false;
        }
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("abstractNum"))
                abstractId = -1;
            else if (xml.name() == QLatin1String("num"))
                numId = -1;
            else if (xml.name() == QLatin1String("lvl"))
                level = nullptr;
            else if (xml.name() == QLatin1String("lvlOverride"))
                overrideLevel = -1;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("abstractNum")) {
            abstractId = attribute(xml, QStringLiteral("abstractNumId")).toInt();
        } else if (name == QLatin1String("lvl") && abstractId >= 0) {
            const int index = attribute(xml, QStringLiteral("ilvl")).toInt();
            std::vector<Level>& levels = m_abstractNumbering[abstractId];
            // Only levels 0 to 8 are kept. The vector grows to the highest index seen, and any
            // skipped levels keep the defaults: decimal format, empty text, start 1.
            if (index >= 0 && index < 9) {
                if (int(levels.size()) <= index)
                    levels.resize(index + 1);
                level = &levels[index];
            }
        } else if (name == QLatin1String("start") && level) {
            level->start = std::clamp<qint64>(attribute(xml, QStringLiteral("val")).toLongLong(), 0, 1000000);
        } else if (name == QLatin1String("numFmt") && level) {
            level->format = attribute(xml, QStringLiteral("val"));
        } else if (name == QLatin1String("lvlText") && level) {
            level->text = attribute(xml, QStringLiteral("val")).left(64);
        } else if (name == QLatin1String("num")) {
            numId = attribute(xml, QStringLiteral("numId")).toInt();
        } else if (name == QLatin1String("abstractNumId") && numId >= 0) {
            m_numberingToAbstract.insert(numId, attribute(xml, QStringLiteral("val")).toInt());
        } else if (name == QLatin1String("lvlOverride") && numId >= 0) {
            overrideLevel = std::clamp(attribute(xml, QStringLiteral("ilvl")).toInt(), 0, 8);
        } else if (name == QLatin1String("startOverride") && numId >= 0 && overrideLevel >= 0) {
            // Keyed by numbering and level; when the list is built, this value outranks the
            // abstract level's start.
            m_startOverrides.insert({numId, overrideLevel},
                                    std::clamp<qint64>(attribute(xml, QStringLiteral("val")).toLongLong(), 0, 1000000));
        }
    }
    if (!xml.hasError())
        return true;
    *error = malformed(xml, part);
    return false;
}

QString DOCXNumbering::markerFor(int numId, int level, TextList* list)
{
    const auto abstractIt = m_numberingToAbstract.constFind(numId);
    if (abstractIt == m_numberingToAbstract.constEnd())
        return {};
    const auto levelsIt = m_abstractNumbering.constFind(*abstractIt);
    if (levelsIt == m_abstractNumbering.constEnd() || levelsIt->empty())
        return {};
    // A level beyond those defined falls back to the deepest one: asked for level 5 of three
    // levels, the third is used, and its list and counter are those of level 2.
    level = std::min<int>(level, int(levelsIt->size()) - 1);
    const Level& definition = levelsIt->at(level);
    if (definition.format == QLatin1String("none"))
        return {};
    const QPair<int, int> key(numId, level);
    auto listIt = m_lists.find(key);
    if (listIt == m_lists.end()) {
        static const QHash<QString, int> formats = {
            {QStringLiteral("decimal"), 0},     {QStringLiteral("upperRoman"), 1}, {QStringLiteral("lowerRoman"), 2},
            {QStringLiteral("upperLetter"), 3}, {QStringLiteral("lowerLetter"), 4},
            {QStringLiteral("decimalZero"), 22}, {QStringLiteral("bullet"), 23}};
        // "%1." becomes the level text of the RTF form: placeholders as level indexes, led by a count.
        QString body;
        // Example: "%1.%2)" gives the character with code 0, '.', the character with code 1, ')',
        // which is four characters, so a character with code 4 is put in front. A '%' not followed
        // by 1 to 9 stays as text.
        for (qsizetype i = 0; i < definition.text.size(); ++i) {
            const QChar c = definition.text.at(i);
            if (c == QLatin1Char('%') && i + 1 < definition.text.size() && definition.text.at(i + 1) >= QLatin1Char('1')
                && definition.text.at(i + 1) <= QLatin1Char('9')) {
                body += QChar(char16_t(definition.text.at(i + 1).unicode() - u'1'));
                ++i;
            } else {
                body += c;
            }
        }
        // Names outside the table take 0, the number decimal maps to.
        const int format = formats.value(definition.format, 0);
        TextList created = TextList::create(
            RTFListMarkers::markerFormatForLevel(format, QChar(char16_t(body.size())) + body, level));
        created.startingItemNumber = m_startOverrides.value(key, definition.start);
        listIt = m_lists.insert(key, created);
    }
    // Item numbers: this level counts on, deeper levels start again.
    std::vector<qint64>& counters = m_counters[numId];
    // Example: items at levels 0, 0, 1, 0 leave the counters [1], [2], [2, 1], [3]. The final
    // resize drops the level-1 count, so the next level-1 item is numbered from its start again.
    if (int(counters.size()) <= level)
        counters.resize(level + 1, 0);
    ++counters[level];
    counters.resize(level + 1);
    *list = *listIt;
    // The item number is the list's start plus the count, less one: with start 1, the third item
    // gives 3. The tabs on either side are how the editor keeps markers in the text.
    return QLatin1Char('\t') + listIt->markerForItemNumber(listIt->startingItemNumber + counters[level] - 1)
           + QLatin1Char('\t');
}

const TextList* DOCXNumbering::listOf(int numId, int level) const
{
    const auto it = m_lists.constFind({numId, level});
    return it != m_lists.constEnd() ? &*it : nullptr;
}
