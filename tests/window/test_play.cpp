// The board played as a film, driven with the keys a person presses.

#include "common/clips.h"
#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "model/timing.h"
#include "widgets/player.h"

#include <QMediaPlayer>
#include <QStatusBar>
#include <QTest>

// Each test plays a board of ten shots of 0.2 seconds, 2 seconds in all, so the last index is 9.
// Shots this short let the film run to its end within a test, but a playing film also moves on
// between two checks, so most key steps are tried while paused.
class TestPlay : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        Board board(fixture->dir.filePath(QStringLiteral("Board")), empty_board(QStringLiteral("Film")));
        for (const Shot& shot : sequence_of(board))
            QVERIFY(set_duration(board, shot.sid, 0.2));
        // One shot whose picture went missing plays as a slate.
        const QString c = sequence_of(board)[2].sid;
        board.set_title(c, QStringLiteral("Harbour"));
        // No file is ever written at this path, which makes the picture a missing one.
        board._place(QStringLiteral("main:") + c, {board.add_path(fixture->dir.filePath(QStringLiteral("gone.png")))});
        // Saved before the window is shown, so that the window finds the durations and the title
        // in the fixture's folder.
        board.save();
        window = fixture->shown();
        QVERIFY(window);
    }
    void cleanup() { fixture.reset(); }

    void keys_step_pause_and_close_on_the_shot_playing()
    {
        const std::vector<Shot> shots = sequence_of(*window->board());
        // The film starts at the open scene's shot, hence index 2 below and not 0.
        window->open_scene(shots[2].sid);
        window->play();
        auto* player = window->findChild<Player*>();
        QVERIFY(player);
        QVERIFY(QTest::qWaitForWindowExposed(player));
        QCOMPARE(player->index(), 2);
        QCOMPARE(player->shots().size(), shots.size());
        QCOMPARE(player->overlay_lines().first(), QStringLiteral("Scene 1c - Harbour"));

        QTest::keyClick(player, Qt::Key_Space);
        QVERIFY(player->paused());
        QVERIFY(player->overlay_lines().last().endsWith(QStringLiteral("Paused")));
        QTest::keyClick(player, Qt::Key_Right);
        QCOMPARE(player->index(), 3);
        // The times count 24 frames a second, rounded from seconds. A shot of 0.2 s is 4.8 frames,
        // shown as 05; the three shots before this one last 0.6 s, or 14.4 frames, shown as 14 and
        // not as 3 x 5.
        QCOMPARE(player->overlay_lines().last(),
                 QStringLiteral("shot 00:00:00:00 of 00:00:00:05   film 00:00:00:14 of 00:00:02:00   Paused"));
        QTest::keyClick(player, Qt::Key_Left);
        QCOMPARE(player->index(), 2);
        QTest::keyClick(player, Qt::Key_End);
        QCOMPARE(player->index(), 9);
        QTest::keyClick(player, Qt::Key_Right);
        // Stepping right from the last shot stays there and does not wrap round to the first.
        QCOMPARE(player->index(), 9);
        QTest::keyClick(player, Qt::Key_Home);
        QCOMPARE(player->index(), 0);
        QVERIFY(player->overlay_shown());
        QTest::keyClick(player, Qt::Key_I);
        QVERIFY(!player->overlay_shown());
        // Paused, it stays; playing, it moves on by itself, shot by shot.
        QTest::qWait(300);
        // The wait of 300 ms is longer than a shot's 200 ms, so a film still running would have
        // left index 0.
        QCOMPARE(player->index(), 0);
        QTest::keyClick(player, Qt::Key_Space);
        QVERIFY(!player->paused());
        QTRY_VERIFY(player->index() >= 2);
        QTest::keyClick(player, Qt::Key_Space);
        // Read before Escape, because the player is gone afterwards, and while paused, so the
        // number cannot change in between.
        const int stopped = player->index();
        QTest::keyClick(player, Qt::Key_Escape);
        QTRY_VERIFY(!window->findChild<Player*>());
        QCOMPARE(window->open_scene_id(), shots[static_cast<std::size_t>(stopped)].sid);
    }

    void the_end_of_the_film_stays_on_its_last_shot()
    {
        const std::vector<Shot> shots = sequence_of(*window->board());
        // The last shot but one, which leaves 0.4 seconds of film to wait for.
        window->open_scene(shots[8].sid);
        window->play();
        auto* player = window->findChild<Player*>();
        QVERIFY(player);
        QTRY_VERIFY(player->paused());
        QCOMPARE(player->index(), 9);
        // The end of the film, 10 x 0.2 s. QCOMPARE allows doubles a tiny difference, so rounding
        // in the sum does no harm.
        QCOMPARE(player->position(), 2.0);
        // Played again from its end, it starts from the first shot.
        QTest::keyClick(player, Qt::Key_Space);
        QCOMPARE(player->index(), 0);
        player->close();
    }

    // A shot whose picture is a clip plays the clip from its start, paused
    // and resumed with the film, and stopped when the film moves on: the next
    // shot's picture takes its place.
    void a_clip_plays_for_its_shot()
    {
        const QString clip = fixture->dir.filePath(QStringLiteral("take.webm"));
        QVERIFY2(write_clip(clip, 3), "ffmpeg (scripts/test installs it) makes the clip");
        Board& board = *window->board();
        const std::vector<Shot> shots = sequence_of(board);
        board._place(QStringLiteral("main:") + shots[0].sid, {board.add_path(clip)});
        // With its 0.2 seconds the shot would be over before the clip got going. 30 seconds
        // outlast the wait of up to 15 below.
        QVERIFY(set_duration(board, shots[0].sid, 30));
        window->refresh_all();
        window->open_scene(shots[0].sid);
        window->play();
        auto* player = window->findChild<Player*>();
        QVERIFY(player);
        QTRY_VERIFY(player->clip());
        // The position is in milliseconds, and passing 300 shows that the clip really runs and has
        // not merely been loaded.
        QTRY_VERIFY_WITH_TIMEOUT(player->clip() && player->clip()->position() > 300, 15000);
        QTest::keyClick(player, Qt::Key_Space);
        QCOMPARE(player->clip()->playbackState(), QMediaPlayer::PausedState);
        QTest::keyClick(player, Qt::Key_Space);
        QCOMPARE(player->clip()->playbackState(), QMediaPlayer::PlayingState);
        // Kept by its object name because clip() gives null once the film has moved on, and the
        // test still has to see that this very player was stopped.
        auto* clip_player = player->findChild<QMediaPlayer*>(QStringLiteral("clipPlayer"));
        QVERIFY(clip_player);
        QTest::keyClick(player, Qt::Key_Right);
        QCOMPARE(player->index(), 1);
        QCOMPARE(player->clip(), nullptr);
        QCOMPARE(clip_player->playbackState(), QMediaPlayer::StoppedState);
        player->close();
    }

    void nothing_to_play()
    {
        // The list shrinks with every removal, so the first scene is taken each time until none is
        // left.
        while (window->board()->scenes()->size() > 0)
            window->board()->delete_scene(qs((*window->board()->scenes())[0]["id"]));
        window->refresh_all();
        window->play();
        // No player window is opened at all; the status bar gives the reason instead.
        QVERIFY(!window->findChild<Player*>());
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("There is nothing to play: the board has no shots."));
    }

private:
    std::unique_ptr<WindowFixture> fixture;
    MainWindow* window = nullptr;
};

QTEST_MAIN(TestPlay)
#include "test_play.moc"
