// Byte-exact encodings of the Thrift binary protocol and its refusal of malformed input.

#include "support/MemoryTransport.h"

#include "evernote/ThriftBinaryProtocol.h"
#include "evernote/ThriftException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// One write row: name labels the test, write makes calls on a fresh protocol, and bytes is the
// spaced hex of everything it must write.
struct WriteCase {
    const char* name;
    std::function<void(ThriftBinaryProtocol&)> write;
    const char* bytes;
};

class BinaryProtocolWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BinaryProtocolWrite, WritesExactBytes)
{
    auto transport = std::make_shared<MemoryTransport>();
    ThriftBinaryProtocol protocol(transport);
    GetParam().write(protocol);
    EXPECT_EQ(transport->written().toHex(' '), hex(GetParam().bytes).toHex(' '));
}

// Integers are big-endian two's complement, so -2 is fffffffe and i16 -1 is ffff; 3000000000
// exceeds the i32 range and needs all eight bytes. Doubles are their IEEE-754 bits, keeping the
// sign of -0.0. A string's length counts UTF-8 bytes, 6 for the five characters of "héllo", and
// text is cut at an embedded zero. Field headers carry only the type byte and a two-byte id, 300
// as 012c, never the name.
const WriteCase writeCases[] = {
    {"i32", [](auto& p) { p.writeI32(1); }, "00000001"},
    {"i32_negative", [](auto& p) { p.writeI32(-2); }, "fffffffe"},
    {"i16_minus_one", [](auto& p) { p.writeI16(-1); }, "ffff"},
    {"i64", [](auto& p) { p.writeI64(0x0102030405060708ll); }, "0102030405060708"},
    {"i64_above_2_31", [](auto& p) { p.writeI64(3000000000ll); }, "00000000b2d05e00"},
    {"byte", [](auto& p) { p.writeByte(0xAB); }, "ab"},
    {"bool_yes", [](auto& p) { p.writeBool(true); }, "01"},
    {"bool_no", [](auto& p) { p.writeBool(false); }, "00"},
    {"double_one", [](auto& p) { p.writeDouble(1.0); }, "3ff0000000000000"},
    {"double_negative_zero", [](auto& p) { p.writeDouble(-0.0); }, "8000000000000000"},
    {"string_utf8", [](auto& p) { p.writeString(QStringLiteral("h\u00e9llo")); }, "00000006 68c3a96c6c6f"},
    {"string_null", [](auto& p) { p.writeString(QString()); }, "00000000"},
    {"string_stops_at_zero", [](auto& p) { p.writeString(QString::fromUtf8("a\0b", 3)); }, "00000001 61"},
    {"binary", [](auto& p) { p.writeBinary(QByteArray("\x00\xff\x10", 3)); }, "00000003 00ff10"},
    {"field_header", [](auto& p) { p.writeFieldBeginWithName(QStringLiteral("title"), 11, 2); }, "0b 0002"},
    {"field_header_high_id", [](auto& p) { p.writeFieldBeginWithName(QString(), 8, 300); }, "08 012c"},
    {"field_stop", [](auto& p) { p.writeFieldStop(); }, "00"},
    {"struct_and_ends_write_nothing",
     [](auto& p) {
         // Struct starts and every end marker have no binary form, so this sequence must leave the
         // transport empty.
         p.writeStructBeginWithName(QStringLiteral("Note"));
         p.writeFieldEnd();
         p.writeStructEnd();
         p.writeMessageEnd();
         p.writeListEnd();
         p.writeMapEnd();
         p.writeSetEnd();
     },
     ""},
    {"map_header", [](auto& p) { p.writeMapBeginWithKeyType(11, 8, 2); }, "0b 08 00000002"},
    {"set_header", [](auto& p) { p.writeSetBeginWithElementType(11, 1); }, "0b 00000001"},
    {"list_header", [](auto& p) { p.writeListBeginWithElementType(12, 3); }, "0c 00000003"},
    {"message_unversioned", [](auto& p) { p.writeMessageBeginWithName(QStringLiteral("ping"), 1, 0); },
     "00000004 70696e67 01 00000000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BinaryProtocolWrite, ::testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With strict write the header starts with a version word, 0x8001 in the top half and message type
// 1 in the low byte, then name length, name and sequence id 7, with no separate type byte.
TEST(BinaryProtocol, StrictWriteUsesVersionedHeader)
{
    auto transport = std::make_shared<MemoryTransport>();
    // The second constructor argument is strict read and the third strict write, as the header
    // cases below also pass them.
    ThriftBinaryProtocol protocol(transport, false, true);
    protocol.writeMessageBeginWithName(QStringLiteral("ping"), 1, 7);
    EXPECT_EQ(transport->written(), hex("80010001 00000004 70696e67 00000007"));
}

TEST(BinaryProtocol, DefaultsAreUnversionedWithoutLimit)
{
    ThriftBinaryProtocol protocol(std::make_shared<MemoryTransport>());
    EXPECT_FALSE(protocol.strictRead());
    EXPECT_FALSE(protocol.strictWrite());
    // A limit of 0 means no message size limit, which the HTML test further down relies on.
    EXPECT_EQ(protocol.messageSizeLimit(), 0);
}

TEST(BinaryProtocol, ReadsScalarsBack)
{
    auto transport = std::make_shared<MemoryTransport>(hex("ffff 02 01 7f ab 0102030405060708 fffffffe"));
    ThriftBinaryProtocol protocol(transport);
    EXPECT_EQ(protocol.readI16(), -1);
    EXPECT_FALSE(protocol.readBool()) << "only the byte 1 is YES";
    EXPECT_TRUE(protocol.readBool());
    EXPECT_EQ(protocol.readByte(), 0x7f);
    EXPECT_EQ(protocol.readByte(), 0xab) << "bytes read as unsigned";
    EXPECT_EQ(protocol.readI64(), 0x0102030405060708ll);
    EXPECT_EQ(protocol.readI32(), -2);
}

// memcmp compares raw bits: == would call -0.0 equal to 0.0, call every NaN unequal to itself, and
// miss a lost NaN payload.
TEST(BinaryProtocol, DoublesKeepEveryBit)
{
    const quint64 nanWithPayload = 0x7ff8000000012345ull;
    double nan;
    std::memcpy(&nan, &nanWithPayload, 8);
    for (double value : {0.0, -0.0, 1.5, -1e300, std::numeric_limits<double>::infinity(), nan}) {
        auto transport = std::make_shared<MemoryTransport>();
        ThriftBinaryProtocol protocol(transport);
        protocol.writeDouble(value);
        // The written bytes become the reply, so the same protocol reads back what it just wrote.
        transport->setReply(transport->written());
        const double back = protocol.readDouble();
        EXPECT_EQ(std::memcmp(&back, &value, 8), 0);
    }
}

TEST(BinaryProtocol, ReadsFieldHeaders)
{
    auto transport = std::make_shared<MemoryTransport>(hex("08 ffff 00"));
    ThriftBinaryProtocol protocol(transport);
    QString name = QStringLiteral("x");
    qint32 type = -1, id = 0;
    // Binary headers have no names, so the name is set to a null string, replacing "x".
    protocol.readFieldBeginReturningName(&name, &type, &id);
    EXPECT_TRUE(name.isNull());
    EXPECT_EQ(type, 8);
    EXPECT_EQ(id, -1) << "field id 0xFFFF reads as -1";
    id = 42;
    protocol.readFieldBeginReturningName(nullptr, &type, &id);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(id, 42) << "no id follows the stop";
    // Four bytes consumed: type and two id bytes for the first header, only the type byte for the
    // stop.
    EXPECT_EQ(transport->offset(), 4);
}

TEST(BinaryProtocol, ReadsStrings)
{
    // The third string declares 3 bytes, a, zero, b; all three are consumed although the text
    // stops at the zero, since the next length prefix then reads correctly. c3 28 is not valid
    // UTF-8.
    auto transport = std::make_shared<MemoryTransport>(hex("00000006 68c3a96c6c6f 00000000 00000003 61 00 62 00000002 c328"));
    ThriftBinaryProtocol protocol(transport);
    EXPECT_EQ(protocol.readString(), QStringLiteral("h\u00e9llo"));
    const QString empty = protocol.readString();
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(protocol.readString(), QStringLiteral("a")) << "text ends at the first zero byte";
    EXPECT_TRUE(protocol.readString().isNull()) << "invalid UTF-8 reads as no string";
}

// One header row: the bytes, whether strict read is on, the size limit, and either the expected
// message type or the expected failure reason.
struct HeaderCase {
    const char* name;
    const char* bytes;
    bool strictRead;
    qint32 limit;
    qint32 type;           // expected message type when it reads
    const char* reason;    // expected failure, or nullptr
};

class BinaryProtocolHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BinaryProtocolHeader, ReadsOrRefuses)
{
    const HeaderCase& c = GetParam();
    auto transport = std::make_shared<MemoryTransport>(hex(c.bytes));
    ThriftBinaryProtocol protocol(transport, c.strictRead, false);
    protocol.setMessageSizeLimit(c.limit);
    QString name;
    qint32 type = 0, seq = -1;
    if (c.reason) {
        try {
            protocol.readMessageBeginReturningName(&name, &type, &seq);
            FAIL() << "no exception";
        } catch (const ThriftProtocolException& e) {
            EXPECT_EQ(e.name(), QStringLiteral("TProtocolException"));
            EXPECT_EQ(e.reason(), QString::fromUtf8(c.reason));
        }
        return;
    }
    protocol.readMessageBeginReturningName(&name, &type, &seq);
    EXPECT_EQ(name, QStringLiteral("ping"));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(seq, 9);
}

// In the strict form 0x8001 precedes the type byte, so 80010002 is a reply and 80010003 an
// exception; 80020002 has the wrong version. The unversioned form starts with name length 4 and
// takes the type from the byte after the name, and strict read refuses it. Both HTML starts under
// limit 100 get the service message rather than a size failure; 0xc8, 200, over 100 is reported
// with both numbers.
const HeaderCase headerCases[] = {
    {"strict_reply", "80010002 00000004 70696e67 00000009", false, 0, 2, nullptr},
    {"strict_exception", "80010003 00000004 70696e67 00000009", false, 0, 3, nullptr},
    {"unversioned", "00000004 70696e67 02 00000009", false, 0, 2, nullptr},
    {"unversioned_within_limit", "00000004 70696e67 02 00000009", false, 100, 2, nullptr},
    {"bad_version", "80020002 00000004 70696e67 00000009", false, 0, 0, "Bad version in readMessageBegin"},
    {"missing_version", "00000004 70696e67 02 00000009", true, 0, 0,
     "Missing version in readMessageBegin, old client?"},
    {"html_page", "3c68746d 6c3e", false, 100, 0, "Service did not return a Thrift structure"},
    {"html_doctype", "3c21444f 4354", false, 100, 0, "Service did not return a Thrift structure"},
    {"too_big", "000000c8 70696e67", false, 100, 0, "Message too big.  Size limit is: 100 Message size is: 200"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BinaryProtocolHeader, ::testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryProtocol, HtmlWithoutLimitStillFailsWithoutAllocating)
{
    // Without a limit the four bytes "<htm" are taken as a name length that the reply cannot hold.
    auto transport = std::make_shared<MemoryTransport>(hex("3c68746d 6c3e"));
    ThriftBinaryProtocol protocol(transport);
    EXPECT_THROW(protocol.readMessageBeginReturningName(nullptr, nullptr, nullptr), ThriftProtocolException);
}

struct HostileCase {
    const char* name;
    const char* bytes;
    std::function<void(ThriftBinaryProtocol&)> read;
};

class BinaryProtocolHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(BinaryProtocolHostile, RaisesInsteadOfCrashing)
{
    // Each case runs twice, with and without the transport reporting how many bytes remain, so
    // every length check must hold on both paths.
    for (bool reportsAvailable : {true, false}) {
        auto transport = std::make_shared<MemoryTransport>(hex(GetParam().bytes));
        transport->setReportsAvailable(reportsAvailable);
        ThriftBinaryProtocol protocol(transport);
        // The cap is 1 << 20, 1,048,576 bytes; 00100000 in binary_longer_than_reply equals it, yet
        // only one byte follows.
        protocol.setMaxReadLength(1 << 20);
        EXPECT_THROW(GetParam().read(protocol), ENException) << "available known: " << reportsAvailable;
    }
}

// ffffffff and 80000000 are negative as i32; 7fffffff and 10000000 are counts the few bytes
// present cannot hold. Truncated reads supply fewer bytes than the type needs, and the strict
// header stops inside the name length.
const HostileCase hostileCases[] = {
    {"negative_string_length", "ffffffff", [](auto& p) { p.readString(); }},
    {"string_longer_than_reply", "7fffffff 61", [](auto& p) { p.readString(); }},
    {"negative_binary_length", "80000000", [](auto& p) { p.readBinary(); }},
    {"binary_longer_than_reply", "00100000 00", [](auto& p) { p.readBinary(); }},
    {"truncated_i32", "0102", [](auto& p) { p.readI32(); }},
    {"truncated_i64", "01020304", [](auto& p) { p.readI64(); }},
    {"empty_byte", "", [](auto& p) { p.readByte(); }},
    {"list_count_negative", "08 ffffffff", [](auto& p) { p.readListBeginReturningElementType(nullptr, nullptr); }},
    {"list_element_type_invalid", "07 00000001 00", [](auto& p) { p.readListBeginReturningElementType(nullptr, nullptr); }},
    {"set_count_too_large", "0b 7fffffff", [](auto& p) { p.readSetBeginReturningElementType(nullptr, nullptr); }},
    {"map_key_type_invalid", "01 0b 00000001 0000", [](auto& p) { p.readMapBeginReturningKeyType(nullptr, nullptr, nullptr); }},
    {"map_count_too_large", "0b 0b 10000000", [](auto& p) { p.readMapBeginReturningKeyType(nullptr, nullptr, nullptr); }},
    {"truncated_strict_header", "80010002 0000", [](auto& p) { p.readMessageBeginReturningName(nullptr, nullptr, nullptr); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, BinaryProtocolHostile, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list and then a map whose type bytes are 00 but whose counts are 0; with nothing to read, the
// types are accepted.
TEST(BinaryProtocol, EmptyContainersMayCarryAnyTypes)
{
    auto transport = std::make_shared<MemoryTransport>(hex("00 00000000 00 00 00000000"));
    ThriftBinaryProtocol protocol(transport);
    qint32 type = -1, size = -1, keyType = -1;
    protocol.readListBeginReturningElementType(&type, &size);
    EXPECT_EQ(size, 0);
    protocol.readMapBeginReturningKeyType(&keyType, &type, &size);
    EXPECT_EQ(size, 0);
}

TEST(BinaryProtocol, FailedReadConsumesNothing)
{
    auto transport = std::make_shared<MemoryTransport>(hex("0102"));
    ThriftBinaryProtocol protocol(transport);
    EXPECT_THROW(protocol.readI32(), ENException);
    // The failed readI32 left both bytes in place, so readI16 reads them as 0x0102.
    EXPECT_EQ(protocol.readI16(), 0x0102);
}

} // namespace
