// The drag payload and the routing of every drop.

#include "window/mainwindow.h"

#include "model/container.h"
#include "model/fileops.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStatusBar>
#include <QStringDecoder>
#include <QUrl>

const QString MIME = QStringLiteral("application/x-kestrune-plotmere-pictures");

namespace {

// A JSON string literal with everything outside ASCII escaped (as UTF-16
// units, the way JSON spells them), so that the payload is plain ASCII.
QString json_text(const QString& text)
{
    // Through UTF-8 and back, as the board's strings are held, so that a lone
    // surrogate is escaped as whatever UTF-8 made of it.
    const QString clean = QString::fromUtf8(text.toUtf8());
    QString out;
    out.reserve(clean.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : clean) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20 || u >= 0x7f)
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

QMimeData* MainWindow::make_mime(const QString& source, const QStringList& ids)
{
    auto* data = new QMimeData;
    // Members in this order, separated the way the usual JSON writers do.
    QStringList quoted;
    for (const QString& id : ids)
        quoted << json_text(id);
    const QString payload = QStringLiteral("{\"board\": %1, \"source\": %2, \"ids\": [%3]}")
                                .arg(json_text(board_ ? board_->folder : QString()), json_text(source),
                                     quoted.join(QStringLiteral(", ")));
    data->setData(MIME, payload.toUtf8());
    QList<QUrl> urls;
    for (const QString& id : ids) {
        const QString path = board_ ? board_->pic_path(id) : QString();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            urls << QUrl::fromLocalFile(path);
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

bool MainWindow::can_accept(const QMimeData* data) const
{
    return data && (data->hasFormat(MIME) || data->hasUrls() || data->hasImage());
}

QString MainWindow::container_title(const QString& container) const
{
    const Container place = Container::parse(container);
    if (place.is("unsorted"))
        return QStringLiteral("Unsorted");
    if (place.is("library"))
        return board_->category_title(place.key);
    if (place.is("slot"))
        return QStringLiteral("%1 - %2").arg(board_->display_name(place.sid, true), board_->category_title(place.key));
    if (place.is("main"))
        return board_->display_name(place.sid, true) + QStringLiteral(" (main picture)");
    return board_->display_name(place.sid, true);
}

int MainWindow::handle_drop(const QMimeData* data, const QString& target, const QString& before_pid, bool copy)
{
    if (!board_ || !data)
        return 0;
    int index = -1;
    if (const Json* list = board_->container_list(target); list && !before_pid.isEmpty()) {
        const std::string before = ss(before_pid);
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == before) {
                index = static_cast<int>(i);
                break;
            }
    }

    if (data->hasFormat(MIME)) {
        QJsonObject payload;
        const QByteArray bytes = data->data(MIME);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (doc.isObject())
                payload = doc.object();
        }
        const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
        if (payload.value(QStringLiteral("board")).toString() == board_->folder && payload.value(QStringLiteral("board")).isString()
            && !ids.isEmpty()) {
            const QString source = payload.value(QStringLiteral("source")).toString();
            QStringList pids;
            for (const QJsonValue& id : ids)
                pids << id.toString();
            if (!board_->move(source, target, pids, index, copy)) {
                statusBar()->showMessage(QStringLiteral("That picture is already there"), 4000);
                return 0;
            }
            const QString verb = source == target ? QStringLiteral("Reordered")
                                 : (copy || Container::parse(source).is("library")) ? QStringLiteral("Copied")
                                                                                          : QStringLiteral("Moved");
            after_change(QStringLiteral("%1 %2 picture(s) to %3").arg(verb).arg(ids.size()).arg(container_title(target)));
            return static_cast<int>(ids.size());
        }
    }

    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
                   || url.scheme() == QLatin1String("data")) {
            const QString saved = download(url.toString());
            if (!saved.isEmpty())
                paths << saved;
        }
    }
    if (paths.isEmpty() && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull() && QDir().mkpath(board_->media_dir())) {
            const QString path = unique_path(board_->media_dir(),
                                             QStringLiteral("dropped_") + local_stamp(),
                                             QStringLiteral(".png"));
            if (image.save(path, "PNG"))
                paths << path;
        }
    }
    if (paths.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Nothing I could add from that drop"), 6000);
        return 0;
    }
    const int count = board_->add_files(target, paths, index);
    after_change(count > 0 ? QStringLiteral("Added %1 picture(s) to %2").arg(count).arg(container_title(target))
                           : QStringLiteral("No pictures found in that drop"));
    return count;
}
