#pragma once
// The first step of the publish sheet when several accounts are usable: the list of accounts,
// Cancel, and Next (or a double click) to go on with the chosen one.

#include "publishing/QPPublishingService.h"

#include <QList>
#include <QWidget>

#include <memory>

class QPushButton;
class QTableWidget;
class QuilloBlogSelectionViewController;

class QuilloBlogSelectionViewControllerDelegate {
public:
    virtual ~QuilloBlogSelectionViewControllerDelegate() = default;
    virtual void blogSelectionViewControllerDidSelectService(QuilloBlogSelectionViewController* controller,
                                                             const std::shared_ptr<QPPublishingService>& service) = 0;
    virtual void blogSelectionViewControllerDidCancel(QuilloBlogSelectionViewController* controller) = 0;
};

class QuilloBlogSelectionViewController : public QWidget {
    Q_OBJECT
public:
    using ServiceList = QList<std::shared_ptr<QPPublishingService>>;

    static QuilloBlogSelectionViewController* quilloBlogSelectionViewController();
    explicit QuilloBlogSelectionViewController(QWidget* parent = nullptr);

    QuilloBlogSelectionViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QuilloBlogSelectionViewControllerDelegate* delegate) { m_delegate = delegate; }
    const ServiceList& services() const { return m_services; }
    void setServices(const ServiceList& services);

    QTableWidget* tableView() const { return m_tableView; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* nextButton() const { return m_nextButton; }

    // The selected row's account, or the clicked row's when none is selected.
    void nextAction(int clickedRow = -1);
    void cancelAction();

private:
    void reloadData();

    QuilloBlogSelectionViewControllerDelegate* m_delegate = nullptr;
    ServiceList m_services;
    QTableWidget* m_tableView;
    QPushButton* m_cancelButton;
    QPushButton* m_nextButton;
};
