#pragma once

// Video clips (MP4, MOV, WebM, MKV) as pictures: a frame from early in the
// clip, through FFmpeg's libraries, and the clip's length.

#include "decode.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include <memory>

namespace decode {

// Whether the first bytes of a file (16 or more) may start a clip: an
// ISO media or QuickTime box, or Matroska's EBML mark. Only a look: FFmpeg
// decides. HEIF pictures share the first mark and are told apart before.
bool may_be_clip(const QByteArray& head);

// The clip's kind (".mp4", ".mov", ".webm", ".mkv") and its frame size,
// from the container's headers; empty when the bytes are no clip with a
// picture FFmpeg can read. The device is left where it was.
PictureHeader clip_header(QIODevice& device);

// A frame from early in the clip (past a black opening, a key frame and the
// few frames after it at most), reduced to fit a px by px square, turned as
// the clip says, with the clip's length in milliseconds in the image's text
// CLIP_LENGTH_KEY. A null image for a file that is no clip, holds no
// picture (sound only, or only a cover), whose codec FFmpeg lacks, that is
// damaged or cut off before a frame, or whose frames would not fit the
// memory budget.
QImage read_clip(QIODevice& device, qint64 file_size, int px);

// A clip's frames in the order of time, for the film made of the board: at
// each moment asked, the frame shown then, reduced to fit a px by px square
// and turned as the clip says; before its first frame that frame, past its
// end its last. The moments asked must not go back. Decodes from the start,
// one frame after another, within the memory budget.
class ClipFrames
{
public:
    ClipFrames(const QString& path, int px);
    ~ClipFrames();
    ClipFrames(const ClipFrames&) = delete;
    ClipFrames& operator=(const ClipFrames&) = delete;

    // False when the file is no clip that can be decoded.
    bool ok() const;
    // Null when not ok or no frame could be decoded.
    QImage at(double seconds);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace decode
