#pragma once
// The common part of the post-options steps that publish HTML (WordPress, Medium, Blogger,
// Evernote, Tumblr): a column of labelled fields, an optional panel of further options behind a
// disclosure, the Back/Cancel and Publish buttons, and the publishing itself: the document's
// Markdown rendered to HTML away from the main thread, the page's body handed to the subclass,
// which fills the account's entry from its fields.

#include "publishing-ui/common/QPResourceUploads.h"
#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

#include "publishing/QPPublishingService.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <initializer_list>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuilloHTMLRenderer;

class QPHTMLOptionsViewController : public QPPublishingOptionsViewController {
    Q_OBJECT
public:
    explicit QPHTMLOptionsViewController(QWidget* parent = nullptr);
    ~QPHTMLOptionsViewController() override;

    // Made on first use.
    std::shared_ptr<QuilloHTMLRenderer> htmlRenderer();

    // The title field every kind's column starts with.
    QLabel* titleLabel() const { return m_titleLabel; }
    QLineEdit* titleTextField() const { return m_titleTextField; }
    QToolButton* moreOptionsButton() const { return m_moreOptionsButton; }
    QPushButton* moreOptionsLabelButton() const { return m_moreOptionsLabelButton; }
    QWidget* moreOptionsView() const { return m_moreOptionsView; }

    // With a list of local files: the rows not uploaded, and uploads from the question, which
    // send only the pictures in the document's folder.
    QStringList localFilesNotUploaded() const override;
    QStringList localFilesSentByUpload() const override;
    bool canUploadLocalFiles() const override;
    void uploadLocalFiles(std::function<void(bool allUploaded)> done) override;
    // Once every local file has been looked at ("Looking at local files…" meanwhile).
    void whenLocalFilesAreKnown(std::function<void()> then) override;
    // Shows or hides the further options, asking the sheet for the room first.
    void toggleMoreOptionsAction();

    // The body of a rendered page (its whole text when it has no body tags); null when the render
    // gave nothing.
    void publishHTML(const std::optional<QString>& html);

    // "Tags" in bold followed by " (comma separated)" in small grey, as rich text.
    static QString captionWithHint(const QString& caption, const QString& hint);
    static QString commaSeparatedCaption(const QString& caption);
    // The menu title of a value (a post status or state) from the kind's table of untranslated
    // titles; null for a value the table lacks.
    static QString menuTitle(const QString& value, std::initializer_list<std::pair<const char*, const char*>> titles);

protected:
    static constexpr int viewWidth = 560;
    static constexpr int margin = 40;

    // The Markdown to render: the document's text, through the document proxy for kinds that use one.
    QString markdownText() const;
    // The title to start the title field with: never null for kinds that use the document proxy.
    QString documentTitle() const;
    // The account's entry of the kind's own class with the body and the title field's text; null
    // without an account or when the account makes entries of another class.
    template <class Entry>
    std::shared_ptr<Entry> serviceEntry(const QString& body) const
    {
        return service() ? std::dynamic_pointer_cast<Entry>(service()->entryWithText(body, titleText())) : nullptr;
    }
    // The entry filled from the fields, with the body as its text (null when nothing rendered).
    virtual std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) = 0;

    // Building the column, top to bottom: a caption (plain or rich text) over a control. The
    // title field comes first, starting with the title.
    void addTitleField(const QString& title);
    QLabel* addCaption(const QString& text, QWidget* parent = nullptr);
    QLineEdit* addTextField(const QString& caption, const QString& value, const QString& placeholder = {},
                            QWidget* parent = nullptr);
    // The same, handing the caption back too.
    QLineEdit* addTextField(QLabel*& captionLabel, const QString& caption, const QString& value);
    // A caption over a pop-up of the values, each shown by its title; the first is chosen.
    QComboBox* addPopUp(const QString& caption, const QStringList& values, QString (*title)(const QString&));
    // The document's local files with their upload buttons, when it has any.
    QPResourceUploads* addResourceUploads(QPResourceUploads::AddressOfResult addressOfResult);
    void addControl(QWidget* control, int height = 24, QWidget* parent = nullptr);
    void addSpace(int height) { m_y += height; }
    int currentY() const { return m_y; }
    void setCurrentY(int y) { m_y = y; }
    // A disclosure row whose panel holds what is built between begin and end.
    void beginMoreOptions(const QString& title);
    void endMoreOptions();
    // The buttons along the bottom; the view's height is settled here.
    void finishLayout();

private:
    QWidget* columnParent(QWidget* parent) const;
    QString titleText() const;
    // "Exporting Markdown…" while the text renders, then the entry with the rendered body.
    void publishConfirmed() override;

    std::shared_ptr<QuilloHTMLRenderer> m_renderer;
    QPointer<QPResourceUploads> m_resourceUploads;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_titleTextField = nullptr;
    QToolButton* m_moreOptionsButton = nullptr;
    QPushButton* m_moreOptionsLabelButton = nullptr;
    QWidget* m_moreOptionsView = nullptr;
    int m_y = 20;
    int m_savedY = 0;
};
