#pragma once

// The states that the save loop writes, shared by the loop and the test that
// kills it. State n is recognisable as a whole: the board's name, the number of
// scenes, and the title and notes of every scene and of its first part all
// follow from n, and the notes grow and shrink with n so that the file size
// changes from one save to the next. A file that mixes two saves, or holds part
// of one, cannot pass for any state.

#include "model/board.h"

#include <QString>
#include <QStringList>

#include <tuple>
#include <utility>

namespace save_loop {

inline int scene_total(qint64 n)
{
    return 2 + static_cast<int>(n * 5 % 9);
}

inline QString title_for(qint64 n, int scene)
{
    return QStringLiteral("%1.%2").arg(n).arg(scene);
}

inline QString notes_for(qint64 n, int scene, bool part)
{
    const QString piece = QStringLiteral("%1:%2%3;").arg(n).arg(scene).arg(part ? QStringLiteral("p") : QString());
    return piece.repeated(1 + static_cast<int>((n * 37 + scene * 11) % 200));
}

inline QString name_for(qint64 n)
{
    return QStringLiteral("loop %1").arg(n);
}

// The ids of the top-level scenes and of the first part of each (empty when a
// scene has no part).
inline std::pair<QStringList, QStringList> top_scenes(const Board& board)
{
    QStringList tops;
    QStringList parts;
    board.walk([&](const Json& scene, const QList<int>& path) {
        if (path.size() == 1) {
            tops << qs(scene["id"]);
            parts << QString();
        } else if (path.size() == 2 && path.last() == 0) {
            parts.last() = qs(scene["id"]);
        }
    });
    return {tops, parts};
}

// Brings an open board to state n through the board's own operations.
inline void write_state(Board& board, qint64 n)
{
    auto [tops, parts] = top_scenes(board);
    while (tops.size() < scene_total(n)) {
        board.add_scene(1);
        std::tie(tops, parts) = top_scenes(board);
    }
    while (tops.size() > scene_total(n)) {
        board.delete_scene(tops.takeLast());
        parts.removeLast();
    }
    for (int i = 0; i < tops.size(); ++i) {
        if (parts[i].isEmpty())
            parts[i] = board.add_subscene(tops[i], true);
        board.set_title(tops[i], title_for(n, i));
        board.set_notes(tops[i], notes_for(n, i, false));
        board.set_notes(parts[i], notes_for(n, i, true));
    }
    board.data["name"] = ss(name_for(n));
}

// The n of a document that holds exactly one state, or -1 with the first
// disagreement in `why`.
inline qint64 state_of(const Json& doc, QString* why = nullptr)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return qint64(-1);
    };
    const Json* name = member(doc, "name");
    const QString text = name ? qs(*name) : QString();
    if (!text.startsWith(QLatin1String("loop ")))
        return fail(QStringLiteral("the name is \"%1\"").arg(text));
    bool number = false;
    const qint64 n = text.mid(5).toLongLong(&number);
    if (!number || n < 0)
        return fail(QStringLiteral("the name is \"%1\"").arg(text));
    const Json* scenes = member(doc, "scenes");
    if (!scenes || !scenes->is_array() || static_cast<int>(scenes->size()) != scene_total(n))
        return fail(QStringLiteral("state %1 with %2 scenes").arg(n).arg(scenes ? static_cast<qint64>(scenes->size()) : -1));
    for (int i = 0; i < scene_total(n); ++i) {
        const Json& scene = (*scenes)[static_cast<std::size_t>(i)];
        const Json* title = member(scene, "title");
        const Json* notes = member(scene, "notes");
        const Json* children = member(scene, "children");
        const Json* part = children && children->is_array() && !children->empty() ? &(*children)[0] : nullptr;
        const Json* part_notes = part ? member(*part, "notes") : nullptr;
        if (!title || qs(*title) != title_for(n, i))
            return fail(QStringLiteral("state %1, scene %2 has another title").arg(n).arg(i));
        if (!notes || qs(*notes) != notes_for(n, i, false))
            return fail(QStringLiteral("state %1, scene %2 has other notes").arg(n).arg(i));
        if (!part_notes || qs(*part_notes) != notes_for(n, i, true))
            return fail(QStringLiteral("state %1, the first part of scene %2 has other notes").arg(n).arg(i));
    }
    return n;
}

} // namespace save_loop
