// Library areas. An area lives in three places at once: its list in `library`,
// its record (key and title) in `library_tabs`, whose order is the tab order,
// and one row in every scene's `slots`. Keys never change; titles do.

#include "model/board.h"

#include <unordered_set>

#include <QCoreApplication>

namespace {

// Appends to list each id of `ids`, in order, that the list does not hold yet.
void append_missing(Json& list, const Json& ids)
{
    if (!list.is_array())
        list = Json::array();
    std::unordered_set<std::string> present;
    for (const Json& id : list)
        if (id.is_string())
            present.insert(id.get_ref<const std::string&>());
    if (ids.is_array())
        for (const Json& id : ids)
            if (id.is_string() && present.insert(id.get_ref<const std::string&>()).second)
                list.push_back(id);
}

} // namespace

std::vector<std::pair<QString, QString>> Board::categories() const
{
    std::vector<std::pair<QString, QString>> out;
    const Json* tabs = member(data, "library_tabs");
    if (!tabs || !tabs->is_array())
        return out;
    for (const Json& area : *tabs) {
        const Json* key = member(area, "key");
        const Json* title = member(area, "title");
        if (key && key->is_string())
            out.emplace_back(qs(*key), title ? qs(*title) : QString());
    }
    return out;
}

QString Board::category_title(const QString& key) const
{
    for (const auto& [area, title] : categories())
        if (area == key)
            return title;
    return key;
}

QString Board::add_category(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString base;
    bool gap = false;
    for (const QChar c : trimmed.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            if (gap && !base.isEmpty())
                base += QLatin1Char('_');
            base += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (base.isEmpty())
        base = QStringLiteral("area");
    const Json* library = member(data, "library");
    QString key = base;
    for (int n = 2; library && library->contains(ss(key)); ++n)
        key = QStringLiteral("%1_%2").arg(base).arg(n);

    checkpoint(QCoreApplication::translate("Board", "Add area"));
    data["library"][ss(key)] = Json::array();
    Json record = Json::object();
    record["key"] = ss(key);
    record["title"] = ss(trimmed);
    data["library_tabs"].push_back(std::move(record));
    return key;
}

bool Board::rename_category(const QString& key, const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return false;
    const Json* tabs = member(data, "library_tabs");
    if (!tabs || !tabs->is_array())
        return false;
    const std::string wanted = ss(key);
    for (std::size_t i = 0; i < tabs->size(); ++i) {
        const Json* area_key = member((*tabs)[i], "key");
        if (area_key && *area_key == wanted) {
            checkpoint(QCoreApplication::translate("Board", "Rename area"));
            data["library_tabs"][i]["title"] = ss(trimmed);
            return true;
        }
    }
    return false;
}

bool Board::remove_category(const QString& key)
{
    const std::string wanted = ss(key);
    const Json* library = member(data, "library");
    const Json* tabs = member(data, "library_tabs");
    if (!library || !library->contains(wanted) || !tabs || !tabs->is_array() || tabs->size() <= 1)
        return false;
    checkpoint(QCoreApplication::translate("Board", "Remove area"));

    // The area's pictures go to the end of the tray, unless already there.
    const Json area = data["library"][wanted];
    data["library"].erase(wanted);
    append_missing(data["unsorted"], area);

    // Each scene's row for the area goes to the end of its general row. The
    // scenes are found first and changed afterwards: changing the document
    // moves records that a walk in progress would still point at.
    std::vector<QList<int>> holders;
    _walk_paths([&](const Json& scene, const QList<int>& path) {
        const Json* rows = member(scene, "slots");
        if (rows && rows->contains(wanted))
            holders.push_back(path);
    });
    for (const QList<int>& path : holders) {
        Json& record = _scene_w(path);
        const Json row = record["slots"][wanted];
        record["slots"].erase(wanted);
        append_missing(record["pictures"], row);
    }

    Json kept = Json::array();
    for (const Json& area_record : *member(data, "library_tabs")) {
        const Json* area_key = member(area_record, "key");
        if (!area_key || *area_key != wanted)
            kept.push_back(area_record);
    }
    data["library_tabs"] = std::move(kept);
    return true;
}
