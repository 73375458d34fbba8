#include "app/document/OpeningProgress.h"

#include "app/document/QuilloDocument.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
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
    m_message = new QLabel(platform::localized("Opening \u201c%1\u201d (%2)\u2026")
                               .arg(fileName, QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat)),
                           this);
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

void OpeningProgressWindow::setFractionCompleted(double fraction)
{
    m_bar->setValue(int(fraction * 1000));
}

namespace OpeningProgress {

bool read(const QUrl& url, DocumentFormat format, qint64 size, DocumentContents* contents,
          std::unique_ptr<OpeningProgressWindow>* shown)
{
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
    // the window the user was in.
    auto owned = std::make_unique<OpeningProgressWindow>(QFileInfo(url.toLocalFile()).fileName(), size);
    OpeningProgressWindow& window = *owned;
    const QPointer<QWidget> over = QApplication::activeWindow();
    window.winId();
    if (over && over->windowHandle())
        window.windowHandle()->setTransientParent(over->windowHandle());
    if (over)
        window.move(over->geometry().center() - window.rect().center());
    window.show();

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
    platform::Dispatch::globalAsync([reading, url, format] {
        reading->contents = QuilloDocument::contentsOfURL(url, format, &reading->progress);
        reading->done.store(true, std::memory_order_release);
    });
    poll.start();
    loop.exec();
    if (cancelled || !reading->done.load(std::memory_order_acquire)) {
        // A click on Cancel made this window the active one: the keys go back where they went.
        const bool wasActive = window.isActiveWindow();
        window.hide();
        if (wasActive && over && over->isVisible())
            over->activateWindow();
        reading->progress.cancel();
        return false;
    }
    window.setFractionCompleted(1);
    window.repaint();
    *contents = std::move(reading->contents);
    *shown = std::move(owned);
    return true;
}

} // namespace OpeningProgress
