// The drag payload and the routing of every drop.

#include "window/mainwindow.h"
#include "window/places.h"
#include "window/smallparts.h"

#include "model/container.h"
#include "model/fileops.h"
#include "window/picturecheck.h"

#include <QBuffer>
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

#include <algorithm>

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
                                .arg(json_text(board() ? board()->folder : QString()), json_text(source),
                                     quoted.join(QStringLiteral(", ")));
    data->setData(MIME, payload.toUtf8());
    QList<QUrl> urls;
    for (const QString& id : ids) {
        const QString path = board() ? board()->pic_path(id) : QString();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            urls << QUrl::fromLocalFile(path);
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

bool MainWindow::can_accept(const QMimeData* data) const
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    return data->hasFormat(MIME) || data->hasUrls() || data->hasImage()
           || std::any_of(formats.begin(), formats.end(), [](const QString& f) { return f.startsWith(QLatin1String("image/")); });
}

QString MainWindow::container_title(const QString& container) const
{
    const Container place = Container::parse(container);
    if (place.is("unsorted"))
        return tr("Unsorted");
    if (place.is("library"))
        return board()->category_title(place.key);
    if (place.is("slot"))
        return QStringLiteral("%1 - %2").arg(board()->display_name(place.sid, true), board()->category_title(place.key));
    if (place.is("main"))
        return board()->display_name(place.sid, true) + tr(" (main picture)");
    return board()->display_name(place.sid, true);
}

// Picture data dropped without a file (copied out of another program). The
// bytes as the other program sent them are kept when they are a kind of
// picture the board reads; the size is read from the header first, so a small
// file that claims an enormous picture is refused before anything is decoded.
QString MainWindow::_save_dropped_image(const QMimeData* data, QString& why)
{
    QString note;
    QString media;
    try {
        media = board()->media_for_writing(&note);
    } catch (const BoardFileError& error) {
        why = error.message();
        return QString();
    }
    if (!note.isEmpty())
        statusBar()->showMessage(note, 8000);
    const auto too_large = [&why](QSize size) {
        why = !size.isValid() ? tr("its size cannot be read") : too_many_pixels(size, tr("dropped"));
        if (!why.isEmpty() && size.isValid())
            why += tr("; save it as a file and drop the file");
        return !why.isEmpty();
    };
    for (const QString& format : data->formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        QByteArray bytes = data->data(format);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const PictureHeader header = picture_header(buffer);
        const QString ext = picture_ext(header);
        if (ext.isEmpty())
            continue;
        if (too_large(header.size))
            return QString();
        try {
            return write_new(unique_path(media, QStringLiteral("dropped_") + local_stamp(), ext), bytes);
        } catch (const BoardFileError& error) {
            why = error.message();
            return QString();
        }
    }
    // Only an image of this process (no bytes to keep): written as PNG.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || too_large(image.size()))
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        why = tr("it could not be written as PNG");
        return QString();
    }
    try {
        return write_new(unique_path(media, QStringLiteral("dropped_") + local_stamp(), QStringLiteral(".png")), png);
    } catch (const BoardFileError& error) {
        why = error.message();
        return QString();
    }
}

int MainWindow::handle_drop(const QMimeData* data, const QString& target, const QString& before_pid, bool copy)
{
    if (!board() || !data)
        return 0;
    // Only read here: looking a place up never makes it.
    const int index = before_pid.isEmpty() ? -1 : static_cast<int>(board()->container_ids(target).indexOf(before_pid));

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
        if (payload.value(QStringLiteral("board")).toString() == board()->folder && payload.value(QStringLiteral("board")).isString()
            && !ids.isEmpty()) {
            const QString source = payload.value(QStringLiteral("source")).toString();
            QStringList pids;
            for (const QJsonValue& id : ids)
                pids << id.toString();
            // A payload of our own type may still be forged, or come from a
            // window of an older board state: a place this board does not
            // have, or ids it does not know, move nothing.
            if (!board()->has_container(source) || !board()->has_container(target)) {
                statusBar()->showMessage(tr("That drop names a place this board does not have; nothing moved"), 6000);
                return 0;
            }
            if (board()->known_pictures(pids) == 0) {
                statusBar()->showMessage(tr("Those pictures are not on this board; nothing moved"), 6000);
                return 0;
            }
            int moved = 0;
            if (!board()->move(source, target, pids, index, copy, false, &moved)) {
                statusBar()->showMessage(tr("That picture is already there"), 4000);
                return 0;
            }
            const QString verb = source == target ? tr("Reordered")
                                 : (copy || Container::parse(source).is("library")) ? tr("Copied")
                                                                                          : tr("Moved");
            after_change(tr("%1 %2 picture(s) to %3").arg(verb).arg(moved).arg(container_title(target)));
            return moved;
        }
    }

    QStringList paths;
    int fetching = 0;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
                   || url.scheme() == QLatin1String("data")) {
            // The picture joins the board when it arrives, as a step of its
            // own, at the place this drop aimed at (read again then: other
            // drops may have changed it meanwhile); the window stays usable.
            ++fetching;
            fetch(url.toString(), [this, target, before_pid](const QString& path, const QString& why) {
                if (path.isEmpty()) {
                    if (!why.isEmpty())
                        statusBar()->showMessage(why, 8000);
                    return;
                }
                if (!board())
                    return;
                const QString place = board()->has_container(target) ? target : QStringLiteral("unsorted");
                const int at = before_pid.isEmpty() ? -1 : static_cast<int>(board()->container_ids(place).indexOf(before_pid));
                const int added = board()->add_files(place, {path}, at);
                if (added > 0)
                    after_change(tr("Added %1 picture(s) to %2").arg(added).arg(container_title(place)));
            });
        }
    }
    if (paths.isEmpty() && fetching > 0)
        return 0;
    QString why;
    const QStringList formats = data->formats();
    const bool has_picture_data = data->hasImage() || std::any_of(formats.begin(), formats.end(), [](const QString& f) {
                                      return f.startsWith(QLatin1String("image/"));
                                  });
    if (paths.isEmpty() && has_picture_data) {
        const QString saved = _save_dropped_image(data, why);
        if (!saved.isEmpty())
            paths << saved;
    }
    if (paths.isEmpty()) {
        if (why.isEmpty())
            statusBar()->showMessage(tr("Nothing I could add from that drop"), 6000);
        else
            statusBar()->showMessage(tr("Nothing I could add from that drop: %1").arg(why), 8000);
        return 0;
    }
    const int count = board()->add_files(target, paths, index);
    after_change(count > 0 ? tr("Added %1 picture(s) to %2").arg(count).arg(container_title(target))
                           : tr("No pictures found in that drop"));
    return count;
}
