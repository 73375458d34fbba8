#pragma once
// The common part of the post-options steps that publish HTML (WordPress, Medium, Blogger,
// Evernote, Tumblr): a column of labelled fields, an optional panel of further options behind a
// disclosure, the Back/Cancel and Publish buttons, and the publishing itself: the document's
// Markdown rendered to HTML away from the main thread, the page's body handed to the subclass,
// which fills the account's entry from its fields.

#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

#include <QList>
#include <QString>

#include <memory>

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

    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* publishButton() const { return m_publishButton; }
    QToolButton* moreOptionsButton() const { return m_moreOptionsButton; }
    QPushButton* moreOptionsLabelButton() const { return m_moreOptionsLabelButton; }
    QWidget* moreOptionsView() const { return m_moreOptionsView; }

    // Publish: the button stays disabled; "Exporting Markdown…" while the text renders.
    void publishAction();
    void cancelAction();
    // Shows or hides the further options, asking the sheet for the room first.
    void toggleMoreOptionsAction();

    // The body of a rendered page (its whole text when it has no body tags); null when the render
    // gave nothing.
    void publishHTML(const std::optional<QString>& html);

    // "Tags" in bold followed by " (comma separated)" in small grey, as rich text.
    static QString captionWithHint(const QString& caption, const QString& hint);

protected:
    static constexpr int viewWidth = 560;
    static constexpr int margin = 40;

    // The Markdown to render: the document's text.
    virtual QString markdownText() const;
    // The entry filled from the fields, with the body as its text (null when nothing rendered).
    virtual std::shared_ptr<QPPublishingEntry> entryWithContent(const QString& body) = 0;

    // Building the column, top to bottom: a caption (plain or rich text) over a control.
    QLabel* addCaption(const QString& text, QWidget* parent = nullptr);
    QLineEdit* addTextField(const QString& caption, const QString& value, const QString& placeholder = {},
                            QWidget* parent = nullptr);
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

    std::shared_ptr<QuilloHTMLRenderer> m_renderer;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_publishButton = nullptr;
    QToolButton* m_moreOptionsButton = nullptr;
    QPushButton* m_moreOptionsLabelButton = nullptr;
    QWidget* m_moreOptionsView = nullptr;
    int m_y = 20;
    int m_savedY = 0;
};
