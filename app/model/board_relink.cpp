// Finding moved pictures again. Pictures are linked by path, so a renamed
// folder or a board carried to another computer leaves every picture missing;
// a search under one folder finds them again by file name. Names are reused
// everywhere (generators and cameras number their files the same way in every
// folder), so a name alone proves little: a picture whose size was noted is
// only matched by a file of that size, size and time together beat size
// alone, and then the longest shared tail of the path decides. Files the facts
// cannot tell apart are shown to the user, never picked: a wrong link is
// believed and saved, and the evidence for a later search is gone. The folder
// is walked once and looked up by name, so the cost is the files walked plus
// the missing pictures, never their product.

#include "model/board.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

namespace {

struct Candidate
{
    QString path;
    QString name;
    qint64 size = 0;
    double modified = 0;
};

struct Missing
{
    QString pid;
    QString path;
    QString name;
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

// The loosest key a name is looked up by: letter case folded and composed
// characters in one normal form, so that "SHOT_01.PNG" and a name copied from
// a system that stores decomposed accents both meet the name on the board.
QString fold_key(const QString& name)
{
    bool plain = true;
    for (const QChar c : name)
        plain = plain && c.unicode() < 0x80;
    return plain ? name.toLower() : name.normalized(QString::NormalizationForm_C).toCaseFolded();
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

// Every file under root whose folded name is wanted, by that name. Each folder
// is read as a stream, so a folder of 100,000 files costs no more memory than
// the files kept. Links to folders are not entered, so a link back to a parent
// cannot make the walk go round; a folder that cannot be read is noted and
// passed by.
QHash<QString, std::vector<Candidate>> walk_for(const QString& root, const QSet<QString>& wanted, QStringList& unreadable,
                                                const std::atomic_bool* stop)
{
    QHash<QString, std::vector<Candidate>> found;
    std::vector<QString> stack{root};
    while (!stack.empty()) {
        const QString folder = stack.back();
        stack.pop_back();
        if (!QDir(folder).isReadable()) {
            unreadable << QDir::toNativeSeparators(folder);
            continue;
        }
        QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        int seen = 0;
        while (it.hasNext()) {
            if ((++seen & 1023) == 0 && stop && stop->load())
                return {};
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isDir()) {
                if (!is_folder_link(entry))
                    stack.push_back(entry.filePath());
                continue;
            }
            const QString name = entry.fileName();
            const QString key = fold_key(name);
            if (entry.isFile() && wanted.contains(key))
                found[key].push_back({entry.filePath(), name, entry.size(),
                                      static_cast<double>(entry.lastModified().toMSecsSinceEpoch()) / 1000.0});
        }
        if (stop && stop->load())
            return {};
    }
    return found;
}

// How well a file's facts fit the ones noted for the picture: 2 for size and
// time, 1 for size alone, 0 when nothing was noted to compare.
int fact_score(const Missing& missing, const Candidate& candidate)
{
    if (!missing.size || *missing.size != candidate.size)
        return 0;
    // Copies to another file system may round the time to two seconds.
    return missing.modified && std::fabs(*missing.modified - candidate.modified) <= 2.0 ? 2 : 1;
}

QStringList sorted_native(QStringList paths)
{
    for (QString& path : paths)
        path = QDir::toNativeSeparators(absolute_path(path));
    paths.sort();
    paths.removeDuplicates();
    return paths;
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
        Missing entry{pid, pic_path(pid), QString(), std::nullopt, std::nullopt};
        entry.name = QFileInfo(entry.path).fileName();
        if (const Json* size = member(record, "size"); size && size->is_number_integer())
            entry.size = size->get<std::int64_t>();
        if (const Json* modified = member(record, "modified"); modified && modified->is_number())
            entry.modified = modified->get<double>();
        wanted.insert(fold_key(entry.name));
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

    // Each picture's best file, when one file is better than every other.
    struct Choice
    {
        const Candidate* file = nullptr;
        std::pair<int, int> score{-1, -1};
    };
    std::vector<Choice> choice(missing.size());
    std::vector<RelinkDoubt> doubt(missing.size());
    for (std::size_t i = 0; i < missing.size(); ++i) {
        const Missing& picture = missing[i];
        doubt[i].pid = picture.pid;
        doubt[i].path = picture.path;
        const auto list = found.constFind(fold_key(picture.name));
        if (list == found.constEnd())
            continue;
        const QStringList old_parts = path_parts(picture.path);
        // The exact name first; a name that differs in letter case or in how
        // its accents are stored only when no file of the exact name fits.
        for (const bool exact : {true, false}) {
            std::vector<const Candidate*> best;
            std::pair<int, int> best_score{-1, -1};
            for (const Candidate& candidate : *list) {
                if ((QString::compare(candidate.name, picture.name, path_case()) == 0) != exact)
                    continue;
                if (taken.contains(path_key(candidate.path)))
                    continue;
                if (picture.size && *picture.size != candidate.size) {
                    doubt[i].other_size << candidate.path;
                    continue;
                }
                const std::pair<int, int> score{fact_score(picture, candidate),
                                                common_tail(old_parts, path_parts(candidate.path))};
                if (score > best_score) {
                    best_score = score;
                    best.clear();
                }
                if (score == best_score)
                    best.push_back(&candidate);
            }
            if (best.size() == 1) {
                choice[i] = {best.front(), best_score};
                break;
            }
            if (best.size() > 1) {
                for (const Candidate* candidate : best)
                    doubt[i].candidates << candidate->path;
                break;
            }
        }
    }

    // One file that is the best for two pictures goes to the one it fits
    // better; when it fits both equally, to neither.
    std::map<QString, std::vector<std::size_t>> claims;
    for (std::size_t i = 0; i < missing.size(); ++i)
        if (choice[i].file)
            claims[path_key(choice[i].file->path)].push_back(i);
    std::vector<bool> done(missing.size(), false);
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (!choice[i].file)
            continue;
        const std::vector<std::size_t>& rivals = claims[path_key(choice[i].file->path)];
        bool wins = true;
        bool tied = false;
        for (const std::size_t other : rivals) {
            if (other == i)
                continue;
            wins = wins && choice[i].score >= choice[other].score;
            tied = tied || choice[i].score == choice[other].score;
        }
        if (wins && !tied) {
            const QString path = absolute_path(choice[i].file->path);
            taken.insert(path_key(path), missing[i].pid);
            plan.found.emplace_back(missing[i].pid, path);
            done[i] = true;
        } else if (tied) {
            doubt[i].candidates << choice[i].file->path;
        }
    }

    // A whole folder moved: when every picture found moved from one old folder
    // to one new one, the others under the old folder are looked for under the
    // new one too, even outside the search folder. Being where every other
    // picture went settles a tie too; a noted size must still agree.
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
            const QFileInfo info(path);
            if (!info.isFile() || taken.contains(path_key(path)))
                continue;
            if (missing[i].size && *missing[i].size != info.size())
                continue;
            taken.insert(path_key(path), missing[i].pid);
            plan.found.emplace_back(missing[i].pid, path);
            done[i] = true;
        }
    }
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (done[i])
            continue;
        plan.not_found << missing[i].path;
        RelinkDoubt& seen = doubt[i];
        seen.candidates = sorted_native(seen.candidates);
        seen.other_size = sorted_native(seen.other_size);
        if (!seen.candidates.isEmpty() || !seen.other_size.isEmpty())
            plan.doubts.push_back(std::move(seen));
    }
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
            checkpoint(QCoreApplication::translate("Board", "Find missing pictures"));
            checkpointed = true;
        }
        // The noted size and time stay the original file's: a copy's new
        // time would erase what a later search tells copies apart by.
        data["pictures"][ss(pid)]["path"] = ss(path);
        ++count;
    }
    return count;
}
