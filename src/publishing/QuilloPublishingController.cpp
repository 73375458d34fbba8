/*
 * Keeps the in-memory account list in step with its stored copy in the user defaults. Each add or
 * remove builds a new list, assigns it, saves it whole and sends the full list to the delegate. An
 * update instead saves the list as it stands and reports only an index. Loading decodes the stored
 * archive and runs it through the MetaWeblog password adoption before the list is kept. Two
 * accounts count as the same when their own isEqual says so, found by a linear search that skips
 * null entries.
 */
#include "publishing/QuilloPublishingController.h"

#include "publishing/QPPublishingArchive.h"
#include "publishing/metaweblog/QPMetaWeblog.h"

#include "platform/Localization.h"
#include "platform/UserDefaults.h"

namespace {

// Returns the first index whose service isEqual the given one, or -1 when none matches; null slots
// are skipped rather than dereferenced.
qsizetype indexOfEqual(const QuilloPublishingController::ServiceList& services, const QPPublishingService& service)
{
    for (qsizetype i = 0; i < services.size(); ++i) {
        if (services.at(i) && services.at(i)->isEqual(service))
            return i;
    }
    return -1;
}

} // namespace

QuilloPublishingController::QuilloPublishingController()
{
    // This load runs before any delegate can be set, so it reaches no delegate; a delegate set
    // later must call loadServices to hear the list.
    loadServices();
}

void QuilloPublishingController::loadServices()
{
    m_services = loadCurrentServices();
    if (m_delegate)
        m_delegate->publishingControllerDidLoadServices(this, m_services.value_or(ServiceList()));
}

std::shared_ptr<QPPublishingService> QuilloPublishingController::addPublishingService(
    const std::shared_ptr<QPPublishingService>& service, platform::Error* error)
{
    if (!service)
        return nullptr;
    if (!m_services)
        m_services = ServiceList();
    // Duplicates are judged by isEqual, not by pointer, so a new object that describes an already
    // listed account is refused.
    const qsizetype existing = indexOfEqual(*m_services, *service);
    if (existing >= 0) {
        if (error) {
            *error = QPMakeError(ErrorDomain, -1, platform::localized("Service already exists"), {},
                                 platform::localized("A service with the same configuration already exists."));
        }
        return m_services->at(existing);
    }
    // The list is copied, appended to and assigned back before the save and the delegate call, so
    // the held and stored lists match when the delegate hears.
    ServiceList updated = *m_services;
    updated.append(service);
    m_services = updated;
    saveCurrentServices(updated);
    if (m_delegate)
        m_delegate->publishingControllerDidLoadServices(this, updated);
    return service;
}

void QuilloPublishingController::removePublishingService(const std::shared_ptr<QPPublishingService>& service)
{
    // Nothing is saved or reported for an account that is not listed. For a list [A, B, A2] where
    // A2 equals A, the loop below drops both A and A2.
    if (!service || !m_services || indexOfEqual(*m_services, *service) < 0)
        return;
    ServiceList updated;
    for (const auto& listed : *m_services) {
        // Null entries are kept as they are, since they cannot be compared.
        if (!listed || !listed->isEqual(*service))
            updated.append(listed);
    }
    m_services = updated;
    saveCurrentServices(updated);
    if (m_delegate)
        m_delegate->publishingControllerDidLoadServices(this, updated);
}

void QuilloPublishingController::updatePublishingService(const std::shared_ptr<QPPublishingService>& service)
{
    // The changed account sits in the list already, so saving the current list is what stores its
    // change; the save happens even for a null or unlisted service.
    const ServiceList current = m_services.value_or(ServiceList());
    saveCurrentServices(current);
    if (!service)
        return;
    const qsizetype index = indexOfEqual(current, *service);
    // Only a listed account is reported, by the index of its first equal entry.
    if (index >= 0 && m_delegate)
        m_delegate->publishingControllerDidUpdateServiceAtIndex(this, quint64(index));
}

std::optional<QuilloPublishingController::ServiceList> QuilloPublishingController::loadCurrentServices()
{
    const QVariant stored = platform::UserDefaults::standard().object(PublishingServicesKey);
    // No stored object gives nothing rather than an empty list, so services() stays absent until
    // something is saved.
    if (!stored.isValid())
        return std::nullopt;
    auto services = QPPublishingArchive::decodeServices(stored.toByteArray());
    if (services)
        QPMetaWeblog::adoptHostOnlyPasswords(*services);
    return services;
}

void QuilloPublishingController::saveCurrentServices(const ServiceList& services)
{
    platform::UserDefaults::standard().setObject(PublishingServicesKey, QPPublishingArchive::encodeServices(services));
}
