#include "app/document/OpeningProgress.h"

#include "app/document/DocumentContents.h"
#include "app/window/ShowWithoutActivating.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <memory>

OpeningProgressWindow::OpeningProgressWindow(const QString& fileName, qint64 size, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("openingProgress"));
    setWindowTitle(platform::localized("Opening \u201c%1\u201d").arg(fileName));
    setModal(false);
    m_message = new QLabel(platform::localized("Opening \u201c%1\u201d (%2)\u2026").arg(fileName, sizeText(size)), this);
    m_message->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(320);
    m_cancel = new QPushButton(platform::localized("Cancel"), this);
    // Keys typed in another window while this one comes up never reach it: a space or a Return
    // meant for the text must not call the opening off. Escape and a click still do.
    m_cancel->setAutoDefault(false);
    m_cancel->setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

void OpeningProgressWindow::setMessage(const QString& message)
{
    m_message->setText(message);
    setFixedSize(sizeHint());
}

QString OpeningProgressWindow::sizeText(qint64 size)
{
    return QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
}

void OpeningProgressWindow::setFractionCompleted(double fraction)
{
    if (m_bar->maximum() > 0)
        m_bar->setValue(int(fraction * 1000));
}

void OpeningProgressWindow::setIndeterminate()
{
    m_bar->setRange(0, 0);
}

namespace OpeningProgress {

void close(std::unique_ptr<OpeningProgressWindow>& window)
{
    if (!window)
        return;
    // A click on Cancel, or the reading window taking the place of the active one, made it the
    // active window: the keys go back where they went.
    const bool wasActive = window->isActiveWindow();
    const QPointer<QWidget> over = window->standsOver();
    window->hide();
    window.reset();
    if (wasActive && over && over->isVisible())
        over->activateWindow();
}

namespace {
// Readings under way on the main thread's event loop (they nest).
int readingsUnderWay = 0;
} // namespace

bool isReading() { return readingsUnderWay > 0; }

bool read(const QUrl& url, DocumentFormat format, qint64 size, DocumentContents* contents,
          std::unique_ptr<OpeningProgressWindow>* shown, const Presentation& presentation)
{
    ++readingsUnderWay;
    const auto readingEnded = qScopeGuard([] { --readingsUnderWay; });
    // Shared with the worker, which may outlive this call when the opening is called off.
    struct Reading {
        platform::Progress progress;
        std::atomic<bool> done{false};
        DocumentContents contents;
    };
    auto reading = std::make_shared<Reading>();
    // Bytes read, then characters counted: about as many of each until the text is decoded.
    reading->progress.setTotalUnitCount(2 * size);

    // A window of its own, so that no window closing meanwhile takes it along; it stands over
    // the document window whose text it reads, or else the window the user was in.
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    auto owned = std::make_unique<OpeningProgressWindow>(name, size);
    OpeningProgressWindow& window = *owned;
    if (!presentation.message.isEmpty())
        window.setMessage(presentation.message.arg(name, OpeningProgressWindow::sizeText(size)));
    if (!presentation.title.isEmpty())
        window.setWindowTitle(presentation.title.arg(name));
    if (presentation.indeterminate)
        window.setIndeterminate();
    const QPointer<QWidget> over =
        presentation.documentWindow ? presentation.documentWindow->window() : QApplication::activeWindow();
    window.setStandsOver(over);
    window.winId();
    if (over && over->windowHandle())
        window.windowHandle()->setTransientParent(over->windowHandle());
    if (over)
        window.move(over->geometry().center() - window.rect().center());
    // Over a document window a revert takes its input: nothing typed there is lost under the text
    // that arrives, and the window can't be closed under the reading.
    const bool modal = presentation.documentWindow && over && presentation.blocksDocumentWindow;
    const bool userInIt = modal && over->isActiveWindow();
    if (modal)
        window.setWindowModality(Qt::WindowModal);
    // The user's own window is blocked now: the keys come here instead, where Escape calls the
    // reading off. Otherwise they stay where the user types.
    if (userInIt) {
        window.show();
        window.activateWindow();
    } else {
        showWithoutActivating(&window);
    }
    if (presentation.whileUp)
        presentation.whileUp(window);

    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(&window, &QDialog::rejected, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer poll;
    poll.setInterval(25);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        window.setFractionCompleted(reading->progress.fractionCompleted());
        if (reading->done.load(std::memory_order_acquire))
            loop.quit();
    });
    // The text the reading is compared with goes along to the worker, which lets go of it then.
    std::optional<AttributedString::Snapshot> replacing = std::move(contents->replacing);
    contents->replacing.reset();
    const std::optional<QString> base = std::move(contents->base);
    contents->base.reset();
    const bool keepsCharacters = contents->keepsCharacters;
    platform::Dispatch::globalAsync([reading, url, format, replacing = std::move(replacing), base,
                                     keepsCharacters]() mutable {
        reading->contents = DocumentContents::read(url, format, &reading->progress, replacing ? &*replacing : nullptr,
                                                   base ? &*base : nullptr, keepsCharacters);
        replacing.reset();
        reading->done.store(true, std::memory_order_release);
    });
    poll.start();
    loop.exec();
    if (cancelled || !reading->done.load(std::memory_order_acquire)) {
        reading->progress.cancel();
        close(owned);
        return false;
    }
    window.setFractionCompleted(1);
    window.repaint();
    *contents = std::move(reading->contents);
    // The text's characters are shared, not copied: let go of the worker's share, so that the
    // document's first edit writes in place.
    reading->contents = DocumentContents();
    *shown = std::move(owned);
    return true;
}

} // namespace OpeningProgress
