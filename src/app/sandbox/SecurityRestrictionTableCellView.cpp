#include "app/sandbox/SecurityRestrictionTableCellView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SecurityRestrictionTableCellView::SecurityRestrictionTableCellView(QWidget* parent)
    : QWidget(parent),
      m_imageView(new QLabel(this)),
      m_textField(new QLabel(this)),
      m_resolveButton(new QPushButton(this)),
      m_resolvedImage(new QLabel(this))
{
    setObjectName(QStringLiteral("SecurityRestrictionsTableCellView"));
    m_imageView->setFixedSize(16, 16);
    m_textField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_textField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_resolvedImage->setFixedSize(16, 16);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 4, 1);
    layout->setSpacing(6);
    layout->addWidget(m_imageView);
    layout->addWidget(m_textField, 1);
    layout->addWidget(m_resolveButton);
    layout->addWidget(m_resolvedImage);
}
