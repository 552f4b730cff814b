// Makes a document read from disk safe to use: older versions wrote fewer
// members, and people edit board files by hand. Nothing here fails or asks;
// what cannot be used is replaced or dropped, and unknown members stay.

#include "model/board.h"

#include <QFileInfo>

#include <algorithm>
#include <unordered_set>

namespace {

bool is_nonempty_string(const Json& value)
{
    return value.is_string() && !value.get_ref<const std::string&>().empty();
}

// A known list: string elements only, each id once, each registered. Most
// lists are sound already and are left as they are, without a rebuild.
void make_known(Json& value, const Json& registry)
{
    if (!value.is_array()) {
        value = Json::array();
        return;
    }
    std::unordered_set<std::string> seen;
    seen.reserve(value.size());
    bool sound = true;
    for (const Json& element : value) {
        if (!element.is_string() || !registry.contains(element.get_ref<const std::string&>())
            || !seen.insert(element.get_ref<const std::string&>()).second) {
            sound = false;
            break;
        }
    }
    if (sound)
        return;
    Json out = Json::array();
    seen.clear();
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

} // namespace

void Board::_repair()
{
    if (!data.is_object())
        data = Json::object();

    // 1. Name.
    if (!is_nonempty_string(data["name"]))
        data["name"] = ss(_folder_name());

    // References into an object die when a key is added to it, so each step
    // looks its members up afresh.

    // 2. Registry.
    {
        Json& registry = owned(data["pictures"]);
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

    // 3. Tray.
    {
        Json& tray = data["unsorted"]; // added first: adding moves the registry
        make_known(tray, data["pictures"]);
    }

    // 4. Scenes: objects only.
    keep_objects(data, "scenes");

    // 5. Library lists.
    {
        Json& library = owned(data["library"]);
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
    // parts are visited, since its list of parts is cleaned on the way.
    const Json& registry = data["pictures"];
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
            Json& rows = owned(record["slots"]);
            if (!rows.is_object())
                rows = Json::object();
            for (auto& row : rows)
                make_known(row, registry);
        }
        Json& children = record["children"];
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(&*it);
    }
}
