#pragma once
// The post options of the kinds that ask for a title (the document's title to start with) and one
// list typed comma separated, such as Blogger's labels and Evernote's tags. The kind names the
// list and fills its entry from the two fields.

#include "publishing-ui/common/QPHTMLOptionsViewController.h"

class QLabel;
class QLineEdit;

class QPTitleAndListOptionsViewController : public QPHTMLOptionsViewController {
    Q_OBJECT
protected:
    // The list's caption, untranslated.
    explicit QPTitleAndListOptionsViewController(const char* listCaption);

    QLabel* listLabel() const { return m_listLabel; }
    QLineEdit* listTextField() const { return m_listTextField; }

    void buildView() override;
    // The account's entry with the body and the title, its list read from the field when typed.
    template <class Entry>
    std::shared_ptr<QPPublishingEntry> entryWithList(const QString& body, std::optional<QStringList> Entry::*list,
                                                     std::optional<QStringList> (*read)(const QString&))
    {
        auto entry = serviceEntry<Entry>(body);
        if (entry && !listText().isEmpty())
            (*entry).*list = read(listText());
        return entry;
    }

private:
    QString listText() const;

    const char* m_listCaption;
    QLabel* m_listLabel = nullptr;
    QLineEdit* m_listTextField = nullptr;
};
