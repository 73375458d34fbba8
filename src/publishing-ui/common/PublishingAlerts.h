#pragma once
// The alerts of the publishing windows. They are application-modal but shown without a nested
// event loop, so that service completions and timers keep running while they are up.

#include "platform/Error.h"

class QMessageBox;
class QWidget;

namespace PublishingAlerts {

// "%@ disabled": the account lost its access and was removed; it must be set up again.
QMessageBox* showServiceDisabledAlert(const QString& serviceDetail, QWidget* parent = nullptr);
// The application's error presentation: the description with the recovery suggestion.
QMessageBox* presentError(const platform::Error& error, QWidget* parent = nullptr);
// An upload ended after the document's link to the file was gone: nothing was replaced; the
// file's new address is given so that the user can still use it.
QMessageBox* showLinkGoneAlert(const QString& fileName, const QString& address, QWidget* parent = nullptr);

} // namespace PublishingAlerts
