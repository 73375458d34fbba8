/*
 * Builds the read-only post options for Scriptogram. Each of five header fields is read from the
 * article's Markdown with a line-anchored pattern. Each found value gets a label and a read-only
 * field at fixed coordinates, and the view ends with a help link and the shared bottom buttons.
 * m_labels and m_valueLabels hold one entry per field name, in the same order, with null for a
 * skipped field, so one index found by name serves both lists. Publishing sends the raw Markdown
 * with the document's title.
 */
#include "publishing-ui/scriptogram/QPScriptogramOptionsViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"

#include "app/shell/ProductWebsite.h"
#include "platform/Localization.h"

#include <QRegularExpression>

namespace {

// Pixel layout of the view; buildView adds these heights to its running y.
constexpr int viewWidth = 560;
constexpr int margin = 40;
constexpr int labelHeight = 17;
constexpr int labelGap = 2;
constexpr int valueHeight = 24;
constexpr int rowSpacing = 10;

// This order sets the order of the rows and each field's index in both widget lists. Lookups by
// name match case-sensitively.
const QStringList& fieldNames()
{
    static const QStringList names = {QStringLiteral("Title"), QStringLiteral("Published"), QStringLiteral("Slug"),
                                      QStringLiteral("Link"), QStringLiteral("Tags")};
    return names;
}

} // namespace

QPScriptogramOptionsViewController* QPScriptogramOptionsViewController::scriptogramOptionsViewController()
{
    return new QPScriptogramOptionsViewController();
}

QPScriptogramOptionsViewController::QPScriptogramOptionsViewController(QWidget* parent)
    : QPPublishingOptionsViewController(parent)
{
}

std::optional<QString> QPScriptogramOptionsViewController::metadataValueWithType(const QString& field) const
{
    // Lines may end in "\r\n" or "\r" as well: the value stops before either.
    const QRegularExpression pattern(
        QStringLiteral("(*ANYCRLF)^%1[ \\t]*:[ \\t]*(.*)$").arg(QRegularExpression::escape(field)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Example: for field "Slug", the line "slug:  my-post" yields "my-post". Spaces after the
    // colon are skipped, trailing ones are kept, and the field name is escaped so its characters
    // match literally. A bare "Slug:" line gives an empty string, not nothing.
    const QRegularExpressionMatch match = pattern.match(articleContent());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QLabel* QPScriptogramOptionsViewController::labelForField(const QString& field) const
{
    const qsizetype index = fieldNames().indexOf(field);
    // value() gives null for an index past the list, for example before buildView has run. A
    // skipped field also gives null.
    return index < 0 ? nullptr : m_labels.value(index);
}

QLineEdit* QPScriptogramOptionsViewController::valueLabelForField(const QString& field) const
{
    const qsizetype index = fieldNames().indexOf(field);
    return index < 0 ? nullptr : m_valueLabels.value(index);
}

void QPScriptogramOptionsViewController::buildView()
{
    // Each shown row adds 19 for the label and gap plus 34 for the field and spacing. Example:
    // with only the title shown, y reaches 73, the description sits at 77, and 109 goes to
    // addBottomButtons.
    int y = 20;
    for (const QString& field : fieldNames()) {
        std::optional<QString> value = metadataValueWithType(field);
        const bool isTitle = field == QLatin1String("Title");
        // A missing or empty Title line falls back to the document's title.
        if (isTitle && (!value || value->isEmpty()))
            value = articleTitle();
        // Missing header lines take no room; the title row always stays.
        if (!isTitle && (!value || value->isEmpty())) {
            // Null entries keep both lists aligned with fieldNames.
            m_labels.append(nullptr);
            m_valueLabels.append(nullptr);
            continue;
        }
        auto* label = new QLabel(platform::localized(field), this);
        PublishingTextStyles::setBoldFont(label, 13);
        label->setGeometry(margin, y, viewWidth - 2 * margin, labelHeight);
        y += labelHeight + labelGap;
        auto* valueLabel = new QLineEdit(this);
        valueLabel->setReadOnly(true);
        // The value is set as the placeholder, not as text, of a read-only field that takes no
        // focus.
        valueLabel->setPlaceholderText(*value);
        valueLabel->setFocusPolicy(Qt::NoFocus);
        valueLabel->setGeometry(margin, y, viewWidth - 2 * margin, valueHeight);
        y += valueHeight + rowSpacing;
        m_labels.append(label);
        m_valueLabels.append(valueLabel);
    }

    m_descriptionLabel = new QLabel(this);
    PublishingTextStyles::prepareLinkLabel(m_descriptionLabel);
    m_descriptionLabel->setText(PublishingTextStyles::description(PublishingTextStyles::link(
        platform::localized("Learn more on how to publish to Scriptogram."),
        ProductWebsite::pageWithPath(QStringLiteral("/help/publishing/scriptogram/")).toString(), 11)));
    m_descriptionLabel->setAlignment(Qt::AlignCenter);
    m_descriptionLabel->setGeometry(margin, y + 4, viewWidth - 2 * margin, 20);
    y += 4 + 20 + 12;

    addBottomButtons(y, viewWidth);
}

void QPScriptogramOptionsViewController::publishConfirmed()
{
    // Without an account nothing is built or sent.
    if (!service())
        return;
    // The header lines travel inside the Markdown; the document's own title names the post.
    const auto entry = service()->entryWithText(articleContent(), articleTitle());
    if (delegate())
        delegate()->publishingOptionsViewControllerShouldPublishEntry(this, entry);
}
