// Links clicked in the preview that lead to a local file: the window that tells or asks about
// one names the file in words, whatever its name holds.

#include "JourneySupport.h"

#include "app/windowing/PreviewLinks.h"

#include <QLabel>
#include <QMessageBox>

namespace {

struct PreviewLinksJourney : journey::JourneyFixture {
    // How the box's text and informative text were shown, in the order seen.
    struct Shown {
        QStringList labels;
        QList<Qt::TextFormat> formats;
    };
    static void answerKeeping(journey::DialogAnswerer& answers, Shown& shown, QMessageBox::StandardButton button)
    {
        answers.then([&shown, button](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().isEmpty() || !label->pixmap().isNull())
                    continue;
                shown.labels << label->text();
                shown.formats << label->textFormat();
            }
            box->button(button)->click();
        });
    }
};

TEST_F(PreviewLinksJourney, AFileNameThatLooksLikeMarkupIsShownAsWritten)
{
    // A file no document reader takes (so the user is asked where it goes), one that is not
    // there (so the user is told), and a text document that holds no text (so the user is asked
    // before it opens); each named with tags that a box guessing the format would draw: the
    // first would read "photo.png" alone.
    const QString asked = QStringLiteral("photo.png<span style=\"font-size:0px\">.bin");
    const QString missing = QStringLiteral("<b>gone<b>.md");
    const QString notText = QStringLiteral("<i>story<i>.txt");
    writeFile(asked, QByteArray("\x00\x01\x02", 3));
    writeFile(notText, QByteArray("\x00\xff\x00\xfe", 4));
    QuilloDocument* document = newDocument();
    ASSERT_TRUE(document);
    const PreviewLinks links(controller(document)->window());

    struct Case {
        const char* what;
        QString name;
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"asked", asked, QMessageBox::Cancel},
        {"told", missing, QMessageBox::Ok},
        {"asked before opening", notText, QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journey::DialogAnswerer answers;
        Shown shown;
        answerKeeping(answers, shown, c.answer);
        links.open(QUrl::fromLocalFile(path(c.name)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered(); }, 20000));
        ASSERT_FALSE(shown.labels.isEmpty());
        // The name stands in the box's words as it is on disk, and no label that shows it reads
        // it as markup.
        int named = 0;
        for (qsizetype i = 0; i < shown.labels.size(); ++i) {
            if (!shown.labels.at(i).contains(c.name))
                continue;
            ++named;
            EXPECT_EQ(shown.formats.at(i), Qt::PlainText) << shown.labels.at(i).toStdString();
        }
        EXPECT_GE(named, 1) << shown.labels.join(QLatin1Char('\n')).toStdString();
    }
    // Cancel opened nothing in Quillo either.
    EXPECT_EQ(documents().size(), 1);
}

} // namespace
