/*
 * Turns a film into an MLT project, an EDL or an OpenTimelineIO document, and writes it to disk
 * together with a PNG slate for each shot that has no picture file. timeline_bytes guards the
 * three builders: it refuses what cannot be exported and drops shots without a frame, so they can
 * count on positive lengths. The document is built in memory first, naming slates by paths that
 * are only worked out at that point. export_timeline then writes the slates, and the document
 * last; if either step throws a BoardFileError, the slates that are new are removed again. Both
 * kinds of file reach their place by a rename.
 */
#include "film/timeline.h"

#include "film/slate.h"
#include "decode.h"
#include "model/board.h"
#include "model/fileops.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QXmlStreamWriter>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <system_error>

namespace {

// Text on one line: line breaks, tabs and other control characters become
// spaces, so a title or a note cannot break a line-based format apart.
QString one_line(const QString& text)
{
    // Simplifying afterwards trims the ends and folds runs of spaces, so "Door\n\topens " becomes
    // "Door opens". Text of nothing but white space comes out empty, which the callers use to tell
    // whether a shot has notes worth a marker.
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    return out.simplified();
}

// Text that XML 1.0 can hold: the control characters it forbids become
// spaces, the two non-characters go.
QString xml_safe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        // Tab, line feed and carriage return stay, as XML 1.0 allows them. The loop goes by UTF-16
        // units, so a character made of a surrogate pair passes through as its two halves in
        // order.
        out += u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' ? QChar(u' ') : c;
    }
    return out;
}

// Where a shot's clip takes its picture from.
QString picture_of(const ReelShot& shot, const QString& slate_folder)
{
    return cut_as_slate(shot) ? slate_file(slate_folder, shot) : shot.path;
}

// Whether the shot's picture is a video clip, told by its content: the
// editor plays the clip itself, from its start, for the shot's length.
bool plays_clip(const ReelShot& shot)
{
    // The slate test comes first, so is_clip is never asked about an empty path.
    return !cut_as_slate(shot) && is_clip(shot.path);
}

QString file_url(const QString& path)
{
    // Encoded in full, so that characters with a meaning in a URL stay part of the path: a space
    // becomes %20 and a # becomes %23.
    return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

// ---- MLT ------------------------------------------------------------------

void property(QXmlStreamWriter& xml, const char* name, const QString& value)
{
    // Values are cleaned here, once for all properties, so callers may pass notes and titles as
    // they are. Attributes do not come through here and need xml_safe at the call when they hold
    // free text.
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), QLatin1String(name));
    xml.writeCharacters(xml_safe(value));
    xml.writeEndElement();
}

void property(QXmlStreamWriter& xml, const char* name, long long value)
{
    // Whole numbers, a literal 0 included, choose this overload, because a conversion between
    // integer types is preferred to building a QString.
    property(xml, name, QString::number(value));
}

void entry(QXmlStreamWriter& xml, const QString& producer, long long frames)
{
    xml.writeEmptyElement(QStringLiteral("entry"));
    xml.writeAttribute(QStringLiteral("producer"), producer);
    xml.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
    // MLT counts the out point as part of the clip: 48 frames run from 0 to 47. A length of 0
    // would give -1, so shots without a frame must be gone before this is called.
    xml.writeAttribute(QStringLiteral("out"), QString::number(frames - 1));
}

// MLT's picture producers read some paths as instructions: a % as the
// pattern of a numbered sequence (which they fill in with printf), "/.all."
// as every picture of a folder, "<svg" as SVG text. Such a path cannot be
// handed to them as it is.
QString mlt_picture(const QString& path)
{
    if (path.contains(QLatin1Char('%')) || path.contains(QLatin1String("/.all."))
        || path.contains(QLatin1String("<svg")))
        throw BoardFileError(
            QCoreApplication::translate(
                "Timeline",
                "MLT cannot open the picture %1 by that path: it takes a %, \"/.all.\" or \"<svg\" in "
                "a picture's path for instructions. Rename the file or its folder, or export an EDL or "
                "OpenTimelineIO file.")
                .arg(QDir::toNativeSeparators(path)));
    return path;
}

// The project is laid out as Shotcut lays out its own, which is what it
// needs to open it as a project rather than as a clip: a "main_bin"
// playlist, a "background" playlist of black as the tractor's first track,
// tracks marked shotcut:video / shotcut:audio, the tractor marked "shotcut",
// and the transitions that mix the sound and lay the pictures over the
// black. Lengths and cuts are whole frames, which every MLT reader takes.
QByteArray mlt_bytes(const Reel& reel, const QString& title, const QString& slate_folder, QSize frame)
{
    // The rate goes into the profile as a fraction, 24000 over 1001 for 23.976, so that the editor
    // does not drift from the film over a long timeline. The decimal value is used only in the
    // profile's description.
    const RateFraction rate = rate_fraction(reel.frame_rate);
    const long long total = reel.total_frames();
    // Reduces the picture's shape to its smallest terms: 1920 by 1080 share the divisor 120, which
    // gives 16 to 9. Pixels are square, so this is the display aspect as well.
    const long long aspect = std::gcd(static_cast<long long>(frame.width()), static_cast<long long>(frame.height()));
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("mlt"));
    xml.writeAttribute(QStringLiteral("LC_NUMERIC"), QStringLiteral("C"));
    xml.writeAttribute(QStringLiteral("title"), xml_safe(one_line(title)));

    xml.writeEmptyElement(QStringLiteral("profile"));
    xml.writeAttribute(
        QStringLiteral("description"),
        QStringLiteral("%1x%2 %3 fps").arg(frame.width()).arg(frame.height()).arg(rate.value(), 0, 'f', 3));
    xml.writeAttribute(QStringLiteral("width"), QString::number(frame.width()));
    xml.writeAttribute(QStringLiteral("height"), QString::number(frame.height()));
    xml.writeAttribute(QStringLiteral("progressive"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("sample_aspect_num"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("sample_aspect_den"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("display_aspect_num"), QString::number(frame.width() / aspect));
    xml.writeAttribute(QStringLiteral("display_aspect_den"), QString::number(frame.height() / aspect));
    xml.writeAttribute(QStringLiteral("frame_rate_num"), QString::number(rate.num));
    xml.writeAttribute(QStringLiteral("frame_rate_den"), QString::number(rate.den));
    xml.writeAttribute(QStringLiteral("colorspace"), QStringLiteral("709"));

    // A still picture plays for as long as its producer says: `length` and
    // `out` give the frames, `ttl` 1 shows the one picture on every frame. A
    // clip plays from its start through MLT's FFmpeg producer.
    for (std::size_t i = 0; i < reel.shots.size(); ++i) {
        const ReelShot& shot = reel.shots[i];
        xml.writeStartElement(QStringLiteral("producer"));
        // The id is the shot's position in the reel. The bin and the picture track below name the
        // producers by the same number, so all three loops must run over the same list in the same
        // order.
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("shot%1").arg(i));
        xml.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("out"), QString::number(shot.frames - 1));
        property(xml, "length", shot.frames);
        // A clip shorter than its shot holds its last frame.
        property(xml, "eof", QStringLiteral("pause"));
        if (plays_clip(shot)) {
            property(xml, "resource", shot.path);
            property(xml, "mlt_service", QStringLiteral("avformat"));
        } else {
            // Only the still picture goes through mlt_picture, as only the picture producers read
            // paths that way. Slates are checked too: their folder takes its name from the export
            // file, which may hold a %.
            property(xml, "resource", mlt_picture(picture_of(shot, slate_folder)));
            property(xml, "ttl", 1);
            property(xml, "aspect_ratio", 1);
            property(xml, "mlt_service", QStringLiteral("qimage"));
        }
        property(xml, "shotcut:caption", one_line(clip_name(shot)));
        property(xml, "kdenlive:clipname", one_line(clip_name(shot)));
        // The notes keep their line breaks here; the markers further down need them on one line.
        if (!shot.notes.isEmpty())
            property(xml, "shotcut:comment", shot.notes);
        xml.writeEndElement();
    }
    // One producer carries the whole sound track. The same test on reel.sound guards its playlist,
    // its track and its mix below, and the four have to agree, or the project would name an id
    // that does not exist.
    if (!reel.sound.isEmpty()) {
        xml.writeStartElement(QStringLiteral("producer"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("sound"));
        xml.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("out"), QString::number(total - 1));
        // As long as the film, whatever the file's own length: a shorter
        // track ends in silence, a longer one is cut at the last frame.
        property(xml, "length", total);
        property(xml, "eof", QStringLiteral("pause"));
        property(xml, "resource", reel.sound);
        property(xml, "mlt_service", QStringLiteral("avformat"));
        property(xml, "shotcut:caption", one_line(QFileInfo(reel.sound).fileName()));
        property(xml, "kdenlive:clipname", one_line(QFileInfo(reel.sound).fileName()));
        xml.writeEndElement();
    }

    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("main_bin"));
    property(xml, "xml_retain", 1);
    // The bin lists the same producers as the picture track, so each shot shows up both in the
    // editor's list of clips and on the timeline.
    for (std::size_t i = 0; i < reel.shots.size(); ++i)
        entry(xml, QStringLiteral("shot%1").arg(i), reel.shots[i].frames);
    xml.writeEndElement();

    // The black runs for the whole film, so the background track is exactly as long as the
    // pictures over it.
    xml.writeStartElement(QStringLiteral("producer"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("black"));
    xml.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("out"), QString::number(total - 1));
    property(xml, "length", total);
    property(xml, "eof", QStringLiteral("pause"));
    property(xml, "resource", QStringLiteral("0"));
    property(xml, "aspect_ratio", 1);
    property(xml, "mlt_service", QStringLiteral("color"));
    property(xml, "set.test_audio", 0);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("background"));
    entry(xml, QStringLiteral("black"), total);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("playlist0"));
    property(xml, "shotcut:video", 1);
    property(xml, "shotcut:name", QStringLiteral("V1"));
    // The entries follow each other without blanks, so a shot's place on the track is the sum of
    // the lengths before it, which is also its start_frame. The markers rely on that.
    for (std::size_t i = 0; i < reel.shots.size(); ++i)
        entry(xml, QStringLiteral("shot%1").arg(i), reel.shots[i].frames);
    xml.writeEndElement();
    if (!reel.sound.isEmpty()) {
        xml.writeStartElement(QStringLiteral("playlist"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("playlist1"));
        property(xml, "shotcut:audio", 1);
        property(xml, "shotcut:name", QStringLiteral("A1"));
        entry(xml, QStringLiteral("sound"), total);
        xml.writeEndElement();
    }

    xml.writeStartElement(QStringLiteral("tractor"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("tractor0"));
    xml.writeAttribute(QStringLiteral("title"), xml_safe(one_line(title)));
    xml.writeAttribute(QStringLiteral("in"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("out"), QString::number(total - 1));
    property(xml, "shotcut", 1);
    property(xml, "shotcut:projectAudioChannels", 2);
    // The notes as the timeline's markers, one at the start of each shot
    // that has notes; times in frames, which MLT reads as exactly as
    // Shotcut's own clock times.
    bool any_notes = false;
    // Looks ahead so that no empty marker list is written. The test is the same as in the loop
    // below: notes made only of white space count as none.
    for (const ReelShot& shot : reel.shots)
        any_notes = any_notes || !one_line(shot.notes).isEmpty();
    if (any_notes) {
        xml.writeStartElement(QStringLiteral("properties"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("shotcut:markers"));
        int key = 0;
        for (const ReelShot& shot : reel.shots) {
            const QString notes = one_line(shot.notes);
            if (notes.isEmpty())
                continue;
            xml.writeStartElement(QStringLiteral("properties"));
            // Keys count the markers, not the shots: with notes on the first and third shot only,
            // the keys are 0 and 1.
            xml.writeAttribute(QStringLiteral("name"), QString::number(key++));
            property(xml, "text", QStringLiteral("%1: %2").arg(shot.label, notes));
            // Start and end are the same frame, which makes the marker a point and not a range.
            property(xml, "start", shot.start_frame);
            property(xml, "end", shot.start_frame);
            property(xml, "color", QStringLiteral("#D2A85A"));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // The order of the tracks gives them their numbers: background is 0, the pictures are 1 and
    // the sound, if there is any, is 2. The transitions refer to tracks by these numbers, so a
    // track put in between would shift them.
    xml.writeEmptyElement(QStringLiteral("track"));
    xml.writeAttribute(QStringLiteral("producer"), QStringLiteral("background"));
    xml.writeEmptyElement(QStringLiteral("track"));
    xml.writeAttribute(QStringLiteral("producer"), QStringLiteral("playlist0"));
    if (!reel.sound.isEmpty()) {
        xml.writeEmptyElement(QStringLiteral("track"));
        xml.writeAttribute(QStringLiteral("producer"), QStringLiteral("playlist1"));
        // Hides the picture of the sound's track, so a sound file that carries one does not cover
        // the shots.
        xml.writeAttribute(QStringLiteral("hide"), QStringLiteral("video"));
    }
    int transition = 0;
    // Mixes the sound of one track into track 0. The counter is captured by reference and shared
    // with the blend below, so the ids run on: transition0 for the pictures' own sound,
    // transition1 for the blend and transition2 for the sound track.
    const auto mix = [&](int track) {
        xml.writeStartElement(QStringLiteral("transition"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("transition%1").arg(transition++));
        property(xml, "a_track", 0);
        property(xml, "b_track", track);
        property(xml, "mlt_service", QStringLiteral("mix"));
        property(xml, "always_active", 1);
        property(xml, "sum", 1);
        xml.writeEndElement();
    };
    mix(1);
    // The lowest picture track covers the black whole, so its blend is off
    // as Shotcut leaves it.
    xml.writeStartElement(QStringLiteral("transition"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("transition%1").arg(transition++));
    property(xml, "a_track", 0);
    property(xml, "b_track", 1);
    property(xml, "mlt_service", QStringLiteral("qtblend"));
    property(xml, "disable", 1);
    xml.writeEndElement();
    if (!reel.sound.isEmpty())
        mix(2);
    xml.writeEndElement(); // tractor
    xml.writeEndElement(); // mlt
    xml.writeEndDocument();
    return bytes;
}

// ---- EDL ------------------------------------------------------------------

// Record timecodes start at one hour, as editors' sequences do.
long long record_offset(double frame_rate)
{
    // Rounds the rate just as timecode_of does, so the offset always reads as 01:00:00:00. At 24
    // and at 23.976 alike it is 86400 frames.
    return 3600 * std::max(1LL, std::llround(frame_rate));
}

QString event_line(int number, const char* channel, long long source_in, long long source_out, long long record_in,
                   long long record_out, double frame_rate)
{
    // Negative widths pad on the right, which keeps the columns of the format. Out points are the
    // first frame after the cut, unlike MLT's: a shot of 48 frames at 24 has the source times
    // 00:00:00:00 and 00:00:02:00.
    return QStringLiteral("%1  %2 %3 %4 %5 %6 %7 %8\n")
        .arg(number, 3, 10, QLatin1Char('0'))
        .arg(QStringLiteral("AX"), -8)
        .arg(QLatin1String(channel), -5)
        .arg(QStringLiteral("C"), -8)
        .arg(timecode_of(source_in, frame_rate), timecode_of(source_out, frame_rate),
             timecode_of(record_in, frame_rate), timecode_of(record_out, frame_rate));
}

// An EDL holds a path on a comment line of its own, so a path with a line
// break in it cannot be written.
QString edl_path(const QString& path)
{
    // Refused and not repaired, because a path with the break replaced would name another file. In
    // the message the breaks do become spaces, so that the sentence stays on one line.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        throw BoardFileError(
            QCoreApplication::translate(
                "Timeline",
                "The path %1 holds a line break, which an EDL cannot hold; rename the file or export another format.")
                .arg(QString(path)
                         .replace(QLatin1Char('\n'), QLatin1Char(' '))
                         .replace(QLatin1Char('\r'), QLatin1Char(' '))));
    return path;
}

// CMX3600: one video event per shot, cut from a still picture (source
// timecode from zero) onto a record timeline that runs on without a gap;
// the clip's name, its file, the notes as a locator at the shot's first
// frame, and one stereo sound event under the whole length.
QByteArray edl_bytes(const Reel& reel, const QString& title, const QString& slate_folder)
{
    const double rate = reel.frame_rate;
    const long long offset = record_offset(rate);
    QString text = QStringLiteral("TITLE: %1\nFCM: NON-DROP FRAME\n").arg(one_line(title));
    int number = 0;
    for (const ReelShot& shot : reel.shots) {
        // A shot of 36 frames that starts on frame 48 is recorded at 24 frames a second from
        // 01:00:02:00 to 01:00:03:12. The next shot starts on that same out time, so the events
        // join without a gap.
        const long long in = offset + shot.start_frame;
        text += QLatin1Char('\n') + event_line(++number, "V", 0, shot.frames, in, in + shot.frames, rate);
        text += QStringLiteral("* FROM CLIP NAME: %1\n").arg(one_line(clip_name(shot)));
        text += QStringLiteral("* SOURCE FILE: %1\n").arg(edl_path(picture_of(shot, slate_folder)));
        // A missing picture leaves the path empty too, so such a shot would also pass the slate
        // test. It has to be asked about first to get its own remark.
        if (shot.missing)
            text += QStringLiteral("* COMMENT: PICTURE MISSING, CUT AS A SLATE\n");
        else if (cut_as_slate(shot))
            text += QStringLiteral("* COMMENT: NO PICTURE, CUT AS A SLATE\n");
        // The locator stands at the record time, not the source time, since the notes belong to a
        // place in the film.
        if (const QString notes = one_line(shot.notes); !notes.isEmpty())
            text += QStringLiteral("* LOC: %1 YELLOW  %2\n").arg(timecode_of(in, rate), notes);
    }
    if (!reel.sound.isEmpty()) {
        const long long total = reel.total_frames();
        // The sound takes the next event number after the shots and starts at the same hour as the
        // first one, so that sound and picture line up.
        text += QLatin1Char('\n') + event_line(++number, "AA", 0, total, offset, offset + total, rate);
        text += QStringLiteral("* FROM CLIP NAME: %1\n").arg(one_line(QFileInfo(reel.sound).fileName()));
        text += QStringLiteral("* SOURCE FILE: %1\n").arg(edl_path(reel.sound));
    }
    return text.toUtf8();
}

// ---- OpenTimelineIO -------------------------------------------------------

QJsonObject rational_time(long long frames, double rate)
{
    // OpenTimelineIO stores a time as a count at a rate, and the count is a floating-point number.
    // Whole frames go in, so nothing is rounded as long as all times in the document use the one
    // rate.
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("RationalTime.1")},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("value"), static_cast<double>(frames)}};
}

QJsonObject time_range(long long start, long long frames, double rate)
{
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("TimeRange.1")},
            {QStringLiteral("start_time"), rational_time(start, rate)},
            {QStringLiteral("duration"), rational_time(frames, rate)}};
}

// Serves for pictures and sound alike. The source range starts at 0 and sets how much of the file
// is used; the file's own length is left open with a null available range, since it is not
// measured here. The media key at the end must match the name under which the reference is stored.
QJsonObject clip(const QString& name, const QString& path, long long frames, double rate, const QJsonArray& markers,
                 const QJsonObject& metadata)
{
    const QJsonObject reference{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("ExternalReference.1")},
                                {QStringLiteral("name"), QString()},
                                {QStringLiteral("metadata"), QJsonObject()},
                                {QStringLiteral("available_range"), QJsonValue::Null},
                                {QStringLiteral("available_image_bounds"), QJsonValue::Null},
                                {QStringLiteral("target_url"), file_url(path)}};
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Clip.2")},
            {QStringLiteral("name"), name},
            {QStringLiteral("metadata"), metadata},
            {QStringLiteral("source_range"), time_range(0, frames, rate)},
            {QStringLiteral("effects"), QJsonArray()},
            {QStringLiteral("markers"), markers},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("media_references"), QJsonObject{{QStringLiteral("DEFAULT_MEDIA"), reference}}},
            {QStringLiteral("active_media_reference_key"), QStringLiteral("DEFAULT_MEDIA")}};
}

// The children play one after another from the track's start, so no clip carries its position in
// the film. Order and lengths alone place the cuts.
QJsonObject track(const QString& name, const char* kind, const QJsonArray& children)
{
    return {{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Track.1")},
            {QStringLiteral("name"), name},
            {QStringLiteral("metadata"), QJsonObject()},
            {QStringLiteral("source_range"), QJsonValue::Null},
            {QStringLiteral("effects"), QJsonArray()},
            {QStringLiteral("markers"), QJsonArray()},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("children"), children}};
}

QByteArray otio_bytes(const Reel& reel, const QString& title, const QString& slate_folder)
{
    // The exact rate (24000/1001, not 23.976), which OTIO's timecode
    // functions recognise.
    const double rate = rate_fraction(reel.frame_rate).value();
    QJsonArray clips;
    for (const ReelShot& shot : reel.shots) {
        QJsonArray markers;
        // The marker's range is counted from the start of its own clip, not of the film, so it
        // starts at 0 and covers the shot. The name holds the notes on one line, while the comment
        // keeps them as written.
        if (!one_line(shot.notes).isEmpty())
            markers.append(QJsonObject{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Marker.2")},
                                       {QStringLiteral("name"), one_line(shot.notes)},
                                       {QStringLiteral("metadata"), QJsonObject()},
                                       {QStringLiteral("color"), QStringLiteral("YELLOW")},
                                       {QStringLiteral("marked_range"), time_range(0, shot.frames, rate)},
                                       {QStringLiteral("comment"), shot.notes}});
        // Label and title are kept apart here, because the clip's name runs them together. The two
        // flags are written only when they are true: a shot whose picture is gone has both, one
        // that never named a picture has only the first.
        QJsonObject about{{QStringLiteral("label"), shot.label}, {QStringLiteral("title"), shot.title}};
        if (cut_as_slate(shot))
            about.insert(QStringLiteral("slate"), true);
        if (shot.missing)
            about.insert(QStringLiteral("picture_missing"), true);
        clips.append(clip(one_line(clip_name(shot)), picture_of(shot, slate_folder), shot.frames, rate, markers,
                          QJsonObject{{QStringLiteral("plotmere"), about}}));
    }
    QJsonArray tracks{track(QStringLiteral("V1"), "Video", clips)};
    // The sound is a single clip as long as the pictures together, so both tracks end on the same
    // frame.
    if (!reel.sound.isEmpty())
        tracks.append(track(QStringLiteral("A1"), "Audio",
                            QJsonArray{clip(one_line(QFileInfo(reel.sound).fileName()), reel.sound, reel.total_frames(),
                                            rate, QJsonArray(), QJsonObject())}));
    const QJsonObject stack{{QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Stack.1")},
                            {QStringLiteral("name"), QStringLiteral("tracks")},
                            {QStringLiteral("metadata"), QJsonObject()},
                            {QStringLiteral("source_range"), QJsonValue::Null},
                            {QStringLiteral("effects"), QJsonArray()},
                            {QStringLiteral("markers"), QJsonArray()},
                            {QStringLiteral("enabled"), true},
                            {QStringLiteral("children"), tracks}};
    const QJsonObject timeline{
        {QStringLiteral("OTIO_SCHEMA"), QStringLiteral("Timeline.1")},
        {QStringLiteral("name"), one_line(title)},
        {QStringLiteral("metadata"), QJsonObject()},
        {QStringLiteral("global_start_time"), rational_time(record_offset(reel.frame_rate), rate)},
        {QStringLiteral("tracks"), stack}};
    return QJsonDocument(timeline).toJson(QJsonDocument::Indented);
}

// ---- Writing --------------------------------------------------------------

QString random_suffix()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

std::filesystem::path fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    // Elsewhere than on Windows the name goes through Qt's own encoding for file names, so the
    // rename sees the same bytes as Qt's file functions do.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Writes bytes under a new name beside `target` and renames it over the
// target: whatever was there (a link too) is replaced, never written
// through, and a failed write leaves the target as it was.
void replace_with(const QString& target, const QByteArray& bytes)
{
    const QFileInfo info(target);
    // The new file must be in the target's own folder: a rename is a single step only within one
    // file system.
    const QString part
        = write_new(info.absoluteDir().filePath(QStringLiteral(".plotmere-%1.part").arg(random_suffix())), bytes);
    std::error_code ec;
    // The form with an error code does not throw, so a failure can be turned into a
    // BoardFileError. That is the only kind export_timeline catches to take its slates back.
    std::filesystem::rename(fs_path(part), fs_path(target), ec);
    if (ec) {
        QFile::remove(part);
        throw BoardFileError(QCoreApplication::translate("Timeline", "Cannot write %1: %2.")
                                 .arg(QDir::toNativeSeparators(target), fault_text(ec)));
    }
    // The rename is a change to the folder, so the folder is synced after it, not before.
    sync_folder(info.absolutePath());
}

QByteArray png_of(const QImage& image)
{
    // Encoded in memory, so that a slate goes through replace_with in the same way as the
    // document.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The slates written by one export, taken back when the export fails.
struct SlateWriter
{
    QString folder;
    bool made_folder = false;
    QStringList made_files;

    void undo() const
    {
        // The files go first, because rmdir removes only an empty folder. Only what this export
        // created is listed, so a folder that was there before stays, and so does one that someone
        // else has put a file in.
        for (const QString& file : made_files)
            QFile::remove(file);
        if (made_folder)
            QDir().rmdir(folder);
    }
};

// Records in the writer each thing it creates as soon as it exists, so that undo works from
// whatever point an exception leaves this function. The caller sets the folder beforehand.
void write_slates(const Reel& reel, SlateWriter& writer)
{
    const QFileInfo folder(writer.folder);
    // Asked before the other two tests, because those follow a link: a link to a folder would pass
    // as a folder, and a link to nothing would look like a free name.
    if (folder.isSymLink())
        throw BoardFileError(QCoreApplication::translate(
                                 "Timeline", "The slates' folder %1 is a link; remove it or export under another name.")
                                 .arg(QDir::toNativeSeparators(writer.folder)));
    if (folder.exists() && !folder.isDir())
        throw BoardFileError(QCoreApplication::translate(
                                 "Timeline", "Cannot make the slates' folder %1: a file of that name is in the way.")
                                 .arg(QDir::toNativeSeparators(writer.folder)));
    if (!folder.exists()) {
        if (!QDir().mkdir(writer.folder))
            throw BoardFileError(QCoreApplication::translate("Timeline", "Cannot make the slates' folder %1.")
                                     .arg(QDir::toNativeSeparators(writer.folder)));
        // Noted at once, so the folder is also removed when the check for graphics just below
        // throws.
        writer.made_folder = true;
    }
    // Painting text needs the fonts that QGuiApplication sets up. The cast also gives null when
    // there is no application object at all, so that case ends in the same message.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw BoardFileError(QCoreApplication::translate(
            "Timeline", "Slates can only be painted by a program that has started its graphics."));
    for (const ReelShot& shot : reel.shots) {
        if (!cut_as_slate(shot))
            continue;
        const QString file = slate_file(writer.folder, shot);
        // Has to be found out before the write, after which the file is there in either case. The
        // second test catches a link that points to nothing, for which exists() answers false.
        const bool existed = QFileInfo(file).exists() || QFileInfo(file).isSymLink();
        replace_with(file, png_of(render_slate(shot, TIMELINE_FRAME)));
        if (!existed)
            writer.made_files << file;
    }
}

} // namespace

std::optional<TimelineFormat> timeline_format_of(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    // Takes either a bare format name or a file name: "EDL" and "cut.v2.edl" both give Edl.
    // Without a dot the whole text has to be the format's name, so "film" gives nothing.
    const QString suffix = lower.contains(QLatin1Char('.')) ? QFileInfo(lower).suffix() : lower;
    if (suffix == QLatin1String("mlt"))
        return TimelineFormat::Mlt;
    if (suffix == QLatin1String("edl"))
        return TimelineFormat::Edl;
    if (suffix == QLatin1String("otio"))
        return TimelineFormat::Otio;
    return std::nullopt;
}

QString timeline_suffix(TimelineFormat format)
{
    switch (format) {
    case TimelineFormat::Mlt:
        return QStringLiteral("mlt");
    case TimelineFormat::Edl:
        return QStringLiteral("edl");
    case TimelineFormat::Otio:
        return QStringLiteral("otio");
    }
    return QString();
}

RateFraction rate_fraction(double frame_rate)
{
    if (!std::isfinite(frame_rate) || frame_rate <= 0)
        return {};
    const long long whole = std::llround(frame_rate);
    // Whole rates are settled before the NTSC test, because low ones would pass that as well: 4
    // differs from 4000/1001 by less than 0.005.
    if (whole > 0 && std::abs(frame_rate - static_cast<double>(whole)) < 1e-6)
        return {whole, 1};
    // The NTSC family (23.976, 29.97, 59.94...), however many decimals the
    // board was given.
    const long long ntsc = std::llround(frame_rate * 1.001);
    // For 23.976 the rounding gives 24, and 24000/1001 is 23.97602, well within the tolerance, so
    // the result is 24000 over 1001.
    if (ntsc > 0 && std::abs(frame_rate - static_cast<double>(ntsc) * 1000.0 / 1001.0) < 0.005)
        return {ntsc * 1000, 1001};
    // Any other rate is taken to three decimals and reduced: 12.5 becomes 12500 over 1000, the
    // common divisor is 500, and the result is 25 over 2. The lower bound of 1 keeps a tiny
    // positive rate from becoming zero.
    const long long thousandths = std::max(1LL, std::llround(frame_rate * 1000));
    const long long divisor = std::gcd(thousandths, 1000LL);
    return {thousandths / divisor, 1000 / divisor};
}

bool cut_as_slate(const ReelShot& shot)
{
    // The one test for a slate, used by the builders and by write_slates, so that a document names
    // a slate exactly for the shots that get one.
    return shot.path.isEmpty();
}

bool needs_slates(const Reel& reel)
{
    return std::any_of(reel.shots.begin(), reel.shots.end(), cut_as_slate);
}

QString slate_folder_of(const QString& export_file)
{
    const QFileInfo info(export_file);
    // Only the last suffix is dropped: "cut.v2.mlt" gets "cut.v2_slates" beside it. Exports of one
    // name in different formats therefore share a folder.
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("_slates"));
}

QString slate_file(const QString& slate_folder, const ReelShot& shot)
{
    // The builders put this path into the document and write_slates writes to it, so both must get
    // it from here with the same folder.
    return QDir(slate_folder).filePath(safe_name(shot.label) + QStringLiteral(".png"));
}

QByteArray timeline_bytes(const Reel& whole, TimelineFormat format, const QString& title, const QString& slate_folder,
                          QSize frame)
{
    if (whole.empty())
        throw BoardFileError(
            QCoreApplication::translate("Timeline", "There is nothing to export: the board has no shots."));
    if (!whole.sound_missing.isEmpty())
        throw BoardFileError(QCoreApplication::translate("Timeline", "The sound track %1 is not there.")
                                 .arg(QDir::toNativeSeparators(whole.sound_missing)));
    // A shot shorter than half a frame has no frame of its own: a clip of no
    // length would be no clip to an editor.
    Reel reel = whole;
    // Removing these shots moves no cut, as a shot of 0 frames adds nothing to the starts after
    // it. Lengths of 24, 0 and 36 start at 0, 24 and 24; without the middle one the film still
    // runs from 0 to 60 without a gap.
    std::erase_if(reel.shots, [](const ReelShot& shot) { return shot.frames <= 0; });
    if (reel.total_frames() <= 0)
        throw BoardFileError(QCoreApplication::translate(
            "Timeline", "There is nothing to export: the film is shorter than one frame."));
    // The sound track is an event of its own, so 999 shots fit only without sound. The limit
    // matches the three digits that event_line gives the number.
    if (format == TimelineFormat::Edl && reel.shots.size() + (reel.sound.isEmpty() ? 0 : 1) > 999)
        throw BoardFileError(QCoreApplication::translate("Timeline", "An EDL holds at most 999 events, and this film "
                                                                     "has %1 shots. Export an MLT project or an "
                                                                     "OpenTimelineIO file instead.")
                                 .arg(reel.shots.size()));
    switch (format) {
    case TimelineFormat::Mlt:
        return mlt_bytes(reel, title, slate_folder, frame);
    case TimelineFormat::Edl:
        return edl_bytes(reel, title, slate_folder);
    case TimelineFormat::Otio:
        return otio_bytes(reel, title, slate_folder);
    }
    return QByteArray();
}

void export_timeline(const Board& board, TimelineFormat format, const QString& file)
{
    const Reel reel = reel_of(board);
    // Made absolute first, so the slate paths that derive from it and end up in the document do
    // not depend on the current folder.
    const QString target = QFileInfo(file).absoluteFilePath();
    SlateWriter slates;
    slates.folder = slate_folder_of(target);
    // Made before anything is written, so a board the format cannot hold
    // leaves nothing behind.
    const QByteArray bytes = timeline_bytes(reel, format, board.name(), slates.folder);
    // Checked before the slates, whose folder is made with mkdir, which creates one level and
    // needs the parent to be there.
    if (!QFileInfo(target).absoluteDir().exists())
        throw BoardFileError(QCoreApplication::translate("Timeline", "Cannot write %1: its folder does not exist.")
                                 .arg(QDir::toNativeSeparators(target)));
    try {
        if (needs_slates(reel))
            write_slates(reel, slates);
        // The document comes last, so it appears under its name only once the slates it refers to
        // are in place.
        replace_with(target, bytes);
    } catch (const BoardFileError&) {
        slates.undo();
        throw;
    }
}
