#pragma once
// The common part of the post-options steps of the publish sheet: what the sheet sets on each of
// them before their controls are built (delegate, canGoBack, the account, and either the document
// proxy or the title and Markdown text), and the building itself, which the sheet triggers with
// loadView() once everything is set. Before publishing it names the local pictures and files the
// post would link to where readers can't reach them.

#include "publishing-ui/sheet/QPPublishingOptionsDelegate.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>

class QListWidget;
class QPushButton;
class QuilloDocumentProxy;

class QPPublishingOptionsViewController : public QWidget {
    Q_OBJECT
public:
    explicit QPPublishingOptionsViewController(QWidget* parent = nullptr);

    QPPublishingOptionsDelegate* delegate() const { return m_delegate; }
    void setDelegate(QPPublishingOptionsDelegate* delegate) { m_delegate = delegate; }
    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool canGoBack) { m_canGoBack = canGoBack; }
    std::shared_ptr<QPPublishingService> service() const { return m_service; }
    void setService(const std::shared_ptr<QPPublishingService>& service) { m_service = service; }

    // The views that edit the document take the proxy; the others the title and the text.
    virtual bool wantsDocumentProxy() const { return false; }
    std::shared_ptr<QuilloDocumentProxy> quilloDocumentProxy() const { return m_proxy; }
    void setQuilloDocumentProxy(const std::shared_ptr<QuilloDocumentProxy>& proxy) { m_proxy = proxy; }
    QString articleTitle() const { return m_articleTitle; }
    void setArticleTitle(const QString& title) { m_articleTitle = title; }
    QString articleContent() const { return m_articleContent; }
    void setArticleContent(const QString& content) { m_articleContent = content; }
    // The document's file, against which the text's relative links to local files resolve.
    QUrl articleFileURL() const { return m_articleFileURL; }
    void setArticleFileURL(const QUrl& url) { m_articleFileURL = url; }

    // The local pictures and files the text links to that are not uploaded: readers of the post
    // could not reach them. A picture in the document's folder is named as the text names it,
    // any other file by its whole path.
    virtual QStringList localFilesNotUploaded() const;
    // Those of them that Upload in the question sends: the pictures in the document's folder.
    // Every other file goes only from its own row, after the user confirms that very file.
    virtual QStringList localFilesSentByUpload() const { return {}; }
    // The kinds that upload files: sends the pictures in the document's folder not uploaded yet,
    // one after another; done(true) once every one of them is up.
    virtual bool canUploadLocalFiles() const { return false; }
    virtual void uploadLocalFiles(std::function<void(bool allUploaded)> done) { done(false); }
    // What the user chose to publish without; the result says so.
    QStringList localFilesLeftOut() const { return m_localFilesLeftOut; }
    // The question about local files while it is up; its names stand in a list, of which a few
    // rows show at a time.
    QMessageBox* localFilesQuestion() const { return m_localFilesQuestion; }

    // Builds the controls once; the height the view then has is what the sheet makes room for.
    void loadView();
    bool isViewLoaded() const { return m_viewLoaded; }

    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* publishButton() const { return m_publishButton; }
    // Publish: the button stays disabled; local files not uploaded are asked about first, then
    // the kind publishes.
    void publishAction();
    void cancelAction();

protected:
    virtual void buildView() = 0;
    // Before publishing: when local files are not uploaded, the user chooses to upload the
    // pictures in the document's folder (where the kind can; the default then), to publish
    // without them, or to go back. The question counts the files and names every one in a list
    // that scrolls; it never sends another. publish runs once the answer allows it; cancelled
    // runs when the user goes back or an upload fails.
    void confirmLocalFilesThen(std::function<void()> publish, std::function<void()> cancelled);
    // Runs then once the local files are known: they are looked at on a pool thread, the
    // activity line saying so meanwhile.
    virtual void whenLocalFilesAreKnown(std::function<void()> then);
    // "Looking at local files…" in the sheet's activity line meanwhile, or nothing.
    void showLookingAtLocalFiles(bool looking);
    // The kind's publishing, once the question about local files allows it.
    virtual void publishConfirmed() = 0;
    // Back (Cancel on the first step) and Publish along the bottom, under what ends at y; the view
    // takes the width given and the height that results.
    void addBottomButtons(int y, int width);
    // The activity line sits along the bottom edge, between the two buttons.
    static constexpr int bottomBarHeight = 52;

private:
    void askAboutLocalFilesThen(std::function<void()> publish, std::function<void()> cancelled);
    // The names of the question: what Upload sends and what stays (each under a heading when
    // there are both), or the files that would be missing.
    static QListWidget* localFilesList(const QStringList& sent, const QStringList& kept, const QStringList& missing);

    QPPublishingOptionsDelegate* m_delegate = nullptr;
    bool m_canGoBack = false;
    bool m_viewLoaded = false;
    std::shared_ptr<QPPublishingService> m_service;
    std::shared_ptr<QuilloDocumentProxy> m_proxy;
    QString m_articleTitle;
    QString m_articleContent;
    QUrl m_articleFileURL;
    QStringList m_localFilesLeftOut;
    // The names of the local files of the text handed over, once looked at.
    std::optional<QStringList> m_localFileNames;
    QPointer<QMessageBox> m_localFilesQuestion;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_publishButton = nullptr;
};
