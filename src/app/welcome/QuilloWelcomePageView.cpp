/*
 * Builds the tour's pages from a fixed table: welcomePage turns a 1-based number into a page whose
 * labels carry that entry's localized title and text and its bundled picture. Each page stacks
 * picture, title and text in a vertical layout and paints itself as a rounded light card with a
 * shadow, inset from its edges.
 */
#include "app/welcome/QuilloWelcomePageView.h"

#include "editor/additions/ShadowPainter.h"
#include "editor/themes/BundleImage.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// title and text are passed through platform::localized; image is a name for bundleImageNamed.
struct PageContent {
    const char* title;
    const char* text;
    const char* image;
};

const PageContent kPages[] = {
    {"Welcome to Quillo",
     "A quiet place to write. Quillo keeps the window out of your way, so only your words are left.",
     "app/QuilloWelcomePageWriting"},
    {"Markdown as you type",
     "Headings, emphasis, lists and links are coloured while you write. Preview the result whenever you like.",
     "app/QuilloWelcomePageMarkdown"},
    {"Focus, then share",
     "Dim everything but the sentence you are writing. When you are done, export your text or publish it.",
     "app/QuilloWelcomePageFocus"},
};

} // namespace

QuilloWelcomePageView::QuilloWelcomePageView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_text(new QLabel(this)), m_image(new QLabel(this))
{
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(20);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setStyleSheet(QStringLiteral("color: #3c3c3c"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setStyleSheet(QStringLiteral("color: #505050"));
    m_image->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    // Inside the card, which is inset 14 from the page's edges.
    layout->setContentsMargins(40, 34, 40, 34);
    layout->setSpacing(14);
    // Stretch 1 gives the picture whatever height the title and text leave.
    layout->addWidget(m_image, 1);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
}

QuilloWelcomePageView* QuilloWelcomePageView::welcomePage(qint64 pageNumber)
{
    // Number 1 is kPages[0]; 0, negatives and anything past the table give null.
    if (pageNumber < 1 || pageNumber > qint64(std::size(kPages)))
        return nullptr;
    const PageContent& content = kPages[pageNumber - 1];
    auto* page = new QuilloWelcomePageView;
    page->setObjectName(QStringLiteral("QuilloWelcomePageView%1").arg(pageNumber));
    page->m_title->setText(platform::localized(content.title));
    page->m_text->setText(platform::localized(content.text));
    const QImage picture = bundleImageNamed(QString::fromLatin1(content.image));
    // If the image doesn't load, the label stays empty and the page is still returned.
    if (!picture.isNull())
        page->m_image->setPixmap(QPixmap::fromImage(picture));
    return page;
}

void QuilloWelcomePageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(14, 14, -14, -14), 6, 6);
    painter.save();
    // The shadow is drawn before the fill so the card covers the part under it.
    ShadowPainter::drawShadowOfPath(painter, card, QuilloShadow{QColor::fromRgbF(0, 0, 0, 0.5f), QSizeF(0, -2), 12});
    painter.fillPath(card, QColor::fromRgbF(0.95f, 0.95f, 0.95f));
    painter.restore();
}
