// The scene tree: finding scenes by id, their labels and names, and the
// structural and text edits. There is no index by id: every look-up walks the
// tree, so undo and redo, which swap the whole document, never leave a stale one.
// The walks keep their own stack, so a deeply nested file cannot overflow ours.

#include "model/board.h"

namespace {

template <class J>
std::vector<J*> walk(J& list)
{
    std::vector<J*> out;
    if (!list.is_array())
        return out;
    std::vector<J*> stack;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        J* scene = stack.back();
        stack.pop_back();
        if (!scene->is_object())
            continue;
        out.push_back(scene);
        const auto children = scene->find("children");
        if (children != scene->end() && children->is_array())
            for (auto it = children->rbegin(); it != children->rend(); ++it)
                stack.push_back(&*it);
    }
    return out;
}

bool has_id(const Json& scene, const std::string& id)
{
    if (!scene.is_object())
        return false;
    const auto it = scene.find("id");
    return it != scene.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

} // namespace

std::vector<Json*> Board::iter_scenes()
{
    if (!data.is_object())
        return {};
    const auto top = data.find("scenes");
    return top == data.end() ? std::vector<Json*>{} : walk(*top);
}

std::vector<Json*> Board::iter_scenes(Json& list)
{
    return walk(list);
}

std::vector<const Json*> Board::iter_scenes() const
{
    if (!data.is_object())
        return {};
    const auto top = data.find("scenes");
    return top == data.end() ? std::vector<const Json*>{} : walk(*top);
}

SceneLocation Board::locate(const QString& sid)
{
    if (sid.isEmpty() || !data.is_object())
        return {};
    const auto top = data.find("scenes");
    if (top == data.end() || !top->is_array())
        return {};
    const std::string id = ss(sid);
    struct Frame
    {
        Json* list;
        std::size_t next;
        Json* parent;
    };
    std::vector<Frame> frames{{&*top, 0, nullptr}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.list->size()) {
            frames.pop_back();
            continue;
        }
        const std::size_t i = frame.next++;
        Json& candidate = (*frame.list)[i];
        if (has_id(candidate, id)) {
            SceneLocation where;
            where.scene = &candidate;
            where.siblings = frame.list;
            where.index = static_cast<int>(i);
            where.parent = frame.parent;
            for (const Frame& f : frames)
                where.path.append(static_cast<int>(f.next - 1));
            return where;
        }
        if (!candidate.is_object())
            continue;
        const auto children = candidate.find("children");
        if (children != candidate.end() && children->is_array() && !children->empty())
            frames.push_back({&*children, 0, &candidate});
    }
    return {};
}

Json* Board::scene(const QString& sid)
{
    return locate(sid).scene;
}

const Json* Board::scene(const QString& sid) const
{
    return const_cast<Board*>(this)->locate(sid).scene;
}

Json* Board::top_level_of(const QString& sid)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return nullptr;
    return &data["scenes"][static_cast<std::size_t>(where.path.first())];
}

Json* Board::parent_of(const QString& sid)
{
    return locate(sid).parent;
}

std::pair<Json*, std::vector<Json*>> Board::parts_of(const QString& sid)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return {nullptr, {}};
    Json* anchor = where.parent ? where.parent : where.scene;
    std::vector<Json*> parts;
    const auto children = anchor->find("children");
    if (children != anchor->end() && children->is_array())
        for (Json& part : *children)
            parts.push_back(&part);
    return {anchor, parts};
}

int Board::depth(const QString& sid) const
{
    const SceneLocation where = const_cast<Board*>(this)->locate(sid);
    return where ? static_cast<int>(where.path.size()) - 1 : -1;
}

QString Board::label(const QString& sid) const
{
    const SceneLocation where = const_cast<Board*>(this)->locate(sid);
    if (!where)
        return QStringLiteral("?");
    QString out;
    for (qsizetype level = 0; level < where.path.size(); ++level) {
        const int index = where.path[level];
        out += level % 2 == 0 ? QString::number(index + 1) : letters(index);
    }
    return out;
}

QString Board::display_name(const QString& sid, bool long_) const
{
    const SceneLocation where = const_cast<Board*>(this)->locate(sid);
    if (!where)
        return QStringLiteral("?");
    const QString text = label(sid);
    QString out = (long_ || where.path.size() == 1) ? QStringLiteral("Scene ") + text : text;
    const QString title = qs(where.scene->value("title", Json()));
    if (!title.isEmpty())
        out += QStringLiteral(" - ") + title;
    return out;
}

QString Board::add_scene(int subscenes)
{
    checkpoint();
    Json scene = new_scene();
    for (int i = 0; i < subscenes; ++i)
        scene["children"].push_back(new_scene());
    const QString id = qs(scene["id"]);
    Json& top = data["scenes"];
    if (!top.is_array())
        top = Json::array();
    top.push_back(std::move(scene));
    return id;
}

QString Board::add_subscene(const QString& sid, bool inside)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return QString();
    // The snapshot is a copy; the live document and its pointers are untouched.
    checkpoint();
    Json* owner = (inside || !where.parent) ? where.scene : where.parent;
    Json part = new_scene();
    const QString id = qs(part["id"]);
    Json& children = (*owner)["children"];
    if (!children.is_array())
        children = Json::array();
    children.push_back(std::move(part));
    return id;
}

bool Board::delete_scene(const QString& sid)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return false;
    checkpoint();
    where.siblings->erase(static_cast<std::size_t>(where.index));
    return true;
}

bool Board::move_scene(const QString& sid, int delta)
{
    const SceneLocation where = locate(sid);
    if (!where)
        return false;
    const long long target = static_cast<long long>(where.index) + delta;
    if (target < 0 || target >= static_cast<long long>(where.siblings->size()))
        return false;
    checkpoint();
    std::swap((*where.siblings)[static_cast<std::size_t>(where.index)],
              (*where.siblings)[static_cast<std::size_t>(target)]);
    return true;
}

void Board::_set_text(const QString& sid, const char* field, const QString& text)
{
    if (Json* record = scene(sid))
        (*record)[field] = ss(text);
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
