#pragma once

// The board as a video: each shot's main picture (or its slate) fitted to the
// frame with letterboxing for the shot's frames, at the board's frame rate,
// H.264 in yuv420p in an MP4, with the sound track under it when the board has
// one. Encoded with FFmpeg's libraries, on whatever thread calls it.

#include "film/reel.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

struct AnimaticOptions
{
    QSize size{1920, 1080};
    // The shot's label and title, and its and the film's timecode, drawn
    // into the picture.
    bool burn_in = false;
};

// Told now and then how many frames are written of how many; answering false
// cancels the export.
using AnimaticProgress = std::function<bool(long long done, long long total)>;

// Writes the video to file: into a new temporary file beside it, renamed over
// file once complete, so that a cancelled or failed export leaves nothing
// under the chosen name. False when cancelled. Throws BoardFileError with a
// sentence when the reel has no shots, the sound track cannot be read, or the
// disk refuses the file.
bool write_animatic(const Reel& reel, const QString& file, const AnimaticOptions& options,
                    const AnimaticProgress& progress = {});

// A shot's frame without burned-in text: its picture fitted with black bars,
// or its slate (marked missing when the picture cannot be read).
QImage animatic_frame(const ReelShot& shot, QSize size);

// How long a sound file plays, from what its headers say; nothing when it
// cannot be read or holds no sound.
std::optional<double> sound_seconds(const QString& path);

// "1920x1080" (or with ×); nothing for a size a video cannot have.
std::optional<QSize> parse_video_size(const QString& text);
// The sizes offered in the window.
QList<QSize> common_video_sizes();
