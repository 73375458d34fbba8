// An input method's composition open while a whole text the writer's keys did not make is put in
// place (a Replace All made aside, another program's version taken from the notice bar or read
// in on its own, Revert to Saved): what the writer composes lands where they were composing it,
// and nothing of the letters they were composing stays behind.

#include "JourneySupport.h"
#include "support/FinderSupport.h"

#include "app/chrome/find/FindBar.h"
#include "app/windowing/DocumentNoticeBar.h"
#include "editor/find/TextFinder.h"

#include <QInputMethodEvent>
#include <QPushButton>
#include <QSaveFile>

using platform::Range;

namespace {

struct CompositionJourney : journey::JourneyFixture {
    // The input method's letters, shown in the text while they are composed.
    static void compose(QuilloDocument* document, const QString& letters)
    {
        QInputMethodEvent composing(letters, {});
        QCoreApplication::sendEvent(view(document), &composing);
    }
    // The input method ends the composition with its text.
    static void commit(QuilloDocument* document, const QString& text)
    {
        QInputMethodEvent committing;
        committing.setCommitString(text);
        QCoreApplication::sendEvent(view(document), &committing);
    }
    // Another program replaces the file whole (written aside, renamed over it).
    void otherProgramWrites(const QString& text) const
    {
        QSaveFile file(path(QStringLiteral("f.md")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        ASSERT_TRUE(file.commit());
    }
    static bool clickNoticeButton(QuilloDocument* document, const QString& title)
    {
        QAbstractButton* button = noticeButton(document, title);
        if (button)
            button->click();
        return button;
    }
};

} // namespace

TEST_F(CompositionJourney, WhatIsComposedLandsWhereTheWriterWasWhateverPutsAWholeTextInPlace)
{
    enum class Change { ReplaceAllMadeAside, TakeTheirs, ReadingPutInPlace, Revert };
    const char* names[] = {"a Replace All made aside", "Take Theirs", "a reading put in place", "Revert to Saved"};
    // Lines enough for a Replace All of "the" to be made aside, and for another program's version
    // to be compared away from the event loop.
    QString saved;
    while (saved.size() < 1000 * 1000)
        saved += QStringLiteral("the cat and the dog\n");
    const QString theirLine = QStringLiteral("A line another program added at the top\n");
    const QString composed = QStringLiteral("\u4F60\u597D");
    const qsizetype caret = saved.indexOf(QStringLiteral("the dog"));  // after "the cat and "
    for (const Change change : {Change::ReplaceAllMadeAside, Change::TakeTheirs, Change::ReadingPutInPlace, Change::Revert}) {
        SCOPED_TRACE(names[int(change)]);
        writeFile(QStringLiteral("f.md"), saved.toUtf8());
        QPointer<QuilloDocument> document = open(QStringLiteral("f.md"));
        ASSERT_TRUE(document);
        document->setAutosaveDelayMilliseconds(600000);
        view(document)->setSelectedRange(Range(caret, 0));
        // A composition alone leaves the document as saved; Take Theirs and Revert are there for
        // a document with the writer's own edits, typed first.
        const QString typed = change == Change::TakeTheirs || change == Change::Revert ? QStringLiteral("ab") : QString();
        type(document, typed);
        compose(document, QStringLiteral("ni"));
        ASSERT_TRUE(text(document) == QString(saved).insert(caret, typed + QStringLiteral("ni")));
        ASSERT_TRUE(view(document)->hasMarkedText());
        ASSERT_EQ(document->isDocumentEdited(), !typed.isEmpty());

        // The text the change leaves, and where the writer was in it.
        QString after;
        qsizetype writer = caret;
        switch (change) {
        case Change::ReplaceAllMadeAside: {
            FindBar* bar = controller(document)->findBar();
            ASSERT_NE(bar, nullptr);
            key(document, Qt::Key_H, Qt::ControlModifier);
            ASSERT_TRUE(bar->isReplaceVisible());
            QTest::keyClicks(bar->findField(), QStringLiteral("the"));
            QTest::keyClicks(bar->replaceField(), QStringLiteral("THE"));
            TextFinder& finder = *view(document)->textFinder();
            ASSERT_TRUE(testsupport::waitForSearches(finder));
            ASSERT_GE(finder.matches().size(), TextFinder::piecesReplacedAside);
            bar->replaceAllButton()->click();
            ASSERT_TRUE(testsupport::waitForSearches(finder));
            // The letters composed stand in the text the Replace All was made from.
            after = QString(saved).insert(caret, QStringLiteral("ni")).replace(QStringLiteral("the"), QStringLiteral("THE"));
            ASSERT_TRUE(text(document) == after) << text(document).left(60).toStdString();
            after.remove(caret, 2);
            break;
        }
        case Change::TakeTheirs:
            after = theirLine + saved;
            writer += theirLine.size();
            otherProgramWrites(after);
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return document->outsideChange() == QuilloDocument::OutsideChange::Changed; }, 60000));
            ASSERT_TRUE(clickNoticeButton(document, QStringLiteral("Take Theirs")));
            ASSERT_TRUE(text(document) == after);
            break;
        case Change::ReadingPutInPlace:
            // Without edits of the writer's own the document takes the other program's version on
            // its own.
            after = theirLine + saved;
            writer += theirLine.size();
            otherProgramWrites(after);
            ASSERT_TRUE(testsupport::waitUntil([&] { return text(document) == after; }, 60000));
            break;
        case Change::Revert: {
            journey::DialogAnswerer answers;
            answers.thenClickText(QStringLiteral("Revert"));
            ASSERT_TRUE(choose(document, {QStringLiteral("File"), QStringLiteral("Revert to Saved")}));
            ASSERT_TRUE(testsupport::waitUntil([&] { return answers.allAnswered() && text(document) == saved; }, 60000));
            after = saved;
            break;
        }
        }

        commit(document, composed);
        const QString expected = QString(after).insert(writer, composed);
        EXPECT_TRUE(text(document) == expected) << "around the writer: "
                                                << text(document).mid(writer - 20, 50).toStdString();
        EXPECT_FALSE(view(document)->hasMarkedText());
        EXPECT_EQ(view(document)->selectedRange(), Range(writer + composed.size(), 0));
        // The writer goes on typing there, and the file gets it all.
        type(document, QStringLiteral("x"));
        ASSERT_TRUE(autosaveNow(document));
        EXPECT_TRUE(readFile(QStringLiteral("f.md")) == QString(expected).insert(writer + composed.size(), u'x').toUtf8());
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
