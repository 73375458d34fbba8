#include "net/HTTPResponseReader.h"

#include <gtest/gtest.h>

using net::HTTPResponseReader;

namespace {
struct Result {
    bool complete = false;
    bool failed = false;
    int status = 0;
    QByteArray body;
    QString failure;
};

// Reads the bytes in pieces of the given size, then ends the connection.
Result readInPieces(const QByteArray& bytes, qsizetype piece, bool head = false)
{
    HTTPResponseReader reader(head);
    Result result;
    for (qsizetype at = 0; at < bytes.size() && !reader.hasFailed() && !reader.isComplete(); at += piece)
        reader.read(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)), result.body);
    if (!reader.isComplete() && !reader.hasFailed())
        reader.finish();
    result.complete = reader.isComplete();
    result.failed = reader.hasFailed();
    result.status = reader.statusCode();
    result.failure = reader.failure();
    return result;
}
} // namespace

// However the bytes arrive (at once, one by one, in odd pieces), a response reads the same:
// no line break, chunk size or length is lost at the seam between two reads.
TEST(HTTPResponseReader, ReadsTheSameWhateverPiecesTheBytesComeIn)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
        QByteArray body;
        bool head = false;
    };
    const QList<Case> cases{
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", true, "hello"},
        {"chunks and trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\nA; x=1\r\n0123456789\r\n0\r\nT: 1\r\n\r\n",
         true, "hello0123456789"},
        {"line feeds alone", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\n", true, "hello"},
        {"to the end", "HTTP/1.0 200 OK\r\n\r\nall of it", true, "all of it"},
        {"interim responses", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         true, "ok"},
        {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", true, ""},
        {"no body for HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", true, "", true},
        {"folded field", "HTTP/1.1 200 OK\r\nX-A: one\r\n two\r\nContent-Length: 0\r\n\r\n", true, ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n5x\r\nworld\r\n0\r\n\r\n", false, "hello"},
        {"chunk not ended", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloX\r\n0\r\n\r\n", false, "hello"},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", false, "hello"},
        {"last chunk, then the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", true, ""},
        {"trailer cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1", false, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le", false, ""},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", false, ""},
        {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, ""},
        {"a bare CR inside a field", "HTTP/1.1 200 OK\r\nX-A: a\rX-B: b\r\nContent-Length: 0\r\n\r\n", false, ""},
        {"a bare CR inside the status line", "HTTP/1.1 200 OK\rX-B: b\r\nContent-Length: 0\r\n\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result whole = readInPieces(c.bytes, c.bytes.size(), c.head);
        EXPECT_EQ(whole.complete, c.complete) << qPrintable(whole.failure);
        EXPECT_EQ(whole.failed, !c.complete);
        EXPECT_EQ(whole.body, c.body);
        for (qsizetype piece : {1, 2, 7}) {
            SCOPED_TRACE(piece);
            const Result pieces = readInPieces(c.bytes, piece, c.head);
            EXPECT_EQ(pieces.complete, whole.complete);
            EXPECT_EQ(pieces.body, whole.body);
            EXPECT_EQ(pieces.status, whole.status);
            EXPECT_EQ(pieces.failure, whole.failure);
        }
    }
}

TEST(HTTPResponseReader, FieldsKeepTheirOrderAndJoinByName)
{
    HTTPResponseReader reader;
    QByteArray body;
    ASSERT_TRUE(reader.read("HTTP/1.1 404 Not Found Here\r\nVary: a\r\nX-One:  1 \r\nvary: b\r\n\r\n", body));
    EXPECT_EQ(reader.statusCode(), 404);
    EXPECT_EQ(reader.reasonPhrase(), QByteArray("Not Found Here"));
    ASSERT_EQ(reader.fields().size(), 3);
    EXPECT_EQ(reader.fields().at(1), qMakePair(QByteArray("X-One"), QByteArray("1")));
    EXPECT_EQ(reader.field("VARY"), QByteArray("a, b"));
    EXPECT_TRUE(reader.field("Missing").isEmpty());
}

// Bounds: a head of endless fields, or a line that never ends, fails once past its limit rather
// than growing.
TEST(HTTPResponseReader, HeadsAndLinesAreBounded)
{
    {
        HTTPResponseReader reader;
        QByteArray body;
        reader.read("HTTP/1.1 200 OK\r\n", body);
        bool ok = true;
        for (int i = 0; i < HTTPResponseReader::maximumFieldCount + 1 && ok; ++i)
            ok = reader.read("X-F: v\r\n", body);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(reader.hasFailed());
    }
    {
        HTTPResponseReader reader;
        QByteArray body;
        reader.read("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", body);
        bool ok = true;
        for (int i = 0; i < 100 && ok; ++i)
            ok = reader.read(QByteArray(1024, '0'), body);
        EXPECT_FALSE(ok) << "a chunk-size line of 100 KB";
        EXPECT_LT(reader.pendingBytes(), 2 * HTTPResponseReader::maximumLineSize);
    }
}
