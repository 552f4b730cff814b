/*
 * Turns a board into a flat list of shots with whole-frame lengths, start frames and files that
 * were looked up on disk at that moment, and formats the names and timecodes the exports write. A
 * single pass adds up the lengths, so each shot starts where the one before it ends.
 */
#include "film/reel.h"

#include "model/timing.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

Reel reel_of(const Board& board)
{
    Reel reel;
    reel.frame_rate = timing_of(board).frame_rate;
    reel.sound = sound_track_of(board);
    // The exchange moves the path over and empties sound in one step, so at most one of the two
    // fields is set.
    if (!reel.sound.isEmpty() && !QFileInfo(reel.sound).isFile())
        reel.sound_missing = std::exchange(reel.sound, QString());
    const std::vector<Shot> shots = sequence_of(board);
    const std::vector<long long> frames = frames_of(shots, reel.frame_rate);
    reel.shots.reserve(shots.size());
    long long start = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& shot = shots[i];
        ReelShot out;
        out.sid = shot.sid;
        out.label = shot.label;
        out.title = title_of(*shot.record);
        out.notes = notes_of(*shot.record);
        out.seconds = shot.seconds;
        out.frames = frames[i];
        // Lengths of 24, 12 and 36 frames give the starts 0, 24 and 36.
        out.start_frame = start;
        start += frames[i];
        if (const Json* main = main_of(*shot.record); main && main->is_string()) {
            const QString path = board.pic_path(qs(*main));
            if (!path.isEmpty() && QFileInfo(path).isFile())
                out.path = path;
            else
                out.missing = true;
        }
        reel.shots.push_back(std::move(out));
    }
    return reel;
}

QString timecode_of(long long frames, double frame_rate)
{
    // At least 1, as the divisions below need it. At 23.976 this is 24, so 1500 frames are 62
    // seconds and 12 frames: 00:01:02:12.
    const long long per_second = std::max(1LL, std::llround(frame_rate));
    const long long seconds = frames / per_second;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(frames % per_second, 2, 10, QLatin1Char('0'));
}

QString clip_name(const ReelShot& shot)
{
    const QString title = shot.title.simplified();
    return title.isEmpty() ? shot.label : QStringLiteral("%1 %2").arg(shot.label, title);
}
