#pragma once

// Reading a picture file straight to a reduced size, with bounded memory
// whatever the size the file claims. The pieces are in decode/: the reducer,
// the memory budget, and a reader for PNG, one for WebP and one through Qt's
// readers for everything else.

#include <QIODevice>
#include <QImage>
#include <QString>

// The picture at path reduced to fit a px by px square (never enlarged), with
// its orientation applied and its colours in sRGB. A null image when path is
// not a regular file (a pipe, a socket or a device is never opened for
// reading), when the file cannot be read, when it is far too small to hold
// the picture its header claims, when it is an MNG (whose sizes nothing tells
// short of decoding), or when decoding it whole would take more memory than
// every thread's decodes may hold together. A PNG's text and the other
// chunks a thumbnail does not use are passed over, never held.
// Safe on any thread.
QImage decode_scaled(const QString& path, int px);

// A clip's thumbnail is one of its frames, carrying the clip's length in
// milliseconds as this text key (QImage::text), which the disk cache's JPEG
// keeps.
inline constexpr char CLIP_LENGTH_KEY[] = "clip-length-ms";

// The clip's length from a thumbnail's text; -1 for a picture.
qint64 clip_length_ms(const QImage& thumbnail);

// Whole seconds as a clock shows them: "0:07", "12:30", "1:02:03".
QString clock_text(qint64 seconds);
// The length of a clip as shown on its tile, to the nearest second; a clip
// shorter than a second shows "0:01".
QString clip_length_text(qint64 ms);

// Whether the file at path is a video clip, told by its content: its first
// bytes, and FFmpeg's reading of its headers only when they may start one.
// Safe on any thread.
bool is_clip(const QString& path);

// What a picture's header says, read without decoding a pixel: its kind as
// a file extension (".jpg", ".png", ".heic", ".avif", ".jxl", and for a
// clip ".mp4", ".mov", ".webm", ".mkv"...) and its size. Both empty when
// the bytes are no picture the readers know.
struct PictureHeader
{
    QString ext;
    QSize size;
};
// From an open device, at its start; it is left where it was.
PictureHeader picture_header(QIODevice& device);
// What the header of the picture at path says; empty when path is not a
// regular file or says nothing the readers know. Safe on any thread.
PictureHeader picture_header(const QString& path);

// Puts a watch on Qt's log messages that tells decode_scaled when Qt's JPEG
// reader met a file cut short, which it hands back whole with a grey lower
// part; other messages pass on to the handler installed before. Called once
// at start-up, before any decoding thread runs, by the program and by every
// test program that decodes; calling it again does nothing.
void install_decode_message_watch();
