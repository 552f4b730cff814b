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
#include <QSaveFile>
#include <QStatusBar>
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
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            const auto error = reply->error();
            // A transfer time-out ends as a cancelled reply, whose own text
            // ("Operation canceled") would tell the user nothing.
            const QString why = error == QNetworkReply::OperationCanceledError
                                    ? QStringLiteral("the server did not answer in time")
                                    : reply->errorString();
            body = reply->readAll();
            reply->deleteLater();
            if (error != QNetworkReply::NoError)
                return failed(why);
        }
    }

    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    const QString format = QString::fromLatin1(QImageReader(&buffer).format()).toLower();
    const QString ext = format == QLatin1String("jpeg") ? QStringLiteral(".jpg") : QLatin1Char('.') + format;
    if (format.isEmpty() || !IMAGE_EXTS.contains(ext) || QImage::fromData(body).isNull()) {
        statusBar()->showMessage(QStringLiteral("That link is not a picture: %1").arg(shown), 8000);
        return QString();
    }
    if (!QDir().mkpath(board_->media_dir()))
        return failed(QStringLiteral("cannot create %1").arg(board_->media_dir()));
    const QString stamp = local_stamp();
    const QString path = unique_path(board_->media_dir(), QStringLiteral("web_%1_%2").arg(stamp, safe_name(name, 40)), ext);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        return failed(file.errorString());
    return path;
}
