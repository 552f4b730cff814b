#pragma once

// How long the film runs: a duration on each scene record, the board's frame
// rate and its default shot duration, and the sequence of shots in label order
// (1, 1a, 1a1, 1b, 2...). A record without parts is a shot; a scene with parts
// lasts as long as its parts together, whatever it says itself.
//
// All three are optional keys ("duration" on a record, "frame_rate" and
// "default_duration" on the board), so an older reader carries them along. A
// value that is not a sensible number counts as missing: the default stands.

#include "model/board.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

inline constexpr double DEFAULT_FRAME_RATE = 24.0;
inline constexpr double DEFAULT_SHOT_SECONDS = 3.0;
// Longer than this is taken for a typing slip, not a shot.
inline constexpr double LONGEST_SHOT_SECONDS = 3600.0;

enum class TimeUnit { Seconds, Frames, Timecode };

// Whether a scene record has parts (and so is no shot itself).
bool has_parts(const Json& record);
// The duration a record gives itself, when it is a sensible one.
std::optional<double> own_duration(const Json& record);

struct BoardTiming
{
    double frame_rate = DEFAULT_FRAME_RATE;
    double default_seconds = DEFAULT_SHOT_SECONDS;
};

BoardTiming timing_of(const Board& board);

struct Shot
{
    QString sid;
    QString label;
    QList<int> path;
    double seconds = 0;
    // False when the shot takes the board's default duration.
    bool own = false;
    // The shot's record, until the board next changes.
    const Json* record = nullptr;
};

// The shots of the whole board, in label order.
std::vector<Shot> sequence_of(const Board& board);
// A scene's own duration when it is a shot, its parts' together otherwise;
// nothing for an unknown id.
std::optional<double> duration_of(const Board& board, const QString& sid);
// How long a scene record lasts and how many shots it holds (1 without parts).
std::pair<double, int> span_of(const Json& record, double default_seconds);
double running_time(const Board& board);

// Each shot's length in whole frames, such that they add up to the running
// time in frames: a shot starts on the frame its start time rounds to.
std::vector<long long> frames_of(const std::vector<Shot>& shots, double frame_rate);

struct ParsedDuration
{
    std::optional<double> seconds;
    // Why the text was refused, as a sentence; empty when it was taken.
    QString error;
};

// Seconds ("2.5", "2.5s", "2,5 s"), frames ("60f") or timecode
// ("00:00:02:12", frames counted at the rounded frame rate).
ParsedDuration parse_duration(const QString& text, double frame_rate);
QString format_duration(double seconds, TimeUnit unit, double frame_rate);

// The board key that names the sound track: a path, relative to the board's
// folder when the file lies inside it.
inline constexpr const char* SOUND_TRACK_KEY = "sound_track";
// The sound track's file as the board names it, made absolute; empty for none.
QString sound_track_of(const Board& board);
// Names the board's sound track (an empty path removes it), as one undo step.
// False when nothing changed.
bool set_sound_track(Board& board, const QString& path);
// Scales every shot's duration so that the film lasts `seconds`, keeping their
// proportions, as one undo step. False when there is no shot or the length
// is not sensible (no shot may end up longer than an hour).
bool fit_durations(Board& board, double seconds);

// Gives a scene its own duration (nothing takes the default again), as one
// undo step. False for an unknown id or a duration out of range.
bool set_duration(Board& board, const QString& sid, std::optional<double> seconds);
