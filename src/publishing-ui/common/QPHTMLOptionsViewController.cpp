/*
 * Builds an options view from top to bottom around a running position, m_y. Each caption and
 * control is placed at m_y and moves it down. A more-options panel collects its controls in a
 * hidden child widget, which the disclosure shows or hides while shifting everything below it.
 * Local files are listed and uploaded through one QPResourceUploads. Publishing renders the
 * Markdown to HTML with a renderer made on first use and hands the entry to the delegate. The add
 * methods must run in display order, with beginMoreOptions and endMoreOptions around the panel's
 * controls and finishLayout last.
 */
#include "publishing-ui/common/QPHTMLOptionsViewController.h"

#include "publishing-ui/common/PublishingTextStyles.h"
#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "export/QuilloEngineRenderer.h"
#include "editor/additions/QMStringAdditions.h"
#include "platform/Localization.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int captionHeight = 19;
constexpr int captionGap = 2;
constexpr int rowSpacing = 10;
constexpr int disclosureSpacing = 16;
} // namespace

QPHTMLOptionsViewController::QPHTMLOptionsViewController(QWidget* parent) : QPPublishingOptionsViewController(parent) {}

QPHTMLOptionsViewController::~QPHTMLOptionsViewController()
{
    // A render still under way delivers nothing once the view is gone.
    if (m_renderer)
        m_renderer->stopRenderer();
}

// The renderer is created on first use and kept, so later renders and the destructor's stop reach
// the same one.
std::shared_ptr<QuilloHTMLRenderer> QPHTMLOptionsViewController::htmlRenderer()
{
    if (!m_renderer)
        m_renderer = std::make_shared<QuilloHTMLRenderer>();
    return m_renderer;
}

QString QPHTMLOptionsViewController::markdownText() const
{
    // Without a document proxy, the article's own text and title are used; with a proxy wanted but
    // none present, the text is empty.
    if (!wantsDocumentProxy())
        return articleContent();
    return quilloDocumentProxy() ? quilloDocumentProxy()->text() : QString();
}

QString QPHTMLOptionsViewController::documentTitle() const
{
    if (!wantsDocumentProxy())
        return articleTitle();
    const QString title = quilloDocumentProxy() ? quilloDocumentProxy()->title() : QString();
    // A null title becomes an empty, non-null string, so callers get "" and never a null QString.
    return title.isNull() ? QString(QLatin1String("")) : title;
}

// Returns the localized title paired with the value, or an empty string when no pair matches. For
// example, "draft" with the pair ("draft", "Draft") gives the localized "Draft".
QString QPHTMLOptionsViewController::menuTitle(const QString& value,
                                               std::initializer_list<std::pair<const char*, const char*>> titles)
{
    for (const auto& [known, title] : titles) {
        if (value == QLatin1String(known))
            return platform::localized(title);
    }
    return {};
}

QString QPHTMLOptionsViewController::captionWithHint(const QString& caption, const QString& hint)
{
    return QStringLiteral("<span style=\"font-size: 13px; font-weight: bold; color: black;\">%1</span>"
                          "<span style=\"font-size: 11px; color: gray;\">%2</span>")
        .arg(PublishingTextStyles::escaped(caption), PublishingTextStyles::escaped(hint));
}

QString QPHTMLOptionsViewController::commaSeparatedCaption(const QString& caption)
{
    return captionWithHint(caption, platform::localized(" (comma separated)"));
}

// An explicit parent wins. Between beginMoreOptions and endMoreOptions the panel has no "closed"
// property yet, so controls go into it. After endMoreOptions sets the property, they go into the
// view itself.
QWidget* QPHTMLOptionsViewController::columnParent(QWidget* parent) const
{
    if (parent)
        return parent;
    return m_moreOptionsView && !m_moreOptionsView->property("closed").toBool() ? m_moreOptionsView
                                                                              : const_cast<QPHTMLOptionsViewController*>(this);
}

QLabel* QPHTMLOptionsViewController::addCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(columnParent(parent));
    // Rich text, such as captionWithHint's spans, carries its own styling; plain text gets the
    // bold 13-pixel font.
    if (Qt::mightBeRichText(text)) {
        label->setTextFormat(Qt::RichText);
    } else {
        PublishingTextStyles::setBoldFont(label, 13);
    }
    label->setText(text);
    label->setGeometry(margin, m_y, viewWidth - 2 * margin, captionHeight);
    // For example, a caption placed at 40 moves m_y to 61, which is 40 + 19 + 2.
    m_y += captionHeight + captionGap;
    return label;
}

void QPHTMLOptionsViewController::addControl(QWidget* control, int height, QWidget* parent)
{
    control->setParent(columnParent(parent));
    control->setGeometry(margin, m_y, viewWidth - 2 * margin, height);
    // A 24-pixel field placed at 61 leaves m_y at 95, which is 61 + 24 + 10.
    m_y += height + rowSpacing;
}

QLineEdit* QPHTMLOptionsViewController::addTextField(const QString& caption, const QString& value,
                                                     const QString& placeholder, QWidget* parent)
{
    addCaption(caption, parent);
    auto* field = new QLineEdit(value);
    field->setPlaceholderText(placeholder);
    addControl(field, 24, parent);
    return field;
}

// This overload hands the caption label back to the caller and uses addControl's default height.
QLineEdit* QPHTMLOptionsViewController::addTextField(QLabel*& captionLabel, const QString& caption, const QString& value)
{
    captionLabel = addCaption(caption);
    auto* field = new QLineEdit(value);
    addControl(field);
    return field;
}

void QPHTMLOptionsViewController::addTitleField(const QString& title)
{
    m_titleTextField = addTextField(m_titleLabel, platform::localized("Title"), title);
}

QString QPHTMLOptionsViewController::titleText() const
{
    return m_titleTextField ? m_titleTextField->text() : QString();
}

QComboBox* QPHTMLOptionsViewController::addPopUp(const QString& caption, const QStringList& values,
                                                 QString (*title)(const QString&))
{
    addCaption(caption);
    auto* popUp = new QComboBox();
    // Each item shows title(value) and keeps the raw value as its data, and the first item starts
    // selected.
    for (const QString& value : values)
        popUp->addItem(title(value), value);
    popUp->setCurrentIndex(0);
    addControl(popUp, 26);
    return popUp;
}

QPResourceUploads* QPHTMLOptionsViewController::addResourceUploads(QPResourceUploads::AddressOfResult addressOfResult)
{
    QPointer<QPHTMLOptionsViewController> self(this);
    auto* uploads = new QPResourceUploads(
        quilloDocumentProxy(), service(), std::move(addressOfResult),
        [self](const std::optional<QString>& text) {
            // Progress text from the uploads reaches the delegate as activity; a text turns the
            // indicator on, and nullopt turns it off.
            if (self && self->delegate())
                self->delegate()->publishingOptionsViewControllerShouldDisplayActivity(self, text, text.has_value());
        },
        this);
    m_resourceUploads = uploads;
    // The resources view may be absent. Only when it exists does m_y grow: 6 above it, its height,
    // and 16 below it.
    if (QWidget* resources = uploads->makeResourcesView(this, viewWidth - 2 * margin)) {
        resources->move(margin, m_y + 6);
        m_y += 6 + resources->height() + 16;
    }
    return uploads;
}

void QPHTMLOptionsViewController::beginMoreOptions(const QString& title)
{
    m_moreOptionsButton = new QToolButton(this);
    m_moreOptionsButton->setArrowType(Qt::RightArrow);
    m_moreOptionsButton->setCheckable(true);
    m_moreOptionsButton->setAutoRaise(true);
    m_moreOptionsButton->setGeometry(margin - 4, m_y, 20, 20);
    m_moreOptionsLabelButton = new QPushButton(title, this);
    m_moreOptionsLabelButton->setFlat(true);
    m_moreOptionsLabelButton->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
    m_moreOptionsLabelButton->setGeometry(margin + 18, m_y, 200, 20);
    connect(m_moreOptionsButton, &QToolButton::clicked, this, [this] { toggleMoreOptionsAction(); });
    connect(m_moreOptionsLabelButton, &QPushButton::clicked, this, [this] { toggleMoreOptionsAction(); });
    m_y += 20;
    // The panel's own column starts at its top; it is placed below the disclosure when shown.
    m_savedY = m_y;
    m_moreOptionsView = new QWidget(this);
    m_y = 0;
}

void QPHTMLOptionsViewController::endMoreOptions()
{
    // The panel is as tall as the column its controls filled. It starts hidden and marked closed,
    // and the main column resumes below the disclosure plus a row gap.
    m_moreOptionsView->resize(viewWidth, m_y);
    m_moreOptionsView->setProperty("closed", true);
    m_moreOptionsView->hide();
    m_y = m_savedY + rowSpacing;
}

void QPHTMLOptionsViewController::finishLayout()
{
    addBottomButtons(m_y, viewWidth);
}

void QPHTMLOptionsViewController::toggleMoreOptionsAction()
{
    if (!m_moreOptionsView)
        return;
    // A hidden panel means this click opens it.
    const bool show = m_moreOptionsView->isHidden();
    m_moreOptionsButton->setChecked(show);
    m_moreOptionsButton->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    const int panelHeight = m_moreOptionsView->height();
    // Everything under the disclosure moves with the panel.
    const int disclosureBottom = m_moreOptionsButton->geometry().bottom() + 1;
    // Only direct child widgets at or below the disclosure's bottom move, never the panel itself.
    auto shiftBelow = [this, disclosureBottom](int by) {
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget != m_moreOptionsView && widget->y() >= disclosureBottom)
                widget->move(widget->x(), widget->y() + by);
        }
    };
    if (show) {
        // For a view 300 high with a 120-pixel panel, 436 is asked for. The panel then sits at
        // disclosureBottom + 8, and the widgets below it move down by 136.
        const int newHeight = height() + panelHeight + disclosureSpacing;
        QPointer<QPHTMLOptionsViewController> self(this);
        auto place = [self, panelHeight, disclosureBottom, shiftBelow] {
            if (!self)
                return;
            self->resize(viewWidth, self->height() + panelHeight + disclosureSpacing);
            shiftBelow(panelHeight + disclosureSpacing);
            self->m_moreOptionsView->setGeometry(0, disclosureBottom + disclosureSpacing / 2, viewWidth, panelHeight);
            self->m_moreOptionsView->show();
        };
        // With a delegate, place runs from the delegate's callback, so the view grows only when
        // the new height is applied; the QPointer covers a view gone by then.
        if (delegate())
            delegate()->publishingOptionsViewControllerShouldChangeHeightTo(this, newHeight, place);
        else
            place();
    } else {
        // Closing hides the panel and shrinks the view at once, then reports the smaller height
        // with a callback that does nothing.
        m_moreOptionsView->hide();
        shiftBelow(-(panelHeight + disclosureSpacing));
        resize(viewWidth, height() - panelHeight - disclosureSpacing);
        if (delegate())
            delegate()->publishingOptionsViewControllerShouldChangeHeightTo(this, height(), [] {});
    }
}

QStringList QPHTMLOptionsViewController::localFilesNotUploaded() const
{
    // Without uploads the base class answers. With them, every row not yet uploaded counts,
    // including rows still waiting for the user's choice.
    if (!m_resourceUploads)
        return QPPublishingOptionsViewController::localFilesNotUploaded();
    QStringList names;
    for (int i = 0; i < m_resourceUploads->resources().size(); ++i)
        if (!m_resourceUploads->isUploaded(i))
            names.append(m_resourceUploads->shownName(i));
    return names;
}

QStringList QPHTMLOptionsViewController::localFilesSentByUpload() const
{
    QStringList names;
    if (!m_resourceUploads)
        return names;
    // Only rows that are neither uploaded nor waiting for a choice are listed, which are the rows
    // uploadLocalFiles sends.
    for (int i = 0; i < m_resourceUploads->resources().size(); ++i)
        if (!m_resourceUploads->isUploaded(i) && !m_resourceUploads->needsChoice(i))
            names.append(m_resourceUploads->shownName(i));
    return names;
}

bool QPHTMLOptionsViewController::canUploadLocalFiles() const
{
    return m_resourceUploads && !m_resourceUploads->isEmpty();
}

void QPHTMLOptionsViewController::whenLocalFilesAreKnown(std::function<void()> then)
{
    if (!m_resourceUploads) {
        QPPublishingOptionsViewController::whenLocalFilesAreKnown(std::move(then));
        return;
    }
    // Once the inspection is done, then runs at once. Otherwise the looking indicator shows until
    // the inspection's callback, which does nothing if the view is gone.
    if (m_resourceUploads->isInspected()) {
        then();
        return;
    }
    // The question names what Upload sends, which only the look at each file tells.
    showLookingAtLocalFiles(true);
    QPointer<QPHTMLOptionsViewController> self(this);
    m_resourceUploads->whenInspected([self, then] {
        if (!self)
            return;
        self->showLookingAtLocalFiles(false);
        then();
    });
}

void QPHTMLOptionsViewController::uploadLocalFiles(std::function<void(bool)> done)
{
    if (!m_resourceUploads) {
        done(false);
        return;
    }
    // Only the pictures in the document's folder go from here; every other file waits for the
    // user's word on its own row.
    const QList<QPMediaEntryView*> rows = m_resourceUploads->rows();
    // The first row that is neither uploaded nor waiting for a choice is taken; when there is
    // none, everything sendable is up and done(true) ends the chain.
    int next = -1;
    for (int i = 0; i < rows.size() && next < 0; ++i)
        if (!rows.at(i)->isUploaded() && !m_resourceUploads->needsChoice(i))
            next = i;
    if (next < 0) {
        done(true);
        return;
    }
    // One at a time: each may ask for access to its folder first.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_resourceUploads, &QPResourceUploads::uploadDidFinish, this,
                          [this, next, done, connection](int row, bool uploaded) {
                              if (row != next)
                                  return;
                              disconnect(*connection);
                              if (uploaded)
                                  uploadLocalFiles(done);
                              else
                                  done(false);
                          });
    // A row whose upload the user started already is waited for.
    if (rows.at(next)->actionButton()->isEnabled())
        m_resourceUploads->uploadResourceAction(next);
}

void QPHTMLOptionsViewController::publishConfirmed()
{
    if (delegate())
        delegate()->publishingOptionsViewControllerShouldDisplayActivity(this, platform::localized("Exporting Markdown…"),
                                                                        true);
    QPointer<QPHTMLOptionsViewController> self(this);
    // renderedText turns the render output into optional text; the result is dropped if the view
    // is gone.
    htmlRenderer()->renderString(markdownText(), [self](std::optional<RenderOutput> output) {
        if (self)
            self->publishHTML(renderedText(output));
    });
}

void QPHTMLOptionsViewController::publishHTML(const std::optional<QString>& html)
{
    if (delegate())
        delegate()->publishingOptionsViewControllerShouldDisplayActivity(this, std::nullopt, false);
    // A render that gave nothing publishes an entry without text.
    const auto entry = entryWithContent(html ? QMStringAdditions::HTMLBody(*html) : QString());
    // When entryWithContent gives no entry nothing is published, though the activity was already
    // cleared.
    if (entry && delegate())
        delegate()->publishingOptionsViewControllerShouldPublishEntry(this, entry);
}
