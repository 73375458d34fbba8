/*
 * Builds one row of a list of local files: an icon label, a plain-text label and an action button,
 * placed by hand in resizeEvent against the fixed row height. setResource fills the text, tool tip
 * and button title, and setFacts fills the icon. setReady, setUploading and setUploaded move the
 * row between states; the uploaded mark is made on the first setUploaded and afterwards only shown
 * or hidden. Icons and the mark go through the application-wide QPixmapCache, so all rows share
 * one pixmap for each key.
 */
#include "publishing-ui/common/QPMediaEntryView.h"

#include "publishing/QPPublishingKit.h"

#include "platform/Localization.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPixmapCache>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

QPMediaEntryView::QPMediaEntryView(QWidget* parent)
    : QWidget(parent), m_imageView(new QLabel(this)), m_textField(new QLabel(this)),
      m_actionButton(new QPushButton(platform::localized("Upload"), this))
{
    setFixedHeight(rowHeight);
    // Centred in the row: (36 − 24) / 2 puts the icon 6 pixels from the top.
    m_imageView->setGeometry(4, (rowHeight - 24) / 2, 24, 24);
    m_textField->setTextFormat(Qt::PlainText);
}

QString QPMediaEntryView::displayText(const QString& link)
{
    // When decoding gives no result, the link is shown exactly as it is written.
    return percent_unescaped_string(link).value_or(link);
}

QString QPMediaEntryView::shownName(const QString& link, const QUrl& fileURL, bool needsChoice)
{
    // A file that is not local keeps its decoded link, even when it needs the user's choice.
    return needsChoice && fileURL.isLocalFile() ? fileURL.toLocalFile() : displayText(link);
}

void QPMediaEntryView::setResource(const QString& link, const QUrl& fileURL, bool needsChoice)
{
    m_needsChoice = needsChoice;
    if (needsChoice) {
        // The whole path, so that the user sees exactly which file it is.
        const QString path = shownName(link, fileURL, true);
        m_textField->setText(path);
        setToolTip(path + QLatin1Char('\n')
                   + platform::localized("Not a picture in the document’s folder: it is sent only if you choose it."));
        m_actionButton->setText(platform::localized("Upload…"));
        return;
    }
    m_actionButton->setText(platform::localized("Upload"));
    const QString text = displayText(link);
    setToolTip(text);
    QString shown = text;
    const QString home = QDir::homePath();
    // An empty or root home folder is skipped because it would match every path, and the check
    // needs the slash after home. With home "/home/u", "/home/u/pics/a.png" becomes
    // "~/pics/a.png", while "/home/u2/a.png" is left as it is.
    if (!home.isEmpty() && home != QLatin1String("/") && (shown == home || shown.startsWith(home + QLatin1Char('/'))))
        shown = QLatin1Char('~') + shown.mid(home.size());
    m_textField->setText(shown);
}

void QPMediaEntryView::setFacts(const QPResourceFacts& facts)
{
    m_imageView->setPixmap(iconFor(facts));
}

QPixmap QPMediaEntryView::iconFor(const QPResourceFacts& facts)
{
    using Kind = QPResourceFacts::Kind;
    if (facts.kind == Kind::Missing || facts.kind == Kind::Other)
        return {};
    // The key holds both the kind's number and the MIME type, so each pair is drawn once and then
    // read from the cache.
    const QString key = QStringLiteral("quillo-media-entry-icon-%1-%2").arg(int(facts.kind)).arg(facts.mimeType);
    QPixmap icon;
    if (QPixmapCache::find(key, &icon))
        return icon;
    QIcon themed;
    if (!facts.mimeType.isEmpty()) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(facts.mimeType);
        if (type.isValid())
            themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    }
    if (themed.isNull()) {
        switch (facts.kind) {
        case Kind::Link:
            themed = QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon);
            break;
        case Kind::Folder:
            themed = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
            break;
        default:
            themed = QFileIconProvider().icon(QAbstractFileIconProvider::File);
            break;
        }
    }
    icon = themed.pixmap(24, 24);
    QPixmapCache::insert(key, icon);
    return icon;
}

void QPMediaEntryView::resizeEvent(QResizeEvent*)
{
    // The button sits 4 pixels from the right edge and (36 − 26) / 2 = 5 pixels from the top.
    m_actionButton->setGeometry(width() - buttonWidth - 4, (rowHeight - 26) / 2, buttonWidth, 26);
    if (m_resultImage)
        m_resultImage->setGeometry(resultImageGeometry());
    // The text starts after the icon (4 + 24 + 6). With a width of 400, it gets 400 − 34 − 80 − 12
    // = 274 pixels.
    m_textField->setGeometry(34, 0, width() - 34 - buttonWidth - 12, rowHeight);
}

QRect QPMediaEntryView::resultImageGeometry() const
{
    // The 18-pixel mark is centred where the button is centred: its middle is at width − 4 − 40,
    // and its top is at 9.
    return {width() - 4 - buttonWidth / 2 - 9, (rowHeight - 18) / 2, 18, 18};
}

void QPMediaEntryView::setReady()
{
    m_actionButton->setEnabled(true);
    m_actionButton->show();
    if (m_resultImage)
        m_resultImage->hide();
}

void QPMediaEntryView::setUploading()
{
    // The button is only disabled and stays visible, until setReady or setUploaded follows.
    m_actionButton->setEnabled(false);
}

void QPMediaEntryView::setUploaded()
{
    // Made for the rows that need it only: a long document's list has a row for each of its
    // thousands of pictures.
    if (!m_resultImage) {
        m_resultImage = new QLabel(this);
        // Made once: the style reads the mark from a picture file each time it is asked.
        static const QString markKey = QStringLiteral("quillo-media-entry-uploaded-mark");
        QPixmap mark;
        if (!QPixmapCache::find(markKey, &mark)) {
            mark = style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(18, 18);
            QPixmapCache::insert(markKey, mark);
        }
        m_resultImage->setPixmap(mark);
        m_resultImage->setToolTip(platform::localized("Uploaded"));
        m_resultImage->setGeometry(resultImageGeometry());
    }
    m_actionButton->hide();
    m_resultImage->show();
}

bool QPMediaEntryView::isUploaded() const
{
    // This is false before the first upload, when there is no mark, and also after setReady has
    // hidden the mark again.
    return m_resultImage && !m_resultImage->isHidden();
}
