#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

#include "publishing-ui/common/QPMediaEntryView.h"
#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/QPResourceDetector.h"

#include "platform/Localization.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// The question lists this many names; the rest are counted.
constexpr qsizetype namesListed = 8;

} // namespace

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
    const auto resources = wantsDocumentProxy()
                               ? (m_proxy ? m_proxy->resources() : std::nullopt)
                               : QPResourceDetector::detectLocalResources(m_articleContent, m_articleFileURL);
    QStringList names;
    for (const QPResourceResult& resource : resources.value_or(QList<QPResourceResult>()))
        names.append(QPMediaEntryView::displayText(resource.link()));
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
    QStringList listed = names.mid(0, namesListed);
    if (names.size() > namesListed)
        listed.append(platform::localized("and %1 more").arg(names.size() - namesListed));
    auto* box = new QMessageBox(QMessageBox::Warning, platform::localized("Quillo"),
                                names.size() == 1
                                    ? platform::localized("A local picture or file of the document is not uploaded.")
                                    : platform::localized("%1 local pictures or files of the document are not uploaded.")
                                          .arg(names.size()),
                                QMessageBox::NoButton, this);
    box->setInformativeText(platform::localized("Readers of the post would find them missing:") + QStringLiteral("\n")
                            + listed.join(QLatin1Char('\n')));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* upload = canUploadLocalFiles() ? box->addButton(platform::localized("Upload"), QMessageBox::AcceptRole)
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
                if (allUploaded)
                    publish();
                else
                    cancelled();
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
