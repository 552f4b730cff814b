// Pictures dragged out of web pages arrive as addresses: the picture is fetched
// into the board's media folder and the saved file is linked instead.

#include "window/mainwindow.h"
#include "window/limits.h"
#include "window/places.h"

#include "model/fileops.h"
#include "window/intervals.h"
#include "window/picturecheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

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

} // namespace

// One picture on its way from the web into the media folder. The body is
// written as it arrives into a file of its own name, so a download never holds
// more than a chunk in memory and a stopped one leaves nothing behind.
struct MainWindow::Download
{
    QString shown;
    QString name;
    QString media;
    std::unique_ptr<QNetworkAccessManager> network;
    QPointer<QNetworkReply> reply;
    QFile part;
    qint64 received = 0;
    QTimer deadline;
    QString stopped;
    std::function<void(const QString&, const QString&)> done;
};

namespace {

QString download_failed(const QString& shown, const QString& why)
{
    return QCoreApplication::translate("MainWindow", "Could not download %1 (%2)").arg(shown, why);
}

QString not_a_picture(const QString& shown)
{
    return QCoreApplication::translate("MainWindow", "That link is not a picture: %1").arg(shown);
}

} // namespace

int MainWindow::downloads_running() const
{
    return static_cast<int>(downloads_.size());
}

void MainWindow::fetch(const QString& address, std::function<void(const QString& path, const QString& why)> done)
{
    const QString shown = address.left(80);
    if (!board()) {
        done(QString(), QString());
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    const bool is_data = address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
    if (!is_data && (!url.isValid() || url.host().isEmpty()
                     || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))) {
        done(QString(), download_failed(shown, tr("not a valid address")));
        return;
    }
    auto job = std::make_shared<Download>();
    job->shown = shown;
    job->name = QStringLiteral("web_image");
    if (!is_data) {
        const QString last = url.path().section(QLatin1Char('/'), -1);
        if (!last.isEmpty())
            job->name = last;
    }
    job->name = file_stem(job->name);
    job->done = std::move(done);
    QString note;
    try {
        job->media = board()->media_for_writing(&note);
    } catch (const BoardFileError& error) {
        job->done(QString(), download_failed(shown, error.message()));
        return;
    }
    if (!note.isEmpty())
        statusBar()->showMessage(note, 8000);
    // A name no server chose, made anew: nothing the server says decides
    // where its bytes go, and no link planted there is followed.
    job->part.setFileName(QDir(job->media).filePath(
        QStringLiteral(".download-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))));
    if (!job->part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        job->done(QString(), download_failed(shown, job->part.errorString()));
        return;
    }
    downloads_.push_back(job);

    if (is_data) {
        QByteArray body;
        if (!decode_data_url(address, body))
            job->stopped = tr("malformed data address");
        else if (job->part.write(body) != body.size())
            job->stopped = job->part.errorString();
        _download_ended(job);
        return;
    }

    job->network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0");
    request.setTransferTimeout(download_stall_ms());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    job->reply = job->network->get(request);
    const std::weak_ptr<Download> weak = job;
    const auto stop = [weak](const QString& why) {
        if (const auto held = weak.lock(); held && held->reply && held->stopped.isEmpty()) {
            held->stopped = why;
            held->reply->abort();
        }
    };
    connect(job->reply, &QNetworkReply::readyRead, this, [this, weak, stop] {
        const auto held = weak.lock();
        if (!held || !held->reply)
            return;
        const QByteArray chunk = held->reply->readAll();
        held->received += chunk.size();
        if (held->received > DOWNLOAD_LIMIT_BYTES) {
            stop(tr("it is larger than %1 MB").arg(DOWNLOAD_LIMIT_BYTES >> 20));
            return;
        }
        if (held->part.write(chunk) != chunk.size())
            stop(held->part.errorString());
        _show_downloads();
    });
    connect(job->reply, &QNetworkReply::metaDataChanged, this, [weak, stop] {
        const auto held = weak.lock();
        if (held && held->reply
            && held->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > DOWNLOAD_LIMIT_BYTES)
            stop(tr("it is larger than %1 MB").arg(DOWNLOAD_LIMIT_BYTES >> 20));
    });
    connect(job->reply, &QNetworkReply::downloadProgress, this, [stop](qint64, qint64 total) {
        // A server that says ahead how large the body is, is believed when it
        // says too large.
        if (total > DOWNLOAD_LIMIT_BYTES)
            stop(tr("it is larger than %1 MB").arg(DOWNLOAD_LIMIT_BYTES >> 20));
    });
    connect(job->reply, &QNetworkReply::finished, this, [this, weak] {
        if (const auto held = weak.lock())
            _download_ended(held);
    });
    // Each byte restarts the transfer time-out, so a server sending one now
    // and then is held to a deadline for the whole download too.
    job->deadline.setSingleShot(true);
    connect(&job->deadline, &QTimer::timeout, this, [stop] {
        stop(tr("it took longer than %1 seconds").arg(DOWNLOAD_DEADLINE_MS / 1000));
    });
    job->deadline.start(DOWNLOAD_DEADLINE_MS);
    _show_downloads();
}

void MainWindow::_download_ended(const std::shared_ptr<Download>& job)
{
    const auto it = std::find(downloads_.begin(), downloads_.end(), job);
    if (it == downloads_.end())
        return;
    downloads_.erase(it);
    job->deadline.stop();
    QString why = job->stopped;
    if (why.isEmpty() && job->reply && job->reply->error() != QNetworkReply::NoError) {
        // A transfer time-out ends as a cancelled reply, whose own text
        // ("Operation canceled") would tell the user nothing.
        why = job->reply->error() == QNetworkReply::OperationCanceledError ? tr("the server did not answer in time")
                                                                           : job->reply->errorString();
    }
    if (job->reply) {
        if (why.isEmpty()) {
            const QByteArray rest = job->reply->readAll();
            if (job->part.write(rest) != rest.size())
                why = job->part.errorString();
        }
        job->reply->deleteLater();
    }
    if (why.isEmpty() && !job->part.flush())
        why = job->part.errorString();
    job->part.close();
    _show_downloads();
    const auto give_up = [&job](const QString& message) {
        job->part.remove();
        job->done(QString(), message);
    };
    if (!why.isEmpty()) {
        give_up(download_failed(job->shown, why));
        return;
    }
    // The header says what the body is and how large its picture; nothing is
    // decoded here, so a small body that claims a huge picture costs nothing.
    QFile body(job->part.fileName());
    const PictureHeader header = body.open(QIODevice::ReadOnly) ? picture_header(body) : PictureHeader();
    body.close();
    const QString ext = picture_ext(header);
    const QSize size = header.size;
    if (ext.isEmpty() || !size.isValid()) {
        give_up(not_a_picture(job->shown));
        return;
    }
    if (const QString refused = too_many_pixels(size, tr("downloaded")); !refused.isEmpty()) {
        give_up(download_failed(job->shown, refused));
        return;
    }
    const QString path =
        unique_path(job->media, QStringLiteral("web_%1_%2").arg(local_stamp(), safe_name(job->name, 40)), ext);
    if (!job->part.rename(path)) {
        give_up(download_failed(job->shown, job->part.errorString()));
        return;
    }
    job->done(path, QString());
}

void MainWindow::_abandon_download(const std::shared_ptr<Download>& job)
{
    job->deadline.stop();
    if (job->reply) {
        job->reply->disconnect();
        job->reply->abort();
    }
    job->part.close();
    job->part.remove();
}

void MainWindow::stop_downloads()
{
    for (const auto& job : std::vector<std::shared_ptr<Download>>(downloads_)) {
        if (job->stopped.isEmpty())
            job->stopped = tr("stopped");
        if (job->reply)
            job->reply->abort();
        else
            _download_ended(job);
    }
}

// While pictures are on their way, the status bar says so and offers to stop.
void MainWindow::_show_downloads()
{
    if (!stop_downloads_) {
        stop_downloads_ = new QPushButton(tr("Stop downloads"), statusBar());
        stop_downloads_->setObjectName(QStringLiteral("stop_downloads"));
        connect(stop_downloads_, &QPushButton::clicked, this, &MainWindow::stop_downloads);
        statusBar()->addPermanentWidget(stop_downloads_);
    }
    stop_downloads_->setVisible(!downloads_.empty());
    if (downloads_.empty())
        return;
    qint64 received = 0;
    for (const auto& job : downloads_)
        received += job->received;
    statusBar()->showMessage(tr("Downloading %1 picture(s)... %2 KB").arg(downloads_.size()).arg(received / 1024));
}

QString MainWindow::download(const QString& address)
{
    QString saved;
    QString why;
    bool over = false;
    fetch(address, [&](const QString& path, const QString& reason) {
        saved = path;
        why = reason;
        over = true;
    });
    // The window goes on answering while this waits.
    while (!over)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!why.isEmpty())
        statusBar()->showMessage(why, 8000);
    return saved;
}
