#pragma once
// One row of the local files a document links to, in the WordPress and Medium post options: the
// file's icon and link (the home folder shown as "~", the whole link as tool tip), an Upload
// button, and a mark that replaces the button once the file is on the blog. A file that is not a
// picture in the document's folder shows its whole path instead of the link, and its button
// reads "Upload…": it goes only after the user confirms that very file.

#include "publishing/QPResourceInspection.h"

#include <QWidget>

class QLabel;
class QPushButton;

class QPMediaEntryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;

    explicit QPMediaEntryView(QWidget* parent = nullptr);

    // The link as written in the document (percent escapes as they stand) and the file it names;
    // needsChoice for a file that is not a picture in the document's folder. The row's state
    // (ready, uploading, uploaded) stays as it is.
    void setResource(const QString& link, const QUrl& fileURL, bool needsChoice = false);
    // The icon of the file's kind, from what was found when it was looked at.
    void setFacts(const QPResourceFacts& facts);
    bool needsChoice() const { return m_needsChoice; }

    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }
    QPushButton* actionButton() const { return m_actionButton; }
    // Made when the file is first uploaded; null until then.
    QLabel* resultImage() const { return m_resultImage; }

    // Ready: the button shown and enabled. Uploading: disabled. Uploaded: the mark instead.
    void setReady();
    void setUploading();
    void setUploaded();
    bool isUploaded() const;

    // The link with percent escapes decoded; the link as written when they do not decode.
    static QString displayText(const QString& link);
    // How the user is told of a file: by its link when it is a picture in the document's folder,
    // by its whole path when sending it needs the user's word.
    static QString shownName(const QString& link, const QUrl& fileURL, bool needsChoice);
    // The icon of a file of the kind at the size of a row: the icon theme's for its type, or the
    // style's for a file, a link or a folder; none for a file that is not there. Made once for
    // each kind and type.
    static QPixmap iconFor(const QPResourceFacts& facts);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int buttonWidth = 80;
    QRect resultImageGeometry() const;

    QLabel* m_imageView;
    QLabel* m_textField;
    QPushButton* m_actionButton;
    QLabel* m_resultImage = nullptr;
    bool m_needsChoice = false;
};
