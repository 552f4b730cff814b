// Makes a document read from disk safe to use: older versions wrote fewer
// members, and people edit board files by hand. Nothing here fails or asks;
// what cannot be used is replaced or dropped, and unknown members stay.

#include "model/board.h"
#include "model/fileops.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

bool is_nonempty_string(const Json& value)
{
    return value.is_string() && !value.get_ref<const std::string&>().empty();
}

// The registry places that sound lists refer to, marked while repair checks
// them. When every list on the board was sound as read, the marks are all its
// references, and finding the pictures nothing uses takes no walk of its own.
struct Uses
{
    std::vector<bool> used;
    // False once a list was not sound, or was not looked at: the marks then
    // tell nothing.
    bool whole = true;

    void mark(std::size_t pos) { used[pos] = true; }
};

// A known list: string elements only, each id once, each registered. Its
// places are marked in `uses` when it is.
bool is_known(const Json& value, const Json& registry, Uses* uses = nullptr)
{
    if (!value.is_array())
        return false;
    const auto* records = registry.is_object() ? registry.get_ptr<const Json::object_t*>() : nullptr;
    if (!records)
        return value.empty();
    // Most lists are a scene's row of a few pictures: their repeats are found
    // by looking back along the list, without anything made for each of the
    // tens of thousands of lists a long board holds. A longer list gathers
    // the places in the registry that the look-ups give, and sorted, a repeat
    // stands beside its twin: no id is copied, and the work follows the
    // list's length, not the registry's.
    constexpr std::size_t FEW = 16;
    const bool few = value.size() <= FEW;
    std::vector<std::size_t> places;
    if (!few)
        places.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& element = value[i];
        if (!element.is_string())
            return false;
        const auto& id = element.get_ref<const std::string&>();
        const auto pos = records->position(id);
        if (pos == Json::object_t::npos)
            return false;
        if (few) {
            for (std::size_t j = 0; j < i; ++j)
                if (value[j].get_ref<const std::string&>() == id)
                    return false;
            // A list found unsound later leaves `uses` not whole: a mark
            // made on the way does no harm.
            if (uses)
                uses->mark(pos);
        } else {
            places.push_back(pos);
        }
    }
    std::sort(places.begin(), places.end());
    if (std::adjacent_find(places.begin(), places.end()) != places.end())
        return false;
    if (uses)
        for (const std::size_t pos : places)
            uses->mark(pos);
    return true;
}

// Makes a list a known list. Most lists are sound already and are left as they
// are, without a rebuild.
void make_known(Json& value, const Json& registry, Uses* uses = nullptr)
{
    if (!value.is_array()) {
        if (uses)
            uses->whole = false;
        value = Json::array();
        return;
    }
    if (is_known(value, registry, uses))
        return;
    if (uses)
        uses->whole = false;
    std::unordered_set<std::string> seen;
    Json out = Json::array();
    for (const Json& element : value) {
        if (!element.is_string())
            continue;
        const auto& id = element.get_ref<const std::string&>();
        if (registry.contains(id) && seen.insert(id).second)
            out.push_back(element);
    }
    value = std::move(out);
}

void make_text(Json& record, const char* key)
{
    Json& value = record[key];
    if (!value.is_string())
        value = "";
}

// Objects only, in order; anything else becomes [].
void keep_objects(Json& record, const char* key)
{
    Json& value = record[key];
    if (!value.is_array()) {
        value = Json::array();
        return;
    }
    Json kept = Json::array();
    for (Json& element : value)
        if (element.is_object())
            kept.push_back(std::move(element));
    value = std::move(kept);
}

QString derived_title(const QString& key)
{
    QString title = key;
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool after_letter = false;
    for (QChar& c : title) {
        if (c.isLetter()) {
            c = after_letter ? c.toLower() : c.toUpper();
            after_letter = true;
        } else {
            after_letter = false;
        }
    }
    return title;
}

std::string key_title(const std::string& key)
{
    const QString k = qs(key);
    for (const auto& [builtin, title] : CATEGORIES)
        if (builtin == k)
            return ss(title);
    return ss(derived_title(k));
}

bool has_visible_text(const Json& value)
{
    return value.is_string() && !qs(value).trimmed().isEmpty();
}

// Whether step 7 of repair would leave every scene and part as it is.
bool scenes_sound(const Json& top, const Json& registry, Uses* uses)
{
    // The ids stay in the document while this looks: they are not copied.
    std::unordered_set<std::string_view> seen;
    const auto* records = registry.get_ptr<const Json::object_t*>();
    std::vector<const Json*> stack;
    for (const Json& record : top)
        stack.push_back(&record);
    while (!stack.empty()) {
        const Json& record = *stack.back();
        stack.pop_back();
        if (!record.is_object())
            return false;
        const Json* id = member(record, "id");
        if (!id || !is_nonempty_string(*id) || !seen.insert(id->get_ref<const std::string&>()).second)
            return false;
        for (const char* text : {"title", "notes", "prompt"}) {
            const Json* value = member(record, text);
            if (!value || !value->is_string())
                return false;
        }
        const Json* main = member(record, "main");
        if (!main)
            return false;
        if (main->is_string()) {
            const auto pos = records ? records->position(main->get_ref<const std::string&>()) : Json::object_t::npos;
            if (pos == Json::object_t::npos)
                return false;
            if (uses)
                uses->mark(pos);
        } else if (!main->is_null()) {
            return false;
        }
        const Json* pictures = member(record, "pictures");
        if (!pictures || !is_known(*pictures, registry, uses))
            return false;
        const Json* rows = member(record, "slots");
        if (!rows || !rows->is_object())
            return false;
        for (const Json& row : *rows)
            if (!is_known(row, registry, uses))
                return false;
        const Json* children = member(record, "children");
        if (!children || !children->is_array())
            return false;
        for (const Json& child : *children)
            stack.push_back(&child);
    }
    return true;
}

// Whether a value carries anything a person wrote or chose: null and empty
// texts, lists and records replaced by repair lose nothing.
bool holds_something(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return false;
    case Json::value_t::string:
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    default:
        return true;
    }
}

// One step of a path into the document: a member's key, or an element's
// position when key is null.
struct Step
{
    const std::string* key;
    std::size_t index;
};

std::string path_text(const std::vector<Step>& path)
{
    std::string out;
    for (const Step& step : path) {
        if (step.key) {
            if (!out.empty())
                out += '.';
            out += *step.key;
        } else {
            out += '[' + std::to_string(step.index) + ']';
        }
    }
    return out;
}

// Collects where `after` no longer holds what `before` held, as paths such as
// scenes[0].children. Records that repair did not touch still share storage
// with `before`, and the path is only spelled out where something was lost, so
// a sound board costs one walk without allocations.
void find_losses(const Json& before, const Json& after, std::vector<Step>& path, std::vector<std::string>& out)
{
    if (same_storage(before, after) || !holds_something(before))
        return;
    if (before.type() != after.type()) {
        out.push_back(path_text(path));
        return;
    }
    if (before.is_object()) {
        for (auto it = before.begin(); it != before.end(); ++it) {
            path.push_back({&it.key(), 0});
            const auto found = after.find(it.key());
            if (found == after.end()) {
                if (holds_something(it.value()))
                    out.push_back(path_text(path));
            } else {
                find_losses(it.value(), *found, path, out);
            }
            path.pop_back();
        }
        return;
    }
    if (before.is_array()) {
        // A list that lost elements is reported as a whole: positions after
        // the first dropped element no longer line up.
        if (before.size() != after.size()) {
            out.push_back(path_text(path));
            return;
        }
        for (std::size_t i = 0; i < before.size(); ++i) {
            const Json& was = before[i];
            const Json& is = after[i];
            if (!was.is_structured() && was == is)
                continue;
            path.push_back({nullptr, i});
            find_losses(was, is, path, out);
            path.pop_back();
        }
        return;
    }
    if (before != after)
        out.push_back(path_text(path));
}

} // namespace

QStringList Board::_repair_findings(const QStringList& doubled)
{
    // An O(1) copy: objects share their storage until repair changes them.
    const Json before = data;
    const std::optional<std::vector<bool>> uses = _repair();
    std::vector<std::string> lost;
    std::vector<Step> path;
    find_losses(before, data, path, lost);
    QStringList found;
    for (const QString& key : doubled)
        found << QCoreApplication::translate("Board", "%1 (given twice; the last one was kept)").arg(key);
    for (const std::string& where : lost)
        found << qs(where);
    // A board this program saved never holds a picture that nothing uses: one
    // that does was edited by hand or damaged, and the next save drops them.
    std::size_t count = 0;
    const std::size_t unused = uses ? static_cast<std::size_t>(std::count(uses->begin(), uses->end(), false))
                                    : _used_pictures(data, count).size() - count;
    if (unused > 0)
        found << QCoreApplication::translate("Board", "pictures (%1 that nothing on the board uses; the next save drops them)").arg(unused);
    return found;
}

void Board::_repair_keeping_trace(const QString& file, const QStringList& doubled)
{
    repairs = _repair_findings(doubled);
    if (repairs.isEmpty())
        return;
    // The next save replaces the file and then its backup: the bytes as they
    // were are kept under a name of their own first.
    repaired_aside = set_aside(file, file + QStringLiteral(".before-repair-") + local_stamp());
}

std::optional<std::vector<bool>> Board::_repair()
{
    if (!data.is_object())
        data = Json::object();

    // 1. Name.
    if (!is_nonempty_string(data["name"]))
        data["name"] = ss(_folder_name());

    // References into an object die when a key is added to it, so each step
    // looks its members up afresh.

    // 2. Registry. Checked without a change first: a look for writing gives
    // shared records storage of their own, and on a sound board of thousands of
    // pictures that copying is the whole cost of repair.
    const auto registry_sound = [](const Json& registry) {
        return registry.is_object() && std::all_of(registry.begin(), registry.end(), [](const Json& record) {
                   const Json* path = member(record, "path");
                   const Json* name = member(record, "name");
                   return path && is_nonempty_string(*path) && name && is_nonempty_string(*name);
               });
    };
    if (const Json* given = member(data, "pictures"); !given || !registry_sound(*given)) {
        Json& registry = data["pictures"];
        const auto usable = [](const Json& record) {
            const Json* path = member(record, "path");
            return path && is_nonempty_string(*path);
        };
        const auto name_it = [](Json& record) {
            const Json* name = member(record, "name");
            if (!name || !is_nonempty_string(*name))
                record["name"] = ss(file_stem(qs(record["path"])));
        };
        if (!registry.is_object()) {
            registry = Json::object();
        } else if (std::all_of(registry.begin(), registry.end(), usable)) {
            for (Json& record : registry)
                name_it(record);
        } else {
            Json kept = Json::object();
            for (auto it = registry.begin(); it != registry.end(); ++it) {
                if (!usable(it.value()))
                    continue;
                name_it(it.value());
                kept[it.key()] = std::move(it.value());
            }
            registry = std::move(kept);
        }
    }

    // From here on the registry stays as it is: its places hold.
    Uses uses;
    uses.used.assign(data["pictures"].size(), false);

    // 3. Tray.
    {
        Json& tray = data["unsorted"]; // added first: adding moves the registry
        make_known(tray, data["pictures"], &uses);
    }

    // 4. Scenes: objects only.
    keep_objects(data, "scenes");

    // 5. Library lists.
    const auto library_sound = [&uses](const Json& library, const Json& registry) {
        return library.is_object() && std::all_of(library.begin(), library.end(), [&](const Json& list) {
                   return is_known(list, registry, &uses);
               });
    };
    if (const Json* given = member(data, "library"); !given || !library_sound(*given, data["pictures"])) {
        uses.whole = false;
        Json& library = data["library"];
        if (!library.is_object())
            library = Json::object();
        const Json& registry = data["pictures"];
        for (auto& list : library)
            make_known(list, registry);
    }

    // 6. Areas: library and library_tabs end up naming the same keys.
    {
        Json tabs = Json::array();
        Json& given = data["library_tabs"];
        if (given.is_array())
            for (Json& record : given)
                if (record.is_object() && record.contains("key") && is_nonempty_string(record["key"]))
                    tabs.push_back(std::move(record));
        Json& library = data["library"];
        if (tabs.empty()) {
            for (const auto& [key, title] : CATEGORIES)
                if (!library.contains(ss(key)))
                    library[ss(key)] = Json::array();
            for (auto it = library.begin(); it != library.end(); ++it) {
                Json record = Json::object();
                record["key"] = it.key();
                record["title"] = key_title(it.key());
                tabs.push_back(std::move(record));
            }
        }
        Json areas = Json::array();
        std::unordered_set<std::string> area_keys;
        for (Json& record : tabs) {
            const std::string key = record["key"].get<std::string>();
            if (!area_keys.insert(key).second)
                continue;
            if (!library.contains(key))
                library[key] = Json::array();
            if (!has_visible_text(record["title"]))
                record["title"] = key_title(key);
            areas.push_back(std::move(record));
        }
        for (auto it = library.begin(); it != library.end(); ++it) {
            if (area_keys.insert(it.key()).second) {
                Json record = Json::object();
                record["key"] = it.key();
                record["title"] = key_title(it.key());
                areas.push_back(std::move(record));
            }
        }
        data["library_tabs"] = std::move(areas);
    }

    // 7. Scenes and parts, in document order: a scene is made sound before its
    // parts are visited, since its list of parts is cleaned on the way. A tree
    // that is sound throughout is left alone, unshared.
    const Json& registry = data["pictures"];
    if (scenes_sound(data["scenes"], registry, &uses))
        return uses.whole ? std::optional(std::move(uses.used)) : std::nullopt;
    std::unordered_set<std::string> seen;
    std::vector<Json*> stack;
    Json& top = data["scenes"];
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        Json& record = *stack.back();
        stack.pop_back();
        {
            Json& id = record["id"];
            if (!is_nonempty_string(id) || seen.count(id.get_ref<const std::string&>()))
                id = ss(new_id());
            seen.insert(id.get_ref<const std::string&>());
        }
        make_text(record, "title");
        make_text(record, "notes");
        make_text(record, "prompt");
        {
            Json& main = record["main"];
            if (!main.is_string() || !registry.contains(main.get_ref<const std::string&>()))
                main = nullptr;
        }
        make_known(record["pictures"], registry);
        keep_objects(record, "children");
        {
            Json& rows = record["slots"];
            if (!rows.is_object())
                rows = Json::object();
            for (auto& row : rows)
                make_known(row, registry);
        }
        Json& children = record["children"];
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(&*it);
    }
    return std::nullopt;
}
