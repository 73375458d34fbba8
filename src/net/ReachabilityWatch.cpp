/*
 * Loads Qt's reachability backend when none is loaded yet, forwards each later change to the
 * callback as a non-initial report, and posts the state found at start once as the initial report.
 */
#include "net/ReachabilityWatch.h"

#include "platform/Dispatch.h"

#include <QNetworkInformation>
#include <QPointer>

namespace net {

namespace {
int statusFor(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected: return 0;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online: return 2;
    // Unknown and any other value map to -1, which both report sites skip, so no report is made
    // for them.
    default: return -1;
    }
}
} // namespace

ReachabilityWatch::ReachabilityWatch(Callback callback) : m_callback(std::move(callback))
{
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return;
    m_active = true;
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
        const int status = statusFor(r);
        if (status >= 0)
            m_callback(status, false);
    });
    // The initial report is posted rather than made here, so it reaches the callback only after
    // construction; the guard drops it if the watch is destroyed first.
    QPointer<ReachabilityWatch> self(this);
    const int status = statusFor(info->reachability());
    if (status >= 0)
        platform::Dispatch::mainAsync([self, status] {
            if (self)
                self->m_callback(status, true);
        });
}

} // namespace net
