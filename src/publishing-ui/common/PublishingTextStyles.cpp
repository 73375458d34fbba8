/*
 * Builds the inline HTML that the publishing views put in rich-text labels, and sets up labels and
 * fonts to match. Every plain text piece is HTML-escaped before it goes into markup. The html and
 * trailingHtml arguments go in as given, so markup belongs only there. prepareLinkLabel sends link
 * clicks to the app's web page opener.
 */
#include "publishing-ui/common/PublishingTextStyles.h"

#include "app/shell/WebPageOpener.h"
#include "platform/Localization.h"

#include <QLabel>
#include <QUrl>

namespace PublishingTextStyles {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString link(const QString& text, const QString& address, int pixelSize)
{
    return QStringLiteral("<a href=\"%1\" style=\"color: rgb(48,139,216); text-decoration: underline; font-size: %2px;\">%3</a>")
        .arg(escaped(address), QString::number(pixelSize), escaped(text));
}

QString description(const QString& html)
{
    return QStringLiteral("<div align=\"center\" style=\"color: rgb(140,140,140); font-size: 12px;\">%1</div>").arg(html);
}

QString error(const QString& text, const QString& trailingHtml)
{
    // Two non-breaking spaces keep the trailing markup apart from the error text; with none,
    // nothing follows.
    const QString trailing = trailingHtml.isEmpty() ? QString() : QStringLiteral("&nbsp;&nbsp;") + trailingHtml;
    return QStringLiteral("<div align=\"center\" style=\"color: rgb(215,0,20); font-size: 12px;\">%1%2</div>")
        .arg(escaped(text), trailing);
}

QString signedInAs(const QString& name, const QString& fallback)
{
    if (name.isEmpty())
        return QStringLiteral("<span style=\"font-size: 13px;\">%1</span>").arg(escaped(fallback));
    return QStringLiteral("<span style=\"font-size: 13px;\">%1<b>%2</b></span>")
        .arg(escaped(platform::localized("Signed in as ")), escaped(name));
}

void prepareLinkLabel(QLabel* label)
{
    label->setTextFormat(Qt::RichText);
    // Qt's own opening is off, so the linkActivated handler below is the one path that opens an
    // address.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& address) { WebPageOpener::shared().openURL(QUrl(address)); });
}

void setBoldFont(QWidget* widget, int pixelSize)
{
    // Starting from the widget's current font keeps its family; only weight and size change.
    QFont font = widget->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

} // namespace PublishingTextStyles
