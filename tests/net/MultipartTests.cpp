// Streamed multipart form bodies: the exact layout, the announced length, reads through small
// buffers, file parts, copies, and an upload to a loopback peer.

#include "NetTestSupport.h"

#include "net/NetworkingErrors.h"
#include "net/QNHTTPClient.h"
#include "net/QNMultipartFormData.h"
#include "peers/RawPeer.h"
#ifdef QUILLO_HAVE_ROUTE_PEER
#include "peers/RoutePeer.h"
#endif

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace nettest;
using net::URLRequest;

namespace {

const QString boundary = QStringLiteral("Boundary+0123ABCD89EF4567");

const QByteArray expectedBody = "--Boundary+0123ABCD89EF4567\r\n"
                                "Content-Disposition: form-data; name=\"a\"\r\n"
                                "\r\n"
                                "1"
                                "\r\n--Boundary+0123ABCD89EF4567\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\n"
                                "Content-Type: image/png\r\n"
                                "\r\n"
                                "PNG"
                                "\r\n--Boundary+0123ABCD89EF4567--\r\n";

// Builds the POST with one text field and one file part. The layout, small-buffer and upload tests
// all compare against expectedBody through this helper. The request handed back by finalizing is
// the one that carries the body stream and the multipart headers, so callers read everything from
// the return value.
URLRequest formAndFileRequest(const QUrl& url)
{
    URLRequest request(url);
    request.setHTTPMethod(QStringLiteral("POST"));
    // The fixed boundary is passed explicitly here, so the delimiters in the body are exactly the
    // ones spelled out in expectedBody.
    QNStreamingMultipartFormData form(request, StringEncodings::UTF8, boundary);
    form.appendPartWithFormData("1", QStringLiteral("a"));
    form.appendPartWithFileData("PNG", QStringLiteral("file"), QStringLiteral("x.png"), QStringLiteral("image/png"));
    // Content-Type and Content-Length are read from this returned request. A form with no parts
    // comes back without either header, as the single-part test shows.
    return form.requestByFinalizingMultipartFormData();
}

// Reads the device to its end through a buffer of the given size.
QByteArray readThrough(QIODevice& device, int bufferSize)
{
    QByteArray out;
    // Left uninitialized because only the first n bytes of each read are appended.
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    // The guard caps the loop at 100000 reads, so a stream that never reports its end still lets
    // the test finish. With a 1-byte buffer, that is also the largest body this helper can return.
    for (int guard = 0; guard < 100000; ++guard) {
        const qint64 n = device.read(buffer.data(), bufferSize);
        // Both an end (0) and an error (-1) stop the loop without a trace. A caller that cares
        // about failure must ask the stream itself, as the shrinking-file test does with
        // streamStatus().
        if (n <= 0)
            break;
        // Only the n bytes actually read are appended, never the whole buffer.
        out.append(buffer.constData(), n);
    }
    return out;
}

// A part's body that counts what is taken of it, from whichever thread reads it.
class CountingBuffer : public QBuffer {
public:
    // Total bytes handed out by readData. It is atomic because the network thread reads the body
    // while the test thread polls this value.
    std::atomic<qint64> taken{0};
    // Largest single readData result seen. The throttle test compares it with its packet size of
    // 50.
    std::atomic<qint64> largestRead{0};

protected:
    // Counts only positive results, so end-of-data and error returns leave both counters alone.
    qint64 readData(char* data, qint64 length) override
    {
        const qint64 n = QBuffer::readData(data, length);
        if (n > 0) {
            taken += n;
            if (n > largestRead)
                largestRead = n;
        }
        return n;
    }
};

} // namespace

TEST(MultipartFormData, LayoutIsByteExactWithItsContentLength)
{
    const URLRequest request = formAndFileRequest(QUrl(QStringLiteral("http://example.test/upload")));
    // The boundary appears in Content-Type unquoted, after "multipart/form-data; boundary=".
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("Content-Type")),
              QStringLiteral("multipart/form-data; boundary=Boundary+0123ABCD89EF4567"));
    // The announced length must equal the byte count of the whole layout, closing delimiter
    // included.
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("Content-Length")), QString::number(expectedBody.size()));
    auto stream = request.httpBodyStream();
    ASSERT_TRUE(stream);
    // The stream has to be opened before any read.
    ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
    // Right after opening, bytesAvailable already reports the full body. The stream knows its
    // total size before any part is read.
    EXPECT_EQ(stream->bytesAvailable(), expectedBody.size());
    EXPECT_EQ(stream->readAll(), expectedBody);
    // readAll consumed everything, so nothing is left past the closing delimiter.
    EXPECT_TRUE(stream->atEnd());
}

TEST(MultipartFormData, SmallBuffersAndCopiesDeliverTheSameBytes)
{
    // Buffer sizes of 1, 3 and 7 split CRLFs, boundaries and part headers across reads. A size of
    // 64 reads several elements at once.
    for (int bufferSize : {1, 3, 7, 64}) {
        SCOPED_TRACE(bufferSize);
        // A fresh request per size, so no stream is reused after it has been read to its end.
        const URLRequest request = formAndFileRequest(QUrl(QStringLiteral("http://example.test/upload")));
        // copy() exists on QNMultipartBodyStream, so the generic body stream is cast down. The
        // assertion fails if the body is some other kind of stream.
        auto stream = std::dynamic_pointer_cast<QNMultipartBodyStream>(request.httpBodyStream());
        ASSERT_TRUE(stream);
        // The copy is taken before the original is opened. It still yields the whole body after
        // the original has been drained, so the two do not share a read position.
        auto copy = stream->copy();
        ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
        EXPECT_EQ(readThrough(*stream, bufferSize), expectedBody);
        ASSERT_TRUE(copy->open(QIODevice::ReadOnly));
        EXPECT_EQ(readThrough(*copy, bufferSize), expectedBody);
    }
}

TEST(MultipartFormData, ASinglePartCarriesBothBoundariesAndNoPartsLeaveTheRequestAlone)
{
    URLRequest request(QUrl(QStringLiteral("http://example.test/")));
    QNStreamingMultipartFormData one(request, StringEncodings::UTF8, boundary);
    // A part given only explicit headers gets them written as "Name: value" lines with no
    // Content-Disposition added. The body follows the blank line directly.
    one.appendPartWithHeaders({{QStringLiteral("X-Part"), QStringLiteral("only")}}, "body");
    auto stream = one.requestByFinalizingMultipartFormData().httpBodyStream();
    ASSERT_TRUE(stream && stream->open(QIODevice::ReadOnly));
    // Even a lone part has an opening delimiter before it and the closing "--" delimiter after it.
    EXPECT_EQ(stream->readAll(), QByteArray("--Boundary+0123ABCD89EF4567\r\nX-Part: only\r\n\r\nbody"
                                            "\r\n--Boundary+0123ABCD89EF4567--\r\n"));

    // Built without a boundary and given no parts. Finalizing then adds no stream, and the header
    // values come back null, not merely empty.
    QNStreamingMultipartFormData none(request, StringEncodings::UTF8);
    const URLRequest unchanged = none.requestByFinalizingMultipartFormData();
    EXPECT_FALSE(unchanged.httpBodyStream());
    EXPECT_TRUE(unchanged.valueForHTTPHeaderField(QStringLiteral("Content-Type")).isNull());
    EXPECT_TRUE(unchanged.valueForHTTPHeaderField(QStringLiteral("Content-Length")).isNull());
}

TEST(MultipartFormData, RandomBoundariesHaveTheirForm)
{
    const QString b = QNStreamingMultipartFormData::makeBoundary();
    // A generated boundary is "Boundary+" followed by exactly 16 upper-case hex digits, the same
    // shape as the fixed boundary used elsewhere in these tests.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Boundary\\+[0-9A-F]{16}$")).match(b).hasMatch()) << qPrintable(b);
    // Only two successive calls are compared, so this checks that the values vary, not that they
    // are unique.
    EXPECT_NE(b, QNStreamingMultipartFormData::makeBoundary());
}

TEST(MultipartFormData, FileParts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is written and closed before the part is added, so its full size is on disk when
    // the form looks at it.
    file.write("file contents");
    file.close();

    URLRequest request(QUrl(QStringLiteral("http://example.test/")));
    QNStreamingMultipartFormData form(request, StringEncodings::UTF8, boundary);
    platform::Error error;
    // The overload given just a name takes the filename from the file's last path component. It
    // infers the Content-Type, here text/plain for ".txt", as the expected bytes below show.
    EXPECT_TRUE(form.appendPartWithFileURL(QUrl::fromLocalFile(path), QStringLiteral("doc"), &error));
    // A missing local file fails with the networking error domain and the code and reason checked
    // below.
    EXPECT_FALSE(form.appendPartWithFileURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))),
                                            QStringLiteral("gone"), &error));
    EXPECT_EQ(error.domain, QuilloNetworkingErrorDomain);
    EXPECT_EQ(error.code, -1000);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("File URL not reachable."));
    // A non-file URL fails before any file is touched. It overwrites the earlier error with a
    // different reason.
    EXPECT_FALSE(form.appendPartWithFileURL(QUrl(QStringLiteral("http://example.test/x.png")), QStringLiteral("remote"),
                                            &error));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Expected URL to be a file URL"));
    // The two failed appends left no part behind; only the text file's part remains.
    EXPECT_EQ(form.bodyStream()->HTTPBodyParts().size(), 1u);

    auto stream = form.requestByFinalizingMultipartFormData().httpBodyStream();
    ASSERT_TRUE(stream && stream->open(QIODevice::ReadOnly));
    EXPECT_EQ(stream->readAll(), QByteArray("--Boundary+0123ABCD89EF4567\r\n"
                                            "Content-Disposition: form-data; name=\"doc\"; filename=\"notes.txt\"\r\n"
                                            "Content-Type: text/plain\r\n\r\n"
                                            "file contents"
                                            "\r\n--Boundary+0123ABCD89EF4567--\r\n"));
}

TEST(MultipartFormData, AFileThatShrankFailsTheReadInsteadOfSendingAShortBody)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    // The form is built from a temporary request; the test reads the body stream from the form
    // directly, without finalizing.
    QNStreamingMultipartFormData form(URLRequest(QUrl(QStringLiteral("http://example.test/"))), StringEncodings::UTF8,
                                      boundary);
    // A null error pointer is accepted here, since this call is expected to succeed.
    ASSERT_TRUE(form.appendPartWithFileURL(QUrl::fromLocalFile(path), QStringLiteral("f"), nullptr));
    // The file shrinks from 100 to 40 bytes after its part was added. The stream still expects 100
    // bytes from it.
    ASSERT_TRUE(file.resize(40));
    auto stream = form.bodyStream();
    ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
    // The bytes read are ignored. What matters is that the stream ends in the Error state with a
    // message, not that it quietly ends short.
    readThrough(*stream, 4096);
    EXPECT_EQ(stream->streamStatus(), QNMultipartBodyStream::Error);
    EXPECT_FALSE(stream->streamError().isEmpty());
}

TEST(MultipartFormData, ClientFormsTurnParametersIntoParts)
{
    QNHTTPClient client(QUrl(QStringLiteral("http://example.test/")));
    // The path "upload" is resolved against the client's base URL, giving the URL checked below.
    const URLRequest request = client.multipartFormRequestWithMethod(
        QStringLiteral("POST"), QStringLiteral("upload"),
        {{QStringLiteral("title"), QStringLiteral("Hi")}, {QStringLiteral("empty"), QVariant::fromValue(nullptr)}},
        [](QNMultipartFormData& form) {
            // The block runs after the parameter parts have been added. Order is not checked,
            // since the assertions below only use contains().
            form.appendPartWithFileData("GIF89a", QStringLiteral("image"), QStringLiteral("i.gif"), QStringLiteral("image/gif"));
        });
    EXPECT_EQ(request.httpMethod(), QStringLiteral("POST"));
    EXPECT_EQ(request.url().toString(), QStringLiteral("http://example.test/upload"));
    auto stream = request.httpBodyStream();
    ASSERT_TRUE(stream && stream->open(QIODevice::ReadOnly));
    const QByteArray body = stream->readAll();
    // The client's boundary is random, so the checks below match only the "--Boundary+" prefix
    // that follows each part.
    EXPECT_EQ(QString::number(body.size()), request.valueForHTTPHeaderField(QStringLiteral("Content-Length")));
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n--Boundary+"));
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"title\"\r\n\r\nHi\r\n--Boundary+"));
    EXPECT_TRUE(body.contains("filename=\"i.gif\"\r\nContent-Type: image/gif\r\n\r\nGIF89a\r\n--Boundary+"));
}

TEST(MultipartFormData, UploadsReachThePeerByteForByte)
{
    peers::RawPeer peer;
    // One queued 201 reply, so the peer answers exactly one request.
    peer.enqueue(peers::Reply::http(201, {{"Content-Type", "text/plain"}}, "stored"));
    auto operation = std::make_shared<QNHTTPRequestOperation>(formAndFileRequest(peer.url("/upload")));
    qint64 uploaded = 0;
    // Keeps the latest value of the progress block's second argument. The test waits for it to
    // reach the whole body length.
    operation->setUploadProgressBlock([&](qint64, qint64 total, qint64) { uploaded = total; });

    auto outcome = run(operation);

    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    ASSERT_EQ(peer.requestCount(), 1);
    const peers::RecordedRequest received = peer.requests().first();
    EXPECT_EQ(received.method, QByteArray("POST"));
    // The peer records the body as received off the wire, so this compares the transmitted bytes
    // with the expected layout.
    EXPECT_EQ(received.body, expectedBody);
    EXPECT_EQ(received.header("Content-Length"), QByteArray::number(expectedBody.size()));
    EXPECT_EQ(received.header("Content-Type"), QByteArray("multipart/form-data; boundary=Boundary+0123ABCD89EF4567"));
    // Polled with the shared timeout rather than checked at once, so a final progress report that
    // lands after completion still counts.
    EXPECT_TRUE(testsupport::waitUntil([&] { return uploaded == expectedBody.size(); }, timeout));
}

// The network thread reads the body of every request: a throttled upload pauses between its reads
// without holding that thread, so another request is answered while the upload is still going
// out, and the upload still arrives whole, never more than a packet at a time.
TEST(MultipartFormData, AThrottledUploadDoesNotHoldUpOtherRequests)
{
    const QByteArray content = patternBytes(2000);
    auto source = std::make_shared<CountingBuffer>();
    source->setData(content);
    ASSERT_TRUE(source->open(QIODevice::ReadOnly | QIODevice::Unbuffered));   // every read counted as asked
    peers::RawPeer uploadPeer;
    uploadPeer.enqueue(peers::Reply::http(201, {{"Content-Type", "text/plain"}}, "stored"));
    URLRequest request(uploadPeer.url("/upload"));
    request.setHTTPMethod(QStringLiteral("POST"));
    QNStreamingMultipartFormData form(request, StringEncodings::UTF8, boundary);
    // The stream's length is given explicitly, since a QIODevice source alone does not provide the
    // size the Content-Length needs.
    form.appendPartWithInputStream(source, QStringLiteral("file"), QStringLiteral("data.bin"), quint64(content.size()),
                                   QStringLiteral("application/octet-stream"));
    // About forty pauses of a tenth of a second: seconds for the whole body.
    form.throttleBandwidthWithPacketSize(50, 0.1);
    const URLRequest upload = form.requestByFinalizingMultipartFormData();
    auto uploading = std::make_shared<QNHTTPRequestOperation>(upload);
    auto uploaded = observe(uploading);
    uploading->start();
    // Waits until the network side has started taking bytes. The second request is then issued
    // while the upload is truly in progress.
    ASSERT_TRUE(testsupport::waitUntil([&] { return source->taken.load() > 0; }, timeout));

    peers::RawPeer other;
    other.enqueue(peers::Reply::http(200, {{"Content-Type", "text/plain"}}, "meanwhile"));
    auto meanwhile = run(std::make_shared<QNHTTPRequestOperation>(URLRequest(other.url("/other"))));
    ASSERT_TRUE(meanwhile->succeeded()) << qPrintable(meanwhile->error.localizedDescription());
    // Fewer than all 2000 bytes taken means the upload was still pausing between packets when the
    // other request completed.
    EXPECT_LT(source->taken.load(), content.size()) << "the other request waited for the whole upload to be read";
    EXPECT_FALSE(uploaded->done());

    ASSERT_TRUE(testsupport::waitUntil([&] { return uploaded->done(); }, timeout));
    ASSERT_TRUE(uploaded->succeeded()) << qPrintable(uploaded->error.localizedDescription());
    ASSERT_EQ(uploadPeer.requestCount(), 1);
    const peers::RecordedRequest received = uploadPeer.requests().first();
    // What the peer received as Content-Length is what finalizing announced.
    EXPECT_EQ(received.header("Content-Length"), upload.valueForHTTPHeaderField(QStringLiteral("Content-Length")).toLatin1());
    EXPECT_EQ(QByteArray::number(received.body.size()), received.header("Content-Length"));
    // The streamed part arrives whole, with its part headers, all 2000 bytes and the closing
    // delimiter in order.
    EXPECT_TRUE(received.body.contains("filename=\"data.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
                                       "\r\n--Boundary+0123ABCD89EF4567--\r\n"));
    // No single read asked the source for more than one packet of 50 bytes.
    EXPECT_LE(source->largestRead.load(), 50);
}

// A throttled body goes out whole, with its length announced or not: a body sent without a
// Content-Length is read to its end (through its pauses) before the request goes out, so the
// server counts every byte of it. A body that cannot be read whole fails the upload, and the
// server receives no request at all.
TEST(MultipartFormData, AThrottledUploadArrivesWholeOrFails)
{
    QTemporaryDir dir;
    // The layout around one file part of no bytes, so that a row can ask for a body of a size.
    const auto formWithFile = [](const URLRequest& request, const QString& path) {
        // Returned as a unique_ptr so the form, and with it bodyStream(), stays usable after
        // finalizing.
        auto form = std::make_unique<QNStreamingMultipartFormData>(request, StringEncodings::UTF8, boundary);
        EXPECT_TRUE(form->appendPartWithFileURL(QUrl::fromLocalFile(path), QStringLiteral("file"),
                                                QStringLiteral("data.bin"), QStringLiteral("application/octet-stream"),
                                                nullptr));
        return form;
    };
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    // Opening for writing creates the file with zero bytes. The temporary QFile closes it again at
    // the end of the statement.
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    // The body length of a form whose file part is empty is exactly the framing: delimiters plus
    // part headers. Each row subtracts it so that its whole body comes out at bodySize.
    const qint64 overhead = [&] {
        const auto form = formWithFile(URLRequest(QUrl(QStringLiteral("http://example.test/"))), empty);
        // Finalizing first, so that the closing delimiter is counted in contentLength().
        form->requestByFinalizingMultipartFormData();
        return qint64(form->bodyStream()->contentLength());
    }();
    struct Case {
        const char* what;
        qint64 bodySize;
        quint64 packetSize;   // 0: not throttled
        double delay;
        bool announced;       // sent with its Content-Length
        bool fileShrinks;     // the body's file is cut short after the part was added
    };
    // For example, 200167 bytes in 16384-byte packets make 12 full packets plus a 3559-byte
    // remainder. The 5000-byte row fits in one 65536-byte packet, and the 100-byte row has no
    // pause at all.
    const QList<Case> cases{
        {"200,167 bytes in packets of 16 KB, no length", 200167, 16384, 0.01, false, false},
        {"200,167 bytes in packets of 16 KB, with its length", 200167, 16384, 0.01, true, false},
        {"packets of 1,000 bytes, no length", 50000, 1000, 0.002, false, false},
        {"one packet larger than the body, no length", 5000, 65536, 0.05, false, false},
        {"packets of 100 bytes without a pause, no length", 20000, 100, 0, false, false},
        {"not throttled, no length", 200167, 0, 0, false, false},
        {"a file cut short, throttled, no length", 200167, 16384, 0.01, false, true},
        {"a file cut short, throttled, with its length", 200167, 16384, 0.01, true, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A body of 200167 bytes needs a file of 200167 minus the framing computed above.
        const QByteArray content = patternBytes(int(c.bodySize - overhead));
        // Each row writes its own file, since files from earlier rows stay in the directory.
        const QString path = dir.filePath(QStringLiteral("data%1.bin").arg(++row));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        peers::RawPeer peer;
        // The handler answers every request with 200, so the peer's request and connection counts
        // are what show what was sent.
        peer.setHandler([](const peers::RecordedRequest&, int) {
            return peers::Reply::http(200, {{"Content-Type", "text/plain"}}, "stored");
        });
        URLRequest request(peer.url("/upload"));
        request.setHTTPMethod(QStringLiteral("POST"));
        const auto form = formWithFile(request, path);
        // A packet size of 0 leaves the stream unthrottled.
        if (c.packetSize > 0)
            form->throttleBandwidthWithPacketSize(c.packetSize, c.delay);
        URLRequest upload = form->requestByFinalizingMultipartFormData();
        // The stream's announced length matches the row's size, which confirms the overhead
        // subtraction.
        ASSERT_EQ(qint64(form->bodyStream()->contentLength()), c.bodySize);
        // What the body holds, read from a copy of the stream.
        const auto whole = form->bodyStream()->copy();
        ASSERT_TRUE(whole->open(QIODevice::ReadOnly));
        const QByteArray expected = whole->readAll();
        ASSERT_EQ(expected.size(), c.bodySize);
        if (!c.announced)
            upload.setValueForHTTPHeaderField(QString(), QStringLiteral("Content-Length"));
        if (c.fileShrinks)
            ASSERT_TRUE(QFile::resize(path, content.size() / 2));

        auto outcome = run(std::make_shared<QNHTTPRequestOperation>(upload));
        ASSERT_TRUE(outcome->done());
        if (c.fileShrinks) {
            EXPECT_TRUE(outcome->failed());
            EXPECT_TRUE(outcome->error.localizedFailureReason().contains(QStringLiteral("request body")))
                << qPrintable(outcome->error.localizedFailureReason());
            // Gives any late delivery to the peer time to land before the recorded requests are
            // inspected.
            drainEvents();
            for (const peers::RecordedRequest& received : peer.requests())
                EXPECT_NE(received.body.size(), c.bodySize) << "a short body arrived as a whole one";
            if (!c.announced)
                EXPECT_EQ(peer.connectionCount(), 0) << "nothing of a body that cannot be read whole is sent";
            continue;
        }
        ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
        // The handler would answer a second request too, so exactly one recorded request means the
        // upload was sent once.
        ASSERT_EQ(peer.requestCount(), 1);
        const peers::RecordedRequest received = peer.requests().first();
        EXPECT_EQ(received.body.size(), c.bodySize) << "the server counted the bytes it received";
        EXPECT_EQ(received.header("Content-Length"), QByteArray::number(c.bodySize));
        EXPECT_TRUE(received.body == expected);
    }
}

TEST(MultipartFormData, LargeFileUploadsStreamThroughARoutePeer)
{
#ifndef QUILLO_HAVE_ROUTE_PEER
    // The route peer is only built when Qt HttpServer is available; otherwise the test is skipped.
    GTEST_SKIP() << "Qt HttpServer is not available";
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    // 3 MiB, that is 3145728 bytes, in the repeating test pattern.
    const QByteArray content = patternBytes(3 * 1024 * 1024);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    peers::RoutePeer peer;
    QByteArray receivedBody;
    // Guards receivedBody, which is written in the route handler and read by the test after the
    // run.
    QMutex mutex;
    peer.route("POST", QStringLiteral("/files"), [&](const peers::RecordedRequest& request) {
        QMutexLocker lock(&mutex);
        receivedBody = request.body;
        return peers::RoutePeer::Response{200, {{"Content-Type", "text/plain"}}, "ok"};
    });
    ASSERT_TRUE(peer.start());
    QNHTTPClient client(peer.url("/"));
    const URLRequest request = client.multipartFormRequestWithMethod(
        QStringLiteral("POST"), QStringLiteral("files"), {}, [&](QNMultipartFormData& form) {
            platform::Error error;
            EXPECT_TRUE(form.appendPartWithFileURL(QUrl::fromLocalFile(path), QStringLiteral("upload"), &error));
        });
    // Null blocks are passed because run() installs its own success and failure blocks.
    auto outcome = run(client.HTTPRequestOperationWithRequest(request, nullptr, nullptr));
    ASSERT_TRUE(outcome->succeeded()) << qPrintable(outcome->error.localizedDescription());
    QMutexLocker lock(&mutex);
    // The server received exactly the number of bytes the request announced.
    EXPECT_EQ(receivedBody.size(), request.valueForHTTPHeaderField(QStringLiteral("Content-Length")).toLongLong());
    EXPECT_TRUE(receivedBody.contains(content));
#endif
}
