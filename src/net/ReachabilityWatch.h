#pragma once
// Follows the system's network reachability (QNetworkInformation) on the main thread and reports
// each change; where Qt has no reachability backend nothing is ever reported.

#include <QObject>

#include <functional>

namespace net {

class ReachabilityWatch : public QObject {
public:
    // status: 0 not reachable, 2 reachable. initial: the first report, read when the watch starts.
    using Callback = std::function<void(int status, bool initial)>;

    explicit ReachabilityWatch(Callback callback);
    // True when a backend is there and the watch runs.
    bool isActive() const { return m_active; }

private:
    Callback m_callback;
    bool m_active = false;
};

} // namespace net
