// The prompt with its numbered picture list, in the order in which the
// generator is to take the pictures, and where one picture is used.

#include "model/board.h"

#include <QCoreApplication>
#include <QFileInfo>

// A scene that is found gives text ending in one newline, even with no prompt and no pictures; an
// id without a scene gives an empty string, so a caller can tell the two apart.
QString Board::picture_block(const QString& sid, bool with_paths) const
{
    const Json* record = scene(sid);
    return record ? _picture_block(*record, with_paths) : QString();
}

QString Board::_picture_block(const Json& scene, bool with_paths) const
{
    const Json* record = &scene;
    QStringList lines;
    const Json* prompt = member(*record, "prompt");
    const QString text = prompt ? qs(*prompt).trimmed() : QString();
    // The empty second entry becomes a blank line between prompt and list; with no pictures after
    // it, the final trim takes it away.
    if (!text.isEmpty())
        lines << text << QString();

    // A picture's role is the title of the first area (in tab order) whose row holds it.
    const std::vector<SlotRow> rows = _slot_rows(*record);
    QHash<QString, QString> roles;
    for (const SlotRow& row : rows)
        for (const QString& id : row.ids)
            if (!roles.contains(id))
                roles.insert(id, row.title);
    const Json* main = member(*record, "main");
    const QString main_id = main && main->is_string() ? qs(*main) : QString();

    int n = 0;
    // Only ids with a record are numbered: if the second of three has none, the others become 1
    // and 2. A picture whose file is missing keeps its number.
    for (const QString& id : _all_ids(*record, rows)) {
        const Json* picture = pic(id);
        if (!picture)
            continue;
        const Json* name = member(*picture, "name");
        const QString path = pic_path(id);
        // The number is filled in before the name, so a name that itself contains %1 is left as it
        // is.
        QString entry = QStringLiteral("@Image %1  %2").arg(++n).arg(name ? qs(*name) : QString());
        if (id == main_id)
            entry += QStringLiteral(" (main picture)");
        else if (roles.contains(id))
            entry += QStringLiteral(" (%1)").arg(roles.value(id));
        if (!QFileInfo(path).isFile())
            entry += QStringLiteral("  [FILE MISSING]");
        if (with_paths)
            entry += QStringLiteral("\n    ") + path;
        lines << entry;
    }
    return lines.join(QLatin1Char('\n')).trimmed() + QLatin1Char('\n');
}

// The result runs from the tray through the library areas to the scenes and their parts.
QStringList Board::where_used(const QString& pid) const
{
    QStringList out;
    const std::string id = ss(pid);
    // A list that is absent or not an array counts as holding nothing.
    const auto holds = [&id](const Json* list) {
        if (!list || !list->is_array())
            return false;
        for (const Json& element : *list)
            if (element == id)
                return true;
        return false;
    };
    if (holds(member(data, "unsorted")))
        out << QCoreApplication::translate("Board", "Unsorted");
    const auto areas = categories();
    const Json* library = member(data, "library");
    for (const auto& [key, title] : areas)
        if (library && holds(member(*library, ss(key).c_str())))
            out << title;
    _walk_paths([&](const Json& record, const QList<int>& path) {
        const Json* main = member(record, "main");
        const Json* rows = member(record, "slots");
        // The first match ends the look at a record: a main picture that also stands in two rows
        // gives one entry, while one found only in those two rows gives two.
        if (main && *main == id) {
            out << _name(record, path, true) + QCoreApplication::translate("Board", " (main picture)");
        } else if (holds(member(record, "pictures"))) {
            out << _name(record, path, true);
        } else if (rows) {
            for (const auto& [key, title] : areas)
                if (holds(member(*rows, ss(key).c_str())))
                    out << QStringLiteral("%1 - %2").arg(_name(record, path, true), title);
        }
    });
    return out;
}
