#pragma once
// What decoding one server reply may allocate: a small allowance plus a fixed multiple of the
// reply's byte count. Readers charge what each decoded value costs them, so a short reply that
// describes millions of empty values fails instead of taking gigabytes.

#include <QtGlobal>

namespace net {

class ReplyBudget {
public:
    ReplyBudget(qint64 replyBytes, qint64 bytesPerReplyByte, qint64 allowance = 1024 * 1024)
        : m_remaining(allowance + qMax<qint64>(0, replyBytes) * bytesPerReplyByte)
    {
    }

    // Takes the bytes from the budget; false once it is spent (and from then on).
    bool spend(qint64 bytes)
    {
        m_remaining -= qMax<qint64>(0, bytes);
        return m_remaining >= 0;
    }
    bool isSpent() const { return m_remaining < 0; }

private:
    qint64 m_remaining;
};

} // namespace net
