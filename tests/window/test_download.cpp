/*
 * Runs the window's downloads against a small HTTP server inside the test process. A direct call
 * to download() blocks until it has a saved path or an empty string, and the reason for a failure
 * is read from the status bar. A web address given to handle_drop() returns 0 at once, and the
 * tests then turn the event loop until the status bar or the running count changes. One window
 * serves the whole class while the media folder is removed before each test, so the tray and the
 * undo stack carry over and are compared with their state at the start of a test.
 */
#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "window/intervals.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QSettings>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same image is encoded on every call, so a saved file can be compared byte for byte with a
// fresh call.
QByteArray png_bytes()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small HTTP server on 127.0.0.1 with a few fixed answers. "/silent" takes
// the connection and never answers.
class Server : public QTcpServer
{
public:
    Server()
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; url()
        // reads the chosen one back through serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection; nextPendingConnection() gives null when none is
            // left, which ends the loop.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // The socket is the context object, so this connection ends together with the
                // socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // For "GET /pics/photo.jpg?size=large HTTP/1.1" this gives "/pics/photo.jpg". value(1) is
        // empty for a line without spaces, and splitting an empty array still yields one element,
        // so first() has something to return.
        const QByteArray path = request.split(' ').value(1).split('?').first();
        // The length is counted from the body, so the two agree. Whatever is passed as extra must
        // end in its own line break, because the blank line that closes the headers follows
        // directly.
        const auto reply = [socket](const QByteArray& status, const QByteArray& type, const QByteArray& body,
                                    const QByteArray& extra = QByteArray()) {
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body);
            // Closes only after the pending bytes are written, so the body is not cut short.
            socket->disconnectFromHost();
        };
        // The socket stays open without an answer, so the wait has to be ended by the client.
        if (path.startsWith("/silent"))
            return;
        if (path.startsWith("/slow")) {
            // Headers, then a byte now and then, for ever.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n");
            // The timer is a child of the socket and goes with it when the client hangs up. At ten
            // bytes a second the promised 100000 bytes would take close to three hours, so a test
            // can count on the download still running.
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(100);
            return;
        }
        if (path.startsWith("/huge")) {
            // Only a small picture follows the promise of 300000000 bytes, so a refusal for size
            // has to come from the announced length and not from bytes counted.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 300000000\r\n\r\n");
            socket->write(png_bytes());
            return;
        }
        // The type says JPEG while the body is PNG, so neither the address nor the header tells
        // the real format. The root answers with a picture too, since "/pics/.." resolves to "/".
        if (path.startsWith("/pics/") || path == "/")
            reply("200 OK", "image/jpeg", png_bytes());
        else if (path == "/page")
            reply("200 OK", "text/html", "<html><body>not a picture</body></html>");
        else if (path == "/redirect")
            reply("302 Found", "text/plain", "", "Location: /pics/moved.jpg\r\n");
        else if (path == "/loop")
            reply("302 Found", "text/plain", "", "Location: /loop\r\n");
        else
            reply("404 Not Found", "text/plain", "missing");
    }
};

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { window = fixture.opened(); }
    void cleanupTestCase() { fixture.close(); }
    // Runs before every test and every data row. Without it, files saved by an earlier row would
    // break the checks for an empty folder.
    void init() { QDir(window->board()->media_dir()).removeRecursively(); }

    void pictures_are_saved_unchanged_with_their_real_format_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // The query and the fragment are no part of the name, and the ending .jpg gives way to the
        // format found in the bytes.
        QTest::newRow("jpg name, png data") << QStringLiteral("/pics/photo.jpg?size=large#top") << QStringLiteral("photo");
        // The name comes from the address that was asked for, not from "moved.jpg", where the
        // redirect leads.
        QTest::newRow("redirect") << QStringLiteral("/redirect") << QStringLiteral("redirect");
        QTest::newRow("ends in a slash") << QStringLiteral("/pics/") << QStringLiteral("web_image");
        QTest::newRow("dots") << QStringLiteral("/pics/..") << QStringLiteral("untitled");
        // Unescaped, the last part reads "../"; nothing of it may reach the file name, so the
        // fallback name is expected.
        QTest::newRow("escaped dots") << QStringLiteral("/pics/%2e%2e%2f") << QStringLiteral("web_image");
        // The escapes stand for a colon, a bar and a double quote, and each becomes an underscore:
        // a:b|c"d gives a_b_c_d.
        QTest::newRow("odd characters") << QStringLiteral("/pics/a%3Ab%7Cc%22d.gif") << QStringLiteral("a_b_c_d");
        // Sixty letters are cut to forty, and the ending is added after the cut.
        QTest::newRow("long") << QStringLiteral("/pics/") + QString(60, QLatin1Char('x')) + QStringLiteral(".png")
                              << QString(40, QLatin1Char('x'));
    }
    void pictures_are_saved_unchanged_with_their_real_format()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        const QString saved = window->download(server.url(path));
        QVERIFY2(!saved.isEmpty(), qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(QFileInfo(saved).absolutePath(), window->board()->media_dir());
        // The name is eight digits, six digits and then the cleaned name. It is escaped so that
        // its characters are matched literally.
        QVERIFY(QRegularExpression(QStringLiteral("^web_\\d{8}_\\d{6}_") + QRegularExpression::escape(name) + QStringLiteral("\\.png$"))
                    .match(QFileInfo(saved).fileName())
                    .hasMatch());
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Equal bytes show that the picture was stored as it came and not encoded again.
        QCOMPARE(file.readAll(), png_bytes());
    }

    // Pictures Qt's own readers do not know keep their kind: the header is
    // read by the program's readers.
    void phone_and_web_formats_keep_their_kind_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ext");
        // IN and OUT are placeholders that the test replaces with real paths. This tool takes the
        // output first, behind -o, while the other two take input and then output.
        QTest::newRow("HEIC") << "heif-enc" << QStringList{"-o", "OUT", "IN"} << ".heic";
        QTest::newRow("AVIF") << "avifenc" << QStringList{"IN", "OUT"} << ".avif";
        QTest::newRow("JPEG XL") << "cjxl" << QStringList{"IN", "OUT"} << ".jxl";
    }
    void phone_and_web_formats_keep_their_kind()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, ext);
        QTemporaryDir made;
        const QString in = made.filePath(QStringLiteral("in.png"));
        const QString out = made.filePath(QStringLiteral("out") + ext);
        QImage picture(48, 32, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(in));
        QProcess encoder;
        encoder.start(tool, args.replaceInStrings(QStringLiteral("OUT"), out).replaceInStrings(QStringLiteral("IN"), in));
        // waitForFinished() is also false when the program could not be started, so a missing
        // encoder fails here with the hint below.
        QVERIFY2(encoder.waitForFinished(60000) && encoder.exitCode() == 0,
                 "the encoders (Debian's libheif-examples, libavif-bin, libjxl-tools) are installed by scripts/test");
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The neutral type gives no hint of the kind, so the expected ending can only come from
        // the bytes themselves.
        const QString saved = window->download(QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(bytes.toBase64()));
        QVERIFY2(saved.endsWith(QStringLiteral("_web_image") + ext), qPrintable(saved + window->statusBar()->currentMessage()));
        QFile kept(saved);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }

    void data_addresses_are_decoded_locally()
    {
        const QString saved = window->download(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png_bytes().toBase64()));
        QVERIFY(QFileInfo(saved).fileName().endsWith(QStringLiteral("_web_image.png")));
        // Exclamation marks are outside the Base64 alphabet, so decoding fails; the result is
        // empty and the status bar names the address.
        QVERIFY(window->download(QStringLiteral("data:image/png;base64,!!!")).isEmpty());
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("Could not download data:image/png;base64,!!! (")));
    }

    // The message column holds the beginning of the expected text. Rows that start with "That
    // link" are later checked in full, the others only up to the reason in brackets.
    void refusals_write_nothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        const QString page = server.url(QStringLiteral("/page"));
        QTest::newRow("web page") << page << QStringLiteral("That link is not a picture: ") + page;
        QTest::newRow("not found") << server.url(QStringLiteral("/nothing")) << QStringLiteral("Could not download ") + server.url(QStringLiteral("/nothing")) + QStringLiteral(" (");
        // The server sends this address back to itself, so following it never reaches a body.
        QTest::newRow("redirect loop") << server.url(QStringLiteral("/loop")) << QStringLiteral("Could not download ");
        QTest::newRow("icon") << QStringLiteral("data:image/x-icon;base64,AAABAAEAAQEAAAEAGAAwAAAAFgAAACgAAAABAAAAAgAAAAEAGAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/wAAAAAA")
                              << QStringLiteral("That link is not a picture: data:image/x-icon");
        // A valid address with nothing in it: decoding succeeds, and the refusal is for having no
        // picture.
        QTest::newRow("empty body") << QStringLiteral("data:,") << QStringLiteral("That link is not a picture: data:,");
        const QString long_address = server.url(QStringLiteral("/page?") + QString(100, QLatin1Char('q')));
        // The message shows the first 80 characters of an address, so this one is cut inside its
        // run of q.
        QTest::newRow("long address") << long_address << QStringLiteral("That link is not a picture: ") + long_address.left(80);
        QTest::newRow("malformed") << QStringLiteral("http://") << QStringLiteral("Could not download http:// (");
    }
    void refusals_write_nothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        QVERIFY(window->download(address).isEmpty());
        const QString shown = window->statusBar()->currentMessage();
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        // The whole text is known for this kind of refusal: the fixed opening and up to 80
        // characters of the address. left(80) leaves shorter addresses as they are.
        if (message.startsWith(QLatin1String("That link")))
            QCOMPARE(shown, message.left(QStringLiteral("That link is not a picture: ").size()) + address.left(80));
        // A missing folder lists as empty too, so this holds whether or not the folder was made.
        QVERIFY(QDir(window->board()->media_dir()).entryList(QDir::Files).isEmpty());
        // A null override cursor means that a busy cursor set during the blocking call was taken
        // back on the failure path as well.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void silent_server_times_out()
    {
        // A person waits seconds for a silent server; the test need not.
        const int usual = download_stall_ms();
        set_download_stall_ms(300);
        // QVERIFY returns from the function when it fails, so the guard is what restores the limit
        // for the tests that follow.
        const auto restore = qScopeGuard([usual] { set_download_stall_ms(usual); });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(window->download(server.url(QStringLiteral("/silent.png"))).isEmpty());
        // Far above the 300 ms limit, to leave room for a slow machine while still catching a wait
        // that ignores the limit.
        QVERIFY(timer.elapsed() < 15000);
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("Could not download ")));
        QVERIFY(window->statusBar()->currentMessage().endsWith(QStringLiteral(" (the server did not answer in time)")));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void a_web_drop_links_the_saved_file()
    {
        QMimeData data;
        data.setUrls({QUrl(server.url(QStringLiteral("/pics/drop.png")))});
        // The drop returns at once; the picture joins the board when it has
        // arrived, as one step.
        const auto steps = window->board()->undo_stack.size();
        // The 0 counts pictures added by now; the download has only been started.
        QCOMPARE(window->handle_drop(&data, QStringLiteral("unsorted")), 0);
        // Waiting here turns the event loop, which both the server and the download need, as they
        // run in this thread's loop.
        QTRY_COMPARE(window->statusBar()->currentMessage(), QStringLiteral("Added 1 picture(s) to Unsorted"));
        QCOMPARE(window->board()->undo_stack.size(), steps + 1);
        const QStringList tray = window->board()->container_ids(QStringLiteral("unsorted"));
        // The tray may hold pictures from earlier tests, so the newest one is taken from its end.
        QVERIFY(window->board()->pic_path(tray.last()).startsWith(window->board()->media_dir()));
        QCOMPARE(window->downloads_running(), 0);
    }

    // A server that drips bytes holds nothing: the window goes on answering,
    // the status bar offers to stop, and stopping leaves no file.
    void a_slow_download_leaves_the_window_usable_and_can_be_stopped()
    {
        QMimeData data;
        data.setUrls({QUrl(server.url(QStringLiteral("/slow.png")))});
        // Kept for the comparison at the end, since the tray need not be empty in the shared
        // window.
        const QStringList before = window->board()->container_ids(QStringLiteral("unsorted"));
        QCOMPARE(window->handle_drop(&data, QStringLiteral("unsorted")), 0);
        QCOMPARE(window->downloads_running(), 1);
        // Typing goes on while the bytes drip in.
        QPlainTextEdit* notes = window->findChild<QPlainTextEdit*>(QStringLiteral("notes"));
        notes->setFocus();
        // The expected text is put together before the keys are sent, so text already in the notes
        // does no harm.
        const QString typed = notes->toPlainText() + QStringLiteral("while it loads");
        QTest::keyClicks(notes, QStringLiteral("while it loads"));
        // Long enough for about three dripped bytes, so the text is checked while the transfer is
        // really active.
        QTest::qWait(300);
        QCOMPARE(notes->toPlainText(), typed);
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("Downloading 1 picture(s)...")));
        auto* stop = window->findChild<QPushButton*>(QStringLiteral("stop_downloads"));
        QVERIFY(stop && !stop->isHidden());
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_COMPARE(window->downloads_running(), 0);
        QTRY_VERIFY(window->statusBar()->currentMessage().endsWith(QStringLiteral("(stopped)")));
        QVERIFY(stop->isHidden());
        QCOMPARE(window->board()->container_ids(QStringLiteral("unsorted")), before);
        // Hidden files are listed too, so a partly written file under a hidden name would also be
        // found.
        QVERIFY(QDir(window->board()->media_dir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void a_body_said_to_be_huge_is_refused_with_the_reason()
    {
        QMimeData data;
        data.setUrls({QUrl(server.url(QStringLiteral("/huge.png")))});
        QCOMPARE(window->handle_drop(&data, QStringLiteral("unsorted")), 0);
        QTRY_VERIFY2(window->statusBar()->currentMessage().endsWith(QStringLiteral("(it is larger than 200 MB)")),
                     qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(window->downloads_running(), 0);
        QVERIFY(QDir(window->board()->media_dir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

private:
    // Listening starts when the test object is made, so the functions that build data rows can
    // already ask for addresses.
    Server server;
    WindowFixture fixture;
    MainWindow* window = nullptr;
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestDownload)
#include "test_download.moc"
