#pragma once

// The board: one folder with one board.json. The document is plain JSON data
// held in memory in the shape of the file, so an undo snapshot is a copy and a
// save is one write. Every operation that changes the board lives here; the
// window only calls them and shows their results.

#include "model/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <unordered_map>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

// The built-in library areas as (key, title), in tab order.
inline const std::vector<std::pair<QString, QString>> CATEGORIES = {
    {QStringLiteral("backgrounds"), QStringLiteral("Backgrounds")},
    {QStringLiteral("assets"), QStringLiteral("Assets")},
    {QStringLiteral("characters"), QStringLiteral("Characters")},
};
inline const QSet<QString> IMAGE_EXTS = {
    QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".jpg"),
    QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".jfif"),
    QStringLiteral(".jpeg"), QStringLiteral(".tiff"), QStringLiteral(".webp"),
    QStringLiteral(".heic"), QStringLiteral(".heif"), QStringLiteral(".avif"), QStringLiteral(".jxl"),
    // Clips are pictures too: their tile is a frame, and the viewer plays them.
    QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"), QStringLiteral(".webm"), QStringLiteral(".mkv"),
};
// The clips among them.
inline const QSet<QString> CLIP_EXTS = {
    QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"), QStringLiteral(".webm"), QStringLiteral(".mkv"),
};
inline constexpr int DEFAULT_SUBSCENES = 5;
inline constexpr int UNDO_LIMIT = 100;
inline constexpr int SAFE_NAME_LIMIT = 80;
// How deep parts may be nested when they are added. Reading accepts a file
// nested about twice as deep, so whatever is added can always be read back.
inline constexpr int MAX_PART_DEPTH = 100;
// The largest board.json that is read. Real boards of tens of thousands of
// pictures are a few tens of MB; a larger file is refused before it is read
// rather than held whole in memory (a sparse file can claim gigabytes).
inline constexpr qint64 MAX_BOARD_BYTES = qint64(1) << 30;

// How a shot list is written: comma-separated values for spreadsheets, or a
// Markdown page with the main pictures shown.
enum class ShotListFormat
{
    Csv,
    Markdown,
};

// A board file whose bytes are not a board: not UTF-8, not JSON, not an object.
class BoardFormatError : public std::runtime_error
{
public:
    explicit BoardFormatError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The disk refused to read, write, copy or create something.
class BoardFileError : public std::runtime_error
{
public:
    explicit BoardFileError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The board's folder went away (moved, renamed or deleted) while the board was
// open. Saving never re-creates it: the edits would land away from the board.
class BoardFolderGone : public BoardFileError
{
public:
    explicit BoardFolderGone(const QString& folder);
};

// Someone else (another window, program or computer) wrote board.json since
// this board last read or wrote it. Nothing of theirs was replaced: this
// board was written beside it, as `ours`.
class BoardConflict : public BoardFileError
{
public:
    BoardConflict(const QString& file, const QString& ours);
    QString ours;
};

// What board.json looked like when this board last read or wrote it.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds of the file's own clock
    std::size_t hash = 0;

    bool known() const { return size >= 0; }
    // The stamp of a file as it is now, its bytes hashed; unknown when it
    // cannot be read.
    static FileStamp of(const QString& path);
    // The stamp of the file's bytes as already read.
    static FileStamp of(const QString& path, const QByteArray& bytes);
};

// Everything a save needs, taken from a board on the interface thread, so that
// the writing can happen on another thread while the board goes on changing.
// The document is a snapshot: it shares storage with the board until the
// board changes, which is free to take and safe to read meanwhile.
struct SaveJob
{
    QString folder;
    Json document;
    bool folder_seen = false;
    FileStamp on_disk;
    std::size_t expected_size = 0;
    // Which state of the history the snapshot is (Board::state()).
    quint64 state = 0;
};

// What a finished write leaves for the board to take over.
struct SaveDone
{
    FileStamp on_disk;
    std::size_t size = 0;
    quint64 state = 0;
    // When the write left out pictures that nothing uses: the snapshot it was
    // given and the document it wrote, which the board takes over if it is
    // still that snapshot.
    Json snapshot;
    Json written;
    // The document as written, which both this board and the file now agree on.
    Json saved;
};

// One step of the undo history: the document on the far side of the step,
// the step's name as the Undo and Redo commands show it ("Rename scene"), and
// which state of the history that document is.
struct UndoStep
{
    Json document;
    QString text;
    quint64 state = 0;
};

QString new_id();
bool is_image(const QString& path);
// The extension of a path's last component from its last dot on ("" when it has
// none; leading dots do not start one), and the file name without it.
QString file_ext(const QString& path);
QString file_stem(const QString& path);
QString letters(int i);
QString safe_name(const QString& text, int limit = SAFE_NAME_LIMIT);
Json new_scene(const QString& title = QString());
// The text of board.json for a document, with line feeds; `expected` is a
// size hint for the buffer.
std::string board_text(const Json& document, std::size_t expected = 0);
Json empty_board(const QString& name);

// The key under which two paths name the same picture: the absolute, normalised
// path; on Windows also lower-cased with backslashes only.
QString path_key(const QString& path);
// The absolute, normalised form in which a path is registered.
QString absolute_path(const QString& path);

// The strings of a JSON list of ids, as Qt text; empty for anything else.
QStringList to_qt(const Json* list);

// Normalised path key to picture id, for registering a batch of files.
using PathIndex = QHash<QString, QString>;

// One area row of a scene: the area's key and title and a copy of the row.
struct SlotRow
{
    QString key;
    QString title;
    QStringList ids;
};

// A missing picture the search did not dare to re-point, and what it saw of
// it: files that fit it equally well, and files of its name whose size is not
// the one noted for it. The user chooses; the search never does.
struct RelinkDoubt
{
    QString pid;
    QString path;
    // Equally likely files (native separators, in name order); more than one,
    // or one that two missing pictures fit equally well.
    QStringList candidates;
    // Files of the picture's name that cannot be it: their size differs.
    QStringList other_size;
};

// What a search for moved picture files found: which pictures in use had no
// file, where some of them are now, and what could not be looked at.
struct RelinkPlan
{
    int missing = 0;
    // Picture id and the path it is to be re-pointed to.
    std::vector<std::pair<QString, QString>> found;
    // The paths of the missing pictures that were not found.
    QStringList not_found;
    // For the pictures not found, what the search saw of them, in the order
    // of not_found; pictures of which it saw nothing have no entry.
    std::vector<RelinkDoubt> doubts;
    // Folders under the search folder that could not be read.
    QStringList unreadable;
    // The search was asked to stop before it was through: nothing was found.
    bool stopped = false;
};

// Where a scene sits in the tree. The pointers are into the live document, for
// reading only, and stay valid only until the next change, undo or redo.
struct SceneLocation
{
    const Json* scene = nullptr;
    const Json* siblings = nullptr;
    int index = -1;
    const Json* parent = nullptr;
    QList<int> path;

    explicit operator bool() const { return scene != nullptr; }
};

// A member of an object for reading, or null when it is missing or the value
// is not an object.
inline const Json* member(const Json& object, std::string_view key)
{
    const auto* members = object.get_ptr<const Json::object_t*>();
    if (!members)
        return nullptr;
    const auto pos = members->position(key);
    return pos == Json::object_t::npos ? nullptr : &members->value_at(pos);
}

class Board
{
public:
    explicit Board(const QString& folder);
    Board(const QString& folder, Json document);

    QString folder;
    Json data;
    std::deque<UndoStep> undo_stack;
    std::deque<UndoStep> redo_stack;
    // The damaged board file set aside by opening, until the window has told
    // the user; null otherwise.
    QString recovered_from;
    // When opening found no board.json and brought the board back from
    // another file: that file's name (board.json.bak, or board.json.tmp of a
    // save that never finished), until the window has told the user.
    QString restored_missing;
    // When repair on opening replaced or dropped something that held content:
    // where in the document (paths such as scenes[0].children), and the copy
    // of the file as it was before, until the window has told the user.
    QStringList repairs;
    QString repaired_aside;

    QString path() const;
    QString media_dir() const;
    // The folder new pictures are written into: media/, made when missing, or
    // a real folder beside it when media/ is a link or leads out of the board
    // folder (then `note` says so). Throws BoardFileError when none can be made.
    QString media_for_writing(QString* note = nullptr) const;
    QString name() const;
    // Names the board; no undo step (a new board is named as it is made).
    void set_name(const QString& name);

    // Opening and saving.
    static Board open(const QString& folder);
    // Reads and parses a board file. Keys given twice in one record keep their
    // last value; their names go to `doubled` when it is given.
    // With `like`, what equals the same place in it shares its storage.
    static Json _read(const QString& path, QStringList* doubled = nullptr, const Json* like = nullptr,
                      FileStamp* stamp = nullptr);
    static Json _recover(const QString& path, const BoardFormatError& error);
    void save();
    // save() in three steps: prepare (interface thread: takes the snapshot),
    // write (any thread: leaves out the pictures that nothing uses, a walk of
    // the whole board kept off the interface thread; throws as save() does)
    // and finish (interface thread, after a write that worked: drops those
    // pictures from the board too, unless it changed meanwhile, in which case
    // the next save does).
    SaveJob prepare_save();
    static SaveDone write_save(const SaveJob& job);
    void finish_save(const SaveDone& done);
    // Moves the board to another folder (created when missing) and saves it
    // there; the old folder is left as it is.
    void save_as(const QString& other_folder);
    // After a conflict, when this board is to win: the other version is set
    // aside as board.json.other-<stamp> (returned), and the next save writes
    // this board over board.json.
    QString keep_ours();
    // The document as this board last read it from board.json or wrote it
    // there; null for a board never read or written.
    const Json& agreed() const { return agreed_; }
    // The versions this board and board.json agreed on since it was read:
    // the first, and the newest few, oldest first.
    const std::vector<Json>& earlier_agreed() const { return earlier_agreed_; }
    // After this board's document was merged with `theirs`, the version in
    // board.json whose stamp is `stamp`: theirs is what the file and this
    // board now agree on, and the next save writes the merge over it.
    void merged_with(const Json& theirs, const FileStamp& stamp);
    // Keeps the version this board and board.json last agreed on in `file`
    // (written whole or not at all), for merging a copy of the board made
    // elsewhere after this window is gone. Nothing for a board never read
    // or written. Throws BoardFileError.
    void keep_agreed(const QString& file) const;
    // A version kept by keep_agreed(); null when `file` is missing, is not a
    // regular file or does not hold a board.
    static Json kept_agreed(const QString& file);
    // Writes the board as it is in memory to a new file named from `base`
    // (never replacing one); returns its name.
    QString write_copy(const QString& base) const;
    QSet<QString> references() const;
    void gc_pictures();

    // Repair of a document read from disk. When every list of pictures was
    // sound as read, gives which registry places the board refers to.
    std::optional<std::vector<bool>> _repair();
    // Repair on opening; when it loses content, the file that was read is set
    // aside and `repairs` says where.
    // `doubled` names keys that the file gave twice, whose first values
    // reading dropped.
    void _repair_keeping_trace(const QString& file, const QStringList& doubled = {});
    // Repairs in memory only and says where content was replaced or dropped,
    // as `repairs` would; writes nothing.
    QStringList _repair_findings(const QStringList& doubled = {});

    // Undo and redo, in the manner of Qt's undo framework, over whole-document
    // snapshots. checkpoint() takes a step named `text` before a change. A
    // change with a merge key (a field and a scene: a run of typing) starts a
    // run: later changes with the same key take no step of their own, even
    // with typing in another field between, until a change without a key, an
    // undo, a redo or end_merge() ends the run.
    void checkpoint(const QString& text = QString(), const QString& merge_key = QString());
    // Ends the run of one key, or of every key.
    void end_merge(const QString& merge_key = QString());
    bool undo();
    bool redo();
    // The names of the steps that undo() and redo() would take back or again.
    QString undo_text() const;
    QString redo_text() const;
    // Every state the document passes through has its own number, kept with
    // it in the history, so the state last read from or written to disk is
    // known wherever undo and redo lead: undoing back to it is "saved" again,
    // and a change merged into it is not.
    quint64 state() const { return state_; }
    bool is_clean() const { return state_ == clean_; }
    // A change made outside the history (no step to undo it) still makes the
    // board differ from the disk.
    void touch() { state_ = ++last_state_; }

    // The scene tree. Everything handed out here is for reading; changes go
    // through the operations below.
    std::vector<const Json*> iter_scenes() const;
    static std::vector<const Json*> iter_scenes(const Json& list);
    SceneLocation locate(const QString& sid) const;
    // The first scene of the board; empty when it has none.
    QString first_scene() const;
    // The top-level scene list and the picture registry, for reading; null
    // when the document has none.
    const Json* scenes() const { return member(data, "scenes"); }
    const Json* pictures() const { return member(data, "pictures"); }
    const Json* scene(const QString& sid) const;
    const Json* top_level_of(const QString& sid) const;
    const Json* parent_of(const QString& sid) const;
    std::pair<const Json*, std::vector<const Json*>> parts_of(const QString& sid) const;
    int depth(const QString& sid) const;
    QString label(const QString& sid) const;
    QString display_name(const QString& sid, bool long_ = false) const;
    QString add_scene(int subscenes = DEFAULT_SUBSCENES);
    QString add_subscene(const QString& sid, bool inside = false);
    bool delete_scene(const QString& sid);
    bool move_scene(const QString& sid, int delta);
    void set_title(const QString& sid, const QString& text);
    void set_notes(const QString& sid, const QString& text);
    void set_prompt(const QString& sid, const QString& text);

    // The same for a record whose index path is already known, without a
    // search: views that walk the whole tree use these.
    static QString label_at(const QList<int>& path) { return _label(path); }
    static QString name_at(const Json& scene, const QList<int>& path, bool long_ = false)
    {
        return _name(scene, path, long_);
    }
    int count_of(const Json& scene) const { return static_cast<int>(_all_ids(scene, _slot_rows(scene)).size()); }
    // Calls visit with every scene record and its index path, in document order.
    void walk(const std::function<void(const Json&, const QList<int>&)>& visit) const { _walk_paths(visit); }

    // The picture registry.
    const Json* pic(const QString& pid) const { return pic(pid.toStdString()); }
    const Json* pic(const std::string& pid) const;
    QString pic_path(const QString& pid) const;
    PathIndex _path_index() const;
    QString add_path(const QString& path, PathIndex* path_index = nullptr);
    void rename_pic(const QString& pid, const QString& name);
    static QStringList expand_paths(const QStringList& paths);
    // The pictures in use whose file is missing, in registry order.
    QStringList missing_pictures() const;
    // Looks for the missing pictures under a folder and its sub-folders (links
    // to folders are not followed) without changing anything. Safe on another
    // thread for a board that no one changes meanwhile (a copy); setting
    // `stop` ends the walk early.
    RelinkPlan find_missing(const QString& search_folder, const std::atomic_bool* stop = nullptr) const;
    // Re-points the pictures a search found, as one undo step (none when it
    // found nothing); returns how many were re-pointed. Only the path changes:
    // the size and time noted for the picture stay the original file's.
    int relink(const RelinkPlan& plan);

    // Containers: "unsorted", "library:<key>", "scene:<id>", "slot:<id>:<key>",
    // "main:<id>" and, as a drop target only, "auto:<id>". A position of -1
    // means the end of the list.
    Json* container_list(const QString& container);
    QStringList container_ids(const QString& container) const;
    // The list behind a container, for reading: null for a main picture or a
    // place the board does not have. Views compare it by storage to see
    // whether it changed.
    const Json* container_view(const QString& container) const;
    std::vector<SlotRow> scene_slot_ids(const QString& sid) const;
    QStringList scene_all_ids(const QString& sid) const;
    int scene_count(const QString& sid) const;
    int add_files(const QString& container, const QStringList& paths, int index = -1,
                  PathIndex* path_index = nullptr);
    // Moves (or copies) the pictures among `pids` that the board has from one
    // place to another; false when nothing could move (no such picture, no
    // such place). `moved` gets how many pictures that was.
    bool move(const QString& source, const QString& target, const QStringList& pids, int index = -1,
              bool copy_ = false, bool force_move = false, int* moved = nullptr);
    // Whether a container string names a place this board has.
    bool has_container(const QString& container) const { return _exists(container); }
    // How many of `pids` are pictures of this board, each counted once.
    int known_pictures(const QStringList& pids) const { return static_cast<int>(_registered(pids).size()); }
    void remove(const QString& container, const QStringList& pids);
    void set_main(const QString& sid, const QString& pid, const QString& source = QString());
    void clear_main(const QString& sid, bool keep_in_pictures = true);
    void _place(const QString& container, const QStringList& pids, int index = -1);
    void _remove(const QString& container, const QStringList& pids);

    // Library areas, in tab order.
    std::vector<std::pair<QString, QString>> categories() const;
    QString category_title(const QString& key) const;
    QString add_category(const QString& title);
    bool rename_category(const QString& key, const QString& title);
    bool remove_category(const QString& key);

    // The prompt with its numbered picture list, and where a picture is used.
    QString picture_block(const QString& sid, bool with_paths = true) const;
    QStringList where_used(const QString& pid) const;

    // Scene packs.
    QString export_scene(const QString& sid, const QString& dest_root) const;
    static bool has_content(const Json& scene);

    // The shot list: one row per scene and part, in list order, with its
    // pictures. Both forms give paths relative to the folder `relative_to`
    // (the folder of the file it goes into); CSV adds the main picture's
    // absolute path. CSV cells that a spreadsheet would run as a formula get
    // a leading apostrophe unless `raw_cells`.
    QByteArray shot_list(ShotListFormat format, const QString& relative_to = QString(), bool raw_cells = false) const;
    // Writes the shot list to `file` in one step, so a file that was there is
    // either replaced whole or left as it was; a pipe or device is written
    // into instead. Throws BoardFileError.
    void write_shot_list(const QString& file, ShotListFormat format, bool raw_cells = false) const;

private:
    // Distinct registered ids, first occurrence first.
    std::vector<std::string> _registered(const QStringList& pids) const;
    // Whether a container has a backing list (without creating a missing row).
    bool _has_list(const QString& container) const;
    bool _exists(const QString& container) const;
    // Writable records, reached from the document by changing look-ups only, so
    // that storage shared with undo snapshots is copied first. `path` is an
    // index path as in SceneLocation.
    Json& _siblings_w(const QList<int>& path);
    Json& _scene_w(const QList<int>& path);
    std::vector<SlotRow> _slot_rows(const Json& record) const;
    static QStringList _all_ids(const Json& record, const std::vector<SlotRow>& rows);
    QString _picture_block(const Json& record, bool with_paths) const;
    QString _export(const Json& record, const QList<int>& path, const QString& dest_root) const;
    static QString _label(const QList<int>& path);
    static QString _name(const Json& scene, const QList<int>& path, bool long_);
    // Calls visit with every scene record and its index path, in document order.
    void _walk_paths(const std::function<void(const Json&, const QList<int>&)>& visit) const;

    // Calls visit with every picture id that a container holds, repeats included.
    template <class Visit>
    static void _each_reference(const Json& document, Visit&& visit);
    QString _folder_name() const;
    void _set_text(const QString& sid, const char* field, const QString& text);

    std::size_t last_size_ = 0;
    quint64 state_ = 0;
    quint64 last_state_ = 0;
    quint64 clean_ = 0;
    QSet<QString> merge_keys_;
    // Set once the folder is known to exist, by opening or a save: from then
    // on a missing folder means it went away.
    bool folder_seen_ = false;
    FileStamp on_disk_;
    // The document as this board last read it from board.json or wrote it
    // there: the base of a merge with a version written elsewhere.
    Json agreed_;
    std::vector<Json> earlier_agreed_;
    void _agree(const Json& document);
    // The file's text as this program writes it.
    std::string _text() const;
    // Which registry entries some container refers to, by position, and how
    // many do.
    static std::vector<bool> _used_pictures(const Json& document, std::size_t& count);
    // Gives the document a registry without the pictures nothing uses;
    // false, and nothing changed, when every picture is in use.
    static bool _drop_unused(Json& document);

    // Where each scene id sits, read from the scene list that the index holds a
    // share of. `locate` takes a path from here only after finding that id at
    // it in the live document, and reads the tree again when an id is missing
    // and the list has changed since; so the index is never trusted, only
    // checked, and operations need not keep it.
    void _index_scenes() const;
    SceneLocation _at_path(const int* path, std::size_t depth, const std::string& id) const;
    // Each id's path is `depth` indexes from `from` in one pool, so reading
    // the tree again makes no list per scene. Entries are overwritten in place
    // by each reading (`pass` tells this reading's from older ones), so it
    // allocates only for new ids; entries of ids gone stay until they
    // outnumber the live ones, and fail the check at their path meanwhile.
    struct ScenePath
    {
        std::size_t from;
        std::size_t depth;
        std::uint64_t pass;
    };
    mutable std::unordered_map<std::string, ScenePath> scene_paths_;
    mutable std::vector<int> path_pool_;
    mutable std::uint64_t index_pass_ = 0;
    mutable Json indexed_scenes_;
};


// Conversions between the document's UTF-8 strings and Qt's text.
inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(const Json& j) { return j.is_string() ? QString::fromStdString(j.get_ref<const std::string&>()) : QString(); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// The records' fields by name, so that views never spell the file's keys. A
// text field that is missing or of another kind reads as empty; the others
// give the value, or null.
inline QString text_field(const Json& record, const char* key)
{
    const Json* value = member(record, key);
    return value ? qs(*value) : QString();
}
inline QString id_of(const Json& record) { return text_field(record, "id"); }
inline QString title_of(const Json& scene) { return text_field(scene, "title"); }
inline QString notes_of(const Json& scene) { return text_field(scene, "notes"); }
inline QString prompt_of(const Json& scene) { return text_field(scene, "prompt"); }
inline QString name_of(const Json& picture) { return text_field(picture, "name"); }
inline const Json* children_of(const Json& scene) { return member(scene, "children"); }
inline const Json* main_of(const Json& scene) { return member(scene, "main"); }
inline const Json* path_of(const Json& picture) { return member(picture, "path"); }
