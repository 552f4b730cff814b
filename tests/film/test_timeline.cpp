// The film as an editing program's timeline: the EDL read back cut by cut,
// the OpenTimelineIO file's clips and markers, and the MLT project rendered
// by melt to a video whose length ffprobe measures.

#include "common/clips.h"
#include "common/files.h"
#include "film/reel.h"
#include "film/timeline.h"
#include "model/board.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtEndian>

#include <cmath>

namespace {

// A second of a tone as a WAV file, the board's sound track.
QByteArray wav_tone()
{
    // One second at this rate is 8000 samples of two bytes, 16000 bytes in all. The film runs 101
    // frames, about 4.2 seconds, so the tone ends long before the picture does, and the tests
    // still expect the sound to be cut to the film's length.
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        char le[2];
        // WAV samples are little-endian, so the bytes are laid out by hand and come out the same
        // on a host of either byte order. The peak of 8000 stays well inside a qint16.
        qToLittleEndian(static_cast<qint16>(8000 * std::sin(i * 2 * M_PI * 440 / rate)), le);
        samples.append(le, 2);
    }
    const auto u32 = [](quint32 v) {
        QByteArray out(4, '\0');
        qToLittleEndian(v, out.data());
        return out;
    };
    const auto u16 = [](quint16 v) {
        QByteArray out(2, '\0');
        qToLittleEndian(v, out.data());
        return out;
    };
    // The RIFF size counts everything after its own field: 4 bytes for WAVE, 24 for the fmt chunk
    // with its header, 8 for the data header, then the samples, so 36 + 16000 = 16036. The rest
    // says PCM, one channel, two bytes a sample and 16 bits; a change to the sample format above
    // must be repeated in these numbers.
    return "RIFF" + u32(36 + static_cast<quint32>(samples.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate)
        + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<quint32>(samples.size())) + samples;
}

QByteArray png_bytes(QColor colour)
{
    // 64 by 36 has the 16:9 shape of the film's 1920 by 1080 frame while staying quick to encode.
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into the byte array, which must therefore be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Four shots at 23.976 frames a second whose durations do not fall on whole
// frames: 1 (a picture, with notes of two lines), 2a (no picture: a slate),
// 2b (its picture is gone: a slate marked missing) and 3 (a picture in a
// folder whose name needs escaping in a URL), with a sound track.
//   1   1.5 s  -> frames  0..36   (36)
//   2a  0.7 s  -> frames 36..53   (17)
//   2b  1.1 s  -> frames 53..79   (26)
//   3   0.9 s  -> frames 79..101  (22)
struct Film
{
    // Declared first because the board and every path are built from it. Members are destroyed in
    // reverse order, so the folder is deleted from disk only after the board is gone.
    QTemporaryDir dir;
    Board board{dir.filePath(QStringLiteral("Harbour"))};
    // Worked from the running time, not from what the exporter says: shot 2a ends at 1.5 + 0.7 =
    // 2.2 s, which is 52.75 frames and rounds to 53, and 53 - 36 gives its 17. Change a duration
    // or the rate in the constructor and these three constants must be worked out again.
    const QList<long long> frames{36, 17, 26, 22};
    const QList<long long> starts{0, 36, 53, 79};
    const long long total = 101;
    QString first_picture;
    QString last_picture;
    QString sound;

    // Appends one shot to the given list, which may be the top level or a scene's children, and
    // returns its id so that a picture can be placed on it later.
    QString add(Json& list, const QString& title, double seconds, const QString& notes = QString())
    {
        Json scene = new_scene(title);
        scene["duration"] = seconds;
        scene["notes"] = ss(notes);
        // The id has to be copied out before the next line moves the scene away.
        const QString sid = qs(scene["id"]);
        list.push_back(std::move(scene));
        return sid;
    }

    // The default folder name holds a space, a # and a %, which the URL checks want. Tests that
    // render through MLT pass another name, because an MLT export refuses a picture path with a %
    // in it.
    explicit Film(bool with_sound = true, const QString& last_folder = QStringLiteral("pics #2 100% night"))
    {
        Json doc = empty_board(QStringLiteral("Harbour"));
        doc["frame_rate"] = 23.976;
        Json scenes = Json::array();
        const QString one
            = add(scenes, QStringLiteral("Opening"), 1.5, QStringLiteral("Wide on the harbour.\nFog rolls in."));
        // This scene has two children, and the expected shots are 2a and 2b only: its own title,
        // Arrival, appears in none of the results.
        Json two = new_scene(QStringLiteral("Arrival"));
        add(two["children"], QStringLiteral("Boat"), 0.7, QStringLiteral("No picture yet"));
        const QString gone = add(two["children"], QStringLiteral("Dock"), 1.1);
        scenes.push_back(std::move(two));
        // The tab in the title is deliberate input: the EDL test expects it back as a plain space,
        // in "3 Night falls".
        const QString three = add(scenes, QStringLiteral("Night\tfalls"), 0.9);
        doc["scenes"] = std::move(scenes);
        // The member started as an empty board on the same folder and is now replaced by one
        // holding the finished document. The pictures are placed after this, since placing them
        // earlier would put them on the board that is thrown away.
        board = Board(dir.filePath(QStringLiteral("Harbour")), std::move(doc));

        first_picture = dir.filePath(QStringLiteral("pics/dawn.png"));
        last_picture = dir.filePath(last_folder + QStringLiteral("/night.png"));
        const QString lost = dir.filePath(QStringLiteral("pics/lost.png"));
        write_bytes(first_picture, png_bytes(Qt::red));
        write_bytes(last_picture, png_bytes(Qt::blue));
        write_bytes(lost, png_bytes(Qt::green));
        board._place(QStringLiteral("main:") + one, {board.add_path(first_picture)});
        board._place(QStringLiteral("main:") + gone, {board.add_path(lost)});
        board._place(QStringLiteral("main:") + three, {board.add_path(last_picture)});
        // Deleted only after it was placed, so the board still refers to a picture that the disk
        // no longer has. That is what sets 2b apart from 2a, which never had one.
        QFile::remove(lost);
        // Without sound the key is never set and the path stays empty, so a test can tell a silent
        // film from one whose sound file was removed.
        if (with_sound) {
            sound = dir.filePath(QStringLiteral("sound/score.wav"));
            write_bytes(sound, wav_tone());
            board.data[SOUND_TRACK_KEY] = ss(sound);
        }
    }

    // Only builds the path. The folder is not created here, so a test that exports into it makes
    // it first; the export refuses a folder that does not exist. An empty name gives the folder
    // itself.
    QString out(const QString& name) const { return dir.filePath(QStringLiteral("out/") + name); }
};

// Counts non-drop timecode at a whole nominal rate, so 23.976 material is read with 24:
// 01:00:01:12 is 3601 * 24 + 12 = 86436, which is frame 36 after the first hour. Text that does
// not split into four parts at colons gives -1, a value no expected frame has.
long long frames_of_timecode(const QString& text, long long rate)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 4)
        return -1;
    return ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 + parts[2].toLongLong()) * rate
        + parts[3].toLongLong();
}

// An EDL read as an editor reads it: events with their channel, source and
// record frames, and the comment lines that follow each.
struct EdlEvent
{
    QString reel;
    QString channel;
    // The frame fields start at -1, the same value a malformed timecode gives, so a value that was
    // never read cannot pass for frame 0.
    long long source_in = -1;
    long long source_out = -1;
    long long record_in = -1;
    long long record_out = -1;
    QString clip_name;
    QString source_file;
    QStringList locators;
    QStringList comments;
};

// The whole list as read. Lines of no known form are kept in stray instead of being dropped, and
// the EDL test demands that stray is empty, so any unexpected line in the export fails there and
// is printed.
struct Edl
{
    QString title;
    QString fcm;
    QList<EdlEvent> events;
    QStringList stray;
};

// Goes line by line and hangs each comment line on the event read last. A comment line that comes
// before the first event has no owner and lands in stray. The rate is the nominal whole number
// that the timecodes count in, 24 for this film.
Edl parse_edl(const QByteArray& bytes, long long rate)
{
    // Accepts straight cuts only: an event number of three digits or more, a reel of at most eight
    // characters, a channel, the letter C and four timecodes. An event with another transition
    // does not match and ends up in stray. The event number is matched but not kept.
    static const QRegularExpression event(
        QStringLiteral(R"(^(\d{3,})\s+(\S{1,8})\s+(V|A|A2|AA|B|AA/V)\s+C\s+(\S+) (\S+) (\S+) (\S+)$)"));
    Edl edl;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("TITLE: "))) {
            // The offset here and in the branches below is the length of the prefix just tested, 7
            // for "TITLE: " and 18 for "* FROM CLIP NAME: ". Change a prefix and its offset
            // together, or values lose or gain characters.
            edl.title = line.mid(7);
        } else if (line.startsWith(QLatin1String("FCM: "))) {
            edl.fcm = line.mid(5);
        } else if (const QRegularExpressionMatch m = event.match(line); m.hasMatch()) {
            EdlEvent e;
            e.reel = m.captured(2);
            e.channel = m.captured(3);
            e.source_in = frames_of_timecode(m.captured(4), rate);
            e.source_out = frames_of_timecode(m.captured(5), rate);
            e.record_in = frames_of_timecode(m.captured(6), rate);
            e.record_out = frames_of_timecode(m.captured(7), rate);
            edl.events << e;
        } else if (!edl.events.isEmpty() && line.startsWith(QLatin1String("* FROM CLIP NAME: "))) {
            edl.events.last().clip_name = line.mid(18);
        } else if (!edl.events.isEmpty() && line.startsWith(QLatin1String("* SOURCE FILE: "))) {
            edl.events.last().source_file = line.mid(15);
        } else if (!edl.events.isEmpty() && line.startsWith(QLatin1String("* LOC: "))) {
            edl.events.last().locators << line.mid(7);
        } else if (!edl.events.isEmpty() && line.startsWith(QLatin1String("* COMMENT: "))) {
            edl.events.last().comments << line.mid(11);
        } else {
            edl.stray << line;
        }
    }
    return edl;
}

// Gives an empty string when the tool is not on the PATH; the callers test for that before they
// start it.
QString tool_path(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Lists files and folders at every depth as relative paths, hidden ones included, so a leftover
// temporary file shows up in a comparison. Links are listed by name but not followed. The result
// is sorted because the iterator promises no order.
QStringList files_under(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The class has no members: each test that needs a film builds its
// own in a fresh temporary folder, so the tests do not depend on their order.
class TestTimeline : public QObject
{
    Q_OBJECT

private slots:
    void formats_are_known_by_name_data()
    {
        QTest::addColumn<QString>("name");
        // The format travels as an int so that -1 can stand for no format found, which the enum
        // itself cannot express.
        QTest::addColumn<int>("format");
        QTest::newRow("mlt") << "mlt" << int(TimelineFormat::Mlt);
        QTest::newRow("EDL in capitals") << "EDL" << int(TimelineFormat::Edl);
        QTest::newRow("a file name") << "/tmp/the film.otio" << int(TimelineFormat::Otio);
        QTest::newRow("a file of another kind") << "film.txt" << -1;
        // An MLT project is XML inside, yet the word xml must not be taken for the format.
        QTest::newRow("a word") << "xml" << -1;
        QTest::newRow("nothing") << "" << -1;
    }
    void formats_are_known_by_name()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        const std::optional<TimelineFormat> found = timeline_format_of(name);
        QCOMPARE(found ? int(*found) : -1, format);
    }

    void frame_rates_become_fractions_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<long long>("num");
        QTest::addColumn<long long>("den");
        QTest::newRow("24") << 24.0 << 24LL << 1LL;
        QTest::newRow("25") << 25.0 << 25LL << 1LL;
        // Both common ways to write this rate must land on the same fraction: 23.976 * 1.001 is
        // 23.99998 and 23.98 * 1.001 is 24.004, each close to 24, hence 24000/1001. Rates such as
        // 12.5 are not of that family and stay a plain reduced fraction, 25/2.
        QTest::newRow("23.976") << 23.976 << 24000LL << 1001LL;
        QTest::newRow("23.98") << 23.98 << 24000LL << 1001LL;
        QTest::newRow("29.97") << 29.97 << 30000LL << 1001LL;
        QTest::newRow("59.94") << 59.94 << 60000LL << 1001LL;
        QTest::newRow("12.5") << 12.5 << 25LL << 2LL;
    }
    void frame_rates_become_fractions()
    {
        QFETCH(double, rate);
        QFETCH(long long, num);
        QFETCH(long long, den);
        const RateFraction fraction = rate_fraction(rate);
        QCOMPARE(fraction.num, num);
        QCOMPARE(fraction.den, den);
    }

    // The EDL read back gives the same cuts: one event per shot on frames
    // that add up, record time running on without a gap from one hour, the
    // clip names on one line, every clip's file (the slates painted beside
    // the export), the notes as locators, and the sound under it all.
    void the_edl_reads_back_as_the_same_cuts()
    {
        Film film;
        const QString file = film.out(QStringLiteral("harbour.edl"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        export_timeline(film.board, TimelineFormat::Edl, file);
        // The EDL of a 23.976 film counts its timecode in whole frames of 24, so 24 is the rate to
        // read it with.
        const Edl edl = parse_edl(read_bytes(file), 24);
        QVERIFY2(edl.stray.isEmpty(), qPrintable(edl.stray.join(QLatin1Char('\n'))));
        QCOMPARE(edl.title, QStringLiteral("Harbour"));
        QCOMPARE(edl.fcm, QStringLiteral("NON-DROP FRAME"));
        // Four picture events and, last, one for the sound.
        QCOMPARE(edl.events.size(), 5);

        const QString slates = film.out(QStringLiteral("harbour_slates"));
        // A clip name is the shot's label followed by its title, with the tab of the last title
        // turned into a space.
        const QStringList names{"1 Opening", "2a Boat", "2b Dock", "3 Night falls"};
        const QStringList files{film.first_picture, slates + QStringLiteral("/2a.png"),
                                slates + QStringLiteral("/2b.png"), film.last_picture};
        // Record time starts at 01:00:00:00, frame 86400. Shot 2b, for example, must run from
        // 86400 + 53 = 86453 to 86453 + 26 = 86479, exactly where shot 3 begins. Source time
        // starts at 0 for every shot.
        const long long hour = 3600 * 24;
        for (int i = 0; i < 4; ++i) {
            const EdlEvent& e = edl.events[i];
            QCOMPARE(e.channel, QStringLiteral("V"));
            QCOMPARE(e.reel, QStringLiteral("AX"));
            QCOMPARE(e.source_in, 0LL);
            QCOMPARE(e.source_out, film.frames[i]);
            QCOMPARE(e.record_in, hour + film.starts[i]);
            QCOMPARE(e.record_out, hour + film.starts[i] + film.frames[i]);
            QCOMPARE(e.clip_name, names[i]);
            QCOMPARE(e.source_file, files[i]);
            QVERIFY2(QFileInfo(e.source_file).isFile(), qPrintable(e.source_file));
        }
        // A locator sits on the first frame of its shot in record time, and the two lines of the
        // note are joined by a space. For shot 2a that is frame 36 after the hour, one second and
        // 12 frames.
        QCOMPARE(edl.events[0].locators, QStringList{"01:00:00:00 YELLOW  Wide on the harbour. Fog rolls in."});
        QCOMPARE(edl.events[1].locators, QStringList{"01:00:01:12 YELLOW  No picture yet"});
        QVERIFY(edl.events[2].locators.isEmpty());
        QCOMPARE(edl.events[2].comments, QStringList{"PICTURE MISSING, CUT AS A SLATE"});
        QVERIFY(edl.events[3].comments.isEmpty());

        const EdlEvent& sound = edl.events[4];
        QCOMPARE(sound.channel, QStringLiteral("AA"));
        QCOMPARE(sound.source_in, 0LL);
        // The sound event covers all 101 frames although the tone lasts one second: its length
        // comes from the film, not from the sound file.
        QCOMPARE(sound.source_out, film.total);
        QCOMPARE(sound.record_in, hour);
        QCOMPARE(sound.record_out, hour + film.total);
        QCOMPARE(sound.source_file, film.sound);

        // The slates are whole frames of the film, named by label.
        QCOMPARE(files_under(slates), (QStringList{"2a.png", "2b.png"}));
        const QImage slate(slates + QStringLiteral("/2b.png"));
        QCOMPARE(slate.size(), QSize(1920, 1080));
    }

    // The OpenTimelineIO file: a picture track of one clip per shot with its
    // frames at the exact rate, file URLs that survive spaces, # and %, the
    // notes as markers, and the sound on an audio track.
    void the_otio_file_has_a_clip_per_shot()
    {
        Film film;
        const QString file = film.out(QStringLiteral("harbour.otio"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        export_timeline(film.board, TimelineFormat::Otio, file);
        QJsonParseError error;
        // Text that does not parse gives an empty object here without harm, and the next line
        // reports the parse error itself.
        const QJsonObject timeline = QJsonDocument::fromJson(read_bytes(file), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(timeline.value(QStringLiteral("OTIO_SCHEMA")).toString(), QStringLiteral("Timeline.1"));
        const QJsonObject stack = timeline.value(QStringLiteral("tracks")).toObject();
        QCOMPARE(stack.value(QStringLiteral("OTIO_SCHEMA")).toString(), QStringLiteral("Stack.1"));
        const QJsonArray tracks = stack.value(QStringLiteral("children")).toArray();
        QCOMPARE(tracks.size(), 2);
        const QJsonObject video = tracks[0].toObject();
        QCOMPARE(video.value(QStringLiteral("OTIO_SCHEMA")).toString(), QStringLiteral("Track.1"));
        QCOMPARE(video.value(QStringLiteral("kind")).toString(), QStringLiteral("Video"));
        const QJsonArray clips = video.value(QStringLiteral("children")).toArray();
        QCOMPARE(clips.size(), 4);

        // The exact fraction, not the board's 23.976. The two differ by about one part in a
        // million, which is more than the tolerance of QCOMPARE for doubles, so a file that wrote
        // the rounded rate would fail.
        const double rate = 24000.0 / 1001.0;
        const QString slates = film.out(QStringLiteral("harbour_slates"));
        const QStringList files{film.first_picture, slates + QStringLiteral("/2a.png"),
                                slates + QStringLiteral("/2b.png"), film.last_picture};
        // The notes keep their line break here, unlike in the EDL, where a locator has to fit on
        // one line.
        const QStringList notes{"Wide on the harbour.\nFog rolls in.", "No picture yet", "", ""};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject clip = clips[i].toObject();
            // Only the schema's name is fixed, its version is left open. The lookup below does
            // depend on the layout with several media references and a key that names the active
            // one.
            QVERIFY(clip.value(QStringLiteral("OTIO_SCHEMA")).toString().startsWith(QLatin1String("Clip.")));
            const QJsonObject range = clip.value(QStringLiteral("source_range")).toObject();
            const QJsonObject duration = range.value(QStringLiteral("duration")).toObject();
            QCOMPARE(duration.value(QStringLiteral("value")).toDouble(), double(film.frames[i]));
            QCOMPARE(duration.value(QStringLiteral("rate")).toDouble(), rate);
            const QJsonObject reference
                = clip.value(QStringLiteral("media_references"))
                      .toObject()
                      .value(clip.value(QStringLiteral("active_media_reference_key")).toString())
                      .toObject();
            QCOMPARE(reference.value(QStringLiteral("OTIO_SCHEMA")).toString(), QStringLiteral("ExternalReference.1"));
            const QString url = reference.value(QStringLiteral("target_url")).toString();
            QVERIFY2(url.startsWith(QLatin1String("file:///")), qPrintable(url));
            // Decoding the URL must give back the very path, so an error in escaping shows up for
            // any of the four files.
            QCOMPARE(QUrl(url).toLocalFile(), files[i]);
            const QJsonArray markers = clip.value(QStringLiteral("markers")).toArray();
            // A shot without notes must have no marker at all, not one with an empty comment.
            if (notes[i].isEmpty()) {
                QVERIFY(markers.isEmpty());
                continue;
            }
            QCOMPARE(markers.size(), 1);
            const QJsonObject marker = markers[0].toObject();
            QCOMPARE(marker.value(QStringLiteral("OTIO_SCHEMA")).toString(), QStringLiteral("Marker.2"));
            QCOMPARE(marker.value(QStringLiteral("comment")).toString(), notes[i]);
        }
        // Percent-encoded, not written raw: a # would end the path.
        const QString last_url = clips[3]
                                     .toObject()
                                     .value(QStringLiteral("media_references"))
                                     .toObject()
                                     .value(QStringLiteral("DEFAULT_MEDIA"))
                                     .toObject()
                                     .value(QStringLiteral("target_url"))
                                     .toString();
        QVERIFY2(last_url.contains(QLatin1String("pics%20%232%20100%25%20night/night.png")), qPrintable(last_url));

        const QJsonObject audio = tracks[1].toObject();
        QCOMPARE(audio.value(QStringLiteral("kind")).toString(), QStringLiteral("Audio"));
        const QJsonArray sound = audio.value(QStringLiteral("children")).toArray();
        QCOMPARE(sound.size(), 1);
        QCOMPARE(sound[0]
                     .toObject()
                     .value(QStringLiteral("source_range"))
                     .toObject()
                     .value(QStringLiteral("duration"))
                     .toObject()
                     .value(QStringLiteral("value"))
                     .toDouble(),
                 double(film.total));
    }

    // melt renders the MLT project to a video exactly as long as the film,
    // at the board's rate, and the notes are the project's markers.
    void melt_renders_the_project_frame_exact()
    {
        const QString melt = tool_path("melt");
        const QString ffprobe = tool_path("ffprobe");
        // A machine without these tools fails this test instead of skipping it, so a project that
        // was never rendered cannot count as checked.
        QVERIFY2(!melt.isEmpty() && !ffprobe.isEmpty(),
                 "melt and ffprobe check the MLT project: install the packages melt and ffmpeg");
        // A # and a space are nothing to MLT (a % is, below).
        Film film(true, QStringLiteral("pics #2 night"));
        const QString file = film.out(QStringLiteral("harbour.mlt"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        export_timeline(film.board, TimelineFormat::Mlt, file);

        const QByteArray project = read_bytes(file);
        QXmlStreamReader xml(project);
        QStringList markers;
        QString rate;
        // Collects the profile's rate and the value of every property named text, in document
        // order. A property of that name added anywhere else in the project would be counted as a
        // marker too.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("profile"))
                rate = xml.attributes().value(QLatin1String("frame_rate_num")).toString() + QLatin1Char('/')
                    + xml.attributes().value(QLatin1String("frame_rate_den")).toString();
            if (xml.isStartElement() && xml.name() == QLatin1String("property")
                && xml.attributes().value(QLatin1String("name")) == QLatin1String("text"))
                markers << xml.readElementText();
        }
        // The loop also ends when the XML is malformed, so the error has to be asked for
        // afterwards.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(rate, QStringLiteral("24000/1001"));
        QCOMPARE(markers, (QStringList{"1: Wide on the harbour. Fog rolls in.", "2a: No picture yet"}));

        // The same project in small frames, for speed: the length is what is
        // measured, and only the profile's size differs from the export.
        const Reel reel = reel_of(film.board);
        const QString slates = film.out(QStringLiteral("harbour_slates"));
        // Ties the small project to the real one: the exported bytes must equal what
        // timeline_bytes gives for the same reel, name and slates folder. Only then does rendering
        // the small variant say anything about the export. It also requires that the output is the
        // same on each call.
        QCOMPARE(project, timeline_bytes(reel, TimelineFormat::Mlt, film.board.name(), slates));
        const QString small = film.out(QStringLiteral("small.mlt"));
        write_bytes(small, timeline_bytes(reel, TimelineFormat::Mlt, film.board.name(), slates, QSize(320, 180)));
        const QString video = film.out(QStringLiteral("harbour.mp4"));
        QProcess render;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the parts of melt that use Qt run without a display. The variable is added to the
        // full system environment, since replacing it would lose the PATH and the rest.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        render.setProcessEnvironment(env);
        // The arguments go as a list with no shell in between, so paths need no quoting.
        render.start(melt,
                     {QStringLiteral("-quiet"), small, QStringLiteral("-consumer"), QStringLiteral("avformat:") + video,
                      QStringLiteral("vcodec=libx264"), QStringLiteral("preset=ultrafast"),
                      QStringLiteral("acodec=aac")});
        // False after two minutes or when melt did not start at all; both end the test here.
        QVERIFY(render.waitForFinished(120000));
        QVERIFY2(render.exitCode() == 0, render.readAllStandardError().constData());

        QProcess probe;
        // With -count_frames ffprobe decodes the streams and fills nb_read_frames, so the number
        // is of frames really present and not one taken from a header.
        probe.start(ffprobe,
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_type,nb_read_frames,r_frame_rate,duration,width,height"),
                     QStringLiteral("-of"), QStringLiteral("json"), video});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("streams"))
                                       .toArray();
        bool had_video = false;
        bool had_audio = false;
        // 101 * 1001 / 24000 is about 4.2125 seconds, and one frame is about 0.0417.
        const double seconds = double(film.total) * 1001.0 / 24000.0;
        const double frame = 1001.0 / 24000.0;
        for (const QJsonValue& value : streams) {
            const QJsonObject stream = value.toObject();
            // ffprobe writes durations, rates and frame counts as JSON strings but width as a
            // number, hence the different conversions.
            const double duration = stream.value(QStringLiteral("duration")).toString().toDouble();
            if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
                had_video = true;
                QCOMPARE(stream.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("24000/1001"));
                QCOMPARE(stream.value(QStringLiteral("width")).toInt(), 320);
                QCOMPARE(stream.value(QStringLiteral("nb_read_frames")).toString().toLongLong(), film.total);
                QVERIFY2(std::abs(duration - seconds) <= frame, qPrintable(QString::number(duration)));
            } else if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio")) {
                had_audio = true;
                // Encoded sound comes in blocks that do not line up with picture frames, so its
                // length is held to within one frame, while the video's frame count above must
                // match exactly.
                QVERIFY2(std::abs(duration - seconds) <= frame, qPrintable(QString::number(duration)));
            }
        }
        // The loop checks only the streams it finds; without these two flags a file with no
        // streams would pass.
        QVERIFY(had_video);
        QVERIFY(had_audio);
    }

    // A shot whose picture is a clip names the clip itself in every format;
    // MLT plays it through its FFmpeg producer, held on its last frame for a
    // shot longer than the clip, and melt still renders the film to the frame.
    void a_clip_is_handed_on_as_itself()
    {
        Film film(true, QStringLiteral("pics #2 night"));
        const QString clip = film.dir.filePath(QStringLiteral("takes/boat.webm"));
        // The clip is one second long and goes on the first shot, which lasts 1.5 seconds or 36
        // frames, so the last part of the shot has no footage of its own to show.
        QVERIFY2(write_clip(clip, 1.0, QSize(160, 90)), "ffmpeg (scripts/test installs it) makes the clip");
        const QString first = sequence_of(film.board).front().sid;
        film.board._place(QStringLiteral("main:") + first, {film.board.add_path(clip)});
        const Reel reel = reel_of(film.board);
        const QString slates = film.out(QStringLiteral("slates"));

        const QString edl = QString::fromUtf8(timeline_bytes(reel, TimelineFormat::Edl, film.board.name(), slates));
        QVERIFY(edl.contains(QStringLiteral("* SOURCE FILE: ") + clip));
        const QByteArray otio = timeline_bytes(reel, TimelineFormat::Otio, film.board.name(), slates);
        QVERIFY(otio.contains(QUrl::fromLocalFile(clip).toEncoded()));

        const QByteArray mlt = timeline_bytes(reel, TimelineFormat::Mlt, film.board.name(), slates, QSize(320, 180));
        QXmlStreamReader xml(mlt);
        QMap<QString, QString> first_producer;
        // Set when a producer element starts and not cleared when it ends, so a property is
        // credited to the producer that started last.
        QString in_producer;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("producer"))
                in_producer = xml.attributes().value(QLatin1String("id")).toString();
            else if (xml.isStartElement() && xml.name() == QLatin1String("property") && in_producer == QLatin1String("shot0")) {
                // The name must be read first: readElementText moves the reader to the end tag,
                // where the attributes are gone.
                const QString name = xml.attributes().value(QLatin1String("name")).toString();
                first_producer.insert(name, xml.readElementText());
            }
        }
        QCOMPARE(first_producer.value(QStringLiteral("resource")), clip);
        QCOMPARE(first_producer.value(QStringLiteral("mlt_service")), QStringLiteral("avformat"));
        // In MLT ttl sets how long a still picture stays up, which has no place on a producer that
        // plays a video.
        QVERIFY(!first_producer.contains(QStringLiteral("ttl")));

        const QString melt = tool_path("melt");
        const QString ffprobe = tool_path("ffprobe");
        QVERIFY(!melt.isEmpty() && !ffprobe.isEmpty());
        const QString project = film.out(QStringLiteral("clip.mlt"));
        write_bytes(project, mlt);
        const QString video = film.out(QStringLiteral("clip.mp4"));
        QProcess render;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        render.setProcessEnvironment(env);
        render.start(melt, {QStringLiteral("-quiet"), project, QStringLiteral("-consumer"), QStringLiteral("avformat:") + video,
                            QStringLiteral("vcodec=libx264"), QStringLiteral("preset=ultrafast"), QStringLiteral("acodec=aac")});
        QVERIFY(render.waitForFinished(120000));
        QVERIFY2(render.exitCode() == 0, render.readAllStandardError().constData());
        QProcess probe;
        // Only the video stream is selected and printed as bare CSV, so the whole output is one
        // number. If the probe fails, the text converts to 0 and the comparison below fails with
        // it.
        probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                              QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), video});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.readAllStandardOutput().trimmed().toLongLong(), film.total);
    }

    // The same film without a sound track has no sound event or track.
    void a_board_without_sound_has_only_pictures()
    {
        Film film(false, QStringLiteral("pics 2"));
        const Reel reel = reel_of(film.board);
        const QString slates = film.out(QStringLiteral("x_slates"));
        const Edl edl = parse_edl(timeline_bytes(reel, TimelineFormat::Edl, QStringLiteral("x"), slates), 24);
        QCOMPARE(edl.events.size(), 4);
        const QJsonObject timeline
            = QJsonDocument::fromJson(timeline_bytes(reel, TimelineFormat::Otio, QStringLiteral("x"), slates)).object();
        QCOMPARE(timeline.value(QStringLiteral("tracks")).toObject().value(QStringLiteral("children")).toArray().size(),
                 1);
        QVERIFY(!timeline_bytes(reel, TimelineFormat::Mlt, QStringLiteral("x"), slates).contains("shotcut:audio"));
    }

    // What cannot be exported says so in a sentence and leaves nothing: no
    // file under the chosen name, no slates.
    void a_failed_export_leaves_nothing_data()
    {
        // The kind picks the obstacle that the test sets up, and the sentence is a part of the
        // message that must come back.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("sentence");
        const int edl = int(TimelineFormat::Edl);
        QTest::newRow("no shots") << "no shots" << edl << "There is nothing to export: the board has no shots.";
        QTest::newRow("a folder in the way") << "folder" << edl << "a folder is in the way";
        QTest::newRow("no such folder") << "no folder" << edl << "its folder does not exist";
        QTest::newRow("slates' folder is a link") << "linked slates" << edl << "is a link";
        QTest::newRow("a line break in a path, in an EDL") << "line break" << edl << "which an EDL cannot hold";
        // No kind is needed, because the default Film already keeps its last picture in a folder
        // with a % in its name.
        QTest::newRow("a % in a picture's path, in MLT")
            << "" << int(TimelineFormat::Mlt) << "for instructions. Rename the file or its folder";
        // Four shots of 0.001 s make 0.004 s, about a tenth of a frame, which rounds to a film of
        // no frames even though the board has shots.
        QTest::newRow("shorter than a frame") << "tiny" << edl
                                              << "There is nothing to export: the film is shorter than one frame.";
        QTest::newRow("the sound track is gone") << "no sound" << edl << "is not there.";
    }
    void a_failed_export_leaves_nothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QString, sentence);
        Film film;
        const QString out = film.out(QString());
        QDir().mkpath(out);
        QString file = film.out(QStringLiteral("harbour.edl"));
        // Each branch spoils one thing in a film that is otherwise complete, so the error can come
        // from nothing else. The kind "folder" puts a folder with something in it under the
        // export's name, and "linked slates" turns the slates folder into a link to the pictures.
        if (kind == QLatin1String("no shots"))
            film.board.data["scenes"] = Json::array();
        else if (kind == QLatin1String("folder"))
            QDir().mkpath(file + QStringLiteral("/inside"));
        else if (kind == QLatin1String("no folder"))
            file = film.out(QStringLiteral("missing/harbour.edl"));
        else if (kind == QLatin1String("linked slates"))
            QVERIFY(QFile::link(film.dir.filePath(QStringLiteral("pics")), film.out(QStringLiteral("harbour_slates"))));
        else if (kind == QLatin1String("tiny"))
            for (const Shot& shot : sequence_of(film.board))
                QVERIFY(set_duration(film.board, shot.sid, 0.001));
        else if (kind == QLatin1String("no sound"))
            QVERIFY(QFile::remove(film.sound));
        else if (kind == QLatin1String("line break")) {
            // The file really exists under this name, so the refusal is about the line break in
            // the path and not about a sound track that cannot be found.
            film.sound = film.dir.filePath(QStringLiteral("sound/two\nlines.wav"));
            write_bytes(film.sound, wav_tone());
            film.board.data[SOUND_TRACK_KEY] = ss(film.sound);
        }
        // Taken after the obstacle is in place and right before the export, so that the planted
        // folder or link counts as already there.
        const QStringList before = files_under(film.dir.path());
        try {
            export_timeline(film.board, TimelineFormat(format), file);
            QFAIL("the export went through");
        } catch (const BoardFileError& error) {
            // The text is matched in part, since a message may also name a path in the temporary
            // folder, which differs on each run.
            QVERIFY2(error.message().contains(sentence), qPrintable(error.message()));
            QVERIFY2(error.message().endsWith(QLatin1Char('.')), qPrintable(error.message()));
        }
        // Compares names at every depth of the film's folder, so a half-written file, a temporary
        // one or a slates folder would show. Contents are not compared.
        QCOMPARE(files_under(film.dir.path()), before);
    }

    // A link planted under the export's name is replaced by the file, and
    // the file it pointed to is left as it was; a second export replaces
    // the first and its slates.
    void a_planted_link_is_not_written_through()
    {
        Film film;
        QDir().mkpath(film.out(QString()));
        const QString victim = film.dir.filePath(QStringLiteral("victim.txt"));
        write_bytes(victim, "keep me");
        const QString file = film.out(QStringLiteral("harbour.otio"));
        // The first argument is the target and the second the link's name, so writing through this
        // path would overwrite the victim.
        QVERIFY(QFile::link(victim, file));
        const QString slate = film.out(QStringLiteral("harbour_slates/2a.png"));
        // The slates folder itself is a real one, because a linked folder is refused outright;
        // only the slate inside it is a link.
        QDir().mkpath(QFileInfo(slate).absolutePath());
        QVERIFY(QFile::link(victim, slate));
        export_timeline(film.board, TimelineFormat::Otio, file);
        QCOMPARE(read_bytes(victim), QByteArray("keep me"));
        QVERIFY(!QFileInfo(file).isSymLink());
        QVERIFY(!QFileInfo(slate).isSymLink());
        // Shows that the slate was really painted in place of the link and that the link was not
        // merely removed.
        QCOMPARE(QImage(slate).size(), QSize(1920, 1080));
        // The second run finds ordinary files and a filled slates folder from the first. The list
        // that follows must hold exactly the same names, with nothing doubled or left over.
        export_timeline(film.board, TimelineFormat::Otio, file);
        QCOMPARE(files_under(film.out(QString())),
                 (QStringList{"harbour.otio", "harbour_slates", "harbour_slates/2a.png", "harbour_slates/2b.png"}));
    }
};

// Supplies main with a Qt application object, which painting text on the slates relies on. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestTimeline)
#include "test_timeline.moc"
