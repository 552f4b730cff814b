// Pictures dragged out of web pages arrive as addresses: the picture is fetched
// into the board's media folder and the saved file is linked instead.

#include "window/mainwindow.h"

#include "model/fileops.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace {

// Decodes a "data:" address (RFC 2397); false when it is malformed.
bool decode_data_url(const QString& address, QByteArray& body)
{
    const QByteArray raw = address.toUtf8();
    const auto comma = raw.indexOf(',');
    if (!raw.startsWith("data:") || comma < 0)
        return false;
    const QByteArray head = raw.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(raw.mid(comma + 1));
    if (head.endsWith(";base64")) {
        const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        body = *decoded;
    } else {
        body = payload;
    }
    return true;
}

// Restores the cursor however the fetch ends.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

QString MainWindow::download(const QString& address)
{
    const QString shown = address.left(80);
    const auto failed = [this, &shown](const QString& why) {
        statusBar()->showMessage(QStringLiteral("Could not download %1 (%2)").arg(shown, why), 8000);
        return QString();
    };
    if (!board_)
        return QString();
    const QUrl url(address, QUrl::StrictMode);
    const bool is_data = address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
    if (!is_data && (!url.isValid() || url.host().isEmpty()))
        return failed(QStringLiteral("not a valid address"));

    QString name = QStringLiteral("web_image");
    if (!is_data) {
        const QString last = url.path().section(QLatin1Char('/'), -1);
        if (!last.isEmpty())
            name = last;
    }
    name = file_stem(name);

    QByteArray body;
    {
        WaitCursor wait;
        if (is_data) {
            if (!decode_data_url(address, body))
                return failed(QStringLiteral("malformed data address"));
        } else {
            QNetworkAccessManager network;
            QNetworkRequest request(url);
            request.setRawHeader("User-Agent", "Mozilla/5.0");
            request.setTransferTimeout(8000);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            QNetworkReply* reply = network.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // A server that never ends, or sends a byte now and then (each
            // byte restarts the transfer time-out), is stopped at a size and
            // at a deadline for the whole download, and the reason is said.
            QString stopped;
            QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
                if (received > DOWNLOAD_LIMIT_BYTES || total > DOWNLOAD_LIMIT_BYTES) {
                    stopped = QStringLiteral("it is larger than %1 MB").arg(DOWNLOAD_LIMIT_BYTES >> 20);
                    reply->abort();
                }
            });
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
                stopped = QStringLiteral("it took longer than %1 seconds").arg(DOWNLOAD_DEADLINE_MS / 1000);
                reply->abort();
            });
            deadline.start(DOWNLOAD_DEADLINE_MS);
            if (!reply->isFinished())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            const auto error = reply->error();
            // A transfer time-out ends as a cancelled reply, whose own text
            // ("Operation canceled") would tell the user nothing.
            const QString why = !stopped.isEmpty() ? stopped
                                : error == QNetworkReply::OperationCanceledError
                                    ? QStringLiteral("the server did not answer in time")
                                    : reply->errorString();
            if (error == QNetworkReply::NoError && stopped.isEmpty())
                body = reply->readAll();
            reply->deleteLater();
            if (error != QNetworkReply::NoError || !stopped.isEmpty())
                return failed(why);
        }
    }

    // The header says what the body is and how large its picture; nothing is
    // decoded here, so a small body that claims a huge picture costs nothing.
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    const QString ext = format == QLatin1String("jpeg") ? QStringLiteral(".jpg") : QLatin1Char('.') + format;
    const QSize size = reader.size();
    if (format.isEmpty() || !IMAGE_EXTS.contains(ext) || !size.isValid()) {
        statusBar()->showMessage(QStringLiteral("That link is not a picture: %1").arg(shown), 8000);
        return QString();
    }
    if (qint64(size.width()) * size.height() > DROPPED_IMAGE_PIXELS)
        return failed(QStringLiteral("the picture is %1 × %2 pixels, more than the %3 million a downloaded picture may have")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(DROPPED_IMAGE_PIXELS / 1'000'000));
    QString note;
    try {
        const QString media = board_->media_for_writing(&note);
        if (!note.isEmpty())
            statusBar()->showMessage(note, 8000);
        const QString stamp = local_stamp();
        return write_new(unique_path(media, QStringLiteral("web_%1_%2").arg(stamp, safe_name(name, 40)), ext), body);
    } catch (const BoardFileError& error) {
        return failed(error.message());
    }
}
