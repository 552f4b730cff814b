#pragma once

// The board as a film ready to hand on: the shots in label order with what
// each one shows, its length in whole frames and the frame it starts on, and
// the sound track. The player, the animatic and the editors' exports all read
// the film from here, so they agree on every cut.

#include "model/board.h"
#include "model/timing.h"

#include <QString>

#include <vector>

struct ReelShot
{
    QString sid;
    QString label;
    QString title;
    QString notes;
    // The main picture's file; empty for a shot that plays as a slate.
    QString path;
    // The shot names a main picture whose file is not there: it plays as a
    // slate marked missing.
    bool missing = false;
    double seconds = 0;
    long long frames = 0;
    long long start_frame = 0;
};

struct Reel
{
    double frame_rate = 24.0;
    std::vector<ReelShot> shots;
    // The sound track's file, absolute; empty when the board has none.
    QString sound;
    // The file the board names as its sound track when it is not a regular
    // file (gone, or a pipe or a device); `sound` is empty then.
    QString sound_missing;

    long long total_frames() const { return shots.empty() ? 0 : shots.back().start_frame + shots.back().frames; }
    bool empty() const { return shots.empty(); }
};

Reel reel_of(const Board& board);
// Frames as a timecode (HH:MM:SS:FF) at the frame rate rounded to whole frames.
QString timecode_of(long long frames, double frame_rate);
// A shot's name for an editor's timeline: its label and title.
QString clip_name(const ReelShot& shot);
