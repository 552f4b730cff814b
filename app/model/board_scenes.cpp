// The scene tree: finding scenes by id, their labels and names, and the
// structural and text edits. Look-ups by id go through an index that is only
// ever checked, never trusted (see Board::locate), so undo and redo, which swap
// the whole document, never leave a stale answer. The walks keep their own
// stack, so a deeply nested file cannot overflow ours.

#include "model/board.h"

#include <utility>

#include <QCoreApplication>

namespace {

// A missing id, or one that is not a string, matches nothing; the type is checked first because
// get_ref throws on a wrong one.
bool has_id(const Json& scene, const std::string& id)
{
    const Json* value = member(scene, "id");
    return value && value->is_string() && value->get_ref<const std::string&>() == id;
}

// Calls visit with every scene record under the list `top` and its index path
// in `path` (a list of ints, kept by the walk), in document order.
template <class Path, class Visit>
void walk_scene_tree(const Json& top, Path& path, Visit&& visit)
{
    // One list being read and the index of its next entry. At the top of the loop, path is one
    // entry shorter than frames, since the top list has no index above it.
    struct Frame
    {
        const Json* list;
        std::size_t next;
    };
    std::vector<Frame> frames{{&top, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.list->size()) {
            frames.pop_back();
            // Leaving a children list also drops the index of the scene that owns it; path is
            // already empty when the top list itself runs out.
            if (!path.empty())
                path.pop_back();
            continue;
        }
        // Advanced before anything is pushed: a push may move the frames, and `frame` would then
        // dangle.
        const std::size_t i = frame.next++;
        const Json& scene = (*frame.list)[i];
        // Skipped records still use up their index, so a path counts positions in the real list.
        if (!scene.is_object())
            continue;
        path.push_back(static_cast<int>(i));
        visit(scene, std::as_const(path));
        // With children to read, i stays on the path as their prefix. For a scene with one part
        // followed by a second scene, the paths are {0}, {0, 0}, {1}.
        const Json* children = member(scene, "children");
        if (children && children->is_array() && !children->empty())
            frames.push_back({children, 0});
        else
            path.pop_back();
    }
}

} // namespace

// Lists go on the stack in reverse, so the first entry is popped first and a scene comes out
// before its parts, in document order. The pointers lead into `list` and are good only while it
// stays unchanged.
std::vector<const Json*> Board::iter_scenes(const Json& list)
{
    std::vector<const Json*> out;
    if (!list.is_array())
        return out;
    std::vector<const Json*> stack;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const Json* scene = stack.back();
        stack.pop_back();
        if (!scene->is_object())
            continue;
        out.push_back(scene);
        const Json* children = member(*scene, "children");
        if (children && children->is_array())
            for (auto it = children->rbegin(); it != children->rend(); ++it)
                stack.push_back(&*it);
    }
    return out;
}

std::vector<const Json*> Board::iter_scenes() const
{
    const Json* top = member(data, "scenes");
    return top ? iter_scenes(*top) : std::vector<const Json*>{};
}

// Tries the index, rebuilds it at most once, and tries again. An empty result means the id is
// empty or not on the board.
SceneLocation Board::locate(const QString& sid) const
{
    const Json* top = member(data, "scenes");
    if (sid.isEmpty() || !top || !top->is_array())
        return {};
    const std::string id = ss(sid);
    // Entries of earlier readings name ids that are gone, and their paths
    // point into a pool that was written again.
    const auto indexed = [&]() -> SceneLocation {
        const auto known = scene_paths_.find(id);
        if (known == scene_paths_.end() || known->second.pass != index_pass_)
            return {};
        // The recorded path may be out of date after an edit, so it is followed through the
        // current document and the id compared at its end.
        return _at_path(path_pool_.data() + known->second.from, known->second.depth, id);
    };
    if (SceneLocation where = indexed())
        return where;
    // Holding a share of the list it read, the index sees any change below it
    // as a list of other storage: an id missing from a list it has read is
    // missing from the board.
    if (indexed_scenes_.is_array() && same_storage(*top, indexed_scenes_))
        return {};
    _index_scenes();
    return indexed();
}

// Follows the path down from the top list, checking each index against the list as it is now. For
// {1, 0}, scenes[1] becomes the parent and its children[0] must carry the id. A depth of 0 finds
// nothing.
SceneLocation Board::_at_path(const int* path, std::size_t depth, const std::string& id) const
{
    SceneLocation where;
    const Json* list = member(data, "scenes");
    for (std::size_t level = 0; level < depth; ++level) {
        const int at = path[level];
        if (!list || !list->is_array() || at < 0 || static_cast<std::size_t>(at) >= list->size())
            return {};
        const Json& record = (*list)[static_cast<std::size_t>(at)];
        if (level + 1 == depth) {
            if (!has_id(record, id))
                return {};
            where.scene = &record;
            where.siblings = list;
            where.index = at;
            where.path = QList<int>(path, path + depth);
            return where;
        }
        where.parent = &record;
        list = member(record, "children");
    }
    return {};
}

// Raising the pass number outdates every older entry without emptying the map, so ids still on the
// board keep their nodes.
void Board::_index_scenes() const
{
    path_pool_.clear();
    indexed_scenes_ = Json();
    const std::uint64_t pass = ++index_pass_;
    std::size_t live = 0;
    const Json* top = member(data, "scenes");
    if (top && top->is_array()) {
        std::vector<int> path;
        walk_scene_tree(*top, path, [&](const Json& scene, const std::vector<int>& at) {
            // The first of two records with one id is the one a walk finds.
            if (const Json* id = member(scene, "id"); id && id->is_string()) {
                ScenePath& entry = scene_paths_.try_emplace(id->get_ref<const std::string&>(), ScenePath{0, 0, 0})
                                       .first->second;
                if (entry.pass == pass)
                    return;
                // An offset into the pool, not a pointer: the pool can move as it grows.
                entry = ScenePath{path_pool_.size(), at.size(), pass};
                path_pool_.insert(path_pool_.end(), at.begin(), at.end());
                ++live;
            }
        });
        indexed_scenes_ = *top;
    }
    // Outdated ids are swept out only once they clearly outnumber the live ones: with 100 live
    // scenes, when the map passes 456 entries.
    if (scene_paths_.size() > 2 * live + 256)
        std::erase_if(scene_paths_, [pass](const auto& entry) { return entry.second.pass != pass; });
}

// The path handed to visit is the walk's own and changes as it goes on; a visitor that keeps it
// must copy it.
void Board::_walk_paths(const std::function<void(const Json&, const QList<int>&)>& visit) const
{
    const Json* top = member(data, "scenes");
    if (!top || !top->is_array())
        return;
    QList<int> path;
    walk_scene_tree(*top, path, visit);
}

// Returns the writable list that holds the scene at `path`, stopping one level short of its end; a
// path of one entry gives the top list. Nothing is checked here, so the path must come from locate
// on the current document.
Json& Board::_siblings_w(const QList<int>& path)
{
    Json* list = &data["scenes"];
    for (qsizetype level = 0; level + 1 < path.size(); ++level)
        list = &(*list)[static_cast<std::size_t>(path[level])]["children"];
    return *list;
}

// The path must not be empty.
Json& Board::_scene_w(const QList<int>& path)
{
    return _siblings_w(path)[static_cast<std::size_t>(path.back())];
}

const Json* Board::scene(const QString& sid) const
{
    return locate(sid).scene;
}

const Json* Board::top_level_of(const QString& sid) const
{
    const SceneLocation where = locate(sid);
    if (!where)
        return nullptr;
    return &(*member(data, "scenes"))[static_cast<std::size_t>(where.path.first())];
}

// Null both for a top-level scene and for an unknown id.
const Json* Board::parent_of(const QString& sid) const
{
    return locate(sid).parent;
}

// For a part, the anchor is its parent, so the parts include the one asked for and its siblings;
// for a top-level scene, it is the scene itself.
std::pair<const Json*, std::vector<const Json*>> Board::parts_of(const QString& sid) const
{
    const SceneLocation where = locate(sid);
    if (!where)
        return {nullptr, {}};
    const Json* anchor = where.parent ? where.parent : where.scene;
    std::vector<const Json*> parts;
    const Json* children = member(*anchor, "children");
    if (children && children->is_array())
        for (const Json& part : *children)
            parts.push_back(&part);
    return {anchor, parts};
}

// 0 for a top-level scene, -1 for an unknown id.
int Board::depth(const QString& sid) const
{
    const SceneLocation where = locate(sid);
    return where ? static_cast<int>(where.path.size()) - 1 : -1;
}

// Numbers and letters alternate by level, numbers counting from 1: {2, 0, 4} gives "3", then
// letters(0), then "5".
QString Board::_label(const QList<int>& path)
{
    QString out;
    for (qsizetype level = 0; level < path.size(); ++level) {
        const int index = path[level];
        out += level % 2 == 0 ? QString::number(index + 1) : letters(index);
    }
    return out;
}

// A top-level scene gets the word before its label even in the short form; a part gets it only in
// the long one.
QString Board::_name(const Json& scene, const QList<int>& path, bool long_)
{
    const QString text = _label(path);
    QString out = (long_ || path.size() == 1) ? QCoreApplication::translate("Board", "Scene ") + text : text;
    const Json* title = member(scene, "title");
    if (title && title->is_string() && !title->get_ref<const std::string&>().empty())
        out += QStringLiteral(" - ") + qs(*title);
    return out;
}

QString Board::first_scene() const
{
    const Json* top = member(data, "scenes");
    return top && top->is_array() && !top->empty() ? qs((*top)[0].value("id", Json())) : QString();
}

QString Board::label(const QString& sid) const
{
    const SceneLocation where = locate(sid);
    return where ? _label(where.path) : QStringLiteral("?");
}

QString Board::display_name(const QString& sid, bool long_) const
{
    const SceneLocation where = locate(sid);
    return where ? _name(*where.scene, where.path, long_) : QStringLiteral("?");
}

// The checkpoint comes before the change, because it stores the document as it stands.
QString Board::add_scene(int subscenes)
{
    checkpoint(QCoreApplication::translate("Board", "Add scene"));
    Json scene = new_scene();
    for (int i = 0; i < subscenes; ++i)
        scene["children"].push_back(new_scene());
    // Read before the scene is moved into the list.
    const QString id = qs(scene["id"]);
    Json& top = data["scenes"];
    if (!top.is_array())
        top = Json::array();
    top.push_back(std::move(scene));
    return id;
}

// With `inside` the new part goes under sid, otherwise after its last sibling. A top-level scene
// has no parent, so it takes the part itself either way.
QString Board::add_subscene(const QString& sid, bool inside)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return QString();
    QList<int> owner = where.path;
    if (!inside && where.parent)
        owner.removeLast();
    // The new part's depth is the length of its owner's path.
    if (owner.size() > MAX_PART_DEPTH)
        return QString();
    // Taken only after the refusals above, so a refused call adds no undo step.
    checkpoint(QCoreApplication::translate("Board", "Add part"));
    Json part = new_scene();
    const QString id = qs(part["id"]);
    Json& children = _scene_w(owner)["children"];
    if (!children.is_array())
        children = Json::array();
    children.push_back(std::move(part));
    return id;
}

// The parts live inside the record and go with it.
bool Board::delete_scene(const QString& sid)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return false;
    checkpoint(QCoreApplication::translate("Board", "Delete scene"));
    // Path and index are plain values, so they still hold after the checkpoint, which leaves the
    // order of scenes alone.
    _siblings_w(where.path).erase(static_cast<std::size_t>(where.index));
    return true;
}

// Swaps two siblings and leaves those between in place: moving A by 2 in A B C gives C B A. A
// scene never changes parent here.
bool Board::move_scene(const QString& sid, int delta)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return false;
    // Widened first, so that a large delta cannot overflow int.
    const long long target = static_cast<long long>(where.index) + delta;
    if (target < 0 || target >= static_cast<long long>(where.siblings->size()))
        return false;
    checkpoint(QCoreApplication::translate("Board", "Move scene"));
    Json& siblings = _siblings_w(where.path);
    std::swap(siblings[static_cast<std::size_t>(where.index)], siblings[static_cast<std::size_t>(target)]);
    return true;
}

// Takes no checkpoint, unlike the structural edits: a caller that wants the edit to be undoable
// calls checkpoint first. An unknown id changes nothing.
void Board::_set_text(const QString& sid, const char* field, const QString& text)
{
    const SceneLocation where = locate(sid);
    if (where)
        _scene_w(where.path)[field] = ss(text);
}
void Board::set_title(const QString& sid, const QString& text)
{
    _set_text(sid, "title", text);
}

void Board::set_notes(const QString& sid, const QString& text)
{
    _set_text(sid, "notes", text);
}

void Board::set_prompt(const QString& sid, const QString& text)
{
    _set_text(sid, "prompt", text);
}
