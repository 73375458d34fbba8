#include "publishing-ui/sheet/QPPublishingOptionsViewController.h"

QPPublishingOptionsViewController::QPPublishingOptionsViewController(QWidget* parent) : QWidget(parent) {}

void QPPublishingOptionsViewController::loadView()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    buildView();
}
