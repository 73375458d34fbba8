#pragma once
// The shared text styles of the publishing views, as rich text for labels: the link style (blue
// 48/139/216, underlined, pointing hand), the grey description, the red error line, and the
// "Signed in as" line. Labels set up with prepareLinkLabel() open their links in the browser.

#include <QString>

class QLabel;
class QWidget;

namespace PublishingTextStyles {

QString escaped(const QString& text);
QString link(const QString& text, const QString& address, int pixelSize);
QString description(const QString& html);
// The error text in red, followed on its line by the given markup (a link, say) when there is one.
QString error(const QString& text, const QString& trailingHtml = QString());
// "Signed in as " and the name in bold, or the fallback text alone when there is no name.
QString signedInAs(const QString& name, const QString& fallback);

void prepareLinkLabel(QLabel* label);
// The widget's own font, in bold at the pixel size: titles, captions and the result buttons.
void setBoldFont(QWidget* widget, int pixelSize);

} // namespace PublishingTextStyles
