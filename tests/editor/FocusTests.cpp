// Focus mode: scopes, the focused block's rectangle, clearing.

#include "editor/layout/QuilloTypesetter.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/view/TextFocus.h"
#include "editor/view/TextView.h"
#include "platform/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <memory>

using platform::Range;

namespace {

class FixedLineTypesetter : public QuilloTypesetter {
public:
    LineMetrics calculateLineFragment(const TypesetterFonts&, const AttributedString&, Range) const override
    {
        LineMetrics metrics;
        metrics.height = 20;
        metrics.baselineOffset = 15;
        return metrics;
    }
};

struct RecordingFocusDelegate : TextFocusDelegate {
    QList<QRectF> rects;
    void focusRect(const QRectF& focus, const QRectF&) override { rects.append(focus); }
};

struct FocusFixture : ::testing::Test {
    TextStorage storage{QStringLiteral("one\ntwo\nthree\n")};
    TextView view;
    TextFocus focus;
    RecordingFocusDelegate delegate;
    void SetUp() override
    {
        focus.setFocusScope(0);
        view.resize(600, 400);
        view.show();
        view.setTextStorage(&storage);
        view.layoutManager()->setTypesetter(std::make_unique<FixedLineTypesetter>());
        // As a painted view would have it: the lines above the caret laid out.
        view.layoutManager()->ensureLayoutForCharacterRange(Range(0, storage.length()));
        focus.setTextView(&view);
        focus.setDelegate(&delegate);
        view.setTextFocus(&focus);
    }
};

} // namespace

TEST_F(FocusFixture, LineScopesGatherTheLinesAboveTheCaret)
{
    focus.setFocusScope(3);
    view.setSelectedRange(Range(5, 0));  // second line: only two lines exist up to it
    focus.activateFocus();
    ASSERT_EQ(delegate.rects.size(), 1);
    EXPECT_EQ(focus.focusRect().y(), 0);
    EXPECT_EQ(focus.focusRect().height(), 40);

    focus.setFocusScope(1);
    view.setSelectedRange(Range(9, 0));  // third line
    focus.activateFocus();
    EXPECT_EQ(focus.focusRect().y(), 40);
    EXPECT_EQ(focus.focusRect().height(), 20);

    // At the very end, after the last line break, the rect lies on the empty last line.
    view.setSelectedRange(Range(storage.length(), 0));
    focus.activateFocus();
    EXPECT_EQ(focus.focusRect().y(), 60);
}

TEST_F(FocusFixture, ParagraphScopeAndClearing)
{
    focus.setFocusScope(TextFocus::ParagraphScope);
    view.setSelectedRange(Range(9, 0));
    focus.activateFocus();
    EXPECT_TRUE(focus.active());
    EXPECT_EQ(focus.focusRect().y(), 40);
    EXPECT_EQ(focus.focusRect().height(), 20);
    focus.clearFocus();
    EXPECT_FALSE(focus.active());
    EXPECT_TRUE(focus.focusRect().isNull());
    EXPECT_TRUE(delegate.rects.last().isNull());
    const qsizetype notices = delegate.rects.size();
    focus.clearFocus();  // not active: nothing
    EXPECT_EQ(delegate.rects.size(), notices);
}

TEST_F(FocusFixture, TheFocusMenuTogglesAndStoresTheScope)
{
    QAction paragraph;
    platform::setActionName(&paragraph, QStringLiteral("focus:"));
    platform::setTag(&paragraph, 10);
    view.focus(&paragraph);
    EXPECT_EQ(focus.focusScope(), 10u);
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().focusLevel(), 10u);
    view.validateMenuItem(&paragraph);
    EXPECT_EQ(paragraph.text(), QStringLiteral("Disable Paragraph Focus"));
    view.focus(&paragraph);
    EXPECT_EQ(focus.focusScope(), 0u);
    EXPECT_EQ(QuilloUserDefaults::standardUserDefaults().focusLevel(), 0u);
    EXPECT_FALSE(focus.active());

    // A key press with a scope set makes focus active again, without computing a rect.
    focus.setFocusScope(1);
    focus.setActive(false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&view, &key);
    EXPECT_TRUE(focus.active());
}

TEST_F(FocusFixture, ARectOutOfViewIsKeptButNotSent)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    storage.setText(AttributedString(text));
    view.setTextStorage(&storage);
    focus.setFocusScope(1);
    view.setSelectedRange(Range(storage.length() - 3, 0));  // far below the visible area
    focus.activateFocus();
    EXPECT_TRUE(delegate.rects.isEmpty());
    EXPECT_GT(focus.focusRect().y(), 1000);
}

TEST_F(FocusFixture, AViewThatGoesOrLeavesIsNoLongerAsked)
{
    focus.setFocusScope(1);
    auto other = std::make_unique<TextView>();
    other->setTextStorage(&storage);
    other->setTextFocus(&focus);
    EXPECT_EQ(focus.textView(), other.get());
    // The first view's focus went to the other: it no longer clears the focus's view.
    view.setTextFocus(nullptr);
    EXPECT_EQ(focus.textView(), other.get());
    other.reset();
    EXPECT_EQ(focus.textView(), nullptr);
    delegate.rects.clear();
    focus.activateFocus();  // nothing to ask: no rectangle, no crash
    EXPECT_TRUE(delegate.rects.isEmpty());
    EXPECT_TRUE(focus.rectForParagraphWithCharacterIndex(0).isNull());

    view.setTextFocus(&focus);
    EXPECT_EQ(focus.textView(), &view);
    view.setTextFocus(nullptr);
    EXPECT_EQ(focus.textView(), nullptr);
}
