#include "common/files.h"
#include "model/board.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

// Finding moved pictures: by name, then by size and time, then by the longest
// shared tail of the path; never onto a file another picture uses; one undo
// step; and a walk that no link or locked folder can stop.
class TestBoardRelink : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QTemporaryDir dir;
        Board board{QStringLiteral("/boards/Relink")};

        QString path(const QString& relative) const { return dir.filePath(relative); }
        QString add(const QString& relative, const QByteArray& bytes = "x")
        {
            write_bytes(path(relative), bytes);
            const QString pid = board.add_path(path(relative));
            board._place(QStringLiteral("unsorted"), {pid});
            return pid;
        }
        void move(const QString& from, const QString& to) const
        {
            QDir().mkpath(QFileInfo(path(to)).absolutePath());
            QVERIFY(QDir().rename(path(from), path(to)));
        }
    };

private slots:
    void a_renamed_folder_of_300_pictures_is_found_in_one_step()
    {
        Fixture f;
        QStringList ids;
        for (int i = 0; i < 300; ++i)
            ids << f.add(QStringLiteral("Shoot/day %1/frame%2.png").arg(i % 3).arg(i, 3, 10, QLatin1Char('0')));
        f.move(QStringLiteral("Shoot"), QStringLiteral("Shoot 2024"));
        QCOMPARE(f.board.missing_pictures().size(), 300);
        const Json before = f.board.data;
        const auto steps = f.board.undo_stack.size();

        const RelinkPlan plan = f.board.find_missing(f.dir.path());
        QVERIFY(f.board.data == before);
        QCOMPARE(plan.missing, 300);
        QCOMPARE(static_cast<int>(plan.found.size()), 300);
        QVERIFY(plan.not_found.isEmpty());
        QCOMPARE(f.board.relink(plan), 300);
        QCOMPARE(f.board.undo_stack.size(), steps + 1);
        QVERIFY(f.board.missing_pictures().isEmpty());
        QCOMPARE(f.board.pic_path(ids[4]), absolute_path(f.path(QStringLiteral("Shoot 2024/day 1/frame004.png"))));
        QVERIFY(f.board.undo());
        QVERIFY(f.board.data == before);
    }

    void among_files_of_one_name_the_likeliest_wins_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("moved_to");
        QTest::addColumn<QString>("expected");
        // Two sub-folders hold a file of the same name: each picture goes to
        // the one that keeps most of its old path.
        QTest::newRow("longest shared tail")
            << "old/forest/tree.png" << QStringList{"new/desert/tree.png"} << "new/forest/tree.png" << "new/forest/tree.png";
        QTest::newRow("the other sub-folder")
            << "old/desert/tree.png" << QStringList{"new/forest/tree.png"} << "new/desert/tree.png" << "new/desert/tree.png";
        // Size and time come before the path.
        QTest::newRow("same size and time")
            << "old/a/sky.png" << QStringList{"new/a/sky.png"} << "new/b/sky.png" << "new/b/sky.png";
    }
    void among_files_of_one_name_the_likeliest_wins()
    {
        QFETCH(QString, picture);
        QFETCH(QStringList, others);
        QFETCH(QString, moved_to);
        QFETCH(QString, expected);
        Fixture f;
        const QString pid = f.add(picture, "the picture itself");
        for (const QString& other : others)
            write_bytes(f.path(other), "another file");
        f.move(picture, moved_to);
        const RelinkPlan plan = f.board.find_missing(f.path(QStringLiteral("new")));
        QCOMPARE(f.board.relink(plan), 1);
        QCOMPARE(f.board.pic_path(pid), absolute_path(f.path(expected)));
    }

    void two_pictures_of_one_name_find_their_own_files()
    {
        Fixture f;
        const QString a = f.add(QStringLiteral("old/a/x.png"), "same");
        const QString b = f.add(QStringLiteral("old/b/x.png"), "same");
        f.move(QStringLiteral("old"), QStringLiteral("new"));
        QCOMPARE(f.board.relink(f.board.find_missing(f.dir.path())), 2);
        QCOMPARE(f.board.pic_path(a), absolute_path(f.path(QStringLiteral("new/a/x.png"))));
        QCOMPARE(f.board.pic_path(b), absolute_path(f.path(QStringLiteral("new/b/x.png"))));
    }

    void a_file_in_use_is_never_given_to_another_picture()
    {
        Fixture f;
        const QString used = f.add(QStringLiteral("here/hero.png"));
        const QString gone = f.add(QStringLiteral("gone/hero.png"));
        QVERIFY(QFile::remove(f.path(QStringLiteral("gone/hero.png"))));
        const Json before = f.board.data;
        const auto steps = f.board.undo_stack.size();
        const RelinkPlan plan = f.board.find_missing(f.dir.path());
        QCOMPARE(plan.missing, 1);
        QVERIFY(plan.found.empty());
        QCOMPARE(plan.not_found, QStringList{f.board.pic_path(gone)});
        QCOMPARE(f.board.relink(plan), 0);
        // Nothing found: no undo step, nothing changed.
        QCOMPARE(f.board.undo_stack.size(), steps);
        QVERIFY(f.board.data == before);
        QCOMPARE(f.board.pic_path(used), absolute_path(f.path(QStringLiteral("here/hero.png"))));
    }

    void a_moved_folder_brings_its_other_pictures_along()
    {
        // Only one sub-folder is searched; the pictures of the other one are
        // tried under the same new folder.
        Fixture f;
        const QString one = f.add(QStringLiteral("Old Drive/set/a/one.png"));
        const QString two = f.add(QStringLiteral("Old Drive/set/b/two.png"));
        const QString elsewhere = f.add(QStringLiteral("Other/three.png"));
        f.move(QStringLiteral("Old Drive"), QStringLiteral("New Drive"));
        QVERIFY(QFile::remove(f.path(QStringLiteral("Other/three.png"))));
        const RelinkPlan plan = f.board.find_missing(f.path(QStringLiteral("New Drive/set/a")));
        QCOMPARE(plan.missing, 3);
        QCOMPARE(f.board.relink(plan), 2);
        QCOMPARE(f.board.pic_path(one), absolute_path(f.path(QStringLiteral("New Drive/set/a/one.png"))));
        QCOMPARE(f.board.pic_path(two), absolute_path(f.path(QStringLiteral("New Drive/set/b/two.png"))));
        QCOMPARE(plan.not_found, QStringList{f.board.pic_path(elsewhere)});
    }

#ifndef Q_OS_WIN
    void links_and_locked_folders_do_not_stop_the_search()
    {
        Fixture f;
        const QString one = f.add(QStringLiteral("old/one.png"));
        const QString two = f.add(QStringLiteral("old/two.png"));
        f.move(QStringLiteral("old/one.png"), QStringLiteral("search/deep/one.png"));
        f.move(QStringLiteral("old/two.png"), QStringLiteral("search/locked/two.png"));
        // A link back to the search folder's parent, and one to itself.
        QVERIFY(QFile::link(f.dir.path(), f.path(QStringLiteral("search/deep/up"))));
        QVERIFY(QFile::link(f.path(QStringLiteral("search")), f.path(QStringLiteral("search/self"))));
        const QString locked = f.path(QStringLiteral("search/locked"));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        const RelinkPlan plan = f.board.find_missing(f.path(QStringLiteral("search")));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(plan.missing, 2);
        QCOMPARE(plan.found.size(), std::size_t(geteuid() == 0 ? 2 : 1));
        QCOMPARE(plan.found.front(), std::make_pair(one, absolute_path(f.path(QStringLiteral("search/deep/one.png")))));
        // Only where the folder really could not be read (not as root).
        if (geteuid() != 0) {
            QCOMPARE(plan.unreadable, QStringList{QDir::toNativeSeparators(locked)});
            QCOMPARE(plan.not_found, QStringList{f.board.pic_path(two)});
        }
    }
#endif

    void a_search_asked_to_stop_finds_nothing()
    {
        Fixture f;
        f.add(QStringLiteral("old/one.png"));
        f.move(QStringLiteral("old"), QStringLiteral("new"));
        const std::atomic_bool stop{true};
        const RelinkPlan plan = f.board.find_missing(f.dir.path(), &stop);
        QVERIFY(plan.stopped);
        QVERIFY(plan.found.empty());
        const auto steps = f.board.undo_stack.size();
        QCOMPARE(f.board.relink(plan), 0);
        QCOMPARE(f.board.undo_stack.size(), steps);
    }

    void registering_notes_the_size_and_time_of_the_file()
    {
        Fixture f;
        const QString pid = f.add(QStringLiteral("p.png"), "12345");
        const Json& record = *f.board.pic(pid);
        QCOMPARE(record["size"].get<std::int64_t>(), std::int64_t(5));
        QVERIFY(std::abs(record["modified"].get<double>()
                         - QFileInfo(f.path(QStringLiteral("p.png"))).lastModified().toMSecsSinceEpoch() / 1000.0)
                < 0.01);
        // A picture without a file yet gets neither.
        const QString later = f.board.add_path(f.path(QStringLiteral("later.png")));
        QVERIFY(!f.board.pic(later)->contains("size"));
    }
};

QTEST_GUILESS_MAIN(TestBoardRelink)
#include "test_board_relink.moc"
