/*
 * Publishes to a blog over XML-RPC with the metaWeblog and WordPress methods. Sign-in fetches the
 * user's blogs and picks one; after that, posts, uploads and deletions go through
 * callWithPassword, which reads the password from the keyring and passes it to call. call refuses
 * to send credentials to an endpoint that is neither https nor the plain-http host and port the
 * user typed, and it keeps the client and the account alive until the reply is handled. Keychain
 * items are named by user and site origin (scheme, host and port). adoptHostOnlyPasswords and
 * settleHostOnlyItem move a password out of an item named by user and host alone, and any group
 * the keyring could not settle is tried again on the next passwordForCall. The archive holds the
 * account's fields and the flags that keep that move pending across loads.
 */
#include "publishing/metaweblog/QPMetaWeblog.h"

#include "publishing/QPArchiveCoding.h"
#include "publishing/QPServiceSettings.h"

#include "net/QNHTTPRequestOperation.h"
#include "net/xmlrpc/QNXMLRPCClient.h"

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Precondition.h"

#include <QMap>
#include <QPair>
#include <QSet>

namespace {

// Wraps a code and a message in the service's error domain, with an optional underlying error.
platform::Error metaWeblogError(qint64 code, const QString& description, const platform::Error& underlying = {})
{
    return QPMakeError(QPMetaWeblog::ErrorDomain, code, description, underlying);
}

} // namespace

platform::Error QPMetaWeblog::insecureEndpointError(const QUrl& endpoint)
{
    // The endpoint is shown without user info, query or fragment, so any credentials or tokens in
    // the address stay out of the message.
    return metaWeblogError(
        -1007,
        QNFormatString(platform::localized("Quillo does not send your password to %@: the address is neither secure "
                                           "(https) nor the site you typed with http://. To use this site without "
                                           "encryption, type its address starting with http://."),
                       {endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)}));
}

namespace {

platform::Error invalidCredentialsError(const platform::Error& underlying = {})
{
    // Code -1002. Callers pass the site's error as the underlying error when there is one.
    return metaWeblogError(-1002, platform::localized("Invalid username or password."), underlying);
}

// The text form of a reply value that is a string or a number; null for anything else.
QString replyText(const QVariant& value)
{
    // XML-RPC ids may arrive as integers or as strings, and both become the same decimal text: int
    // 42 and string "42" each give "42".
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    // Doubles, booleans and structures land here, so callers get a null string and leave their
    // field unset.
    default:
        return {};
    }
}

} // namespace

QPMetaWeblog::QPMetaWeblog() = default;

// The origin is taken from the endpoint at once, so serviceIdentifier can be used before any blog
// is chosen.
QPMetaWeblog::QPMetaWeblog(const QUrl& xmlrpcEndpointURL)
    : m_xmlrpcEndpointURL(xmlrpcEndpointURL), m_siteOrigin(originOf(xmlrpcEndpointURL))
{
}

QString QPMetaWeblog::originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Invalid URLs, URLs without a host and any other scheme give an empty origin. That leaves
    // serviceIdentifier empty and keeps every keyring access off.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return QStringLiteral("%1://%2:%3")
        .arg(scheme, url.host().toLower())
        .arg(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

void QPMetaWeblog::setXmlrpcEndpointURL(const QUrl& url)
{
    m_xmlrpcEndpointURL = url;
    // Once set, the origin stays fixed, so choosing a blog with another endpoint later does not
    // rename the keychain item that holds the password.
    if (m_siteOrigin.isEmpty())
        m_siteOrigin = originOf(url);
}

QPMetaWeblog::~QPMetaWeblog() = default;

// MARK: archiving

platform::ArchivedObject QPMetaWeblog::encodeWithCoder() const
{
    platform::ArchivedObject archived{ClassName, {}};
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("blogid"), m_blogid);
    QPArchiveCoding::encodeObjects(archived.values, QStringLiteral("blogs"), m_blogs);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("username"), m_username);
    QPArchiveCoding::encodeURL(archived.values, QStringLiteral("xmlrpcEndpointURL"), m_xmlrpcEndpointURL);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("blogAddress"), m_blogAddress);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("plainHTTPAuthority"), m_plainHTTPAuthority);
    QPArchiveCoding::encodeString(archived.values, QStringLiteral("siteOrigin"), m_siteOrigin);
    // The flag is written only when true; decoding reads a missing key as false.
    if (m_asksForPassword)
        archived.values.insert(QStringLiteral("asksForPassword"), true);
    // A host-only item not yet settled (the keyring could not be used) stays to be settled at
    // the next load, also once the account is stored with its site.
    if (m_hostOnlyKeychainItem)
        archived.values.insert(QStringLiteral("hostOnlyKeychainItem"), true);
    return archived;
}

std::shared_ptr<QPMetaWeblog> QPMetaWeblog::decodeWithCoder(const platform::ArchivedObject& archived)
{
    // Setters are used where they have side effects: setXmlrpcEndpointURL derives the origin, and
    // setBlogAddress reduces the address to its host.
    auto service = std::make_shared<QPMetaWeblog>();
    const QVariantMap& v = archived.values;
    service->setBlogid(QPArchiveCoding::decodeString(v, QStringLiteral("blogid")));
    service->setBlogs(QPArchiveCoding::decodeObjects<QPMetaWeblogBlog>(
        v, QStringLiteral("blogs"), QPMetaWeblogBlog::ClassName, &QPMetaWeblogBlog::decodeWithCoder));
    service->setUsername(QPArchiveCoding::decodeString(v, QStringLiteral("username")));
    // The origin derived here stands when the archive has none. An archived origin replaces it
    // directly below, because the setter only fills an empty origin.
    service->setXmlrpcEndpointURL(QPArchiveCoding::decodeURL(v, QStringLiteral("xmlrpcEndpointURL")));
    service->setBlogAddress(QPArchiveCoding::decodeString(v, QStringLiteral("blogAddress")));
    if (v.contains(QStringLiteral("plainHTTPAuthority"))) {
        service->setPlainHTTPAuthority(QPArchiveCoding::decodeString(v, QStringLiteral("plainHTTPAuthority")));
    } else {
        // Accounts set up before the rule existed: a plain http endpoint on the site's own host was
        // the user's choice then.
        const QUrl endpoint = service->xmlrpcEndpointURL();
        // Example: an endpoint with scheme http, a host equal to the stored blog host and no port
        // gives the authority "host:80".
        if (endpoint.scheme() == QLatin1String("http") && endpoint.host() == service->blogAddress())
            service->setPlainHTTPAuthority(QStringLiteral("%1:%2").arg(endpoint.host()).arg(endpoint.port(80)));
    }
    // Accounts stored before sites were told apart by scheme and port take the site of the
    // endpoint they call (set with the endpoint above), and may still have the host-only item.
    if (v.contains(QStringLiteral("siteOrigin")))
        service->m_siteOrigin = QPArchiveCoding::decodeString(v, QStringLiteral("siteOrigin"));
    else
        service->m_hostOnlyKeychainItem = true;
    // Either source can set the flag; only settleHostOnlyItem clears it.
    if (v.value(QStringLiteral("hostOnlyKeychainItem")).toBool())
        service->m_hostOnlyKeychainItem = true;
    service->m_asksForPassword = v.value(QStringLiteral("asksForPassword")).toBool();
    return service;
}

// MARK: account

void QPMetaWeblog::setBlogAddress(const QString& address)
{
    m_plainHTTPAuthority = plainHTTPAuthorityForTypedAddress(address);
    if (address.isNull()) {
        m_blogAddress = QString();
        return;
    }
    const QUrl url(normalizedURLStringFromString(address));
    // Only the host is kept. An address that yields no host stores a null string, and isEqual then
    // returns false.
    m_blogAddress = url.isValid() && !url.host().isEmpty() ? url.host() : QString();
}

std::shared_ptr<QPMetaWeblogBlog> QPMetaWeblog::selectedBlog() const
{
    // With no id there is no selection, even if some blog in the list has a null id.
    if (m_blogid.isNull())
        return nullptr;
    for (const auto& blog : m_blogs) {
        // Null entries are skipped; with duplicate ids the first match wins.
        if (blog && blog->blogid() == m_blogid)
            return blog;
    }
    return nullptr;
}

void QPMetaWeblog::setSelectedBlog(const std::shared_ptr<QPMetaWeblogBlog>& blog)
{
    m_blogid = blog ? blog->blogid() : QString();
    // The cached client is bound to the old endpoint, so it is dropped and xmlrpcClient builds a
    // new one on the next call.
    m_xmlrpcClient.reset();
    // A blog without an endpoint of its own keeps the one found at set-up.
    if (blog && !blog->xmlrpc().isEmpty())
        m_xmlrpcEndpointURL = blog->xmlrpc();
}

std::shared_ptr<QNXMLRPCClient> QPMetaWeblog::xmlrpcClient()
{
    // Created on first use with the endpoint current at that moment.
    if (!m_xmlrpcClient)
        m_xmlrpcClient = std::make_shared<QNXMLRPCClient>(m_xmlrpcEndpointURL);
    return m_xmlrpcClient;
}

QString QPMetaWeblog::serviceIdentifier() const
{
    if (m_siteOrigin.isEmpty())
        return {};
    return QStringLiteral("Quillo: %1@%2").arg(m_username, m_siteOrigin);
}

void QPMetaWeblog::adoptHostOnlyPasswords(const QList<std::shared_ptr<QPPublishingService>>& services)
{
    // The accounts of each user name and host; a group matters when one of them was stored before
    // items were named by site, or still asks for the password of such an item.
    QMap<QPair<QString, QString>, QList<std::shared_ptr<QPMetaWeblog>>> groups;
    // Holds the keys that need settling; all other groups only have their pending state cleared.
    QSet<QPair<QString, QString>> concerned;
    for (const auto& service : services) {
        auto account = std::dynamic_pointer_cast<QPMetaWeblog>(service);
        // Accounts without a user or a host cannot share a host-only item and are left out.
        if (!account || account->m_username.isNull() || account->m_blogAddress.isEmpty())
            continue;
        const QPair<QString, QString> key{account->m_username, account->m_blogAddress};
        groups[key].append(account);
        // Cleared for every counted account first, so a group that settles now keeps no stale
        // pending state, and passwordForCall sees the change.
        account->m_pendingUpgrade.reset();
        if (account->m_hostOnlyKeychainItem || account->m_asksForPassword)
            concerned.insert(key);
    }
    for (const auto& key : concerned) {
        const QList<std::shared_ptr<QPMetaWeblog>>& group = groups.value(key);
        const platform::Error keyringError = settleHostOnlyItem(key.first, key.second, group);
        // A keyring that could not be used leaves the group as it was; it is settled again when
        // one of its accounts next needs its password.
        std::shared_ptr<const PendingUpgrade> pending;
        // All members share one PendingUpgrade holding weak references. The group can be rebuilt
        // later without keeping destroyed accounts alive.
        if (keyringError.isValid()) {
            auto waiting = std::make_shared<PendingUpgrade>();
            waiting->keyringError = keyringError;
            for (const auto& account : group)
                waiting->group.append(account);
            pending = waiting;
        }
        // On success pending stays null, which clears the state for the whole group.
        for (const auto& account : group)
            account->m_pendingUpgrade = pending;
    }
}

platform::Error QPMetaWeblog::settleHostOnlyItem(const QString& username, const QString& host,
                                                 const QList<std::shared_ptr<QPMetaWeblog>>& group)
{
    // The item named by user and host alone, such as "ann@site", unlike the origin form that
    // serviceIdentifier builds.
    const QString oldService = QStringLiteral("Quillo: %1@%2").arg(username, host);
    const QPKeyring::Read old = QPKeyring::read(oldService, username);
    // A failed read returns before any flag changes, so the group stays as it was.
    if (old.failed())
        return old.keyringError;
    // Those without a password of their own; an item of its own is newer than the host-only one.
    QList<QPMetaWeblog*> unsettled;
    for (const auto& account : group) {
        const QPKeyring::Read own = account->storedPassword();
        if (own.failed())
            return own.keyringError;
        // Accounts without an origin cannot hold an item and are not counted.
        if (!own.data && !account->serviceIdentifier().isEmpty())
            unsettled.append(account.get());
    }
    // The one account that can own the item takes it, unless it already asked for its password.
    const bool single = group.size() == 1 && !group.first()->m_asksForPassword;
    platform::Error keyringError;
    if (old.data && single && unsettled.size() == 1
        && !QPKeyring::store(*old.data, unsettled.first()->serviceIdentifier(), username, &keyringError))
        return keyringError;
    // Example: two accounts, both without their own item. Nothing is copied, settled is false, the
    // old item stays, and both accounts get m_asksForPassword. If there is no old item, settled is
    // true.
    const bool settled = !old.data || single || unsettled.isEmpty();
    if (old.data && settled && !QPKeyring::remove(oldService, username, &keyringError))
        return keyringError;
    // Reached only when every keyring step succeeded. The host-only flag is cleared for the whole
    // group, and only accounts still without a password are asked for one.
    for (const auto& account : group) {
        account->m_hostOnlyKeychainItem = false;
        account->m_asksForPassword = !settled && unsettled.contains(account.get());
    }
    return {};
}

platform::Error QPMetaWeblog::passwordNeededError() const
{
    // The recovery text depends on whether the account is waiting for a password from an item that
    // several accounts may share.
    const QString why = m_asksForPassword
        ? platform::localized("A password saved by an earlier version of Quillo may belong to more than one of your "
                              "accounts on this site, so Quillo asks for it once more.")
        : platform::localized("Your keyring holds no password for this account.");
    QVariantMap info{
        {platform::LocalizedDescriptionKey,
         QNFormatString(platform::localized("Quillo needs the password of %@ on %@."), {m_username, serviceTitle()})},
        {platform::LocalizedRecoverySuggestionKey, why}};
    // Code -1008. passwordForCall returns this when the keyring holds nothing for the account.
    return platform::Error(ErrorDomain, -1008, info);
}

QPKeyring::Read QPMetaWeblog::storedPassword() const
{
    // Without a user or an origin, the keyring is not read at all.
    if (m_username.isNull() || m_siteOrigin.isEmpty())
        return {};
    return QPKeyring::read(serviceIdentifier(), m_username);
}

QString QPMetaWeblog::password() const
{
    return storedPassword().text();
}

bool QPMetaWeblog::setPassword(const QString& password, platform::Error* error)
{
    // Having nothing to store, or nowhere to store it, counts as success. Sign-in then goes on
    // without a keyring item when the origin is empty.
    if (password.isNull() || m_username.isNull() || m_siteOrigin.isEmpty())
        return true;
    platform::Error keyringError;
    if (QPKeyring::store(password.toUtf8(), serviceIdentifier(), m_username, &keyringError))
        return true;
    // The keyring's error is wrapped in this service's domain and name.
    if (error)
        *error = QPKeyring::serviceError(ErrorDomain, serviceDetail(), keyringError);
    return false;
}

void QPMetaWeblog::deleteMetaWeblogCredentials()
{
    if (!m_username.isNull() && !m_siteOrigin.isEmpty())
        QPKeyring::remove(serviceIdentifier(), m_username);
}

std::optional<QString> QPMetaWeblog::passwordForCall(platform::Error* error)
{
    // A password that may still sit in the host-only item is moved first; while the keyring
    // cannot be used for that, nobody can tell whether the account has a password at all.
    if (m_pendingUpgrade) {
        QList<std::shared_ptr<QPPublishingService>> group;
        // Members that have been destroyed are dropped.
        for (const std::weak_ptr<QPMetaWeblog>& member : m_pendingUpgrade->group)
            if (auto account = member.lock())
                group.append(account);
        // Running this on the live group resets this account's m_pendingUpgrade and may create it
        // again.
        adoptHostOnlyPasswords(group);
        // Still pending means the keyring failed again. The call fails with that error instead of
        // guessing whether a password exists. error must be non-null, since it is written on every
        // failure.
        if (m_pendingUpgrade) {
            *error = QPKeyring::serviceError(ErrorDomain, serviceDetail(), m_pendingUpgrade->keyringError);
            return std::nullopt;
        }
    }
    const QPKeyring::Read read = storedPassword();
    if (read.failed()) {
        *error = QPKeyring::serviceError(ErrorDomain, serviceDetail(), read.keyringError);
        return std::nullopt;
    }
    // A null user after a good read is treated as bad credentials. The delete that
    // credentialsError runs does nothing without a user.
    if (m_username.isNull()) {
        *error = credentialsError();
        return std::nullopt;
    }
    // No password kept is no refusal by the site: the user is asked for it, and the account stays.
    const QString pass = read.text();
    if (pass.isNull()) {
        *error = passwordNeededError();
        return std::nullopt;
    }
    return pass;
}

bool QPMetaWeblog::endpointMayReceiveCredentials(const QUrl& endpoint, const QString& plainHTTPAuthority)
{
    // Example: an http endpoint on host Site with no port gives "site:80", which is allowed only
    // if the typed authority was "site:80". https is always allowed; any other scheme never is.
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return false;
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || plainHTTPAuthority.isEmpty())
        return false;
    // Both sides are lowercased and use default port 80, matching the form that
    // plainHTTPAuthorityForTypedAddress builds.
    const QString authority = QStringLiteral("%1:%2").arg(endpoint.host().toLower()).arg(endpoint.port(80));
    return authority == plainHTTPAuthority.toLower();
}

QString QPMetaWeblog::plainHTTPAuthorityForTypedAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (!trimmed.startsWith(QLatin1String("http://")))
        return {};
    const QUrl url(normalizedURLStringFromString(trimmed));
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return QStringLiteral("%1:%2").arg(url.host().toLower()).arg(url.port(80));
}

void QPMetaWeblog::signOut()
{
    // Pending operations are cancelled before the password is removed. The client and the archived
    // fields stay.
    if (m_xmlrpcClient)
        m_xmlrpcClient->cancelAllHTTPOperations();
    deleteMetaWeblogCredentials();
}

void QPMetaWeblog::tearDown()
{
    if (m_xmlrpcClient)
        m_xmlrpcClient->cancelAllHTTPOperations();
    // Unlike signOut, this also drops the client and leaves the keyring alone.
    m_xmlrpcClient.reset();
}

bool QPMetaWeblog::isMetaWeblogAuthenticationError(const platform::Error& error)
{
    // Only code 403 counts, whatever the error's domain.
    return error.code == 403;
}

platform::Error QPMetaWeblog::credentialsError(const platform::Error& underlying)
{
    // Building this error also deletes the stored password, so every path that reports refused
    // credentials removes the account's keyring item.
    deleteMetaWeblogCredentials();
    return invalidCredentialsError(underlying);
}

void QPMetaWeblog::call(const QString& method, const QVariantList& parameters,
                        std::function<void(const QVariant&)> success, std::function<void(const platform::Error&)> failure)
{
    // Every call but the endpoint check carries the password.
    if (method != QLatin1String("system.listMethods")
        && !endpointMayReceiveCredentials(m_xmlrpcEndpointURL, m_plainHTTPAuthority)) {
        // Reported later on the main thread, so callers see the same timing as for a network
        // failure.
        const platform::Error refused = insecureEndpointError(m_xmlrpcEndpointURL);
        platform::Dispatch::mainAsync([failure, refused] { failure(refused); });
        return;
    }
    // The client and the account stay alive until the reply has been handled.
    auto client = xmlrpcClient();
    // shared_from_this needs the account to be owned by a shared_ptr when call runs.
    auto self = std::static_pointer_cast<QPMetaWeblog>(shared_from_this());
    client->callMethod(
        method, parameters,
        [client, self, success](const std::shared_ptr<QNHTTPRequestOperation>&, const QVariant& value) { success(value); },
        [client, self, failure](const std::shared_ptr<QNHTTPRequestOperation>&, const platform::Error& error) {
            failure(error);
        });
}

// MARK: sign-in and blogs

void QPMetaWeblog::retrieveUserBlogsWithMethod(const QString& method, const QVariantList& parameters,
                                               std::function<void()> success,
                                               std::function<void(const platform::Error&)> failure)
{
    // The success handler captures this; the self captured inside call keeps the account alive
    // until the handler runs.
    call(
        method, parameters,
        [this, success, failure](const QVariant& value) {
            // Code -1003 is what retrieveUserBlogsWithUsername watches for before retrying with
            // the metaWeblog method.
            if (value.metaType().id() != QMetaType::QVariantList) {
                failure(metaWeblogError(-1003, platform::localized("Blog information not found.")));
                return;
            }
            QList<std::shared_ptr<QPMetaWeblogBlog>> blogs;
            for (const QVariant& item : value.toList()) {
                // Items that are not structures are skipped.
                if (item.metaType().id() == QMetaType::QVariantMap)
                    blogs.append(QPMetaWeblogBlog::blogWithReplyMembers(item.toMap()));
            }
            // The list is replaced even when the reply is empty. An existing m_blogid is kept, and
            // selectedBlog returns null if no blog in the new list has it.
            m_blogs = blogs;
            if (m_blogid.isNull() && !blogs.isEmpty()) {
                std::shared_ptr<QPMetaWeblogBlog> choice = blogs.first();
                for (const auto& blog : blogs) {
                    // Example: blogs on hosts A and B with stored host B selects B. When no host
                    // matches, the first blog is selected.
                    if (!m_blogAddress.isNull() && blog->url().host() == m_blogAddress) {
                        choice = blog;
                        break;
                    }
                }
                // This may switch the endpoint to the chosen blog's own endpoint and drop the
                // cached client.
                setSelectedBlog(choice);
            }
            success();
        },
        [this, failure](const platform::Error& error) {
            // Code 403 deletes the password and reports -1002, the insecure-endpoint error passes
            // through unchanged, and every other error is wrapped as -1004.
            if (isMetaWeblogAuthenticationError(error))
                failure(credentialsError(error));
            else if (error.domain == ErrorDomain && error.code == -1007)
                failure(error);
            else
                failure(metaWeblogError(-1004, platform::localized("A network error occurred."), error));
        });
}

void QPMetaWeblog::retrieveUserBlogsWithUsername(const QString& username, const QString& password,
                                                 CompletionBlock completion)
{
    // Missing credentials fail at once, before any request is made.
    if (username.isNull() || password.isNull()) {
        if (completion)
            completion(false, invalidCredentialsError());
        return;
    }
    auto succeeded = [this, username, password, completion] {
        const QString previousUsername = m_username;
        // The user name is set before setPassword because the keychain item is named after it. If
        // storing fails, the previous name is restored.
        m_username = username;
        // Signed in only once the password is kept.
        platform::Error keyringError;
        if (!setPassword(password, &keyringError)) {
            m_username = previousUsername;
            if (completion)
                completion(false, keyringError);
            return;
        }
        m_asksForPassword = false;
        if (!completion)
            return;
        // Success also needs a selected blog. An empty list after sign-in reports -1003, even
        // though the password is now kept.
        if (!m_blogid.isNull())
            completion(true, {});
        else
            completion(false, metaWeblogError(-1003, platform::localized("Blog information not found.")));
    };
    auto failed = [completion](const platform::Error& error) {
        if (completion)
            completion(false, error);
    };
    retrieveUserBlogsWithMethod(
        QStringLiteral("wp.getUsersBlogs"), {username, password}, succeeded,
        [this, username, password, succeeded, failed](const platform::Error& error) {
            // Only -1003 (a reply that is not a list) triggers the fallback with AppKey. A 403
            // from the first method has already deleted the password and is reported without a
            // retry.
            if (error.domain == ErrorDomain && error.code == -1003) {
                retrieveUserBlogsWithMethod(QStringLiteral("metaWeblog.getUsersBlogs"), {AppKey, username, password},
                                            succeeded, failed);
                return;
            }
            failed(error);
        });
}

void QPMetaWeblog::callWithPassword(const QString& method,
                                    const std::function<std::optional<QVariantList>(const QString&)>& parameters,
                                    std::function<void(const QVariant&)> success,
                                    std::function<void(const platform::Error&)> failure)
{
    platform::Error passwordError;
    // Any password problem fails before a request is built.
    const std::optional<QString> pass = passwordForCall(&passwordError);
    if (!pass) {
        failure(passwordError);
        return;
    }
    // The password goes to the builder only after it has been found. A builder that returns
    // nullopt fails the call with an empty error.
    const std::optional<QVariantList> arguments = parameters(*pass);
    if (!arguments) {
        failure({});
        return;
    }
    // Refused credentials delete the stored password; other errors pass through unwrapped.
    call(method, *arguments, std::move(success), [this, failure](const platform::Error& error) {
        failure(isMetaWeblogAuthenticationError(error) ? credentialsError(error) : error);
    });
}

void QPMetaWeblog::refreshUserBlogsWithCompletionBlock(CompletionBlock completion)
{
    platform::Error error;
    const std::optional<QString> pass = passwordForCall(&error);
    if (!pass) {
        if (completion)
            completion(false, error);
        return;
    }
    // Runs sign-in again with the stored password. That rewrites the same item and refreshes the
    // blog list.
    retrieveUserBlogsWithUsername(m_username, *pass, std::move(completion));
}

// MARK: publishing service

std::shared_ptr<QPPublishingEntry> QPMetaWeblog::entryWithText(const QString& text, const QString& title) const
{
    auto entry = std::make_shared<QPMetaWeblogEntry>();
    entry->text = text;
    entry->title = title;
    // The default status "publish" is what blogURLForEntry checks to choose the public address.
    entry->status = QStringLiteral("publish");
    return entry;
}

void QPMetaWeblog::publishEntry(const std::shared_ptr<QPPublishingEntry>& anEntry, CompletionBlock completion)
{
    auto report = [completion](bool success, const platform::Error& error) {
        if (completion)
            completion(success, error);
    };
    // Without a selected blog, this fails with an empty error before the keyring is read.
    if (m_blogid.isNull()) {
        report(false, {});
        return;
    }
    // A wrong entry type gives null. The builder reports it, so the password is still read before
    // the publish fails.
    const auto entry = std::dynamic_pointer_cast<QPMetaWeblogEntry>(anEntry);
    callWithPassword(
        QStringLiteral("metaWeblog.newPost"),
        [this, entry](const QString& password) -> std::optional<QVariantList> {
            if (!entry)
                return std::nullopt;
            // Null fields go out as empty strings. The optional members below are added only when
            // set.
            QVariantMap post{
                {QStringLiteral("title"), entry->title.isNull() ? QString(QLatin1String("")) : entry->title},
                {QStringLiteral("description"), entry->text.isNull() ? QString(QLatin1String("")) : entry->text},
                {QStringLiteral("post_status"), entry->status.isNull() ? QString(QLatin1String("")) : entry->status}};
            if (entry->categories)
                post.insert(QStringLiteral("categories"), *entry->categories);
            if (entry->tags)
                post.insert(QStringLiteral("mt_keywords"), *entry->tags);
            if (!entry->slug.isNull())
                post.insert(QStringLiteral("wp_slug"), entry->slug);
            if (entry->customFields) {
                QVariantList fields;
                for (const QVariantMap& field : *entry->customFields)
                    fields.append(field);
                post.insert(QStringLiteral("custom_fields"), fields);
            }
            return QVariantList{m_blogid, m_username, password, post};
        },
        [entry, report](const QVariant& value) {
            // If the reply gives a post id that is neither a string nor an integer, entry->postid
            // stays unchanged and the publish still counts as success.
            const QString postid = replyText(value);
            if (!postid.isNull())
                entry->postid = postid;
            report(true, {});
        },
        [report](const platform::Error& error) { report(false, error); });
}

QString QPMetaWeblog::serviceTitle() const
{
    return displayHost(m_xmlrpcEndpointURL);
}

QString QPMetaWeblog::displayHost(const QUrl& url)
{
    const QString host = url.host();
    const int port = url.port();
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Example: https with no port or on 443 gives the host alone, and http on 8080 gives
    // "host:8080". An IPv6 host is put in brackets before the port.
    if (port < 0 || port == (secure ? 443 : 80))
        return host;
    return QStringLiteral("%1:%2").arg(host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        .arg(port);
}

bool QPMetaWeblog::implements(Operation operation) const
{
    // Every operation not listed here reports false.
    switch (operation) {
    case Operation::UploadFileAtURL:
    case Operation::UploadFileData:
    case Operation::DeleteEntry:
        return true;
    }
    return false;
}

void QPMetaWeblog::uploadFileData(const QByteArray& data, const QString& name, const QString& mimeType,
                                  UploadCompletionBlock completion)
{
    auto report = [completion](bool success, const platform::Error& error, const QVariant& result) {
        if (completion)
            completion(success, error, result);
    };
    // Every one of the three inputs must be non-empty, or the upload fails with -1005 before any
    // other check.
    if (data.isEmpty() || name.isEmpty() || mimeType.isEmpty()) {
        report(false, metaWeblogError(-1005, platform::localized("Unable to read file data.")), {});
        return;
    }
    if (m_blogid.isNull()) {
        report(false, {}, {});
        return;
    }
    // overwrite is sent as the string "false", not as a boolean.
    const QVariantMap file{{QStringLiteral("name"), name},
                           {QStringLiteral("type"), mimeType},
                           {QStringLiteral("bits"), data},
                           {QStringLiteral("overwrite"), QStringLiteral("false")}};
    callWithPassword(
        QStringLiteral("wp.uploadFile"),
        [this, file](const QString& password) { return QVariantList{m_blogid, m_username, password, file}; },
        [report](const QVariant& value) {
            // A reply that is not a structure is reported as -1004.
            if (value.metaType().id() != QMetaType::QVariantMap) {
                report(false,
                       metaWeblogError(-1004, platform::localized("WordPress did not describe the uploaded file.")), {});
                return;
            }
            const QVariantMap members = value.toMap();
            QPMetaWeblogFileEntry entry;
            // Each field goes through replyText, so a missing or non-text member becomes a null
            // string.
            entry.resourceId = replyText(members.value(QStringLiteral("id")));
            entry.filename = replyText(members.value(QStringLiteral("file")));
            entry.mimeType = replyText(members.value(QStringLiteral("type")));
            entry.url = replyText(members.value(QStringLiteral("url")));
            report(true, {}, QVariant::fromValue(entry));
        },
        [report](const platform::Error& error) { report(false, error, {}); });
}

void QPMetaWeblog::deleteEntry(const QString& postid, CompletionBlock completion)
{
    auto report = [completion](bool success, const platform::Error& error) {
        if (completion)
            completion(success, error);
    };
    if (postid.isEmpty() || m_blogid.isNull()) {
        report(false, {});
        return;
    }
    callWithPassword(
        QStringLiteral("metaWeblog.deletePost"),
        [this, postid](const QString& password) {
            // The id is sent as an integer, so a postid that is not numeric becomes 0.
            return QVariantList{AppKey, postid.toInt(), m_username, password, QStringLiteral("false")};
        },
        [report](const QVariant& value) {
            // Any valid reply value counts as confirmation.
            if (value.isValid())
                report(true, {});
            else
                report(false, metaWeblogError(-1004, platform::localized("WordPress did not confirm the deletion.")));
        },
        [report](const platform::Error& error) { report(false, error); });
}

bool QPMetaWeblog::isEqual(const QPPublishingService& other) const
{
    const auto* that = dynamic_cast<const QPMetaWeblog*>(&other);
    if (!that)
        return false;
    // Accounts without a selected blog, site or user are never equal. The site is told by scheme,
    // host and port: one user on two ports of a host has two accounts.
    if (m_blogid.isNull() || m_blogAddress.isNull() || m_siteOrigin.isEmpty() || m_username.isNull())
        return false;
    // m_blogAddress is checked only for presence; equality rests on the blog id, origin and user.
    return m_blogid == that->m_blogid && m_siteOrigin == that->m_siteOrigin && m_username == that->m_username;
}

// MARK: addresses

QUrl QPMetaWeblog::dashboardURL() const
{
    const auto blog = selectedBlog();
    if (!blog || blog->xmlrpc().isEmpty())
        return {};
    QUrl base = blog->xmlrpc();
    QString path = base.path();
    // Example: endpoint path "/blog/xmlrpc.php" gives base "/blog/", and wp-admin/ resolves to
    // "/blog/wp-admin/". Trailing slashes are trimmed first, so "/blog/xmlrpc/" gives the same
    // base, and an empty path gives "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    base.setPath(slash < 0 ? QStringLiteral("/") : path.left(slash + 1));
    base.setQuery(QString());
    base.setFragment(QString());
    return base.resolved(QUrl(QStringLiteral("wp-admin/")));
}

QUrl QPMetaWeblog::blogURLForEntry(const std::shared_ptr<QPPublishingEntry>& anEntry) const
{
    const auto entry = std::dynamic_pointer_cast<QPMetaWeblogEntry>(anEntry);
    QUILLO_PRECONDITION(entry != nullptr, "[entry isKindOfClass:[QPMetaWeblogEntry class]]");
    // A post with no id yet sends the user to the dashboard.
    if (entry->postid.isEmpty())
        return dashboardURL();
    if (entry->status == QLatin1String("publish")) {
        const auto blog = selectedBlog();
        if (!blog)
            return {};
        // A query-only reference keeps the blog's path and replaces its query, so the post id is
        // added to the blog's address.
        return blog->url().resolved(QUrl(QStringLiteral("?p=%1").arg(entry->postid)));
    }
    // Posts with any other status open in the admin editor.
    return dashboardURL().resolved(QUrl(QStringLiteral("post.php?post=%1&action=edit").arg(entry->postid)));
}

bool QPMetaWeblog::isWordPressDotCom() const
{
    const QString host = m_xmlrpcEndpointURL.host().toLower();
    const QString domain = QPServiceSettings::wordPressHostedDomain().toLower();
    // Matches the hosted domain itself or any of its subdomains. The leading dot stops a host that
    // only ends in the same letters from matching.
    return !host.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}
