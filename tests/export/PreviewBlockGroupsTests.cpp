// Grouping the top-level blocks of a long preview page: where groups may end, what each group
// counts, and markup that must never be split.

#include "export/PreviewBlockGroups.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using previewblocks::groupTopLevelBlocks;

namespace {

// The groups' contents, without their containers.
QStringList groupsOf(const QString& page)
{
    QStringList groups;
    // Each group opens with this container, whose size attribute holds digits and spaces;
    // splitting on it leaves any text before the first group in parts[0] and, after each match,
    // the group's blocks followed by its closing tag.
    static const QRegularExpression open(QStringLiteral("<div class=\"quillo-blocks\" data-quillo-size=\"[0-9 ]+\">"));
    const QStringList parts = page.split(open);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString part = parts[i];
        EXPECT_TRUE(part.endsWith(QStringLiteral("</div>\n"))) << part.toStdString();
        // Drops the seven characters of "</div>\n", whose presence is checked just above.
        part.chop(7);
        groups << part;
    }
    EXPECT_TRUE(parts.value(0).isEmpty()) << "nothing comes before the first group";
    return groups;
}

QString paragraphs(int count, const QString& word = QStringLiteral("text"))
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<p>%1 %2</p>\n\n").arg(word).arg(i);
    return html;
}

} // namespace

TEST(PreviewBlockGroups, GroupsEndOnlyBeforeTopLevelParagraphsCodeAndTables)
{
    QString body = paragraphs(3);
    body += QStringLiteral("<h2 id=\"a\">Heading</h2>\n\n<ul>\n<li><p>item</p>\n\n<p>more</p></li>\n</ul>\n\n");
    body += QStringLiteral("<blockquote>\n<p>quoted</p>\n\n<p>again</p>\n</blockquote>\n\n<hr />\n\n");
    body += QStringLiteral("<pre><code>code\n\n<p>\n</code></pre>\n\n<table>\n<tr><td>cell</td></tr>\n</table>\n\n");
    body += paragraphs(2, QStringLiteral("end"));
    // With a target length of 1, every top-level paragraph, pre or table starts a group: three
    // paragraphs, the pre, the table and two end paragraphs make 7, and the third paragraph's
    // group also takes the heading, list, quote and rule.
    const QString page = groupTopLevelBlocks(body, 1);
    const QStringList groups = groupsOf(page);
    EXPECT_EQ(groups.join(QString()), body) << "the body is kept whole, in order";
    for (const QString& group : groups)
        EXPECT_TRUE(group.startsWith(QStringLiteral("<p>")) || group.startsWith(QStringLiteral("<pre>"))
                    || group.startsWith(QStringLiteral("<table>")))
            << group.toStdString();
    // Headings, lists, quotes and rules stay with the blocks before them; nested paragraphs and
    // code text never start a group.
    EXPECT_EQ(groups.size(), 7);
    EXPECT_TRUE(groups[2].contains(QStringLiteral("<h2")) && groups[2].contains(QStringLiteral("<ul>"))
                && groups[2].contains(QStringLiteral("</blockquote>")) && groups[2].contains(QStringLiteral("<hr />")));
}

TEST(PreviewBlockGroups, EachGroupCountsItsTextCodeLinesAndBlocks)
{
    const QString body = QStringLiteral("<p>ab <em>cd</em></p>\n\n<h1>ef</h1>\n\n<pre><code>one\ntwo\nthree\n</code></pre>\n\n<p>g</p>\n");
    const QString page = groupTopLevelBlocks(body, 1);
    // The first group holds the paragraph and the heading, so 2 blocks; its 6 matches the letters
    // of ab, cd and ef, and it has no code lines. The code group counts three lines.
    EXPECT_TRUE(page.contains(QStringLiteral("data-quillo-size=\"6 0 2\"><p>ab"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("data-quillo-size=\"0 3 1\"><pre>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("data-quillo-size=\"1 0 1\"><p>g"))) << page.toStdString();
}

TEST(PreviewBlockGroups, GroupsAreAboutTheGivenLength)
{
    const QString body = paragraphs(2000);
    const QStringList groups = groupsOf(groupTopLevelBlocks(body, 4096));
    ASSERT_GT(groups.size(), 5);
    // A paragraph here is at most 18 characters ("<p>text 1999</p>\n\n"), so a group ending at the
    // first paragraph that reaches the length overshoots by under 40. The last group only holds
    // what remains and is not checked.
    for (qsizetype i = 0; i + 1 < groups.size(); ++i) {
        EXPECT_GE(groups[i].size(), 4096);
        EXPECT_LT(groups[i].size(), 4096 + 40);
    }
    // A body that fits in one group comes back with no container around it.
    EXPECT_EQ(groupTopLevelBlocks(paragraphs(3), 4096), paragraphs(3)) << "a body that makes one group stays as it is";
}

TEST(PreviewBlockGroups, MarkupTheScanCannotFollowIsNeverSplit)
{
    struct Case {
        const char* name;
        QString middle;
        int groups;  // 8 when the paragraphs after the markup still make groups of their own
    };
    // Four paragraphs come before the markup and four after, so 8 means each paragraph still
    // groups alone. 4 means the markup and everything after it stay in the group of "before 3"; 5
    // means the open paragraph starts one group that takes the rest; 9 means the table starts its
    // own group.
    const Case cases[] = {
        {"a raw block left open", QStringLiteral("<div>\nraw\n\n<p>inside</p>\n\n"), 4},
        {"a paragraph left open", QStringLiteral("<p>open\n\n"), 5},
        {"a stray closing row", QStringLiteral("<table>\n<tr><td>x</td></tr>\n</tr>\n</table>\n\n"), 9},
        {"a stray closing div", QStringLiteral("</div>\n\n"), 4},
        {"a comment holding a paragraph", QStringLiteral("<!-- \n\n<p>not here</p>\n\n -->\n\n"), 8},
        {"a comment that does not end", QStringLiteral("<!-- \n\n<p>never</p>\n\n"), 4},
        {"a style holding a paragraph", QStringLiteral("<style>\n\n<p>{}\n\n</style>\n\n"), 8},
        {"a script that does not end", QStringLiteral("<script>\n\n<p>x\n\n"), 4},
        {"attributes holding a closing angle", QStringLiteral("<div title=\"a>b\n\n<p>\">\n\n<p>x</p>\n\n</div>\n\n"), 8},
        {"a self-closing element", QStringLiteral("<div/>\n\n<br>\n\n<img src=\"x.png\">\n\n"), 8},
    };
    for (const Case& c : cases) {
        const QString body = paragraphs(4, QStringLiteral("before")) + c.middle + paragraphs(4, QStringLiteral("after"));
        const QStringList groups = groupsOf(groupTopLevelBlocks(body, 1));
        EXPECT_EQ(groups.join(QString()), body) << c.name;
        // The markup stays whole in one group: with the paragraph before it, or starting its own.
        const auto holding = std::find_if(groups.begin(), groups.end(), [&](const QString& g) { return g.contains(c.middle); });
        ASSERT_NE(holding, groups.end()) << c.name;
        // The group either is the last "before" paragraph's with the markup added, or begins with
        // the markup itself.
        EXPECT_TRUE(holding->startsWith(QStringLiteral("<p>before 3")) || holding->startsWith(c.middle)) << c.name;
        EXPECT_EQ(groups.size(), c.groups) << c.name;
    }
}
