// Finding moved pictures again. Pictures are linked by path, so a renamed
// folder or a board carried to another computer leaves every picture missing;
// a search under one folder finds them again by file name, telling files of
// the same name apart by their size and time and then by how much of the old
// path they share. The folder is walked once and looked up by name, so the
// cost is the files walked plus the missing pictures, never their product.

#include "model/board.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

struct Candidate
{
    QString path;
    qint64 size = 0;
    double modified = 0;
};

struct Missing
{
    QString pid;
    QString path;
    std::optional<qint64> size;
    std::optional<double> modified;
};

Qt::CaseSensitivity path_case()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QString name_key(const QString& name)
{
    return path_case() == Qt::CaseInsensitive ? name.toLower() : name;
}

QStringList path_parts(const QString& path)
{
    return QDir::fromNativeSeparators(QDir::cleanPath(path)).split(QLatin1Char('/'));
}

// How many path components, from the file name up, two paths share.
int common_tail(const QStringList& a, const QStringList& b)
{
    int n = 0;
    while (n < a.size() && n < b.size()
           && QString::compare(a[a.size() - 1 - n], b[b.size() - 1 - n], path_case()) == 0)
        ++n;
    return n;
}

bool is_folder_link(const QFileInfo& info)
{
#ifdef Q_OS_WIN
    return info.isSymLink() || info.isJunction();
#else
    return info.isSymLink();
#endif
}

// Every file under root whose name is wanted, by name. Links to folders are
// not entered, so a link back to a parent cannot make the walk go round; a
// folder that cannot be read is noted and passed by.
QHash<QString, std::vector<Candidate>> walk_for(const QString& root, const QSet<QString>& wanted, QStringList& unreadable,
                                                const std::atomic_bool* stop)
{
    QHash<QString, std::vector<Candidate>> found;
    std::vector<QString> stack{root};
    while (!stack.empty()) {
        if (stop && stop->load())
            return {};
        const QString folder = stack.back();
        stack.pop_back();
        QDir dir(folder);
        if (!dir.isReadable()) {
            unreadable << QDir::toNativeSeparators(folder);
            continue;
        }
        const QFileInfoList entries = dir.entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        // Sub-folders go on the stack in reverse, so they are walked in name order.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const QFileInfo& entry = *it;
            if (entry.isDir()) {
                if (!is_folder_link(entry))
                    stack.push_back(entry.filePath());
                continue;
            }
            const QString key = name_key(entry.fileName());
            if (entry.isFile() && wanted.contains(key))
                found[key].push_back({entry.filePath(), entry.size(),
                                      static_cast<double>(entry.lastModified().toMSecsSinceEpoch()) / 1000.0});
        }
    }
    // The entries were seen last to first: put each list back in walk order.
    for (auto& list : found)
        std::reverse(list.begin(), list.end());
    return found;
}

bool same_file_facts(const Missing& missing, const Candidate& candidate)
{
    // Copies to another file system may round the time to two seconds.
    return missing.size && missing.modified && *missing.size == candidate.size
           && std::fabs(*missing.modified - candidate.modified) <= 2.0;
}

} // namespace

QStringList Board::missing_pictures() const
{
    QStringList out;
    const QSet<QString> used = references();
    const Json* registry = member(data, "pictures");
    if (!registry || !registry->is_object())
        return out;
    for (auto it = registry->begin(); it != registry->end(); ++it) {
        const QString pid = qs(it.key());
        const Json* path = member(it.value(), "path");
        if (used.contains(pid) && path && path->is_string() && !QFileInfo(qs(*path)).isFile())
            out << pid;
    }
    return out;
}

RelinkPlan Board::find_missing(const QString& search_folder, const std::atomic_bool* stop) const
{
    RelinkPlan plan;
    std::vector<Missing> missing;
    QSet<QString> wanted;
    for (const QString& pid : missing_pictures()) {
        const Json& record = *pic(pid);
        Missing entry{pid, pic_path(pid), std::nullopt, std::nullopt};
        if (const Json* size = member(record, "size"); size && size->is_number_integer())
            entry.size = size->get<std::int64_t>();
        if (const Json* modified = member(record, "modified"); modified && modified->is_number())
            entry.modified = modified->get<double>();
        wanted.insert(name_key(QFileInfo(entry.path).fileName()));
        missing.push_back(std::move(entry));
    }
    plan.missing = static_cast<int>(missing.size());
    if (missing.empty())
        return plan;

    // A file that some picture already uses is never given to another one.
    PathIndex taken = _path_index();
    const QHash<QString, std::vector<Candidate>> found = walk_for(search_folder, wanted, plan.unreadable, stop);
    if (stop && stop->load()) {
        plan.stopped = true;
        plan.unreadable.clear();
        return plan;
    }

    std::vector<bool> done(missing.size(), false);
    for (std::size_t i = 0; i < missing.size(); ++i) {
        const Missing& picture = missing[i];
        const auto list = found.constFind(name_key(QFileInfo(picture.path).fileName()));
        if (list == found.constEnd())
            continue;
        const QStringList old_parts = path_parts(picture.path);
        const Candidate* best = nullptr;
        std::pair<int, int> best_score{-1, -1};
        for (const Candidate& candidate : *list) {
            if (taken.contains(path_key(candidate.path)))
                continue;
            const std::pair<int, int> score{same_file_facts(picture, candidate) ? 1 : 0,
                                            common_tail(old_parts, path_parts(candidate.path))};
            // The first in walk order wins a tie.
            if (score > best_score) {
                best_score = score;
                best = &candidate;
            }
        }
        if (!best)
            continue;
        const QString path = absolute_path(best->path);
        taken.insert(path_key(path), picture.pid);
        plan.found.emplace_back(picture.pid, path);
        done[i] = true;
    }

    // A whole folder moved: when every picture found moved from one old folder
    // to one new one, the others under the old folder are looked for under the
    // new one too, even outside the search folder.
    std::optional<std::pair<QStringList, QStringList>> move;
    bool one_move = !plan.found.empty();
    for (std::size_t i = 0, f = 0; i < missing.size() && one_move; ++i) {
        if (!done[i])
            continue;
        const QStringList old_parts = path_parts(missing[i].path);
        const QStringList new_parts = path_parts(plan.found[f++].second);
        const int tail = common_tail(old_parts, new_parts);
        const std::pair<QStringList, QStringList> prefixes{old_parts.mid(0, old_parts.size() - tail),
                                                           new_parts.mid(0, new_parts.size() - tail)};
        if (!move)
            move = prefixes;
        else if (*move != prefixes)
            one_move = false;
    }
    if (one_move && move && !move->first.isEmpty()) {
        const auto& [from, to] = *move;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            if (done[i])
                continue;
            const QStringList parts = path_parts(missing[i].path);
            if (parts.size() <= from.size())
                continue;
            bool under = true;
            for (qsizetype k = 0; k < from.size() && under; ++k)
                under = QString::compare(parts[k], from[k], path_case()) == 0;
            if (!under)
                continue;
            const QString path = absolute_path((to + parts.mid(from.size())).join(QLatin1Char('/')));
            if (!QFileInfo(path).isFile() || taken.contains(path_key(path)))
                continue;
            taken.insert(path_key(path), missing[i].pid);
            plan.found.emplace_back(missing[i].pid, path);
            done[i] = true;
        }
    }
    for (std::size_t i = 0; i < missing.size(); ++i)
        if (!done[i])
            plan.not_found << missing[i].path;
    return plan;
}

int Board::relink(const RelinkPlan& plan)
{
    int count = 0;
    bool checkpointed = false;
    for (const auto& [pid, path] : plan.found) {
        if (!pic(pid))
            continue;
        if (!checkpointed) {
            checkpoint();
            checkpointed = true;
        }
        Json& record = data["pictures"][ss(pid)];
        record["path"] = ss(path);
        const QFileInfo info(path);
        // Only facts the record already carried are renewed: a board that
        // never had them keeps its records as they were, apart from the path.
        if (record.contains("size"))
            record["size"] = static_cast<std::int64_t>(info.size());
        if (record.contains("modified"))
            record["modified"] = static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
        ++count;
    }
    return count;
}
