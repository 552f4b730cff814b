// Scene packs: a folder per scene with numbered copies of its picture files,
// notes.txt, prompt.txt and a sub-folder for each part that holds anything.
// This is the only place where the model copies picture files; the sources
// are only read. Every name written is made safe first, so nothing lands
// outside the pack folder.

#include "model/board.h"
#include "model/fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unordered_set>

namespace {

bool has_text(const Json& scene, const char* key)
{
    const Json* value = member(scene, key);
    return value && !qs(*value).trimmed().isEmpty();
}

bool holds_own_content(const Json& scene)
{
    const Json* main = member(scene, "main");
    if (main && main->is_string())
        return true;
    const Json* general = member(scene, "pictures");
    if (general && general->is_array() && !general->empty())
        return true;
    if (const Json* rows = member(scene, "slots"); rows && rows->is_object())
        for (const Json& row : *rows)
            if (row.is_array() && !row.empty())
                return true;
    return has_text(scene, "title") || has_text(scene, "notes") || has_text(scene, "prompt");
}

void write_text(const QString& path, QString text)
{
#ifdef Q_OS_WIN
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
#endif
    // A new file in the pack's own fresh folder, made anew (never through a
    // link) and removed again if the disk refuses it.
    write_synced(path, text.toUtf8());
}

bool is_empty_folder(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

bool Board::has_content(const Json& scene)
{
    if (holds_own_content(scene))
        return true;
    const Json* children = member(scene, "children");
    if (!children)
        return false;
    for (const Json* part : iter_scenes(*children))
        if (holds_own_content(*part))
            return true;
    return false;
}

QString Board::export_scene(const QString& sid, const QString& dest_root) const
{
    const SceneLocation where = locate(sid);
    return where ? _export(*where.scene, where.path, dest_root) : QString();
}

QString Board::_export(const Json& record, const QList<int>& path, const QString& dest_root) const
{
    const QString name = _name(record, path, true);
    // An empty folder of the pack's name is used; a folder with files, or a
    // link (a board folder received from elsewhere may hold one, pointing
    // anywhere), makes a new folder beside it.
    const QString wanted = QDir(dest_root).filePath(safe_name(name));
    const auto taken = [](const QString& path) {
        const QFileInfo info(path);
        return info.isSymLink() || (info.isDir() && !is_empty_folder(path));
    };
    QString pack = wanted;
    for (int n = 1; taken(pack); ++n)
        pack = wanted + QLatin1Char('_') + local_stamp() + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
    if (!QDir().mkpath(pack) || !QFileInfo(pack).isDir() || QFileInfo(pack).isSymLink())
        throw BoardFileError(QCoreApplication::translate("Board", "Cannot create the folder %1").arg(pack));
    const QDir folder(pack);

    // The pictures in prompt order, each with the tag of its first place.
    std::vector<std::pair<QString, QString>> order;
    const Json* main = member(record, "main");
    if (main && main->is_string())
        order.emplace_back(qs(*main), QStringLiteral("main"));
    for (const SlotRow& row : _slot_rows(record)) {
        const QString tag = safe_name(row.title.toLower(), 20);
        for (const QString& id : row.ids)
            order.emplace_back(id, tag);
    }
    for (const QString& id : to_qt(member(record, "pictures")))
        order.emplace_back(id, QStringLiteral("pic"));

    QStringList report;
    QSet<QString> done;
    int counter = 1;
    for (const auto& [id, tag] : order) {
        if (done.contains(id))
            continue;
        done.insert(id);
        const Json* picture = pic(id);
        if (!picture)
            continue;
        const Json* source_path = member(*picture, "path");
        const QString source = source_path ? qs(*source_path) : QString();
        if (!QFileInfo(source).isFile()) {
            report << QStringLiteral("MISSING  ") + source;
            continue;
        }
        const Json* title = member(*picture, "name");
        const QString file = QString::asprintf("%02d_", counter) + tag + QLatin1Char('_')
                             + safe_name(title ? qs(*title) : QString(), 60) + file_ext(source).toLower();
        copy_with_times(source, folder.filePath(file));
        report << QStringLiteral("%1  <-  %2").arg(file, source);
        ++counter;
    }

    QStringList notes{name, QString()};
    if (has_text(record, "notes"))
        notes << qs(record["notes"]).trimmed() << QString();
    notes << report;
    write_text(folder.filePath(QStringLiteral("notes.txt")), notes.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    if (has_text(record, "prompt"))
        write_text(folder.filePath(QStringLiteral("prompt.txt")), _picture_block(record, false));

    const Json* children = member(record, "children");
    if (children && children->is_array()) {
        for (std::size_t i = 0; i < children->size(); ++i) {
            const Json& part = (*children)[i];
            if (part.is_object() && has_content(part))
                _export(part, QList<int>(path) << static_cast<int>(i), pack);
        }
    }
    return pack;
}
