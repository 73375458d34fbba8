// Character boundaries: the characters the writer sees (a letter with its marks, emoji
// sequences, flags, keycaps, conjuncts) over a text in one piece, and over a long text read only
// around the position asked about, which must answer as the whole text does.

#include "editor/text/AttributedString.h"
#include "editor/text/CharacterBoundaries.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>

namespace {

QString utf16(const char16_t* text) { return QString::fromUtf16(text); }

struct BoundaryCase {
    const char* name;
    QString text;
    QList<qsizetype> boundaries;  // every one, the text's ends included
};

void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.name; }

class Boundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(Boundaries, EveryPositionAnswersAsTheCharactersStand)
{
    const BoundaryCase& c = GetParam();
    const CharacterBoundaries characters(c.text);
    const AttributedString stored(c.text);
    TextCharacterBoundaries around(stored);
    for (qsizetype position = 0; position <= c.text.size(); ++position) {
        const auto after = std::upper_bound(c.boundaries.cbegin(), c.boundaries.cend(), position);
        const qsizetype following = after == c.boundaries.cend() ? c.text.size() : *after;
        const auto atOrAfter = std::lower_bound(c.boundaries.cbegin(), c.boundaries.cend(), position);
        const qsizetype preceding = position == 0 ? 0 : *(atOrAfter - 1);
        const bool isBoundary = atOrAfter != c.boundaries.cend() && *atOrAfter == position;
        EXPECT_EQ(characters.isBoundary(position), isBoundary) << c.name << " at " << position;
        EXPECT_EQ(characters.preceding(position), preceding) << c.name << " at " << position;
        EXPECT_EQ(characters.following(position), following) << c.name << " at " << position;
        EXPECT_EQ(around.isBoundary(position), isBoundary) << c.name << " at " << position;
        EXPECT_EQ(around.preceding(position), preceding) << c.name << " at " << position;
        EXPECT_EQ(around.following(position), following) << c.name << " at " << position;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Boundaries,
    ::testing::Values(
        BoundaryCase{"plain letters", QStringLiteral("abc"), {0, 1, 2, 3}},
        BoundaryCase{"a letter and its marks", utf16(u"xe\u0301\u0302y"), {0, 1, 4, 5}},
        BoundaryCase{"a family joined by joiners", utf16(u"x\U0001F468\u200D\U0001F469\u200D\U0001F467y"), {0, 1, 9, 10}},
        BoundaryCase{"a thumb with its skin tone", utf16(u"x\U0001F44D\U0001F3FDy"), {0, 1, 5, 6}},
        BoundaryCase{"a conjunct", utf16(u"x\u0915\u094D\u0937y"), {0, 1, 4, 5}},
        BoundaryCase{"two flags and a lone letter", utf16(u"x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EBy"),
                     {0, 1, 5, 9, 11, 12}},
        BoundaryCase{"a keycap", utf16(u"x1\uFE0F\u20E3y"), {0, 1, 4, 5}},
        BoundaryCase{"an emoji alone, between two of its halves", utf16(u"x\U0001F44Dy"), {0, 1, 3, 4}},
        BoundaryCase{"a mark at the start", utf16(u"\u0301ab"), {0, 1, 2, 3}},
        BoundaryCase{"line endings", QStringLiteral("a\r\nb\n\rc"), {0, 1, 3, 4, 5, 6, 7}}));

// A text with no line break and few places where two plain characters meet, then scripts where
// they meet often: the stretch read around a position must reach back to where a run of flags,
// or a letter with hundreds of marks, begins, however far that is from the position, and may end
// between two letters or ideographs.
TEST(BoundariesAround, AnswerAsTheWholeText)
{
    QString text;
    const QString pieces[] = {utf16(u"\u0915\u094D\u0937"), utf16(u"\U0001F44D\U0001F3FD"), utf16(u"e\u0301"),
                              utf16(u"\U0001F468\u200D\U0001F469"), utf16(u"\u0915\u093F"), utf16(u"1\uFE0F\u20E3")};
    for (int i = 0; i < 400; ++i)
        text += pieces[i % std::size(pieces)];
    for (int i = 0; i < 1501; ++i)  // an odd run of regional indicators: the last stands alone
        text += utf16(u"\U0001F1EB");
    text += u'a';
    text += QString(700, QChar(0x0301));
    for (int i = 0; i < 300; ++i)
        text += pieces[i % std::size(pieces)];
    text += QStringLiteral("\nplain ascii text\r\n") + pieces[1];
    const QString scripts[] = {utf16(u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F"),  // conjuncts and signs
                               utf16(u"\u6F22\u5B57\u304B\u3099\u30AB\u30CA"),                 // ideographs, a kana's mark
                               utf16(u"\u0E01\u0E33\u0E40\u0E01\u0E34\u0E19"),                 // Thai vowels
                               utf16(u"\u1100\u1161\u11A8\uAC00\uAC01"),                        // jamo and syllables
                               utf16(u"\u0600\u0661\u0628\u064E\u00A9\u200D\u2764\uFE0F")};  // a prefix, marks, an emoji sequence
    for (int i = 0; i < 600; ++i)
        text += scripts[i % std::size(scripts)];

    const CharacterBoundaries whole(text);
    const AttributedString stored(text);
    TextCharacterBoundaries walking(stored);
    for (qsizetype position = 0; position <= text.size(); ++position) {
        TextCharacterBoundaries fresh(stored);
        const bool isBoundary = whole.isBoundary(position);
        const qsizetype preceding = whole.preceding(position);
        const qsizetype following = whole.following(position);
        ASSERT_EQ(fresh.isBoundary(position), isBoundary) << position;
        ASSERT_EQ(fresh.preceding(position), preceding) << position;
        ASSERT_EQ(fresh.following(position), following) << position;
        ASSERT_EQ(walking.isBoundary(position), isBoundary) << position;
        ASSERT_EQ(walking.following(position), following) << position;
        ASSERT_EQ(walking.preceding(position), preceding) << position;
        const qsizetype nearest = fresh.nearest(position);
        ASSERT_TRUE(whole.isBoundary(nearest)) << position;
        ASSERT_TRUE(nearest == position || (nearest == preceding && position - preceding <= following - position)
                    || (nearest == following && following - position < position - preceding))
            << position;
    }
    // The run of flags pairs from its start: its last letter stands alone.
    const qsizetype lastFlagLetter = text.indexOf(u'a') - 2;
    EXPECT_TRUE(whole.isBoundary(lastFlagLetter));
    EXPECT_EQ(whole.following(lastFlagLetter), lastFlagLetter + 2);
    EXPECT_EQ(whole.preceding(lastFlagLetter), lastFlagLetter - 4);
}

} // namespace
