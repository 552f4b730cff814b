// The document's helpers, the Board object, and how a board folder is read,
// restored and written.

#include "model/board.h"
#include "model/fileops.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <chrono>
#include <filesystem>

BoardFormatError::BoardFormatError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

BoardFileError::BoardFileError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

BoardConflict::BoardConflict(const QString& file, const QString& ours_)
    : BoardFileError(QCoreApplication::translate("Board", "%1 was changed by another window, program or computer; this board was saved as %2")
                         .arg(file, ours_)),
      ours(ours_)
{
}

namespace {

qint64 modified_ns(const QString& path)
{
    std::error_code ec;
#ifdef Q_OS_WIN
    const auto when = std::filesystem::last_write_time(std::filesystem::path(path.toStdWString()), ec);
#else
    const auto when = std::filesystem::last_write_time(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
#endif
    return ec ? 0 : static_cast<qint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
}

std::size_t hash_bytes(const char* data, std::size_t size)
{
    return qHash(QByteArrayView(data, static_cast<qsizetype>(size)));
}

} // namespace

FileStamp FileStamp::of(const QString& path)
{
    try {
        return FileStamp::of(path, read_regular(path, MAX_BOARD_BYTES));
    } catch (const BoardFileError&) {
        return {};
    }
}

FileStamp FileStamp::of(const QString& path, const QByteArray& bytes)
{
    return {bytes.size(), modified_ns(path), hash_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
}

BoardFolderGone::BoardFolderGone(const QString& folder)
    : BoardFileError(QCoreApplication::translate("Board", "The board folder %1 no longer exists: it was moved, renamed or deleted").arg(folder))
{
}

namespace {

double now_seconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString last_component(const QString& folder)
{
    return QFileInfo(folder).fileName();
}

} // namespace

std::string board_text(const Json& document, std::size_t expected)
{
    return document.dump(1, expected + expected / 8);
}

QString new_id()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

namespace {

// Position of the dot that starts the extension of a file name, or -1.
qsizetype ext_dot(const QString& name)
{
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('.'))
        ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < first ? -1 : dot;
}

} // namespace

QString file_ext(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = ext_dot(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString file_stem(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = ext_dot(name);
    return dot < 0 ? name : name.left(dot);
}

bool is_image(const QString& path)
{
    return IMAGE_EXTS.contains(file_ext(path).toLower());
}

QString letters(int i)
{
    QString out;
    long long n = static_cast<long long>(i) + 1;
    while (n > 0) {
        const long long r = (n - 1) % 26;
        out.prepend(QChar(static_cast<char16_t>(u'a' + r)));
        n = (n - 1) / 26;
    }
    return out;
}

QString safe_name(const QString& text, int limit)
{
    std::u32string s = text.toStdU32String();
    for (char32_t& c : s) {
        if (c < 0x20 || c == U'<' || c == U'>' || c == U':' || c == U'"' || c == U'/' || c == U'\\'
            || c == U'|' || c == U'?' || c == U'*')
            c = U'_';
    }
    const auto trimmed = [](char32_t c) { return c == U' ' || c == U'.'; };
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && trimmed(s[a]))
        ++a;
    while (b > a && trimmed(s[b - 1]))
        --b;
    s = s.substr(a, b - a);
    if (s.empty())
        s = U"untitled";
    if (limit >= 0 && s.size() > static_cast<std::size_t>(limit))
        s.resize(static_cast<std::size_t>(limit));
    return QString::fromStdU32String(s);
}

Json new_scene(const QString& title)
{
    Json scene = Json::object();
    scene["id"] = ss(new_id());
    scene["title"] = ss(title);
    scene["main"] = nullptr;
    scene["notes"] = "";
    scene["prompt"] = "";
    scene["slots"] = Json::object();
    scene["pictures"] = Json::array();
    scene["children"] = Json::array();
    return scene;
}

Json empty_board(const QString& name)
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["name"] = ss(name);
    doc["created"] = now_seconds();
    Json scenes = Json::array();
    for (int s = 0; s < 2; ++s) {
        Json scene = new_scene();
        for (int p = 0; p < DEFAULT_SUBSCENES; ++p)
            scene["children"].push_back(new_scene());
        scenes.push_back(std::move(scene));
    }
    doc["scenes"] = std::move(scenes);
    doc["pictures"] = Json::object();
    doc["unsorted"] = Json::array();
    Json library = Json::object();
    Json tabs = Json::array();
    for (const auto& [key, title] : CATEGORIES) {
        library[ss(key)] = Json::array();
        Json tab = Json::object();
        tab["key"] = ss(key);
        tab["title"] = ss(title);
        tabs.push_back(std::move(tab));
    }
    doc["library"] = std::move(library);
    doc["library_tabs"] = std::move(tabs);
    return doc;
}

Board::Board(const QString& folder_)
    : folder(QDir::cleanPath(QFileInfo(folder_).absoluteFilePath()))
{
    data = empty_board(_folder_name());
}

Board::Board(const QString& folder_, Json document)
    : folder(QDir::cleanPath(QFileInfo(folder_).absoluteFilePath())), data(std::move(document))
{
}

QString Board::path() const
{
    return QDir(folder).filePath(QStringLiteral("board.json"));
}

QString Board::media_dir() const
{
    return QDir(folder).filePath(QStringLiteral("media"));
}

QString Board::media_for_writing(QString* note) const
{
    // A media folder that is a link, or that leads out of the board folder (a
    // board folder prepared by someone else), would take the pictures written
    // into it anywhere, while the board records them under its own folder. A
    // real folder beside it is used instead, and the user is told.
    const QString board_real = QFileInfo(folder).canonicalFilePath();
    for (int n = 1; n < 100; ++n) {
        const QString candidate = n == 1 ? media_dir() : QStringLiteral("%1-%2").arg(media_dir()).arg(n);
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) {
            if (!QDir(folder).mkdir(QFileInfo(candidate).fileName()))
                throw BoardFileError(QCoreApplication::translate("Board", "Cannot create the folder %1").arg(candidate));
        }
        const QFileInfo made(candidate);
        const QString real = made.canonicalFilePath();
        const bool inside = !board_real.isEmpty() && real.startsWith(board_real + QLatin1Char('/'));
        if (made.isDir() && !made.isSymLink() && inside) {
            if (note && n > 1)
                *note = QCoreApplication::translate("Board", "The board's media folder leads out of the board folder, so new pictures go into "
                                                             "%1 instead")
                            .arg(QFileInfo(candidate).fileName());
            return candidate;
        }
    }
    throw BoardFileError(QCoreApplication::translate("Board", "Cannot find a folder inside %1 to keep new pictures in").arg(folder));
}

QString Board::_folder_name() const
{
    return last_component(folder);
}

QString Board::name() const
{
    const Json* value = member(data, "name");
    const QString stored = value ? qs(*value) : QString();
    return stored.isEmpty() ? _folder_name() : stored;
}

Board Board::open(const QString& folder)
{
    Board probe(folder, Json::object());
    const QString file = probe.path();
    const QFileInfo info(file);
    if (info.isDir())
        throw BoardFileError(
            QCoreApplication::translate("Board", "%1 is a folder, not a board file. Move it out of the way to open this board.")
                .arg(file));
    if (info.exists() && info.isFile()) {
        Json doc;
        QString recovered;
        QStringList doubled;
        FileStamp stamp;
        try {
            doc = _read(file, &doubled, nullptr, &stamp);
        } catch (const BoardFormatError& error) {
            stamp = {};
            doc = _recover(file, error);
            recovered = qs(doc["_recovered_from"]);
            doc.erase("_recovered_from");
        }
        Board board(probe.folder, std::move(doc));
        board.recovered_from = recovered;
        board.folder_seen_ = true;
        // Recovery puts the backup in the damaged file's place.
        board.on_disk_ = stamp.known() ? stamp : FileStamp::of(file);
        board._agree(board.data);
        board._repair_keeping_trace(file, doubled);
        return board;
    }
    // A board.json that went missing (a sync client, a mistaken delete), or
    // that is not a file at all (a pipe or a device in a folder that came from
    // elsewhere), beside a good backup: the board comes back from the backup,
    // or from a complete temporary file of a later save that never got its
    // final name. A blank board here would overwrite that backup at the first
    // save.
    {
        const QString backup = file + QStringLiteral(".bak");
        const QString unfinished = file + QStringLiteral(".tmp");
        const auto readable = [](const QString& candidate) {
            // A link is no save of ours: it may point anywhere.
            if (!QFileInfo(candidate).isFile() || QFileInfo(candidate).isSymLink())
                return Json();
            try {
                return _read(candidate);
            } catch (const std::exception&) {
                return Json();
            }
        };
        QString source;
        Json doc;
        if (QFileInfo(unfinished).isFile()
            && (!QFileInfo(backup).isFile()
                || QFileInfo(unfinished).lastModified() >= QFileInfo(backup).lastModified())) {
            doc = readable(unfinished);
            if (doc.is_object())
                source = unfinished;
        }
        if (source.isEmpty()) {
            doc = readable(backup);
            if (doc.is_object())
                source = backup;
        }
        if (!source.isEmpty()) {
            if (source == unfinished)
                replace_file(unfinished, file);
            else
                copy_over(backup, file);
            Board board(probe.folder, std::move(doc));
            board.restored_missing = QFileInfo(source).fileName();
            board.folder_seen_ = true;
            board.on_disk_ = FileStamp::of(file);
            board._agree(board.data);
            board._repair_keeping_trace(file);
            return board;
        }
        // A backup that cannot be read may still hold the user's last work:
        // the blank board that follows would replace it at its second save,
        // so it is kept under a name of its own first.
        if (QFileInfo(backup).isFile() && !QFileInfo(backup).isSymLink())
            set_aside(backup, backup + QStringLiteral(".corrupt-") + local_stamp());
    }
    if (info.exists())
        throw BoardFileError(
            QCoreApplication::translate("Board", "%1 is a pipe, a socket or a device, not a board file. Move it out of the way to open this board.")
                .arg(file));
    if (!QDir().mkpath(probe.folder))
        throw BoardFileError(QCoreApplication::translate("Board", "Cannot create the folder %1").arg(probe.folder));
    Board board(probe.folder);
    board.save();
    return board;
}

Json Board::_read(const QString& path, QStringList* doubled, const Json* like, FileStamp* stamp)
{
    const QByteArray bytes = read_regular(path, MAX_BOARD_BYTES);
    // The stamp of the very bytes read, even when they are no board.
    if (stamp)
        *stamp = FileStamp::of(path, bytes);

    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        begin += 3;

    // Checked in place: decoding a long board's text only to look for an
    // error would make a copy twice its size.
    if (!QByteArrayView(begin, end - begin).isValidUtf8())
        throw BoardFormatError(QCoreApplication::translate("Board", "the file is not valid UTF-8 text"));
    // JSON text never holds a NUL byte, and the parser would take one for the
    // end of the file: whatever follows would be dropped at the next save.
    if (std::memchr(begin, 0, static_cast<std::size_t>(end - begin)))
        throw BoardFormatError(QCoreApplication::translate("Board", "the file holds a NUL byte"));
    Json value;
    try {
        std::vector<std::string> names;
        value = Json::parse(begin, end, doubled ? &names : nullptr, like);
        if (doubled) {
            doubled->clear();
            for (const std::string& name : names)
                *doubled << qs(name);
        }
    } catch (const JsonParseError& error) {
        throw BoardFormatError(QString::fromUtf8(error.what()));
    }
    if (!value.is_object())
        throw BoardFormatError(QCoreApplication::translate("Board", "board.json does not hold a board"));
    return value;
}

Json Board::_recover(const QString& path, const BoardFormatError& error)
{
    const QString backup = path + QStringLiteral(".bak");
    Json doc;
    try {
        doc = _read(backup);
    } catch (const std::exception&) {
        throw BoardFormatError(
            QCoreApplication::translate("Board", "board.json cannot be read (%1) and there is no usable board.json.bak").arg(error.message()));
    }
    // The damaged file is kept under a name of its own before anything
    // replaces it: it may hold work that the backup does not.
    const QString aside = set_aside(path, path + QStringLiteral(".corrupt-") + local_stamp());
    copy_over(backup, path);
    doc["_recovered_from"] = ss(aside);
    return doc;
}

void Board::save()
{
    finish_save(write_save(prepare_save()));
}

SaveJob Board::prepare_save()
{
    // The save thread looks pictures up in the registry it shares with the
    // window, and a large object makes its index on its first look-up: it is
    // made here, on the window's thread, so that the two threads never both
    // make it.
    if (const Json* registry = member(data, "pictures"); registry && registry->is_object())
        registry->get_ptr<const Json::object_t*>()->position(std::string());
    return {folder, data, folder_seen_, on_disk_, last_size_, state_};
}

namespace {

std::string file_text(const Json& document, std::size_t expected)
{
    std::string text = board_text(document, expected);
#ifdef Q_OS_WIN
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    text.swap(crlf);
#endif
    return text;
}

// Whether board.json is no longer the file that `stamp` describes.
bool changed_elsewhere(const QString& file, const FileStamp& stamp)
{
    if (!stamp.known())
        return false;
    const QFileInfo info(file);
    // A board.json that is gone holds nothing to keep: the save puts it back.
    if (!info.exists())
        return false;
    if (info.size() == stamp.size && modified_ns(file) == stamp.modified)
        return false;
    // Touched but not changed (a sync client, a backup program) is no conflict.
    const FileStamp now = FileStamp::of(file);
    return !(now.size == stamp.size && now.hash == stamp.hash);
}

} // namespace

SaveDone Board::write_save(const SaveJob& job)
{
    if (job.folder_seen && !QFileInfo(job.folder).isDir())
        throw BoardFolderGone(job.folder);
    if (!QDir().mkpath(job.folder))
        throw BoardFileError(QCoreApplication::translate("Board", "Cannot create the folder %1").arg(job.folder));

    Json document = job.document;
    const bool dropped = _drop_unused(document);
    const std::string text = file_text(document, job.expected_size);
    const QString file = QDir(job.folder).filePath(QStringLiteral("board.json"));
    // Two programs saving one board at the same moment (two windows the user
    // let open it, the end of a session closing both) would write the same
    // temporary files over each other. One at a time; a lock left by a
    // program that died is taken over.
    QLockFile saving(file + QStringLiteral(".saving"));
    saving.setStaleLockTime(0);
    // A lock that cannot even be made (a read-only or full disk) is no reason
    // to stop here: the write below fails with the system's own reason.
    if (!saving.tryLock(10000) && saving.error() == QLockFile::LockFailedError)
        throw BoardFileError(QCoreApplication::translate("Board", "Another program is still saving %1").arg(file));
    const QFileInfo now(file);
    // A folder, a pipe or a device where the board goes is no change by
    // another writer: it is said as it is, and nothing is written beside it
    // at every attempt.
    if (now.exists() && !now.isFile())
        throw BoardFileError(QCoreApplication::translate("Board", "Cannot save %1: it is %2 now, not a file. Move it out of the way; the board "
                                                                  "is kept until then.")
                                 .arg(file, now.isDir() ? QCoreApplication::translate("Board", "a folder")
                                                        : QCoreApplication::translate("Board", "a pipe, a socket or a device")));
    // A board.json that is a link to a file kept elsewhere (a synced folder)
    // is saved where the link points, so that file goes on being the board.
    const QString target = now.isSymLink() && now.isFile() ? now.canonicalFilePath() : file;
    const QString tmp = target + QStringLiteral(".tmp");
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    if (changed_elsewhere(file, job.on_disk)) {
        // Theirs stays as it is; ours goes beside it, and the window asks
        // which one is to be the board.
        const QString ours = write_new(file + QStringLiteral(".conflict-") + local_stamp(), bytes);
        throw BoardConflict(file, ours);
    }
    try {
        write_synced(tmp, bytes);
    } catch (const BoardFileError&) {
        // A partial file would only hold on to the space that a full disk
        // needs back.
        QFile::remove(tmp);
        throw;
    }
    if (QFileInfo(file).isFile())
        copy_over(file, file + QStringLiteral(".bak"));
    replace_file(tmp, target);
    SaveDone done{{static_cast<qint64>(text.size()), modified_ns(file), hash_bytes(text.data(), text.size())}, text.size(),
                  job.state, Json(), Json(), document};
    if (dropped) {
        done.snapshot = job.document;
        done.written = std::move(document);
    }
    return done;
}

void Board::set_name(const QString& name)
{
    data["name"] = ss(name);
    touch();
}

void Board::finish_save(const SaveDone& done)
{
    // Sharing the snapshot's storage, the document has not changed since.
    if (!done.written.is_null() && same_storage(data, done.snapshot))
        data = done.written;
    folder_seen_ = true;
    on_disk_ = done.on_disk;
    _agree(done.saved);
    last_size_ = done.size;
    clean_ = done.state;
}

std::string Board::_text() const
{
    return file_text(data, last_size_);
}

QString Board::keep_ours()
{
    const QString file = path();
    QString theirs;
    if (QFileInfo(file).isFile())
        theirs = set_aside(file, file + QStringLiteral(".other-") + local_stamp());
    on_disk_ = FileStamp::of(file);
    return theirs;
}

void Board::merged_with(const Json& theirs, const FileStamp& stamp)
{
    _agree(theirs);
    on_disk_ = stamp;
}

void Board::_agree(const Json& document)
{
    agreed_ = document;
    if (!earlier_agreed_.empty() && same_storage(earlier_agreed_.back(), document))
        return;
    // The version first read stays; of the rest, the newest few.
    if (earlier_agreed_.size() >= 6)
        earlier_agreed_.erase(earlier_agreed_.begin() + 1);
    earlier_agreed_.push_back(document);
}

void Board::keep_agreed(const QString& file) const
{
    if (!agreed_.is_object())
        return;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw BoardFileError(QCoreApplication::translate("Board", "Cannot create the folder %1").arg(QFileInfo(file).absolutePath()));
    const std::string text = file_text(agreed_, last_size_);
    // Two windows letting go of one board at once each write their own.
    const QString tmp = file + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    try {
        write_synced(tmp, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const BoardFileError&) {
        QFile::remove(tmp);
        throw;
    }
    replace_file(tmp, file);
}

Json Board::kept_agreed(const QString& file)
{
    // Only a regular file of ours: a link there could lead anywhere.
    if (!QFileInfo(file).isFile() || QFileInfo(file).isSymLink())
        return Json();
    try {
        Json kept = _read(file);
        return kept.is_object() ? kept : Json();
    } catch (const std::exception&) {
        return Json();
    }
}

QString Board::write_copy(const QString& base) const
{
    const std::string text = _text();
    return write_new(base, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

void Board::save_as(const QString& other_folder)
{
    const QString before = folder;
    const FileStamp stamp = on_disk_;
    folder = QDir::cleanPath(QFileInfo(other_folder).absoluteFilePath());
    folder_seen_ = false;
    on_disk_ = {};
    try {
        save();
    } catch (...) {
        folder = before;
        folder_seen_ = true;
        on_disk_ = stamp;
        throw;
    }
}

template <class Visit>
void Board::_each_reference(const Json& document, Visit&& visit)
{
    const auto take = [&visit](const Json* list) {
        if (!list || !list->is_array())
            return;
        for (const Json& id : *list)
            if (id.is_string())
                visit(id.get_ref<const std::string&>());
    };
    take(member(document, "unsorted"));
    if (const Json* library = member(document, "library"); library && library->is_object())
        for (const Json& list : *library)
            take(&list);
    const Json* top = member(document, "scenes");
    for (const Json* scene : top ? iter_scenes(*top) : std::vector<const Json*>{}) {
        take(member(*scene, "pictures"));
        if (const Json* rows = member(*scene, "slots"); rows && rows->is_object())
            for (const Json& row : *rows)
                take(&row);
        if (const Json* main = member(*scene, "main"); main && main->is_string())
            visit(main->get_ref<const std::string&>());
    }
}

QSet<QString> Board::references() const
{
    QSet<QString> out;
    _each_reference(data, [&out](const std::string& id) { out.insert(qs(id)); });
    return out;
}

std::vector<bool> Board::_used_pictures(const Json& document, std::size_t& count)
{
    count = 0;
    const Json* registry = member(document, "pictures");
    if (!registry || !registry->is_object())
        return {};
    // Marks by registry position: the registry's own index answers the look-ups,
    // so no set of ids is built on the way.
    const auto* members = registry->get_ptr<const Json::object_t*>();
    std::vector<bool> used(members->size(), false);
    _each_reference(document, [&](const std::string& id) {
        const auto pos = members->position(id);
        if (pos != Json::object_t::npos && !used[pos]) {
            used[pos] = true;
            ++count;
        }
    });
    return used;
}

void Board::gc_pictures()
{
    _drop_unused(data);
}

bool Board::_drop_unused(Json& document)
{
    std::size_t count = 0;
    const std::vector<bool> used = _used_pictures(document, count);
    if (count == used.size())
        return false;
    const Json* registry = member(document, "pictures");
    // Rebuilt rather than erased entry by entry: each erase shifts the rest.
    // The records are copied, not moved: their storage may belong to a snapshot
    // too, and a copy only shares it.
    Json kept = Json::object();
    std::size_t pos = 0;
    for (auto it = registry->begin(); it != registry->end(); ++it, ++pos)
        if (used[pos])
            kept[it.key()] = it.value();
    document["pictures"] = std::move(kept);
    return true;
}
