#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/QPResourceDetector.h"

#include "platform/Localization.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSet>

QPPublishingOptionsViewController::QPPublishingOptionsViewController(QWidget* parent) : QWidget(parent) {}

void QPPublishingOptionsViewController::loadView()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    buildView();
}

void QPPublishingOptionsViewController::addBottomButtons(int y, int width)
{
    m_cancelButton = new QPushButton(canGoBack() ? platform::localized("Back") : platform::localized("Cancel"), this);
    m_publishButton = new QPushButton(platform::localized("Publish"), this);
    m_publishButton->setDefault(true);
    const int height = y + bottomBarHeight;
    m_cancelButton->setGeometry(20, height - 40, 100, 28);
    m_publishButton->setGeometry(width - 120, height - 40, 100, 28);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(); });
    connect(m_publishButton, &QPushButton::clicked, this, [this] { publishAction(); });
    resize(width, height);
}

void QPPublishingOptionsViewController::publishAction()
{
    if (m_publishButton)
        m_publishButton->setEnabled(false);
    QPointer<QPPublishingOptionsViewController> self(this);
    confirmLocalFilesThen([self] { if (self) self->publishConfirmed(); },
                          [self] {
                              if (self && self->m_publishButton)
                                  self->m_publishButton->setEnabled(true);
                          });
}

void QPPublishingOptionsViewController::cancelAction()
{
    if (delegate())
        delegate()->publishingOptionsViewControllerDidCancel(this);
}

QStringList QPPublishingOptionsViewController::localFilesNotUploaded() const
{
    const QUrl document = wantsDocumentProxy() ? (m_proxy ? m_proxy->fileURL() : QUrl()) : m_articleFileURL;
    const auto resources = wantsDocumentProxy()
                               ? (m_proxy ? m_proxy->resources() : std::nullopt)
                               : QPResourceDetector::detectLocalResources(m_articleContent, m_articleFileURL);
    QStringList names;
    for (const QPResourceResult& resource : resources.value_or(QList<QPResourceResult>())) {
        const bool needsChoice = !QPResourceDetector::isPictureInDocumentFolder(resource.absoluteURL(), document);
        names.append(QPMediaEntryView::shownName(resource.link(), resource.absoluteURL(), needsChoice));
    }
    return names;
}

void QPPublishingOptionsViewController::confirmLocalFilesThen(std::function<void()> publish,
                                                              std::function<void()> cancelled)
{
    m_localFilesLeftOut.clear();
    const QStringList names = localFilesNotUploaded();
    if (names.isEmpty()) {
        publish();
        return;
    }
    // Every file is named: what Upload sends, and apart from it what stays here.
    const QStringList sent = canUploadLocalFiles() ? localFilesSentByUpload() : QStringList();
    // A document may name thousands of files: each is looked up, not searched for.
    const QSet<QString> sentNames(sent.cbegin(), sent.cend());
    QStringList kept;
    for (const QString& name : names)
        if (!sentNames.contains(name))
            kept.append(name);
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"),
                                names.size() == 1
                                    ? platform::localized("A local picture or file of the document is not uploaded.")
                                    : platform::localized("%1 local pictures or files of the document are not uploaded.")
                                          .arg(names.size()),
                                QMessageBox::NoButton, this);
    QString details;
    if (sent.isEmpty() && !canUploadLocalFiles()) {
        details = platform::localized("Readers of the post would find them missing:") + QStringLiteral("\n")
                  + names.join(QLatin1Char('\n'));
    } else {
        if (!sent.isEmpty())
            details = platform::localized("Upload sends these pictures from the document\u2019s folder:")
                      + QStringLiteral("\n") + sent.join(QLatin1Char('\n'));
        if (!kept.isEmpty()) {
            if (!details.isEmpty())
                details += QStringLiteral("\n\n");
            details += platform::localized("These are not pictures in the document\u2019s folder, so they are not sent from "
                                           "here; readers of the post would find them missing. To send one, use its own "
                                           "Upload\u2026 button in the list:")
                       + QStringLiteral("\n") + kept.join(QLatin1Char('\n'));
        }
    }
    box->setInformativeText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* upload = !sent.isEmpty() ? box->addButton(platform::localized("Upload"), QMessageBox::AcceptRole)
                                          : nullptr;
    QPushButton* anyway = box->addButton(platform::localized("Publish Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(upload ? upload : cancel);
    box->setEscapeButton(cancel);
    m_localFilesQuestion = box;
    QPointer<QPPublishingOptionsViewController> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, upload, anyway, names, publish, cancelled] {
        if (!self)
            return;
        QAbstractButton* clicked = box->clickedButton();
        if (upload && clicked == upload) {
            self->uploadLocalFiles([self, publish, cancelled](bool allUploaded) {
                if (!self)
                    return;
                // What did not go up was told by its row; the user decides again.
                if (allUploaded) {
                    // The files that stayed here, named in the question, are missing from the post.
                    self->m_localFilesLeftOut = self->localFilesNotUploaded();
                    publish();
                } else {
                    cancelled();
                }
            });
        } else if (clicked == anyway) {
            self->m_localFilesLeftOut = names;
            publish();
        } else {
            cancelled();
        }
    });
    box->open();
}
