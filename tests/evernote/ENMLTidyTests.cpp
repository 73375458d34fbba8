// Conversion of rendered HTML into an ENML note document.

#include "evernote/QPENMLTidy.h"

#include <gtest/gtest.h>

namespace {

const QString prologue = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n"
    "<en-note>");

struct TidyCase {
    const char* name;
    const char* html;
    const char* body;
};

class ENMLTidy : public ::testing::TestWithParam<TidyCase> {};

TEST_P(ENMLTidy, Converts)
{
    const QString result = QPENMLTidy::convertHTMLBodyToENMLDocument(QString::fromUtf8(GetParam().html));
    EXPECT_EQ(result, prologue + QString::fromUtf8(GetParam().body) + QStringLiteral("</en-note>"));
}

const TidyCase tidyCases[] = {
    {"empty", "", ""},
    {"plain_passes", "<p>Hello <em>you</em> &amp; me</p>", "<p>Hello <em>you</em> &amp; me</p>"},
    {"two_scripts_keep_the_text_between", "<p>a</p><script>x()</script>middle<script src=\"y\">y()</script><p>b</p>",
     "<p>a</p>middle<p>b</p>"},
    {"two_frames_on_a_line_keep_the_words_between",
     "<p>Watch <iframe src=\"a\">x</iframe> then read this paragraph of mine, then <iframe src=\"b\">y</iframe> the end.</p>",
     "<p>Watch  then read this paragraph of mine, then  the end.</p>"},
    {"nested_same_name_removed_whole", "<object data=\"a\"><object data=\"b\">in</object>fallback</object>after", "after"},
    {"self_closing_then_element_keeps_the_text_between", "<iframe src=\"x\" />text<IFRAME>y</iframe>end", "textend"},
    {"unclosed_start_keeps_what_follows", "<embed src=\"a\">words<embed src=\"b\"></embed>end",
     "<embed src=\"a\">wordsend"},
    {"closing_tag_that_closes_nothing_stays", "a</iframe>b<iframe>c</iframe>", "a</iframe>b"},
    {"quoted_angle_bracket_in_attribute", "<iframe title=\"a > b\" />after", "after"},
    {"script_any_case", "<SCRIPT type=\"t\">\nalert(1)\n</script>after", "after"},
    {"id_and_class", "<p id=\"x\" class='y'>t</p>", "<p  >t</p>"},
    {"self_closing_input", "a<input type=\"text\" name=\"q\" />b", "ab"},
    {"input_without_end_stays", "a<input type=\"text\">b", "a<input type=\"text\">b"},
    {"line_breaks", "a<BR>b<br  >c<br />d<hr>", "a<br />b<br />c<br />d<hr />"},
    {"attribute_tail", "<div data-id=\"1\">x</div>", "<div data->x</div>"},
    {"form_with_contents", "<form action=\"/s\"><label>L</label><input name=\"a\"></form>after", "after"},
    {"event_handlers", "<a href=\"u\" onclick=\"go()\" onmouseover='x'>l</a>", "<a href=\"u\"  >l</a>"},
    {"style_block", "<style>p{}</style><p style=\"color:red\">s</p>", "<p style=\"color:red\">s</p>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ENMLTidy, ::testing::ValuesIn(tidyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ENMLTidyTables, Sizes)
{
    EXPECT_EQ(QPENMLTidy::prohibitedElements().size(), 38);
    EXPECT_EQ(QPENMLTidy::prohibitedAttributes().size(), 29);
    EXPECT_EQ(QPENMLTidy::html5Elements(), (QStringList{"br", "hr"}));
}

TEST(ENMLTidyTables, LongUnterminatedTagDoesNotHang)
{
    // A prohibited start tag that never ends must not make matching explode.
    const QString html = QStringLiteral("<script ") + QString(20000, QLatin1Char('a')) + QStringLiteral("<p>end</p>");
    const QString result = QPENMLTidy::convertHTMLBodyToENMLDocument(html);
    EXPECT_TRUE(result.endsWith(QStringLiteral("<p>end</p></en-note>")));
}

} // namespace
