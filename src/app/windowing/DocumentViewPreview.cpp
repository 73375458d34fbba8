// The Markdown preview in place of the editor: fade the editor out, show the rendered page over
// the same area scrolled to the same relative place, and give way to the editor again.

#include "app/animation/QuilloAnimator.h"
#include "app/chrome/common/ViewAlpha.h"
#include "app/chrome/scroll/QuilloScrollView.h"
#include "app/windowing/DocumentViewController.h"
#include "app/windowing/DocumentViewControllerDelegate.h"
#include "app/windowing/PreviewLinks.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"
#include "export/MarkdownPreviewController.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWebEngineView>

#include <algorithm>
#include <functional>

namespace {

// Fades a view's alpha; views without an alpha of their own fade through an opacity effect.
void fadeView(QWidget* view, double alpha)
{
    ViewAlpha::setAlphaValue(view, ViewAlpha::alphaValue(view));
    QObject* target = view->metaObject()->indexOfProperty(ViewAlpha::propertyName.constData()) >= 0
                          ? static_cast<QObject*>(view)
                          : view->graphicsEffect();
    QuilloAnimator::animate(target, target == view ? ViewAlpha::propertyName : QByteArrayLiteral("opacity"), alpha);
}

// Esc on the preview page, wherever among the page's widgets the key lands: the web engine makes
// its own widgets as the page loads and takes keys there, where neither shortcuts of the preview
// nor the window hear them.
class PreviewEscapeWatcher : public QObject {
public:
    PreviewEscapeWatcher(QWidget* preview, std::function<void()> escape)
        : QObject(preview), m_escape(std::move(escape))
    {
        watch(preview);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                m_escape();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            watch(child);
    }

    std::function<void()> m_escape;
};

// Drops the opacity effect left by a fade, so the view draws directly again.
void settleView(QWidget* view)
{
    if (view && qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())
        && ViewAlpha::alphaValue(view) >= 1.0)
        view->setGraphicsEffect(nullptr);
}
} // namespace

QRect DocumentViewController::markdownPreviewContentFrame() const
{
    const QRect frame = m_scrollView->geometry();
    // The column as the editor lays it out at its frame now: while the preview shows, the hidden
    // editor has not been laid out at the window's new size.
    const QRectF clip = m_textView->clipFrameForSize(frame.size());
    const double maxY = clip.y() + clip.height();
    // The page area in the superview's (downward) coordinates: from the top of the editor's area
    // down to the bottom of the text column, so the bottom bar's buttons and label below it
    // never lie over the page.
    return QRect(frame.x(), frame.y(), frame.width(), int(maxY));
}

void DocumentViewController::updateMarkdownPreviewFrame()
{
    if (!m_previewController)
        return;
    QWidget* previewView = m_previewController->view();
    previewView->setGeometry(m_scrollView->geometry());
    if (QWebEngineView* web = m_previewController->webView())
        web->setGeometry(markdownPreviewContentFrame().translated(-m_scrollView->geometry().topLeft()));
}

void DocumentViewController::presentMarkdownPreview()
{
    // A second start of the same transition in this window waits for the first to end.
    if (m_presentingPreview)
        return;
    if (m_isInPreview) {
        dismissMarkdownPreview();
        return;
    }
    m_presentingPreview = true;
    m_previewController = MarkdownPreviewController::markdownPreviewController();
    // Clicked links: documents open in windows of their own, the rest goes to the desktop.
    m_previewController->setURLOpener([links = PreviewLinks(window())](const QUrl& url) { links.open(url); });
    const QString markdown = m_textView->textStorage() ? m_textView->textStorage()->string() : QString();

    QScrollBar* bar = m_textView->verticalScrollBar();
    const double contentHeight = bar->maximum() + m_textView->viewport()->height();
    m_previewController->setContentHeight(contentHeight);
    m_previewController->setContentOffset(bar->value());
    m_previewController->setContentWidth(std::min(QuilloUserDefaults::standardUserDefaults().currentTextWidth(),
                                                  m_textView->clipView().frame().width()));
    // The page is rendered while the editor fades out.
    m_previewController->prepareMarkdown(markdown);

    const QRect viewFrame = m_scrollView->geometry();
    const QRect contentFrame = markdownPreviewContentFrame().translated(-viewFrame.topLeft());
    QPointer<DocumentViewController> self(this);
    QPointer<QuilloScrollView> editor(m_scrollView);
    QuilloAnimator::runAnimationGroup([editor] { fadeView(editor, 0.0); },
                                      [self, editor, viewFrame, contentFrame, markdown] {
                                          if (!self)
                                              return;
                                          if (!editor || !self->m_previewController) {
                                              self->m_presentingPreview = false;
                                              return;
                                          }
                                          editor->hide();
                                          QWidget* previewView = self->m_previewController->view();
                                          previewView->setParent(editor->parentWidget());
                                          previewView->setGeometry(viewFrame);
                                          previewView->show();
                                          previewView->raise();
                                          // The bars stay above the page.
                                          for (QWidget* sibling : editor->parentWidget()->findChildren<QWidget*>(
                                                   QString(), Qt::FindDirectChildrenOnly))
                                              if (sibling != previewView && sibling != editor.data()
                                                  && sibling->property("quilloBar").toBool())
                                                  sibling->raise();
                                          // The page keeps the keys (arrows and pages scroll
                                          // it) but Esc, which closes the preview as it says.
                                          new PreviewEscapeWatcher(previewView, [self] {
                                              if (self && self->m_windowController)
                                                  self->m_windowController->cancelOperation();
                                          });
                                          self->m_previewController->presentWithMarkdown(markdown, contentFrame);
                                          if (QWebEngineView* web = self->m_previewController->webView())
                                              web->setFocus(Qt::OtherFocusReason);
                                          self->m_isInPreview = true;
                                          self->m_presentingPreview = false;
                                      });
}

void DocumentViewController::dismissMarkdownPreview()
{
    if (m_dismissingPreview)
        return;
    m_dismissingPreview = true;
    const void* windowObject = static_cast<const QWidget*>(window());
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("QuilloMarkdownPreviewWillDisappear"),
                                                       windowObject);
    QPointer<QWidget> previewView;
    if (m_previewController) {
        m_previewController->dismissPreview();
        previewView = m_previewController->view();
    }
    QPointer<DocumentViewController> self(this);
    QuilloAnimator::runAnimationGroup(
        [previewView] {
            if (previewView)
                fadeView(previewView, 0.0);
        },
        [self, windowObject] {
            platform::NotificationCenter::defaultCenter().post(QStringLiteral("QuilloMarkdownPreviewDidDisappear"),
                                                               windowObject);
            if (!self)
                return;
            if (self->m_previewController) {
                if (QWidget* view = self->m_previewController->view()) {
                    view->hide();
                    view->setParent(nullptr); // the controller deletes a view it no longer lends out
                }
                // The web view goes once this turn of the event loop is over, not from inside it.
                self->m_previewController.release()->deleteLater();
            }
            QuilloScrollView* editor = self->m_scrollView;
            editor->show();
            QPointer<QuilloScrollView> editorPointer(editor);
            QuilloAnimator::runAnimationGroup([editor] { fadeView(editor, 1.0); },
                                              [editorPointer] { settleView(editorPointer); });
            self->m_textView->setFocus(Qt::OtherFocusReason);
            self->m_isInPreview = false;
            self->m_dismissingPreview = false;
        });
}
