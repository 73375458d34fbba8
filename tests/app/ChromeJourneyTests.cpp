// The window's chrome as a writer meets it: menu titles and the open panel's file types.

#include "JourneySupport.h"


using namespace journey;

namespace {

class ChromeJourney : public JourneyFixture {};

} // namespace

TEST_F(ChromeJourney, TheEditMenuOpensThePublishingAccountsAsPublishing)
{
    QuilloDocument* document = newDocument();
    ASSERT_TRUE(document);
    QAction* item = menuItem(document, {QStringLiteral("Edit"), QStringLiteral("Publishing…")});
    ASSERT_TRUE(item) << "no Edit ▸ Publishing… item";
    EXPECT_TRUE(item->isEnabled());
}

TEST_F(ChromeJourney, TheOpenPanelOffersExactlyTheFilesQuilloOpens)
{
    QuilloDocument* document = newDocument();
    ASSERT_TRUE(document);
    DialogAnswerer answers;
    QStringList filters;
    answers.then([&filters](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            filters = files->nameFilters();
            files->reject();
        }
    });
    ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Open…")}));
    ASSERT_TRUE(answers.allAnswered());
    ASSERT_FALSE(filters.isEmpty());
    // "Documents (*.md *.mmd …)": the patterns between the parentheses.
    const QString documents = filters.first();
    const qsizetype open = documents.indexOf(QLatin1Char('('));
    const QStringList patterns = documents.mid(open + 1, documents.lastIndexOf(QLatin1Char(')')) - open - 1)
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Every kind the editor opens is listed, Fountain and MultiMarkdown included ...
    for (const char* extension : {"md", "mmd", "mkdn", "mdown", "markd", "markdn", "markdown", "fountain", "txt", "text",
                                  "rtf", "doc", "docx"})
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.%1").arg(QLatin1String(extension))))
            << extension << " missing from " << documents.toStdString();
    // ... and nothing the editor would then refuse to open.
    for (const char* extension : {"xml", "mkd"})
        EXPECT_FALSE(patterns.contains(QStringLiteral("*.%1").arg(QLatin1String(extension))))
            << extension << " offered in " << documents.toStdString();
}
