#pragma once

// The window's limits on what it shows and takes in.

#include <QtGlobal>

// The longest text the open scene's boxes show and edit; a longer one (no
// person types a hundred thousand characters of notes: laid out as one
// paragraph it would take minutes) is shown cut and not edited,
// and stays whole in the board.
inline constexpr qsizetype TEXT_EDIT_LIMIT = 100'000;
inline constexpr qsizetype TITLE_EDIT_LIMIT = 10'000;
// The most pixels a picture dropped as data (not as a file) may have: it is
// held whole while it is written, and a few bytes can claim gigabytes.
inline constexpr qint64 DROPPED_IMAGE_PIXELS = 100'000'000;
// The largest picture and the longest time a download may take.
inline constexpr qint64 DOWNLOAD_LIMIT_BYTES = qint64(200) << 20;
inline constexpr int DOWNLOAD_DEADLINE_MS = 60'000;
