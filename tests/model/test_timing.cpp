// Durations, their units, the sequence of shots and the running time.

#include "model/board.h"
#include "model/timing.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Finds a scene's id by walking iter_scenes and comparing labels, giving a null string when none
// matches. The tests look scenes up this way because labels follow from position, while an id
// stays with its scene when the board changes or is reopened.
QString by_label(const Board& board, const QString& text)
{
    for (const Json* scene : board.iter_scenes())
        if (board.label(qs((*scene)["id"])) == text)
            return qs((*scene)["id"]);
    return QString();
}

// Keeps the order of the shots, so comparing the result checks their sequence as well as which
// shots are present.
QStringList labels_of(const std::vector<Shot>& shots)
{
    QStringList out;
    for (const Shot& shot : shots)
        out << shot.label;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot named with _data first to supply the
// rows for its partner. Tests that need a board build their own in a fresh temporary folder, so
// none depends on another having run.
class TestTiming : public QObject
{
    Q_OBJECT

private slots:
    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rate");
        // Seconds taken, or -1 when the text is refused.
        QTest::addColumn<double>("seconds");
        // The exact error text, empty for rows that are accepted.
        QTest::addColumn<QString>("said");
        QTest::newRow("seconds") << "2.5" << 24.0 << 2.5 << "";
        QTest::newRow("seconds with s") << " 2.5s " << 24.0 << 2.5 << "";
        QTest::newRow("decimal comma and a space") << "2,5 s" << 24.0 << 2.5 << "";
        QTest::newRow("whole seconds, sec") << "4 sec" << 24.0 << 4.0 << "";
        QTest::newRow("leading dot") << ".5" << 24.0 << 0.5 << "";
        QTest::newRow("frames") << "60f" << 24.0 << 2.5 << "";
        QTest::newRow("frames at 25") << "50 F" << 25.0 << 2.0 << "";
        // 2 seconds of 24 frames plus 12 make 60 frames, and 60 / 24 is 2.5 s.
        QTest::newRow("timecode") << "00:00:02:12" << 24.0 << 2.5 << "";
        QTest::newRow("timecode of a minute") << "00:01:00:00" << 25.0 << 60.0 << "";
        // The semicolon is read like a colon and no frame numbers are skipped: 30 + 15 = 45
        // frames, which at 30 a second is 1.5 s.
        QTest::newRow("drop-frame sign") << "00:00:01;15" << 30.0 << 1.5 << "";
        // A timecode second holds the rate rounded to whole frames, here 24, but those frames play
        // at 23.976 a second, so the result is slightly over one second (about 1.001).
        QTest::newRow("timecode at 23.976 counts 24")
            << "00:00:01:00" << 23.976 << 24 / 23.976 << "";
        QTest::newRow("zero") << "0" << 24.0 << -1.0 << "A shot must last longer than zero.";
        QTest::newRow("zero frames") << "0f" << 24.0 << -1.0 << "A shot must last longer than zero.";
        // A minus sign makes the text unreadable as a duration, so the message differs from the
        // one for zero.
        QTest::newRow("negative") << "-2" << 24.0 << -1.0
                                  << "\"-2\" is not a duration. Type seconds (2.5), frames (60f) or a timecode (00:00:02:12).";
        QTest::newRow("word") << "long" << 24.0 << -1.0
                              << "\"long\" is not a duration. Type seconds (2.5), frames (60f) or a timecode (00:00:02:12).";
        QTest::newRow("empty") << "  " << 24.0 << -1.0 << "Type seconds (2.5), frames (60f) or a timecode (00:00:02:12).";
        QTest::newRow("part frames") << "60.5f" << 24.0 << -1.0 << "Frames are whole numbers: 60f, not 60.5f.";
        // Frames are numbered from 0, so at 24 a second the last valid one is 23.
        QTest::newRow("frame past the rate") << "00:00:01:24" << 24.0 << -1.0
                                             << "00:00:01:24 is not a timecode at 24 frames a second: minutes and "
                                                "seconds go up to 59, frames up to 23.";
        QTest::newRow("absurd") << "99999" << 24.0 << -1.0
                                << "99999 is longer than an hour, which is no shot. Type seconds (2.5), frames (60f) or a "
                                   "timecode (00:00:02:12).";
        QTest::newRow("two dots") << "1.2.3" << 24.0 << -1.0
                                  << "\"1.2.3\" is not a duration. Type seconds (2.5), frames (60f) or a timecode (00:00:02:12).";
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(double, rate);
        QFETCH(double, seconds);
        QFETCH(QString, said);
        const ParsedDuration parsed = parse_duration(text, rate);
        QCOMPARE(parsed.error, said);
        // The negative marker means refusal: the optional must then be empty, not merely hold an
        // odd value.
        if (seconds < 0) {
            QVERIFY(!parsed.seconds);
        } else {
            QVERIFY(parsed.seconds);
            // Division by the rate is not exact, hence the tolerance; 17 digits are enough to show
            // precisely which double came back.
            QVERIFY2(std::abs(*parsed.seconds - seconds) < 1e-9, qPrintable(QString::number(*parsed.seconds, 'g', 17)));
        }
    }

    // Shown back in each unit, and read back to the same frame.
    void formatting_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("as_seconds");
        QTest::addColumn<QString>("as_frames");
        QTest::addColumn<QString>("as_timecode");
        QTest::newRow("2.5 at 24") << 2.5 << 24.0 << "2.5s" << "60f" << "00:00:02:12";
        QTest::newRow("whole") << 3.0 << 24.0 << "3s" << "72f" << "00:00:03:00";
        // 1/24 is 0.041666..., shown to three decimals as 0.042.
        QTest::newRow("one frame") << 1 / 24.0 << 24.0 << "0.042s" << "1f" << "00:00:00:01";
        // 3725.5 × 25 is 93137.5, which rounds up to 93138 frames. Taking off 3725 whole seconds
        // (93125 frames) leaves 13, so the timecode ends in :13.
        QTest::newRow("over an hour of board") << 3725.5 << 25.0 << "3725.5s" << "93138f" << "01:02:05:13";
        // 10 × 23.976 is 239.76, rounded to 240 frames; counted 24 to the second, that is exactly
        // 10 timecode seconds.
        QTest::newRow("23.976") << 10.0 << 23.976 << "10s" << "240f" << "00:00:10:00";
    }

    void formatting()
    {
        QFETCH(double, seconds);
        QFETCH(double, rate);
        QFETCH(QString, as_seconds);
        QFETCH(QString, as_frames);
        QFETCH(QString, as_timecode);
        QCOMPARE(format_duration(seconds, TimeUnit::Seconds, rate), as_seconds);
        QCOMPARE(format_duration(seconds, TimeUnit::Frames, rate), as_frames);
        QCOMPARE(format_duration(seconds, TimeUnit::Timecode, rate), as_timecode);
        // A running time is shown the same way, but longer than a shot can be.
        if (seconds > LONGEST_SHOT_SECONDS)
            return;
        // Frames are compared, not seconds, because rounding to a frame may shift the time: 10 s
        // at 23.976 becomes 240f and reads back as about 10.01 s, still frame 240.
        for (const QString& text : {as_frames, as_timecode}) {
            const ParsedDuration back = parse_duration(text, rate);
            QVERIFY2(back.seconds, qPrintable(back.error));
            QCOMPARE(std::llround(*back.seconds * rate), std::llround(seconds * rate));
        }
    }

    // The sequence is the board in label order; a record with parts is no
    // shot and lasts as long as its parts; what is not a sensible number
    // counts as missing.
    void sequence_and_running_time()
    {
        QTemporaryDir dir;
        Board board(dir.filePath(QStringLiteral("B")), empty_board(QStringLiteral("B")));
        const QString a = by_label(board, QStringLiteral("1a"));
        board.add_subscene(a, true);
        // Once 1a has a part, 1a1 takes its place in the sequence. There are still ten shots, so
        // at the default 3 s each the running time stays 30.
        QCOMPARE(labels_of(sequence_of(board)), (QStringList{"1a1", "1b", "1c", "1d", "1e", "2a", "2b", "2c", "2d", "2e"}));
        QCOMPARE(running_time(board), 30.0);

        QVERIFY(set_duration(board, by_label(board, QStringLiteral("1a1")), 1.5));
        QVERIFY(set_duration(board, by_label(board, QStringLiteral("2e")), 10));
        // A scene with parts keeps what it says but lasts as its parts do.
        QVERIFY(set_duration(board, a, 100));
        QCOMPARE(*duration_of(board, a), 1.5);
        // 1a1 gives 1.5 and 1b to 1e give 3 each, 13.5 in all; the 100 set on 1a adds nothing.
        QCOMPARE(*duration_of(board, by_label(board, QStringLiteral("1"))), 1.5 + 4 * 3);
        QCOMPARE(*duration_of(board, by_label(board, QStringLiteral("2"))), 4 * 3 + 10.0);
        QCOMPARE(running_time(board), 1.5 + 12 + 12 + 10);
        QVERIFY(!duration_of(board, QStringLiteral("nosuchid")));

        // The board's default and frame rate, and values that are no duration.
        board.data["default_duration"] = 2;
        board.data["frame_rate"] = 25;
        // This is scene 1b. The values are written straight into the data because set_duration
        // would turn some of them away.
        Json& b = board.data["scenes"][0]["children"][1];
        // Even the string "4" counts as missing, since only a JSON number will do. The expected
        // 2.0 is the default set just above, which tells it apart from the built-in 3.
        for (const Json& junk : {Json("4"), Json(-1), Json(0), Json(1e9), Json(nullptr), Json(std::nan(""))}) {
            b["duration"] = junk;
            QCOMPARE(*duration_of(board, by_label(board, QStringLiteral("1b"))), 2.0);
        }
        QCOMPARE(timing_of(board).frame_rate, 25.0);
        // A frame rate that is not a number falls back to 24 instead of keeping the earlier 25.
        board.data["frame_rate"] = "fast";
        QCOMPARE(timing_of(board).frame_rate, 24.0);
        const std::vector<Shot> shots = sequence_of(board);
        QCOMPARE(shots[0].seconds, 1.5);
        // own tells a duration set on the shot from one filled in by default. Shot 1b still holds
        // the last junk value, so it takes the default and is not its own.
        QVERIFY(shots[0].own);
        QCOMPARE(shots[1].seconds, 2.0);
        QVERIFY(!shots[1].own);
    }

    // A duration is one undo step, goes back to the default when cleared,
    // refuses what is no duration, and stays in the file.
    void setting_undoing_and_keeping()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("B"));
        Board board(folder, empty_board(QStringLiteral("B")));
        board.save();
        const QString c = by_label(board, QStringLiteral("1c"));
        const auto steps = board.undo_stack.size();
        QVERIFY(set_duration(board, c, 2.5));
        QCOMPARE(board.undo_stack.size(), steps + 1);
        QCOMPARE(board.undo_stack.back().text, QStringLiteral("Set the duration of Scene 1c"));
        // The same value again is no step.
        QVERIFY(set_duration(board, c, 2.5));
        QCOMPARE(board.undo_stack.size(), steps + 1);
        // 4000 is refused for being longer than an hour. None of these may leave an undo step
        // behind.
        for (const double wrong : {0.0, -1.0, 4000.0, std::nan("")})
            QVERIFY(!set_duration(board, c, wrong));
        QCOMPARE(board.undo_stack.size(), steps + 1);
        QVERIFY(board.undo());
        QCOMPARE(*duration_of(board, c), 3.0);
        QVERIFY(board.redo());
        QCOMPARE(*duration_of(board, c), 2.5);

        board.data["frame_rate"] = 25;
        board.data["default_duration"] = 4.5;
        board.save();
        // Ids are stored with the board, so c still names the same scene after reopening.
        Board again = Board::open(folder);
        QCOMPARE(*duration_of(again, c), 2.5);
        QCOMPARE(timing_of(again).frame_rate, 25.0);
        QCOMPARE(timing_of(again).default_seconds, 4.5);
        QVERIFY(set_duration(again, c, std::nullopt));
        QCOMPARE(*duration_of(again, c), 4.5);
        // Clearing removes the key itself, so the shot follows whatever the board's default is.
        QVERIFY(!member(*again.locate(c).scene, "duration"));
    }

    // Fitting to a length keeps the shots' proportions, default ones included,
    // is one undo step, and refuses what would make no sense.
    void fitting_durations_to_a_length()
    {
        QTemporaryDir dir;
        Board board(dir.filePath(QStringLiteral("B")), empty_board(QStringLiteral("B")));
        QVERIFY(set_duration(board, by_label(board, QStringLiteral("1a")), 6));
        // 6 + 9 shots of the default 3 s: 33 s, fitted to 11.
        const auto steps = board.undo_stack.size();
        // Each shot is scaled by 11 / 33, a third: the 6 s shot becomes 2 s and the default 3 s
        // shots become 1 s.
        QVERIFY(fit_durations(board, 11));
        QCOMPARE(board.undo_stack.size(), steps + 1);
        QVERIFY(std::abs(running_time(board) - 11) < 1e-9);
        const std::vector<Shot> shots = sequence_of(board);
        QVERIFY(std::abs(shots[0].seconds - 2) < 1e-9);
        QVERIFY(std::abs(shots[1].seconds - 1) < 1e-9);
        // Fitting writes a duration into shots that had relied on the default, so they become
        // their own; the single undo below has to remove those again as well as restore the 6.
        QVERIFY(shots[1].own);
        board.undo();
        QCOMPARE(running_time(board), 33.0);
        QVERIFY(!sequence_of(board)[1].own);

        for (const double wrong : {0.0, -5.0, std::nan(""), 1e9})
            QVERIFY(!fit_durations(board, wrong));
        QCOMPARE(board.undo_stack.size(), steps);
        // With no shots there is no length to scale from, so fitting is refused.
        board.data["scenes"] = Json::array();
        QVERIFY(!fit_durations(board, 10));
    }

    // The track is kept relative inside the board's folder, absolute outside.
    void naming_the_sound_track()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("B"));
        Board board(folder, empty_board(QStringLiteral("B")));
        QVERIFY(sound_track_of(board).isEmpty());
        const QString inside = folder + QStringLiteral("/sound/theme.wav");
        // Neither sound file is ever created: naming a track does not require it to exist.
        QVERIFY(set_sound_track(board, inside));
        QCOMPARE(qs(board.data[SOUND_TRACK_KEY]), QStringLiteral("sound/theme.wav"));
        QCOMPARE(sound_track_of(board), inside);
        // Unlike set_duration, naming the same track again returns false.
        QVERIFY(!set_sound_track(board, inside));
        const QString outside = dir.filePath(QStringLiteral("music/theme.mp3"));
        QVERIFY(set_sound_track(board, outside));
        QCOMPARE(qs(board.data[SOUND_TRACK_KEY]), outside);
        // An empty path removes the key, and undo brings the former track back.
        QVERIFY(set_sound_track(board, QString()));
        QVERIFY(!member(board.data, SOUND_TRACK_KEY));
        board.undo();
        QCOMPARE(sound_track_of(board), outside);
        // A value that is not a string reads as no track.
        board.data[SOUND_TRACK_KEY] = 12;
        QVERIFY(sound_track_of(board).isEmpty());
    }

    void frames_add_up_data()
    {
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QList<long long>>("frames");
        QTest::newRow("whole frames") << QList<double>{1, 2.5, 0.5} << 24.0 << QList<long long>{24, 60, 12};
        QTest::newRow("thirds") << QList<double>{1.0 / 3, 1.0 / 3, 1.0 / 3} << 24.0 << QList<long long>{8, 8, 8};
        // Each shot is 24.48 frames. The running ends 24.48, 48.96 and 73.44 round to 24, 49 and
        // 73, giving 24, 25 and 24; rounding each shot alone would give 72 and lose a frame.
        QTest::newRow("rounding carried") << QList<double>{1.02, 1.02, 1.02} << 24.0 << QList<long long>{24, 25, 24};
        QTest::newRow("23.976") << QList<double>{1, 1, 1} << 23.976 << QList<long long>{24, 24, 24};
    }

    void frames_add_up()
    {
        QFETCH(QList<double>, seconds);
        QFETCH(double, rate);
        QFETCH(QList<long long>, frames);
        std::vector<Shot> shots;
        double total = 0;
        for (const double s : seconds) {
            shots.push_back(Shot{QString(), QString(), {}, s, true});
            total += s;
        }
        const std::vector<long long> got = frames_of(shots, rate);
        QCOMPARE(QList<long long>(got.begin(), got.end()), frames);
        long long sum = 0;
        for (const long long f : got)
            sum += f;
        // The frames must add up to the rounded total, so that picture and running time do not
        // drift apart over many shots.
        QCOMPARE(sum, std::llround(total * rate));
    }
};

// Nothing here paints, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTiming)
#include "test_timing.moc"
