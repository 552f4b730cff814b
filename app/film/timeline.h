#pragma once

// The film as an editing program's timeline: one clip per shot on a picture
// track, cut on the reel's frames, named by label and title, with the notes
// as markers and the sound track under the whole length. Three forms of the
// same cuts: an MLT project (Shotcut opens it as a project, Kdenlive as a
// clip, melt renders it), a CMX3600 EDL and an OpenTimelineIO file.
//
// A shot without a picture, or whose picture is missing, is cut as a slate:
// a PNG painted beside the export, in a folder named after it
// (film.mlt -> film_slates/1a.png), so every editor finds a file for every
// clip. Painting needs a QGuiApplication.

#include "film/reel.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

class Board;

enum class TimelineFormat { Mlt, Edl, Otio };

// The size of a slate picture, and of the MLT project's frame.
inline constexpr QSize TIMELINE_FRAME{1920, 1080};

// "mlt", "edl" or "otio" (any case), or a file name ending in .mlt, .edl or
// .otio; nothing for anything else.
std::optional<TimelineFormat> timeline_format_of(const QString& name);
// The file name ending of a format, without the dot.
QString timeline_suffix(TimelineFormat format);

// A frame rate as a fraction, as MLT profiles and timecode rates want it:
// 24 -> 24/1, 23.976 (or 23.98) -> 24000/1001, 12.5 -> 25/2.
struct RateFraction
{
    long long num = 24;
    long long den = 1;
    double value() const { return static_cast<double>(num) / static_cast<double>(den); }
};
RateFraction rate_fraction(double frame_rate);

// Whether a shot is cut as a slate, and whether any shot of the reel is.
bool cut_as_slate(const ReelShot& shot);
bool needs_slates(const Reel& reel);
// The folder of the slates beside an export file, and a shot's slate in it.
QString slate_folder_of(const QString& export_file);
QString slate_file(const QString& slate_folder, const ReelShot& shot);

// The timeline's bytes. `slate_folder` is where the slates are (or will be),
// absolute; `title` names the timeline; `frame` is the MLT project's frame
// size. Throws BoardFileError with a sentence when the reel is empty or a
// path cannot be written in the format (an EDL holds one line per path).
QByteArray timeline_bytes(const Reel& reel, TimelineFormat format, const QString& title, const QString& slate_folder,
                          QSize frame = TIMELINE_FRAME);

// Paints the slates into their folder beside `file`, then writes the
// timeline to `file` in one step (a link or an old file there is replaced,
// never written through). Throws BoardFileError with a sentence; a failed
// export leaves no file under `file` and no slates it made.
void export_timeline(const Board& board, TimelineFormat format, const QString& file);
