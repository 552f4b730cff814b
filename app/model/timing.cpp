/*
 * Turns the durations stored in a board's scene tree into shot lists, running times, frame counts
 * and typed or displayed text, and writes durations and the sound track path back. Reading starts
 * from timing_of, whose defaults stand in for missing or unusable values. The tree is then walked
 * in two ways, by collect for a flat list of shots and by span_of for sums, and both rely on
 * has_parts to decide what counts as a shot, so their totals agree. The setters check first,
 * return without a checkpoint when refusing or when nothing would change, and call checkpoint
 * before touching the data.
 */
#include "model/timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// The record at a path of indices, made writable (copied from any storage it
// shares) along the way.
Json& writable_record(Board& board, const QList<int>& path)
{
    // The path needs at least one index, and each index must exist in its list. The reference
    // returned points into the board's own data, so use it before anything else restructures the
    // lists.
    Json* record = nullptr;
    for (qsizetype level = 0; level < path.size(); ++level) {
        Json& list = level == 0 ? board.data["scenes"] : (*record)["children"];
        record = &list[static_cast<std::size_t>(path[level])];
    }
    return *record;
}

// A number a duration or a rate can be made of: finite and within (0, most].
std::optional<double> positive(const Json* value, double most)
{
    // A missing, non-numeric or out-of-range value gives nothing rather than a clamped number, so
    // callers fall back to their default.
    if (!value || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number) || number <= 0 || number > most)
        return std::nullopt;
    return number;
}

// Appends the shots below a list in board order, depth first. A record with parts adds only its
// parts, never itself. The path is shared through the recursion: each level appends its index and
// removes it again, so it is unchanged on return.
void collect(const Json& list, QList<int>& path, double default_seconds, std::vector<Shot>& shots)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& record = list[i];
        if (!record.is_object())
            continue;
        // The index is the position in the stored list, with skipped non-objects counted, because
        // writable_record later uses it to find the same record.
        path.append(static_cast<int>(i));
        if (has_parts(record)) {
            collect(*children_of(record), path, default_seconds, shots);
        } else {
            const std::optional<double> own = own_duration(record);
            // Each shot keeps a pointer into the board's data, so the list must not outlive that
            // data or be read through the pointer after an edit. Whether the duration is the
            // record's own is noted apart from the value, since a default may equal it.
            shots.push_back(
                Shot{id_of(record), Board::label_at(path), path, own.value_or(default_seconds), own.has_value(), &record});
        }
        path.removeLast();
    }
}

QString how_to_type()
{
    return QCoreApplication::translate("Timing", "Type seconds (2.5), frames (60f) or a timecode (00:00:02:12).");
}

// Whole frames per second as timecode counts them (23.976 counts 24).
long long timecode_rate(double frame_rate)
{
    return std::max(1LL, std::llround(frame_rate));
}

} // namespace

std::optional<double> own_duration(const Json& record)
{
    return positive(member(record, "duration"), LONGEST_SHOT_SECONDS);
}

// An empty list of children, or one holding no objects, leaves the record a shot with its own
// duration.
bool has_parts(const Json& record)
{
    if (const Json* children = children_of(record); children && children->is_array())
        for (const Json& child : *children)
            if (child.is_object())
                return true;
    return false;
}

BoardTiming timing_of(const Board& board)
{
    BoardTiming timing;
    // A rate of zero, below zero or above 240 is replaced by the default, so code dividing by this
    // rate never meets zero.
    timing.frame_rate = positive(member(board.data, "frame_rate"), 240).value_or(DEFAULT_FRAME_RATE);
    timing.default_seconds =
        positive(member(board.data, "default_duration"), LONGEST_SHOT_SECONDS).value_or(DEFAULT_SHOT_SECONDS);
    return timing;
}

std::vector<Shot> sequence_of(const Board& board)
{
    std::vector<Shot> shots;
    const Json* scenes = board.scenes();
    if (!scenes || !scenes->is_array())
        return shots;
    QList<int> path;
    collect(*scenes, path, timing_of(board).default_seconds, shots);
    return shots;
}

std::optional<double> duration_of(const Board& board, const QString& sid)
{
    const SceneLocation where = board.locate(sid);
    if (!where)
        return std::nullopt;
    return span_of(*where.scene, timing_of(board).default_seconds).first;
}

// Gives the seconds and the number of shots under a record. Once it has parts, its own duration is
// ignored: parts of 2 and 3 seconds give 5 seconds and 2 shots, whatever the parent stores.
std::pair<double, int> span_of(const Json& record, double default_seconds)
{
    if (!has_parts(record))
        return {own_duration(record).value_or(default_seconds), 1};
    std::pair<double, int> sum{0, 0};
    for (const Json& child : *children_of(record))
        if (child.is_object()) {
            const auto [seconds, shots] = span_of(child, default_seconds);
            sum.first += seconds;
            sum.second += shots;
        }
    return sum;
}

double running_time(const Board& board)
{
    const Json* scenes = board.scenes();
    if (!scenes || !scenes->is_array())
        return 0;
    const double default_seconds = timing_of(board).default_seconds;
    double sum = 0;
    for (const Json& scene : *scenes)
        if (scene.is_object())
            sum += span_of(scene, default_seconds).first;
    return sum;
}

// Rounds the running end of each shot rather than each length, so rounding errors don't add up and
// the counts sum to the rounded total. Three shots of 0.5 seconds at 25 frames a second end at 13,
// 25 and 38, giving 13, 12 and 13 frames; rounding each alone would give 39.
std::vector<long long> frames_of(const std::vector<Shot>& shots, double frame_rate)
{
    std::vector<long long> frames;
    frames.reserve(shots.size());
    double elapsed = 0;
    long long start = 0;
    for (const Shot& shot : shots) {
        elapsed += shot.seconds;
        const long long end = std::llround(elapsed * frame_rate);
        frames.push_back(end - start);
        start = end;
    }
    return frames;
}

// Tries frames, then timecode, then seconds, and returns either a value or a message for the user.
// The frame rate must be above zero, as timing_of provides.
ParsedDuration parse_duration(const QString& text, double frame_rate)
{
    const QString typed = text.trimmed().toLower();
    if (typed.isEmpty())
        return {std::nullopt, how_to_type()};
    const auto refused = [&] {
        return ParsedDuration{std::nullopt, QCoreApplication::translate("Timing", "\"%1\" is not a duration. %2").arg(text.trimmed(), how_to_type())};
    };
    double seconds = 0;
    static const QRegularExpression frames_form(QStringLiteral("^(\\d+)\\s*f$"));
    static const QRegularExpression timecode_form(QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})[:;](\\d{1,3})$"));
    static const QRegularExpression seconds_form(QStringLiteral("^(\\d+(?:[.,]\\d*)?|[.,]\\d+)\\s*(?:s|sec|secs)?$"));
    if (const auto match = frames_form.match(typed); match.hasMatch()) {
        seconds = match.captured(1).toDouble() / frame_rate;
    } else if (typed.endsWith(QLatin1Char('f'))) {
        // Reached only when the whole-frame form failed, so input such as 2.5f gets this more
        // precise message.
        return {std::nullopt, QCoreApplication::translate("Timing", "Frames are whole numbers: 60f, not %1.").arg(text.trimmed())};
    } else if (const auto tc = timecode_form.match(typed); tc.hasMatch()) {
        const long long rate = timecode_rate(frame_rate);
        const long long hours = tc.captured(1).toLongLong();
        const long long minutes = tc.captured(2).toLongLong();
        const long long secs = tc.captured(3).toLongLong();
        const long long frame = tc.captured(4).toLongLong();
        if (minutes >= 60 || secs >= 60 || frame >= rate)
            return {std::nullopt, QCoreApplication::translate("Timing", "%1 is not a timecode at %2 frames a second: minutes and seconds go up to 59, "
                                     "frames up to %3.")
                                      .arg(text.trimmed())
                                      .arg(rate)
                                      .arg(rate - 1)};
        // Frames are counted at the whole rate but divided by the real one. At 23.976, 00:00:02:12
        // is 2 * 24 + 12 = 60 frames, or about 2.5025 seconds.
        seconds = static_cast<double>(((hours * 60 + minutes) * 60 + secs) * rate + frame) / frame_rate;
    } else if (const auto plain = seconds_form.match(typed); plain.hasMatch()) {
        QString number = plain.captured(1);
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        seconds = number.toDouble(&ok);
        if (!ok)
            return refused();
    } else {
        return refused();
    }
    // Catches zero in every form, such as 0f or 00:00:00:00, and digit strings too long for a
    // finite number.
    if (!std::isfinite(seconds) || seconds <= 0)
        return {std::nullopt, QCoreApplication::translate("Timing", "A shot must last longer than zero.")};
    if (seconds > LONGEST_SHOT_SECONDS)
        return {std::nullopt, QCoreApplication::translate("Timing", "%1 is longer than an hour, which is no shot. %2").arg(text.trimmed(), how_to_type())};
    return {seconds, QString()};
}

QString format_duration(double seconds, TimeUnit unit, double frame_rate)
{
    switch (unit) {
    case TimeUnit::Frames:
        return QStringLiteral("%1f").arg(std::llround(seconds * frame_rate));
    case TimeUnit::Timecode: {
        const long long rate = timecode_rate(frame_rate);
        // Rounding to whole frames before splitting lets a carry reach the seconds: 1.99 seconds
        // at 24 is 48 frames, shown as 00:00:02:00.
        const long long total = std::llround(seconds * frame_rate);
        const long long whole = total / rate;
        return QStringLiteral("%1:%2:%3:%4")
            .arg(whole / 3600, 2, 10, QLatin1Char('0'))
            .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(whole % 60, 2, 10, QLatin1Char('0'))
            .arg(total % rate, 2, 10, QLatin1Char('0'));
    }
    case TimeUnit::Seconds:
        break;
    }
    // Thousandths at most, without trailing zeros: 2.5s, 3s, 0.042s.
    QString text = QString::number(std::round(seconds * 1000) / 1000, 'f', 3);
    // Three decimals are always printed, so the point stops this loop before it can eat zeros of
    // the whole part: 10.000 becomes 10.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QLatin1Char('s');
}

// An empty value removes the record's own duration, so that it follows the board's default again.
// True means the record now holds what was asked, even when nothing had to change.
bool set_duration(Board& board, const QString& sid, std::optional<double> seconds)
{
    const SceneLocation where = board.locate(sid);
    if (!where)
        return false;
    if (seconds && (!std::isfinite(*seconds) || *seconds <= 0 || *seconds > LONGEST_SHOT_SECONDS))
        return false;
    // own_duration also reads an unusable stored value as empty. When clearing, the member itself
    // must therefore be absent before this counts as done; otherwise the bad value is still
    // erased.
    if (own_duration(*where.scene) == seconds && (seconds || !member(*where.scene, "duration")))
        return true;
    board.checkpoint(QCoreApplication::translate("Timing", "Set the duration of %1").arg(board.display_name(sid, true)));
    // The record is reached again by its path, because the located one is read-only and may share
    // its storage.
    Json& record = writable_record(board, where.path);
    if (seconds)
        record["duration"] = *seconds;
    else
        record.erase("duration");
    return true;
}

QString sound_track_of(const Board& board)
{
    const Json* track = member(board.data, SOUND_TRACK_KEY);
    if (!track || !track->is_string())
        return {};
    const QString path = qs(*track).trimmed();
    if (path.isEmpty())
        return {};
    // A relative path is resolved against the board's folder, while an absolute one stays as it
    // is. The file's existence is not checked.
    return QDir::cleanPath(QDir(board.folder).absoluteFilePath(path));
}

// Returns true only when the board changed, unlike set_duration. An empty path removes the track.
bool set_sound_track(Board& board, const QString& path)
{
    QString stored;
    if (!path.isEmpty()) {
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        // Inside the board's folder the path is kept relative, so that the
        // board and its track move together.
        const QString relative = QDir(board.folder).relativeFilePath(absolute);
        // A path that climbs out of the folder, or lies on another drive and so has no relative
        // form, is stored absolute.
        stored = relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) ? absolute : relative;
    }
    const Json* now = member(board.data, SOUND_TRACK_KEY);
    if (stored.isEmpty() ? !now : (now && now->is_string() && qs(*now) == stored))
        return false;
    board.checkpoint(stored.isEmpty() ? QCoreApplication::translate("Timing", "Remove the sound track")
                                      : QCoreApplication::translate("Timing", "Set the sound track"));
    if (stored.isEmpty())
        board.data.erase(SOUND_TRACK_KEY);
    else
        board.data[SOUND_TRACK_KEY] = ss(stored);
    return true;
}

// Scales every shot by one factor, keeping their proportions: shots of 2 and 3 seconds fitted to
// 10 become 4 and 6.
bool fit_durations(Board& board, double seconds)
{
    const std::vector<Shot> shots = sequence_of(board);
    const double total = running_time(board);
    if (shots.empty() || !std::isfinite(seconds) || seconds <= 0 || total <= 0)
        return false;
    const double scale = seconds / total;
    // All shots are checked before the first write, so one that would become too long leaves the
    // whole board untouched.
    for (const Shot& shot : shots)
        if (shot.seconds * scale > LONGEST_SHOT_SECONDS)
            return false;
    board.checkpoint(QCoreApplication::translate("Timing", "Fit durations to the sound track"));
    // Shots that used the default get a duration of their own here and no longer follow it. Only
    // path and seconds are read from the list, as the writes may move the records it points to.
    for (const Shot& shot : shots)
        writable_record(board, shot.path)["duration"] = shot.seconds * scale;
    return true;
}
