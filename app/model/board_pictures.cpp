// The picture registry and the containers where pictures sit. Pictures are
// files anywhere on disk: the board only records their paths and moves ids
// between containers. No picture file is copied, moved, renamed or deleted here.

#include "model/board.h"
#include "model/container.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

// Gives each picture file one id, keyed by its normalised path, and keeps the ids in containers
// named by strings: the unsorted list, library rows, and a scene's main picture, slot rows and
// general list. New files run through expand_paths, add_path and _place; a move runs _place on the
// target first, then _remove on the source unless the pictures are to stay there. Everything lives
// in the Json tree data, and container_list hands out pointers into it. Editing methods call
// checkpoint before their first change; add_path, _place and _remove do not, so their callers
// must.
QStringList to_qt(const Json* list)
{
    QStringList out;
    if (list && list->is_array()) {
        out.reserve(static_cast<qsizetype>(list->size()));
        for (const Json& id : *list)
            if (id.is_string())
                out << qs(id);
    }
    return out;
}

namespace {

// Folder entries in ascending code-point order of their names.
QFileInfoList sorted_entries(const QString& folder, QDir::Filters filters)
{
    const QFileInfoList found = QDir(folder).entryInfoList(
        filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::vector<std::pair<std::u32string, QFileInfo>> keyed;
    keyed.reserve(static_cast<std::size_t>(found.size()));
    for (const QFileInfo& info : found)
        keyed.emplace_back(info.fileName().toStdU32String(), info);
    // Compares the names alone: QFileInfo has no ordering, so the pairs cannot be compared whole.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QFileInfoList out;
    out.reserve(found.size());
    for (auto& [name, info] : keyed)
        out << info;
    return out;
}

// Junctions count as links on Windows, since they too can lead back to a parent folder and make a
// walk endless.
bool is_link(const QFileInfo& info)
{
#ifdef Q_OS_WIN
    return info.isSymLink() || info.isJunction();
#else
    return info.isSymLink();
#endif
}

// A file that can be a picture: a regular file (a link to one counts), never a
// pipe, a socket, a device, or a file of the kernel's own folders, whose
// contents are no picture and may never end.
bool is_picture_file(const QFileInfo& info)
{
    if (!info.isFile() || !is_image(info.fileName()))
        return false;
#ifndef Q_OS_WIN
    // The canonical path has its links resolved, so a link elsewhere that leads into one of these
    // folders is refused as well. It is empty when the file cannot be resolved.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || real.startsWith(QLatin1String("/proc/")) || real.startsWith(QLatin1String("/sys/"))
        || real.startsWith(QLatin1String("/dev/")))
        return false;
#endif
    return true;
}

// Walks depth first with its own stack instead of recursion, so deep trees cost no call stack.
// Linked sub-folders are skipped, which keeps a loop of links from running forever; the root
// itself is not tested, so a linked folder the user names is still walked.
void walk_folder(const QString& root, QStringList& out)
{
    // Files of a folder first, then its sub-folders, each walked before the next.
    std::vector<QString> stack{root};
    while (!stack.empty()) {
        const QString folder = stack.back();
        stack.pop_back();
        const QDir dir(folder);
        for (const QFileInfo& file : sorted_entries(folder, QDir::Files))
            if (is_picture_file(file))
                out << dir.filePath(file.fileName());
        const QFileInfoList subs = sorted_entries(folder, QDir::Dirs);
        // Pushed in reverse because the stack gives back the last one first: for sub-folders a and
        // b, b goes on before a, so a and everything under it is listed before b.
        for (auto it = subs.crbegin(); it != subs.crend(); ++it)
            if (!is_link(*it))
                stack.push_back(dir.filePath(it->fileName()));
    }
}

} // namespace

// Makes a path absolute against the current folder, removes "." and ".." parts and returns it with
// native separators. It works on the text alone, so the file need not exist and links are not
// resolved.
QString absolute_path(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QString clean = QDir::cleanPath(absolute);
    // Above the root is the root: "/a/../../b.png" is "/b.png", and one file
    // must have one key however its address was spelled.
    const qsizetype root = clean.startsWith(QLatin1Char('/')) ? 1 : (clean.size() > 2 && clean[1] == QLatin1Char(':')) ? 3 : -1;
    // The variable root is the length of the root prefix: 1 for "/", 3 for "C:/", -1 for neither.
    // "/../b.png" has "/.." at position 0 followed by a slash, so three characters go and "/b.png"
    // is left. A name that merely begins with two dots, as in "/..b", fails the second test and
    // stays.
    while (root > 0 && clean.mid(root - 1).startsWith(QLatin1String("/.."))
           && (clean.size() == root + 2 || clean[root + 2] == QLatin1Char('/')))
        clean.remove(root - 1, 3);
    // When nothing but ".." followed the root, the loop took the root's slash too: "C:/.." is now
    // "C:" and gets its slash back.
    if (root > 0 && clean.size() < root)
        clean = root == 1 ? QStringLiteral("/") : clean.left(2) + QLatin1Char('/');
    return QDir::toNativeSeparators(clean);
}

namespace {

// The key of a path already made absolute and normalised.
QString key_of_absolute(const QString& absolute)
{
#ifdef Q_OS_WIN
    return absolute.toLower();
#else
    return absolute;
#endif
}

} // namespace

QString path_key(const QString& path)
{
    return key_of_absolute(absolute_path(path));
}

// Gives null for an unknown id and also for a record that is not an object, so callers can read
// fields without checking the shape again.
const Json* Board::pic(const std::string& pid) const
{
    const Json* registry = member(data, "pictures");
    const Json* record = registry ? member(*registry, pid) : nullptr;
    return record && record->is_object() ? record : nullptr;
}

QString Board::pic_path(const QString& pid) const
{
    const Json* record = pic(pid);
    const Json* path = record ? member(*record, "path") : nullptr;
    return path ? qs(*path) : QString();
}

// Built by going through the whole registry, so a caller adding many files should build it once
// and pass it to each add_path. Records without a text path are left out.
PathIndex Board::_path_index() const
{
    PathIndex index;
    const Json* registry = member(data, "pictures");
    if (!registry || !registry->is_object())
        return index;
    index.reserve(static_cast<qsizetype>(registry->size()));
    for (auto it = registry->begin(); it != registry->end(); ++it) {
        const Json* path = member(it.value(), "path");
        if (path && path->is_string())
            index.insert(path_key(qs(*path)), qs(it.key()));
    }
    return index;
}

// Returns the id already held for this path, or registers a new one. Without an index it builds
// one for this single call. The file is not required to exist; its record then simply lacks size
// and modified. The caller takes the checkpoint.
QString Board::add_path(const QString& path, PathIndex* path_index)
{
    const QString absolute = absolute_path(path);
    const QString key = key_of_absolute(absolute);
    PathIndex local;
    if (!path_index) {
        local = _path_index();
        path_index = &local;
    }
    if (const auto found = path_index->constFind(key); found != path_index->constEnd())
        return found.value();
    const QString pid = new_id();
    Json record = Json::object();
    record["path"] = ss(absolute);
    record["name"] = ss(file_stem(absolute));
    // Times are stored as seconds with a fraction: 1500 ms becomes 1.5.
    record["added"] = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // The file's size and time tell two files of the same name apart when a
    // moved picture is looked for later.
    if (const QFileInfo info(absolute); info.isFile()) {
        record["size"] = static_cast<std::int64_t>(info.size());
        record["modified"] = static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    }
    data["pictures"][ss(pid)] = std::move(record);
    // Keeps the index in step with the registry, so the same file met again later in a batch gets
    // this id and not a second record.
    path_index->insert(key, pid);
    return pid;
}

// An unknown id or a blank name is turned away before the checkpoint, so it leaves no undo step.
// The new name is the board's label; the path stays as it is.
void Board::rename_pic(const QString& pid, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!pic(pid) || trimmed.isEmpty())
        return;
    checkpoint(QCoreApplication::translate("Board", "Rename picture"));
    data["pictures"][ss(pid)]["name"] = ss(trimmed);
}

// Folders are replaced by the pictures below them, in walk order; paths that are missing or are no
// picture drop out silently. Duplicates stay in the list, and add_path later maps them to one id.
QStringList Board::expand_paths(const QStringList& paths)
{
    QStringList out;
    for (const QString& given : paths) {
        // Normalised first: the system would refuse "/a/../../b.png" when
        // there is no /a, though the address means /b.png.
        const QString path = absolute_path(given);
        const QFileInfo info(path);
        if (info.isDir())
            walk_folder(path, out);
        else if (is_picture_file(info))
            out << path;
    }
    return out;
}

// Filters ids coming from outside: unknown ones and repeats are dropped, and the first occurrences
// keep their order. With x unknown, {a, x, a, b} gives {a, b}.
std::vector<std::string> Board::_registered(const QStringList& pids) const
{
    std::vector<std::string> out;
    const Json* registry = member(data, "pictures");
    if (!registry)
        return out;
    std::unordered_set<std::string> seen;
    for (const QString& pid : pids) {
        std::string id = ss(pid);
        if (registry->contains(id) && seen.insert(id).second)
            out.push_back(std::move(id));
    }
    return out;
}

// Tells whether the container is an existing place that holds a list. "main" and "auto" fall
// through to false, because a main picture is a single value; _exists covers those two.
bool Board::_has_list(const QString& container) const
{
    const Container place = Container::parse(container);
    if (place.is("unsorted"))
        return true;
    if (place.is("library")) {
        const Json* library = member(data, "library");
        return library && library->contains(ss(place.key));
    }
    if (place.is("scene"))
        return scene(place.sid) != nullptr;
    // A scene's row is there for each area the library has, and for no other
    // key: a row named by anything else (a forged drag) would be made by the
    // first move into it and saved with the board.
    if (place.is("slot")) {
        const Json* library = member(data, "library");
        return scene(place.sid) != nullptr && library && library->contains(ss(place.key));
    }
    return false;
}

bool Board::_exists(const QString& container) const
{
    const Container place = Container::parse(container);
    if (place.is("main") || place.is("auto"))
        return scene(place.sid) != nullptr;
    return _has_list(container);
}

// Writable access, null when there is no such list. A missing slot row is made here as an empty
// array, but the other lists may come back as a Json null, so callers check is_array before using
// them. The pointer leads into data and should not be kept across other changes to the board.
Json* Board::container_list(const QString& container)
{
    if (!_has_list(container))
        return nullptr;
    const Container place = Container::parse(container);
    if (place.is("unsorted"))
        return &data["unsorted"];
    if (place.is("library"))
        return &data["library"][ss(place.key)];
    // The location can be used unchecked, because _has_list has already found the scene.
    Json& record = _scene_w(locate(place.sid).path);
    if (place.is("scene"))
        return &record["pictures"];
    Json& row = record["slots"][ss(place.key)];
    if (!row.is_array())
        row = Json::array();
    return &row;
}

// The main picture is given as a list of one id, or an empty list, so callers can treat it like
// the other containers.
QStringList Board::container_ids(const QString& container) const
{
    const Container place = Container::parse(container);
    if (place.is("main")) {
        const Json* record = scene(place.sid);
        const Json* main = record ? member(*record, "main") : nullptr;
        return main && main->is_string() ? QStringList{qs(*main)} : QStringList{};
    }
    return to_qt(container_view(container));
}

// The reading counterpart of container_list: it creates nothing, so a slot row not yet made gives
// null. The library and scene pointers below are followed without a test because _has_list has
// proved both are there.
const Json* Board::container_view(const QString& container) const
{
    const Container place = Container::parse(container);
    if (place.is("main") || !_has_list(container))
        return nullptr;
    if (place.is("unsorted"))
        return member(data, "unsorted");
    if (place.is("library"))
        return member(*member(data, "library"), ss(place.key).c_str());
    const Json* record = scene(place.sid);
    if (place.is("scene"))
        return member(*record, "pictures");
    const Json* rows = member(*record, "slots");
    return rows ? member(*rows, ss(place.key).c_str()) : nullptr;
}

// The rows follow categories(), not the stored slots: a category without a stored row appears
// empty, and a stored row whose key is no category is left out.
std::vector<SlotRow> Board::_slot_rows(const Json& record) const
{
    std::vector<SlotRow> out;
    const Json* rows = member(record, "slots");
    for (const auto& [key, title] : categories())
        out.push_back({key, title, rows ? to_qt(member(*rows, ss(key).c_str())) : QStringList{}});
    return out;
}

std::vector<SlotRow> Board::scene_slot_ids(const QString& sid) const
{
    const Json* record = scene(sid);
    return record ? _slot_rows(*record) : std::vector<SlotRow>{};
}

// Lists the main picture, then the slot rows, then the general list, each id once at its first
// place. With main a, a slot row {b, a} and general {c, b}, the result is {a, b, c}.
QStringList Board::_all_ids(const Json& record, const std::vector<SlotRow>& rows)
{
    QStringList out;
    QSet<QString> seen;
    const auto take = [&](const QStringList& ids) {
        for (const QString& id : ids)
            if (!seen.contains(id)) {
                seen.insert(id);
                out << id;
            }
    };
    const Json* main = member(record, "main");
    if (main && main->is_string())
        take({qs(*main)});
    for (const SlotRow& row : rows)
        take(row.ids);
    take(to_qt(member(record, "pictures")));
    return out;
}

QStringList Board::scene_all_ids(const QString& sid) const
{
    const Json* record = scene(sid);
    return record ? _all_ids(*record, _slot_rows(*record)) : QStringList{};
}

// Counts distinct pictures: one that sits in two slot rows counts once.
int Board::scene_count(const QString& sid) const
{
    return static_cast<int>(scene_all_ids(sid).size());
}

// Returns the number of picture files found, not of ids newly placed: a file already in the
// container, or given twice, still counts. Paths are expanded before the checkpoint, so a drop
// with no pictures in it leaves no undo step.
int Board::add_files(const QString& container, const QStringList& paths, int index, PathIndex* path_index)
{
    const QStringList files = expand_paths(paths);
    if (files.isEmpty())
        return 0;
    checkpoint(QCoreApplication::translate("Board", "Add pictures"));
    PathIndex local;
    if (!path_index) {
        local = _path_index();
        path_index = &local;
    }
    // The pointer is null when the registry is not an object yet, and the reserve is then skipped.
    if (auto* registry = data["pictures"].get_ptr<Json::object_t*>())
        registry->reserve(registry->size() + static_cast<std::size_t>(files.size()));
    QStringList ids;
    ids.reserve(files.size());
    for (const QString& file : files)
        ids << add_path(file, path_index);
    _place(container, ids, index);
    return static_cast<int>(files.size());
}

// Puts registered ids into a container without touching where they came from. "main" takes the
// first id as the main picture and sends the rest to the scene's general list; "auto" does the
// same while the scene has no main picture, and otherwise puts all of them in the general list.
void Board::_place(const QString& container, const QStringList& pids, int index)
{
    const std::vector<std::string> ids = _registered(pids);
    if (ids.empty())
        return;
    const Container place = Container::parse(container);
    if (place.is("main") || place.is("auto")) {
        const SceneLocation where = locate(place.sid);
        if (!where)
            return;
        const QString general = Container::scene(place.sid);
        const Json* current = member(*where.scene, "main");
        const bool had_main = current && current->is_string();
        if (place.is("auto") && had_main) {
            _place(general, pids, index);
            return;
        }
        // Copied before the write below, which replaces the string that current points to.
        const std::string old_main = had_main ? current->get<std::string>() : std::string();
        Json& record = _scene_w(where.path);
        record["main"] = ids.front();
        // The new main picture is taken out of the scene's general list and slot rows, so it is
        // not held there as well. The loop runs backwards because an erase shifts the later
        // entries down.
        const auto drop_first = [&ids](Json& row) {
            if (!row.is_array())
                return;
            for (std::size_t i = row.size(); i-- > 0;)
                if (row[i].is_string() && row[i].get_ref<const std::string&>() == ids.front())
                    row.erase(i);
        };
        drop_first(record["pictures"]);
        for (Json& row : record["slots"])
            drop_first(row);
        QStringList rest;
        for (std::size_t i = 1; i < ids.size(); ++i)
            rest << qs(ids[i]);
        // The replaced main picture goes back to the general list behind the other ids. With main
        // m, placing {a, b} makes a the main picture and puts b, m at the front of the list. If m
        // is among the ids, it is the main picture again or already in rest.
        if (had_main && std::find(ids.begin(), ids.end(), old_main) == ids.end())
            rest << qs(old_main);
        if (!rest.isEmpty())
            _place(general, rest, had_main ? 0 : -1);
        return;
    }
    Json* list = container_list(container);
    if (!list)
        return;
    if (!list->is_array())
        *list = Json::array();
    // Ids already in the list keep their position; the new ones go in as one block, in the order
    // given.
    std::unordered_set<std::string> present;
    for (const Json& id : *list)
        if (id.is_string())
            present.insert(id.get_ref<const std::string&>());
    Json block = Json::array();
    for (const std::string& id : ids)
        if (!present.count(id))
            block.push_back(id);
    if (block.empty())
        return;
    const std::size_t size = list->size();
    // A negative or too large index means the end: in a list of 3, both -1 and 5 give 3, while 1
    // inserts before the second entry.
    const std::size_t at = index < 0 || static_cast<std::size_t>(index) > size ? size : static_cast<std::size_t>(index);
    auto& items = list->get_ref<Json::array_t&>();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
}

// Takes ids out of one container; the records stay in the registry. The main picture is cleared
// only when it is among the ids, so a list naming other pictures leaves it alone.
void Board::_remove(const QString& container, const QStringList& pids)
{
    const Container place = Container::parse(container);
    if (place.is("main")) {
        const SceneLocation where = locate(place.sid);
        if (!where)
            return;
        const Json* main = member(*where.scene, "main");
        if (main && main->is_string() && pids.contains(qs(*main)))
            _scene_w(where.path)["main"] = nullptr;
        return;
    }
    Json* list = container_list(container);
    if (!list || !list->is_array())
        return;
    std::unordered_set<std::string> gone;
    for (const QString& pid : pids)
        gone.insert(ss(pid));
    auto& items = list->get_ref<Json::array_t&>();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&gone](const Json& id) {
                                   return id.is_string() && gone.count(id.get_ref<const std::string&>());
                               }),
                items.end());
}

// Moves, copies or reorders, and returns false without a checkpoint when the request cannot be
// carried out. An empty source means the pictures come from no container. moved is set to 0 before
// any return; after a transfer it counts the registered ids, even those the target already had.
bool Board::move(const QString& source, const QString& target, const QStringList& pids, int index, bool copy_,
                 bool force_move, int* moved)
{
    const std::vector<std::string> ids = _registered(pids);
    if (moved)
        *moved = 0;
    if (ids.empty())
        return false;
    if (source == target && !_has_list(target))
        return false;
    // A place that is not there gives nothing, and takes nothing.
    if (!source.isEmpty() && !_exists(source))
        return false;
    const Container to = Container::parse(target);
    // With a main picture present, "auto" would put it in the general list, and the removal that
    // follows would then leave the scene without one.
    if (to.is("auto") && source == Container::main_picture(to.sid))
        return false;
    // Nothing may leave its source for a place that is not there.
    if (!_exists(target))
        return false;
    checkpoint(copy_ ? QCoreApplication::translate("Board", "Copy pictures") : QCoreApplication::translate("Board", "Move pictures"));
    QStringList moving;
    for (const std::string& id : ids)
        moving << qs(id);

    // Reordering inside one list. The index counts positions before anything is taken out: in {a,
    // b, c, d}, moving a to 3 splits the rest into {b, c} and {d} and gives {b, c, a, d}.
    if (source == target) {
        Json& list = *container_list(target);
        if (!list.is_array())
            list = Json::array();
        const std::unordered_set<std::string> set(ids.begin(), ids.end());
        const std::size_t n = index < 0 || static_cast<std::size_t>(index) > list.size()
                                  ? list.size()
                                  : static_cast<std::size_t>(index);
        std::unordered_set<std::string> in_list;
        Json before = Json::array();
        Json after = Json::array();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& id = list[i];
            const bool is_moving = id.is_string() && set.count(id.get_ref<const std::string&>());
            if (is_moving)
                in_list.insert(id.get_ref<const std::string&>());
            else
                (i < n ? before : after).push_back(id);
        }
        Json reordered = std::move(before);
        // The moved ids land in the order they were passed, not in their old list order. Ids that
        // were not in the list are skipped, so a reorder cannot add pictures.
        for (const std::string& id : ids)
            if (in_list.count(id))
                reordered.push_back(id);
        for (Json& id : after)
            reordered.push_back(std::move(id));
        list = std::move(reordered);
        if (moved)
            *moved = static_cast<int>(in_list.size());
        return true;
    }

    const Container from = Container::parse(source);
    // The library keeps its pictures when they are used elsewhere, unless force_move is set.
    const bool keeps = copy_ || source.isEmpty() || (from.is("library") && !force_move);
    _place(target, moving, index);
    // For this pair _place has already settled the general list, which is also where the remaining
    // ids belong. With main m and general {a, b, c}, moving a and b to the main picture gives main
    // a and general {m, b, c}; a removal would then lose b from the scene.
    const bool same_scene_main = from.is("scene") && (to.is("main") || to.is("auto")) && from.sid == to.sid;
    if (!keeps && !same_scene_main)
        _remove(source, moving);
    if (moved)
        *moved = static_cast<int>(ids.size());
    return true;
}

void Board::remove(const QString& container, const QStringList& pids)
{
    checkpoint(QCoreApplication::translate("Board", "Remove pictures"));
    _remove(container, pids);
}

// Without a source the picture is taken from the scene's general list. The undo text is changed
// only when move succeeds, since a refused move adds no step and the last entry would be an older
// one.
void Board::set_main(const QString& sid, const QString& pid, const QString& source)
{
    // A move underneath, but the user chose a main picture.
    if (move(source.isEmpty() ? Container::scene(sid) : source, Container::main_picture(sid), {pid}))
        undo_stack.back().text = QCoreApplication::translate("Board", "Set main picture");
}

// A scene that is missing or has no main picture is left alone, with no undo step.
void Board::clear_main(const QString& sid, bool keep_in_pictures)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return;
    const Json* main = member(*where.scene, "main");
    if (!main || !main->is_string())
        return;
    const std::string former = main->get<std::string>();
    checkpoint(QCoreApplication::translate("Board", "Clear main picture"));
    Json& record = _scene_w(where.path);
    record["main"] = nullptr;
    if (!keep_in_pictures)
        return;
    Json& row = record["pictures"];
    if (!row.is_array())
        row = Json::array();
    auto& items = row.get_ref<Json::array_t&>();
    // The former main picture goes to the front of the general list, unless it is there already;
    // then it keeps its position.
    if (std::none_of(items.begin(), items.end(), [&former](const Json& id) { return id == former; }))
        items.insert(items.begin(), Json(former));
}
