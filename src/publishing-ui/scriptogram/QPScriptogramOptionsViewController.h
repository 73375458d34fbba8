#pragma once
// The post options of a Scriptogram account: a read-only summary of the header lines of the
// document's Markdown (title, published, slug, link, tags), which travel inside the raw Markdown
// itself, and the publish and cancel buttons. No HTML is rendered for this service.

#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

class QPScriptogramOptionsViewController : public QPPublishingOptionsViewController {
    Q_OBJECT
public:
    static QPScriptogramOptionsViewController* scriptogramOptionsViewController();
    explicit QPScriptogramOptionsViewController(QWidget* parent = nullptr);

    // The value after "<field>:" on the first matching line, in any case; nothing without one.
    std::optional<QString> metadataValueWithType(const QString& field) const;

    QLabel* labelForField(const QString& field) const;
    QLineEdit* valueLabelForField(const QString& field) const;
    QLabel* descriptionLabel() const { return m_descriptionLabel; }

protected:
    void buildView() override;

private:
    void publishConfirmed() override;

    QList<QLabel*> m_labels;
    QList<QLineEdit*> m_valueLabels;
    QLabel* m_descriptionLabel = nullptr;
};
