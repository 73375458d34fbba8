// The publish sheet over long documents full of pictures that are there on disk, in the real
// application with another document's window open beside it.
//
// Each document has N paragraphs, each with a web link and a picture of its own; every picture is
// a real PNG file beside the document (each one different, a few hundred bytes), and a WordPress
// account is ready, so File > Publish… opens the WordPress post options with a row for each
// picture. Prints, for each size:
// - opening: from the command until the sheet's options step is shown, in wall time and in the
//   main thread's CPU time, the longest time the main thread went without handling events
//   meanwhile (what another window's typing waits at most), and the most CPU time the main
//   thread spent between two turns of its event loop (which waiting for a busy machine's
//   processors does not lengthen);
// - rows: the same until every picture has its row in the list;
// - question: Publish, until its question about the files not uploaded is shown; the same three
//   figures, and the question's height beside the screen's.
//
// Usage: publish_sheet_bench [PARAGRAPHS ...] (2,500 and 10,000 by default)
// Runs on the display in DISPLAY (xcb) or, without one, offscreen.

#include "../support/AppBench.h"
#include "../support/ThreadClock.h"

#include "publishing-ui/PublishingInstallation.h"
#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/common/QPResourceUploads.h"
#include "publishing-ui/sheet/QuilloPublishActionWindowController.h"
#include "publishing-ui/wordpress/QPWordPressOptionsViewController.h"

#include "publishing/QuilloPublishingController.h"
#include "publishing/metaweblog/QPMetaWeblog.h"

#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

using benchclock::threadCpuMs;

double ms(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// A small picture of its own for each number, so that no two files are alike.
QByteArray picture(int number)
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(number % 360, 160, 220));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number % 100));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What one step cost: wall time to its end, the main thread's CPU time, and the longest stretch
// between two ticks of a 1 ms timer on the main thread, in wall time and in the main thread's CPU
// time.
class Step {
public:
    Step()
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(1);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, ms(m_sinceTick));
            const double cpu = threadCpuMs();
            m_longestTurnCpu = std::max(m_longestTurnCpu, cpu - m_cpuAtTick);
            m_cpuAtTick = cpu;
            m_sinceTick.restart();
        });
        m_clock.start();
        m_sinceTick.start();
        m_cpu = threadCpuMs();
        m_cpuAtTick = m_cpu;
        m_ticks.start();
    }
    // Waits for the condition on the event loop; false when it does not come within a minute. The
    // loop sleeps while nothing comes (the ticks wake it), so that the waiting costs no CPU time.
    bool until(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(60000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        m_longest = std::max(m_longest, ms(m_sinceTick));
        m_wall = ms(m_clock);
        m_cpuUsed = threadCpuMs() - m_cpu;
        m_longestTurnCpu = std::max(m_longestTurnCpu, m_cpu + m_cpuUsed - m_cpuAtTick);
        m_ticks.stop();
        return true;
    }
    void print(const char* what) const
    {
        std::printf("  %-9s %7.0f ms, main thread CPU %7.0f ms, event loop held at most %6.0f ms, at most %4.0f ms of "
                    "CPU in one turn\n",
                    what, m_wall, m_cpuUsed, m_longest, m_longestTurnCpu);
    }

private:
    QTimer m_ticks;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceTick;
    double m_cpu = 0;
    double m_longest = 0;
    double m_wall = 0;
    double m_cpuUsed = 0;
    double m_cpuAtTick = 0;
    double m_longestTurnCpu = 0;
};

void sheet(appbench::Application& application, int paragraphs)
{
    QTemporaryDir folder;
    QByteArray markdown = "# A long post\n\n";
    for (int i = 0; i < paragraphs; ++i) {
        const QByteArray n = QByteArray::number(i);
        markdown += "Paragraph " + n + " holds a few words of the writer's own, to read before "
                    "[a link](http://example.com/x) and ![pic " + n + "](pic-" + n + ".png).\n\n";
        if (!writeFile(folder.filePath(QStringLiteral("pic-%1.png").arg(i)), picture(i)))
            return;
    }
    const QString path = folder.filePath(QStringLiteral("post.md"));
    if (!writeFile(path, markdown))
        return;
    QuilloDocument* document = application.open(path);
    if (!document)
        return;
    appbench::settle(500);
    std::printf("%d paragraphs (%.2f MB), %d pictures on disk\n", paragraphs, markdown.size() / 1e6, paragraphs);

    DocumentWindowController* window = appbench::Application::controller(document);
    QPointer<QuilloPublishActionWindowController> sheet;
    QPWordPressOptionsViewController* options = nullptr;
    {
        Step opening;
        window->publish();
        sheet = qobject_cast<QuilloPublishActionWindowController*>(window->modalWindowController());
        if (!sheet || !opening.until([&] {
                options = qobject_cast<QPWordPressOptionsViewController*>(sheet->detailViewController());
                return options != nullptr;
            })) {
            std::printf("  the sheet did not show its options\n");
            return;
        }
        opening.print("opening");
    }
    {
        Step rows;
        if (!rows.until([&] { return options->resourceUploads()->rows().size() == paragraphs; })) {
            std::printf("  the rows did not come: %lld\n", (long long)options->resourceUploads()->rows().size());
            return;
        }
        rows.print("rows");
    }
    {
        Step asking;
        options->publishButton()->click();
        QMessageBox* question = nullptr;
        if (!asking.until([&] {
                question = options->localFilesQuestion();
                return question && question->isVisible();
            })) {
            std::printf("  no question\n");
            return;
        }
        asking.print("question");
        const QRect screen = question->screen()->availableGeometry();
        std::printf("  the question is %d px tall on a screen of %d px\n", question->frameGeometry().height(),
                    screen.height());
        question->reject();
    }
    sheet->closeWindow();
    appbench::settle(300);
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    appbench::settle(200);
}

} // namespace

int main(int argc, char** argv)
{
    auto settings = appbench::privateSettings();
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QByteArray(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {2500, 10000};
    std::printf("platform %s; load average %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(appbench::loadAverage()));
    appbench::Application application;
    PublishingInstallation::install(*QuilloApplicationDelegate::instance());

    // A WordPress account with its blog chosen; nothing is sent, so no site is needed.
    auto account = std::make_shared<QPMetaWeblog>();
    account->setBlogAddress(QStringLiteral("http://127.0.0.1:9/"));
    account->setXmlrpcEndpointURL(QUrl(QStringLiteral("http://127.0.0.1:9/xmlrpc.php")));
    account->setUsername(QStringLiteral("writer"));
    auto blog = std::make_shared<QPMetaWeblogBlog>();
    blog->setBlogid(QStringLiteral("1"));
    blog->setName(QStringLiteral("Notes"));
    blog->setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    account->setBlogs({blog});
    account->setSelectedBlog(blog);
    QuilloApplicationDelegate::instance()->publishingController().addPublishingService(account);

    QTemporaryDir folder;
    const QString besidePath = folder.filePath(QStringLiteral("beside.md"));
    if (!writeFile(besidePath, "A document open beside the long one.\n"))
        return 1;
    QuilloDocument* beside = application.open(besidePath, QSize(700, 500));
    for (const int paragraphs : sizes)
        sheet(application, paragraphs);
    if (beside)
        beside->close();
    QuilloApplicationDelegate::instance()->publishingController().removePublishingService(account);
    std::printf("load average %s\n", qPrintable(appbench::loadAverage()));
    return 0;
}
