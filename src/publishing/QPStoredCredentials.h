#pragma once
// An account's sign-in record (Blogger's tokens, Tumblr's token pair, Evernote's credentials) as
// its service holds it: read from the keyring on first use, written there only when the keyring
// takes it, and with the keyring's failure at the last read kept until a read succeeds, so that a
// keyring that cannot be read now is never taken for an account without a record.

#include "publishing/QPKeyring.h"
#include "publishing/QPPublishingService.h"

#include <memory>

template <class Record>
class QPStoredCredentials {
public:
    // What becomes of a stored record that no longer decodes: it counts as none either way.
    enum class Undecodable { Keep, Delete };

    explicit QPStoredCredentials(Undecodable undecodable) : m_undecodable(undecodable) {}

    const std::shared_ptr<Record>& held() const { return m_record; }
    void hold(const std::shared_ptr<Record>& record) { m_record = record; }
    const platform::Error& keyringError() const { return m_keyringError; }

    // The held record, read from the keyring while none is held.
    std::shared_ptr<Record> get(const QPKeyring::Item& item)
    {
        if (!m_record)
            load(item);
        return m_record;
    }

    // Reads the stored record; a keyring that cannot be read gives its error (the record stays
    // stored) and leaves none held.
    platform::Error load(const QPKeyring::Item& item)
    {
        m_keyringError = {};
        if (item.account.isNull())
            return {};
        const QPKeyring::Read read = QPKeyring::read(item.service, item.account);
        if (read.failed()) {
            m_keyringError = item.serviceError(read.keyringError);
            return m_keyringError;
        }
        if (!read.data)
            return {};
        m_record = Record::unarchive(*read.data);
        if (!m_record && m_undecodable == Undecodable::Delete)
            remove(item);
        return {};
    }

    // False with the service's keyring error when the keyring refused the record.
    bool save(const std::shared_ptr<Record>& record, const QPKeyring::Item& item, platform::Error* error) const
    {
        if (!record || item.account.isNull())
            return false;
        platform::Error keyringError;
        if (QPKeyring::store(record->archivedData(), item.service, item.account, &keyringError))
            return true;
        if (error)
            *error = item.serviceError(keyringError);
        return false;
    }

    void remove(const QPKeyring::Item& item)
    {
        if (!item.account.isNull())
            QPKeyring::remove(item.service, item.account);
        m_record.reset();
    }

    // True, once the completion has been told, when the keyring holds a record that it cannot
    // give out now: that is no lost access, and no request goes out without it.
    bool reportsUnreadable(const std::shared_ptr<Record>& record,
                           const QPPublishingService::CompletionBlock& completion) const
    {
        if (record || !m_keyringError.isValid())
            return false;
        if (completion)
            completion(false, m_keyringError);
        return true;
    }

private:
    Undecodable m_undecodable;
    std::shared_ptr<Record> m_record;
    platform::Error m_keyringError;
};
