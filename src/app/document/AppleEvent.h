#pragma once
// The outside-editor protocol's events: a client application hands Quillo a file to edit with
// parameters (its signature, its token, the path it sent) and is told when the file was saved
// ('FMod') and closed ('FCls'). Linux has no inter-application event transport for it, so the
// events are plain records and replies go to an AppleEventSender; the default sender records
// what it was given, which is all there is to deliver to.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>

using FourCharCode = quint32;

constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(uchar(code[0])) << 24) | (FourCharCode(uchar(code[1])) << 16)
         | (FourCharCode(uchar(code[2])) << 8) | FourCharCode(uchar(code[3]));
}

namespace AppleEventCodes {
inline constexpr FourCharCode FileSender = fourCharCode("FSnd");
inline constexpr FourCharCode PropertyData = fourCharCode("prdt");
inline constexpr FourCharCode DirectObject = fourCharCode("----");
inline constexpr FourCharCode FileURL = fourCharCode("furl");
inline constexpr FourCharCode SenderToken = fourCharCode("FTok");
inline constexpr FourCharCode EditorSuite = fourCharCode("R*ch");
inline constexpr FourCharCode FileModified = fourCharCode("FMod");
inline constexpr FourCharCode FileClosed = fourCharCode("FCls");
inline constexpr FourCharCode Token = fourCharCode("Tokn");
inline constexpr FourCharCode NewLocation = fourCharCode("New?");
inline constexpr FourCharCode ApplicationSignature = fourCharCode("sign");
inline constexpr FourCharCode TypeCode = fourCharCode("type");
inline constexpr FourCharCode UTF8Text = fourCharCode("utf8");
inline constexpr FourCharCode CoreEventClass = fourCharCode("aevt");
inline constexpr FourCharCode OpenApplication = fourCharCode("oapp");
inline constexpr FourCharCode ReopenApplication = fourCharCode("rapp");
inline constexpr FourCharCode OpenDocuments = fourCharCode("odoc");
} // namespace AppleEventCodes

struct AppleEventDescriptor {
    FourCharCode type = 0;
    QByteArray data;
    QMap<FourCharCode, AppleEventDescriptor> record;  // parameters of a record descriptor

    bool isNull() const { return type == 0 && data.isEmpty() && record.isEmpty(); }
    // The data as a big-endian four-byte code (a type code or a signature); 0 when too short.
    FourCharCode fourCharCodeValue() const
    {
        if (data.size() < 4)
            return 0;
        return (FourCharCode(uchar(data[0])) << 24) | (FourCharCode(uchar(data[1])) << 16)
             | (FourCharCode(uchar(data[2])) << 8) | FourCharCode(uchar(data[3]));
    }
    static QByteArray bytesOfCode(FourCharCode code)
    {
        QByteArray bytes(4, '\0');
        bytes[0] = char(code >> 24);
        bytes[1] = char(code >> 16);
        bytes[2] = char(code >> 8);
        bytes[3] = char(code);
        return bytes;
    }
};

struct AppleEvent {
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    AppleEventDescriptor target;
    qint32 returnID = -1;  // generated automatically
    qint32 transactionID = 0;
    QMap<FourCharCode, AppleEventDescriptor> parameters;

    const AppleEventDescriptor* parameter(FourCharCode key) const
    {
        const auto it = parameters.constFind(key);
        return it == parameters.constEnd() ? nullptr : &*it;
    }
};

// Where replies go.
class AppleEventSender {
public:
    virtual ~AppleEventSender() = default;
    // Sends without waiting for a reply; the outcome is not reported.
    virtual void sendEvent(const AppleEvent& event) = 0;
};

// Keeps the events it was given, most recent last (at most a few hundred).
class RecordingAppleEventSender : public AppleEventSender {
public:
    void sendEvent(const AppleEvent& event) override
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(event);
        if (m_events.size() > 256)
            m_events.removeFirst();
    }
    QList<AppleEvent> sentEvents() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<AppleEvent> m_events;
};
