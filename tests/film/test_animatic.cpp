// The animatic video, checked with ffprobe: its stream, frame rate, frame
// count and sound, and that a cancelled or failed export leaves nothing.

#include "common/clips.h"
#include "common/files.h"
#include "common/sound_files.h"
#include "decode.h"
#include "film/animatic.h"
#include "film/reel.h"
#include "model/timing.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

// Gives an empty object when ffprobe does not start, fails or takes over a minute, so the caller's
// comparisons fail on missing values. Counting frames makes ffprobe decode the whole file, which
// is what fills nb_read_frames.
QJsonObject probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                              QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                                              QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The first stream of the type, or an empty object, which a test also uses to show that a video
// has no sound.
QJsonObject stream_of(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue stream : probed.value(QStringLiteral("streams")).toArray())
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return stream.toObject();
    return {};
}

// Clearing the scenes makes the shots exactly those a test adds, whatever empty_board starts with.
Json no_scenes()
{
    Json document = empty_board(QStringLiteral("B"));
    document["scenes"] = Json::array();
    return document;
}

// What a folder holds besides the given names, to see that nothing was left.
QStringList left_in(const QString& folder)
{
    // Hidden and system entries are listed too, so a temporary file with a leading dot would be
    // noticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Most cases build a board in the temporary folder, turn it into a reel, export that and examine
// the result with ffprobe or ffmpeg. Sources stay in dir_ for the whole run, while exports go to
// folder_, which is emptied after each case.
class TestAnimatic : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Holds only what an export or a frame grab writes, so its listing can be compared with an
    // exact list of names.
    QString folder_;

    // Three shots at 24 frames a second: a picture for a second, a slate for
    // half a second and a picture that is gone for a third of a second.
    Board board_with_shots(bool with_sound)
    {
        Board board(dir_.filePath(QStringLiteral("board")), no_scenes());
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const QString shown = dir_.filePath(QStringLiteral("red.png"));
        picture.save(shown);
        const QString gone = dir_.filePath(QStringLiteral("gone.png"));
        picture.save(gone);
        const QString a = board.add_scene(0);
        // This scene gets no picture, which makes it the slate.
        const QString b = board.add_scene(0);
        const QString c = board.add_scene(0);
        board.set_main(a, board.add_path(shown));
        board.set_main(c, board.add_path(gone));
        // Deleted only after the board has taken its path, so the third shot refers to a picture
        // that is not there.
        QFile::remove(gone);
        // At 24 frames a second these come to 24, 12 and 8 frames, the 44 that the tests expect.
        set_duration(board, a, 1.0);
        set_duration(board, b, 0.5);
        set_duration(board, c, 1.0 / 3);
        if (with_sound) {
            write_bytes(dir_.filePath(QStringLiteral("track.wav")), wav_of(4));
            // The path is relative to the board's folder, so it leads from board/ back up to the
            // track.wav written above. Its four seconds outlast the film's 1.83.
            board.data[SOUND_TRACK_KEY] = "../track.wav";
        }
        return board;
    }

    // The video's frame at a moment, as ffmpeg decodes it.
    QImage frame_at(const QString& file, const QString& at) const
    {
        const QString still = QDir(folder_).filePath(QStringLiteral("frame.png"));
        // Without this, ffmpeg would not simply overwrite the old still, and a failed grab could
        // return the previous frame instead of a null image.
        QFile::remove(still);
        QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), at,
                                                     QStringLiteral("-i"), file, QStringLiteral("-frames:v"), QStringLiteral("1"), still});
        return QImage(still);
    }

    // A small 16:9 picture keeps encoding quick; the other options keep their defaults.
    static AnimaticOptions small()
    {
        AnimaticOptions options;
        options.size = QSize(320, 180);
        return options;
    }

private slots:
    void initTestCase()
    {
        // When this check fails, Qt Test runs none of the cases, so a missing tool is reported
        // once with its remedy.
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-version")});
        QVERIFY2(ffprobe.waitForFinished() && ffprobe.exitCode() == 0,
                 "ffprobe (Debian's ffmpeg package) checks the videos; scripts/test installs it");
        install_decode_message_watch();
        folder_ = dir_.filePath(QStringLiteral("out"));
        QDir().mkpath(folder_);
    }

    // Qt Test calls this after every case and every data row, failed ones included, so no row sees
    // another's files.
    void cleanup()
    {
        for (const QString& name : left_in(folder_))
            QFile::remove(QDir(folder_).filePath(name));
    }

    void the_video_has_every_frame_and_the_sound()
    {
        QFETCH(bool, burn_in);
        const Board board = board_with_shots(true);
        const Reel reel = reel_of(board);
        QCOMPARE(reel.total_frames(), 44LL);
        QVERIFY(reel.shots[2].missing);
        const QString file = QDir(folder_).filePath(QStringLiteral("cut.mp4"));
        AnimaticOptions options = small();
        options.burn_in = burn_in;
        // Starts at -1 so that a callback that was never called differs from one that reported
        // zero frames.
        long long last = -1;
        // Returning false from the callback cancels the export, so a wrong total makes
        // write_animatic fail here.
        QVERIFY(write_animatic(reel, file, options, [&](long long done, long long total) {
            last = done;
            return total == 44;
        }));
        QCOMPARE(last, 44LL);
        // The finished video is alone in the folder: no temporary file stays beside it.
        QCOMPARE(left_in(folder_), QStringList{QStringLiteral("cut.mp4")});

        const QJsonObject probed = probe(file);
        const QJsonObject video = stream_of(probed, QStringLiteral("video"));
        QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        QCOMPARE(video.value(QStringLiteral("pix_fmt")).toString(), QStringLiteral("yuv420p"));
        QCOMPARE(video.value(QStringLiteral("width")).toInt(), 320);
        QCOMPARE(video.value(QStringLiteral("height")).toInt(), 180);
        QCOMPARE(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("24/1"));
        QCOMPARE(video.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("44"));
        const QJsonObject audio = stream_of(probed, QStringLiteral("audio"));
        QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        // The track is longer than the film and stops with it.
        const double heard = audio.value(QStringLiteral("duration")).toString().toDouble();
        // 44 frames at 24 a second last 1.833 seconds. AAC stores sound in blocks of 1024 samples,
        // about 20 milliseconds each at usual rates, so the length cannot match exactly.
        QVERIFY2(std::abs(heard - 44 / 24.0) < 0.05, qPrintable(QString::number(heard)));
    }

    void the_video_has_every_frame_and_the_sound_data()
    {
        QTest::addColumn<bool>("burn_in");
        QTest::newRow("plain") << false;
        QTest::newRow("burned-in label and timecode") << true;
    }

    // The first frame shows the picture, letterboxed; the second shot's
    // frames show the slate, not the picture before it.
    void frames_show_the_shots()
    {
        const Board board = board_with_shots(false);
        const QString file = QDir(folder_).filePath(QStringLiteral("look.mp4"));
        QVERIFY(write_animatic(reel_of(board), file, small()));
        // Neither the stills nor the slate bring sound, and there is no track, so the video has no
        // audio stream at all.
        QVERIFY(stream_of(probe(file), QStringLiteral("audio")).isEmpty());
        const auto grab = [&](const QString& at) { return frame_at(file, at); };
        // The first shot runs from 0 to 1.0 seconds and the slate from 1.0 to 1.5, so 0.2 and 1.2
        // fall well inside them.
        const QImage first = grab(QStringLiteral("0.2"));
        QCOMPARE(first.size(), QSize(320, 180));
        // The 400x300 picture scaled to 180 high is 240 wide, which leaves bars of 40 pixels.
        // Column 160 is mid-picture and column 5 is in the left bar. The limits are loose because
        // the colour passes through lossy video.
        const QColor middle = first.pixelColor(160, 90);
        QVERIFY2(middle.red() > 150 && middle.green() < 90, qPrintable(middle.name()));
        // 4:3 in 16:9: black bars at the sides.
        QVERIFY(first.pixelColor(5, 90).value() < 30);
        const QImage slate = grab(QStringLiteral("1.2"));
        QVERIFY(slate.pixelColor(160, 90).red() < 100);
    }

    // A shot whose picture is a clip plays it: its frames move, then the
    // last one holds until the shot ends, in a shot longer than the clip.
    // Its own sound plays with it, in a board without a sound track too.
    void a_clip_plays_in_its_shot()
    {
        Board board(dir_.filePath(QStringLiteral("clips")), no_scenes());
        const QString clip = dir_.filePath(QStringLiteral("take.webm"));
        QVERIFY2(write_clip(clip, 1.0, QSize(320, 240), 0, true), "ffmpeg (scripts/test installs it) makes the clip");
        const QString shot = board.add_scene(0);
        board.set_main(shot, board.add_path(clip));
        // Twice the clip's length, so the second half of the shot has to be filled with the held
        // frame.
        set_duration(board, shot, 2.0);
        const QString file = QDir(folder_).filePath(QStringLiteral("clip.mp4"));
        QVERIFY(write_animatic(reel_of(board), file, small()));
        const auto grab = [&](const QString& at) { return frame_at(file, at).convertToFormat(QImage::Format_RGB32); };
        // Mean difference in grey per pixel, from 0 to 255: a change of 10 in half the pixels
        // gives 5. If the first image is empty the result is 0/0, which fails either comparison
        // below.
        const auto apart = [](const QImage& a, const QImage& b) {
            double sum = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    sum += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
            return sum / (a.width() * a.height());
        };
        // The first two moments lie within the clip's one second, the last two after its end.
        const QImage early = grab(QStringLiteral("0.1"));
        const QImage later = grab(QStringLiteral("0.8"));
        const QImage held = grab(QStringLiteral("1.3"));
        const QImage end = grab(QStringLiteral("1.9"));
        QCOMPARE(early.size(), QSize(320, 180));
        QVERIFY2(apart(early, later) > 2, "the clip moves");
        // Not exactly zero, since encoding can change a still picture slightly from frame to
        // frame.
        QVERIFY2(apart(held, end) < 1, "its last frame holds");

        const QJsonObject audio = stream_of(probe(file), QStringLiteral("audio"));
        QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        const double heard = audio.value(QStringLiteral("duration")).toString().toDouble();
        // The sound lasts for the whole two-second shot, not just for the clip's one second.
        QVERIFY2(std::abs(heard - 2.0) < 0.05, qPrintable(QString::number(heard)));
        // The clip's tone, not silence, while it plays.
        QProcess loudness;
        // Placed before the input, -t limits reading to the first 0.8 seconds, while the clip
        // still plays. volumedetect reports through the log at info level, so a quieter log level
        // would hide the result.
        loudness.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-t"), QStringLiteral("0.8"), QStringLiteral("-i"), file,
                                                  QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        QVERIFY(loudness.waitForFinished(60000));
        const QRegularExpressionMatch mean = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(QString::fromUtf8(loudness.readAllStandardError()));
        QVERIFY(mean.hasMatch());
        // Digital silence measures far below this, about -91 dB for 16-bit sound, so the limit
        // separates a tone from silence with room for encoding loss.
        QVERIFY2(mean.captured(1).toDouble() > -40, qPrintable(mean.captured(0)));
    }

    // A clip's sound comes in at its shot, after a still, under a sound
    // track that ends before it: silence between, the tone in the clip's
    // shot, and the sound as long as that shot's end.
    void clip_sound_is_mixed_in_at_its_shot()
    {
        Board board(dir_.filePath(QStringLiteral("mix")), no_scenes());
        const QString clip = dir_.filePath(QStringLiteral("later.webm"));
        QVERIFY2(write_clip(clip, 1.0, QSize(320, 240), 0, true), "ffmpeg (scripts/test installs it) makes the clip");
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString still = dir_.filePath(QStringLiteral("green.png"));
        picture.save(still);
        const QString first = board.add_scene(0);
        const QString second = board.add_scene(0);
        board.set_main(first, board.add_path(still));
        board.set_main(second, board.add_path(clip));
        // The still fills 0 to 1.0 seconds and the clip's shot 1.0 to 2.5; the track below ends at
        // 0.3.
        set_duration(board, first, 1.0);
        set_duration(board, second, 1.5);
        write_bytes(dir_.filePath(QStringLiteral("short.wav")), wav_of(0.3));
        board.data[SOUND_TRACK_KEY] = "../short.wav";
        const QString file = QDir(folder_).filePath(QStringLiteral("mix.mp4"));
        QVERIFY(write_animatic(reel_of(board), file, small()));
        const double heard = stream_of(probe(file), QStringLiteral("audio")).value(QStringLiteral("duration")).toString().toDouble();
        QVERIFY2(std::abs(heard - 2.5) < 0.05, qPrintable(QString::number(heard)));
        // Mean volume in dB of a stretch of the exported file. When ffmpeg reports none, the
        // result is -1000, which reads as silence and fails the check for the tone.
        const auto loudness = [&](const QString& from, const QString& length) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-ss"), from, QStringLiteral("-t"), length, QStringLiteral("-i"), file,
                                                    QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
            ffmpeg.waitForFinished(60000);
            const QRegularExpressionMatch mean = QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB")).match(QString::fromUtf8(ffmpeg.readAllStandardError()));
            return mean.hasMatch() ? mean.captured(1).toDouble() : -1000.0;
        };
        // 0.5 to 0.9 lies between the track's end at 0.3 and the clip's start at 1.0.
        QVERIFY2(loudness(QStringLiteral("0.5"), QStringLiteral("0.4")) < -60, "silence between the track and the clip");
        // 1.2 to 1.8 lies within the clip, which plays from 1.0 to 2.0.
        QVERIFY2(loudness(QStringLiteral("1.2"), QStringLiteral("0.6")) > -40, "the clip's tone in its shot");
    }

    // The first column picks the failure to set up, the second is a part of the message expected.
    // It is empty for a cancel, which returns false without an error.
    void nothing_is_left_when_it_does_not_finish_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("cancelled") << "cancel" << "";
        QTest::newRow("sound track unreadable") << "bad sound" << "cannot be read";
        QTest::newRow("sound track gone") << "no sound" << "is not there";
        QTest::newRow("no shots") << "empty" << "There is nothing to export: the board has no shots.";
#ifndef Q_OS_WIN
        QTest::newRow("disk full") << "full" << "Cannot write";
#endif
    }

    // An earlier export under the name stays as it was.
    void nothing_is_left_when_it_does_not_finish()
    {
        QFETCH(QString, how);
        QFETCH(QString, said);
        const QString file = QDir(folder_).filePath(QStringLiteral("cut.mp4"));
        // Put there before the export so that the end of the test can tell an untouched file from
        // a replaced or deleted one.
        write_bytes(file, "the earlier export");
        Board board = board_with_shots(how != QLatin1String("cancel"));
        // board_with_shots has just written a good track, so it is spoiled or removed after that
        // call and before the reel is made.
        if (how == QLatin1String("bad sound"))
            write_bytes(dir_.filePath(QStringLiteral("track.wav")), QByteArray(5000, 'x'));
        if (how == QLatin1String("no sound"))
            QFile::remove(dir_.filePath(QStringLiteral("track.wav")));
        if (how == QLatin1String("empty"))
            board = Board(dir_.filePath(QStringLiteral("board")), no_scenes());
        Reel reel = reel_of(board);
        // Twenty times 44 frames makes 880.
        if (how == QLatin1String("full")) {
            // Long enough that the file outgrows the limit.
            for (ReelShot& shot : reel.shots)
                shot.frames *= 20;
        }
        QString error;
        bool finished = false;
#ifndef Q_OS_WIN
        // A file-size limit makes writes fail as a full disk would.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // By default this signal ends the process. Ignored, it lets the write past the limit
        // return an error that the export can report.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (how == QLatin1String("full")) {
            rlimit tight = before;
            // Only the soft limit is lowered, so the process may raise it again afterwards.
            tight.rlim_cur = 3000;
            setrlimit(RLIMIT_FSIZE, &tight);
        }
#endif
        try {
            // A cancel comes from the callback once ten of the 44 frames are done, so the export
            // is stopped midway, not before it starts.
            finished = write_animatic(reel, file, small(),
                                      [&](long long done, long long) { return how != QLatin1String("cancel") || done < 10; });
        } catch (const BoardFileError& e) {
            error = e.message();
        }
#ifndef Q_OS_WIN
        // Restored before the checks, because a failing check returns from the function at once
        // and the limit would stay on for the whole process, later cases included.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, old_handler);
#endif
        QVERIFY(!finished);
        // With no expected text the error must be empty too, which tells a cancel from a failure.
        QVERIFY2(said.isEmpty() ? error.isEmpty() : error.contains(said), qPrintable(error));
        // The one name left is the earlier export's, so the unfinished video is gone whatever it
        // was called.
        QCOMPARE(left_in(folder_), QStringList{QStringLiteral("cut.mp4")});
        QCOMPARE(read_bytes(file), QByteArray("the earlier export"));
    }

#ifndef Q_OS_WIN
    // A sound file that names other files (a list of parts, a playlist) is
    // not followed: one of them could be a pipe that never answers.
    void sound_naming_other_files_is_refused_data()
    {
        // Both texts name pipe.wav relative to their own folder, which is where the test creates
        // the pipe.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("list of parts") << QByteArray("ffconcat version 1.0\nfile pipe.wav\n");
        QTest::newRow("playlist") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\npipe.wav\n#EXT-X-ENDLIST\n");
    }
    void sound_naming_other_files_is_refused()
    {
        QFETCH(QByteArray, text);
        const QString pipe = dir_.filePath(QStringLiteral("pipe.wav"));
        // mkfifo fails on a name that exists, and this runs once for each row.
        QFile::remove(pipe);
        // Opening a pipe to read waits for a writer, and none ever comes here, so following the
        // name would hang the test instead of failing it.
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString named = dir_.filePath(QStringLiteral("names.wav"));
        write_bytes(named, text);
        QVERIFY(!sound_seconds(named));
        // The pipe given directly is refused as well, without waiting on it.
        QVERIFY(!sound_seconds(pipe));
        QFile::remove(pipe);
        const QString plain = dir_.filePath(QStringLiteral("plain.wav"));
        write_bytes(plain, wav_of(1.5));
        // Shows that the refusals are not a refusal of everything: a real WAV still gives its
        // length. A missing value counts as 0 and fails.
        QVERIFY(std::abs(sound_seconds(plain).value_or(0) - 1.5) < 0.01);
    }
#endif

    // An empty QSize marks a text that must be refused. The odd width is among them because
    // yuv420p halves the colour planes in both directions and so needs even sides.
    void sizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("full HD") << "1920x1080" << QSize(1920, 1080);
        QTest::newRow("times sign and spaces") << " 1280 × 720 " << QSize(1280, 720);
        QTest::newRow("upright") << "1080X1920" << QSize(1080, 1920);
        QTest::newRow("odd width") << "1921x1080" << QSize();
        QTest::newRow("tiny") << "32x32" << QSize();
        QTest::newRow("huge") << "16000x9000" << QSize();
        QTest::newRow("words") << "big" << QSize();
    }

    void sizes()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        // A refused text has no value and becomes the invalid default size, which no accepted text
        // in the rows equals.
        QCOMPARE(parse_video_size(text).value_or(QSize()), size);
    }
};

int main(int argc, char** argv)
{
    // Slates and burned-in text need fonts, so a GUI application, off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen while the application is constructed, so the variable has to be set
    // before this.
    QGuiApplication app(argc, argv);
    TestAnimatic test;
    // The result is the number of failed cases, so the process exits with zero only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_animatic.moc"
