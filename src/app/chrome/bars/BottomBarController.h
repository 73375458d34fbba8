#pragma once
// The document window's bottom bar: the counters line (document kind, live word and character
// counts of the document or of the selection) and, while the Markdown preview shows, a hint and
// the preview's controls. The counters follow their setting; with it off they show briefly when
// the document changes format. The bar ignores the control state.

#include "app/chrome/common/ViewAnimation.h"
#include "app/window/DocumentWindowTraits.h"
#include "platform/NotificationCenter.h"
#include "platform/Range.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class MarkdownControlsView;
class QLabel;
class TextStorage;

class BottomBarController : public QObject, public DocumentWindowTraits, public ControlStateTraits {
    Q_OBJECT
public:
    static constexpr int barHeight = 56;
    // The counters range that stands for the whole document.
    static constexpr platform::Range wholeDocument{platform::Range::notFound, 0};

    explicit BottomBarController(QObject* parent = nullptr);
    ~BottomBarController() override;

    // The bar; the window puts it in place (and then owns it).
    QWidget* view() const { return m_view; }
    QLabel* countersLabel() const { return m_countersLabel; }
    MarkdownControlsView* markdownControlsView() const { return m_markdownControlsView; }

    // The document's text (not owned); only its counters notices count.
    TextStorage* textStorage() const { return m_textStorage; }
    void setTextStorage(TextStorage* storage)
    {
        m_textStorage = storage;
        m_countedSelection = wholeDocument;
    }
    platform::Range countersRange() const { return m_countersRange; }
    bool isInPreview() const { return m_inPreview; }
    qint64 documentFormat() const { return m_documentFormat; }
    ViewAnimation* countersFadeInAnimation() const { return m_countersFadeIn; }
    ViewAnimation* countersFadeOutAnimation() const { return m_countersFadeOut; }

    bool implements(Operation operation) const override;
    void windowDidResizeToFrame(const QRectF& windowFrame, const QRectF& documentViewFrame, bool fullScreen) override;
    void documentDidChangeFormat(qint64 format) override;
    void didUpdateTheme() override;

    bool implementsSetControlsToState() const override { return true; }
    void setControlsToState(qint64, qint64) override {}

    void updateCountersLabel();
    // Fades the counters in when they are invisible, out otherwise; not during the preview.
    void changeCountersVisibility();
    // Shows the counters briefly: a fade-in followed by a fade-out.
    void pulseCounters();
    void stopCountersAnimation();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void layoutBar();
    void setCountersText(const QString& text);
    void fitCountersLabel();
    void centreMarkdownControls();
    void animateCountersAlpha(double alpha);
    bool isForThisWindow(const platform::Notification& notification) const;
    void didUpdateDocumentCounters(const platform::Notification& notification);
    void markdownPreviewWillStartLoading(const platform::Notification& notification);
    void markdownPreviewDidStopLoading(const platform::Notification& notification);
    void markdownPreviewWillDisappear(const platform::Notification& notification);
    void markdownPreviewDidDisappear(const platform::Notification& notification);
    void animationDidEnd(ViewAnimation* animation);

    QPointer<QWidget> m_view;
    QLabel* m_countersLabel = nullptr;
    MarkdownControlsView* m_markdownControlsView = nullptr;
    TextStorage* m_textStorage = nullptr;
    bool m_firstCountersUpdate = true;
    platform::Range m_countersRange = wholeDocument;
    // The selection counted last and its words, while the text is unchanged: a selection being
    // extended counts only what changed at its moving end.
    platform::Range m_countedSelection = wholeDocument;
    quint64 m_countedSelectionWords = 0;
    // A selection count that reads much text waits for the end of the command that made the
    // selection: a command that selects a long paragraph on its way (indenting it, moving it)
    // and then puts the caret back costs no count of the paragraph.
    bool m_selectionCountPending = false;
    bool m_countingDeferred = false;
    // Characters a selection count reads beyond which it waits so (about 25 ms of counting).
    static constexpr qsizetype deferredSelectionCount = 1024 * 1024;
    qint64 m_state = ControlStateInitial;
    QPointer<ViewAnimation> m_countersFadeIn;
    QPointer<ViewAnimation> m_countersFadeOut;
    bool m_inPreview = false;
    // The format last reported; new documents are Markdown until told otherwise.
    qint64 m_documentFormat = 2;
    QList<platform::NotificationCenter::Token> m_observers;
};
