// The fan-out of window events to the view controllers that handle them, and the control state.

#include "app/window/DocumentWindowTraits.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using Op = DocumentWindowTraits::Operation;

// Records what it receives; handles only the operations it is given.
class RecordingAdopter : public DocumentWindowTraits {
public:
    // The operations listed here are the only ones implements() reports as handled.
    explicit RecordingAdopter(QList<Op> handled) : m_handled(std::move(handled)) {}
    bool implements(Op operation) const override { return m_handled.contains(operation); }
    void windowWillClose() override { received << "windowWillClose"; }
    void documentDidChangeFormat(qint64 format) override { received << QStringLiteral("format %1").arg(format); }
    // QString::arg formats the bool as 1 or 0, which is why the expected string ends in "1".
    void windowDidResizeToFrame(const QRectF& w, const QRectF& d, bool fullScreen) override
    {
        received << QStringLiteral("resize %1 %2 %3").arg(w.width()).arg(d.width()).arg(fullScreen);
    }
    QStringList received;

private:
    QList<Op> m_handled;
};

// Overrides nothing, so it shows the base defaults. The test checks that implements() returns
// false for DidUpdateTheme.
class SilentAdopter : public DocumentWindowTraits {};

class StateReceiver : public ControlStateTraits {
public:
    bool implementsSetControlsToState() const override { return true; }
    // Keeps the state and ignores the event code.
    void setControlsToState(qint64 state, qint64) override { this->state = state; }
    // -1 is a marker meaning setControlsToState has not been called yet.
    qint64 state = -1;
};

} // namespace

TEST(DocumentWindowTraits, OperationsReachOnlyTheAdoptersThatImplementThem)
{
    RecordingAdopter closes({Op::WindowWillClose});
    RecordingAdopter formats({Op::DocumentDidChangeFormat, Op::WindowDidResizeToFrame});
    SilentAdopter silent;

    // The list mixes a null entry, an adopter with no handled operations and two recorders.
    // sendToAdopters must skip the null and any adopter that does not implement the operation.
    const auto adopters = {static_cast<DocumentWindowTraits*>(&closes), static_cast<DocumentWindowTraits*>(&silent),
                           static_cast<DocumentWindowTraits*>(nullptr), static_cast<DocumentWindowTraits*>(&formats)};
    int sends = 0;
    DocumentWindowTraits::sendToAdopters(adopters, Op::WindowWillClose, [&](DocumentWindowTraits& a) {
        ++sends;
        a.windowWillClose();
    });
    DocumentWindowTraits::sendToAdopters(adopters, Op::DocumentDidChangeFormat, [&](DocumentWindowTraits& a) {
        ++sends;
        a.documentDidChangeFormat(2);
    });
    DocumentWindowTraits::sendToAdopters(adopters, Op::WindowDidResizeToFrame, [&](DocumentWindowTraits& a) {
        ++sends;
        a.windowDidResizeToFrame(QRectF(0, 0, 800, 600), QRectF(0, 0, 610, 500), true);
    });
    DocumentWindowTraits::sendToAdopters(adopters, Op::DidUpdateTheme, [&](DocumentWindowTraits&) { ++sends; });

    // Three sends are expected: close reaches only closes, format and resize reach only formats,
    // and no adopter here implements DidUpdateTheme.
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(closes.received, QStringList{"windowWillClose"});
    EXPECT_EQ(formats.received, (QStringList{"format 2", "resize 800 610 1"}));
    EXPECT_FALSE(silent.implements(Op::DidUpdateTheme));
}

TEST(DocumentWindowTraits, AnyEventCodeSetsTheControlState)
{
    StateReceiver receiver;
    // The event codes include 99, which is not a named event. The state must still be set for
    // every one.
    for (qint64 event : {qint64(ControlStateTraits::ControlEventKeyPress), qint64(2), qint64(99)}) {
        receiver.state = -1;
        receiver.setControlsToState(ControlStateTraits::ControlStateTyping, event);
        EXPECT_EQ(receiver.state, ControlStateTraits::ControlStateTyping) << event;
    }
    // The base ControlStateTraits reports that it does not implement setControlsToState.
    ControlStateTraits none;
    EXPECT_FALSE(none.implementsSetControlsToState());
}
