/*
 * Checks how lost pictures are repaired in two stages: find_missing searches a folder and returns
 * a RelinkPlan without touching the board, and relink applies what the plan found as one undo
 * step. The tests register pictures while the files exist, then move or delete the files, search,
 * and compare the paths. That order matters, because a file's size and time are noted at
 * registration. What the search cannot settle goes into the plan's doubts and not_found, and the
 * picture keeps its old path.
 */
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
        // The file is written before it is registered, so that the record gets its size and time.
        QString add(const QString& relative, const QByteArray& bytes = "x")
        {
            write_bytes(path(relative), bytes);
            const QString pid = board.add_path(path(relative));
            board._place(QStringLiteral("unsorted"), {pid});
            return pid;
        }
        // QDir::rename does not create missing folders, so the target's parent is made first.
        // Renaming keeps a file's size and modification time, which the search compares.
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
        // The pictures are spread over three sub-folders. Picture 4 becomes day 1/frame004.png,
        // since 4 % 3 is 1 and the number is padded to three digits.
        for (int i = 0; i < 300; ++i)
            ids << f.add(QStringLiteral("Shoot/day %1/frame%2.png").arg(i % 3).arg(i, 3, 10, QLatin1Char('0')));
        f.move(QStringLiteral("Shoot"), QStringLiteral("Shoot 2024"));
        QCOMPARE(f.board.missing_pictures().size(), 300);
        // A full copy of the data, compared twice: after the search, which must change nothing,
        // and after a single undo, which must bring back all 300 old paths.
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

    // Names are reused everywhere, so a picture is only re-pointed when the
    // facts single one file out; otherwise it stays missing and the search
    // says what it saw. Pictures are "path=content" (their files dated in
    // 2020, then deleted); files in the search folder are "path=content",
    // dated now, or "path=content=old" with the originals' date. Each answer
    // is "at:PATH", "missing", "choose:PATH;PATH" or "other size:PATH".
    void only_a_file_the_facts_single_out_is_taken_data()
    {
        // When facts is false, the noted size and time are erased from the records, and only names
        // and paths are left to decide.
        QTest::addColumn<bool>("facts");
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("answers");
        // The name alone is not enough once a size is known: 12 bytes against 20, and 5 against
        // 13. The files are reported but not taken.
        QTest::newRow("impostor of another size")
            << true << QStringList{"gen/ComfyUI_00001_.png=the original", "cam/IMG_0001.JPG=photo"}
            << QStringList{"elsewhere/ComfyUI_00001_.png=an unrelated picture", "other/IMG_0001.JPG=another photo"}
            << QStringList{"other size:elsewhere/ComfyUI_00001_.png", "other size:other/IMG_0001.JPG"};
        // The files are crossed: the 5 bytes of A/hero.png are found in Y and the 12 bytes of
        // B/hero.png in X. The new dates do not prevent a match by size.
        QTest::newRow("copies with new times keep to their sizes")
            << true << QStringList{"A/hero.png=small", "B/hero.png=a larger one"}
            << QStringList{"X/hero.png=a larger one", "Y/hero.png=small"} << QStringList{"at:Y/hero.png", "at:X/hero.png"};
        // Both files have 4 bytes and share only sky.png with the old path. The one that also
        // carries the original date is taken.
        QTest::newRow("size and time beat size alone")
            << true << QStringList{"old/sky.png=same"} << QStringList{"new/a/sky.png=same", "new/b/sky.png=same=old"}
            << QStringList{"at:new/b/sky.png"};
        QTest::newRow("then the longest shared tail")
            << true << QStringList{"old/forest/tree.png=t"} << QStringList{"new/desert/tree.png=t", "new/forest/tree.png=t"}
            << QStringList{"at:new/forest/tree.png"};
        // Without facts, both candidates share just the file name with the old path, so neither is
        // preferred and both are offered.
        QTest::newRow("a tie is left to the user")
            << false << QStringList{"a/hero.png=x"} << QStringList{"p/hero.png=x", "q/hero.png=y"}
            << QStringList{"choose:p/hero.png;q/hero.png"};
        QTest::newRow("the size settles the same tie")
            << true << QStringList{"a/hero.png=x"} << QStringList{"p/hero.png=x", "q/hero.png=yy"} << QStringList{"at:p/hero.png"};
        // Two equal claims on one file cancel each other: neither picture gets it, and both name
        // it as a candidate.
        QTest::newRow("one file two pictures fit equally")
            << false << QStringList{"a/x.png=1", "b/x.png=2"} << QStringList{"c/x.png=1"}
            << QStringList{"choose:c/x.png", "choose:c/x.png"};
        // The file has 1 byte, which fits a/x.png. The other picture noted 2 bytes and still
        // reports the file as one of another size, although it is already taken.
        QTest::newRow("one file goes to the picture it fits better")
            << true << QStringList{"a/x.png=1", "b/x.png=22"} << QStringList{"c/x.png=1"}
            << QStringList{"at:c/x.png", "other size:c/x.png"};
        // The second picture shares c/x.png with the file, the first only x.png. The file goes to
        // the second, and the first is plainly missing, with no doubt recorded.
        QTest::newRow("one file goes to the picture whose path it shares")
            << false << QStringList{"a/x.png=1", "c/x.png=2"} << QStringList{"c/x.png=1"}
            << QStringList{"missing", "at:c/x.png"};
        QTest::newRow("letter case changed")
            << true << QStringList{"shots/shot_01.png=abc"} << QStringList{"new/SHOT_01.PNG=abc"}
            << QStringList{"at:new/SHOT_01.PNG"};
        QTest::newRow("letter case changed, other size")
            << true << QStringList{"shots/shot_01.png=abc"} << QStringList{"new/SHOT_01.PNG=abcdef"}
            << QStringList{"other size:new/SHOT_01.PNG"};
        QTest::newRow("the exact name before another case")
            << false << QStringList{"shots/shot_01.png=abc"} << QStringList{"new/SHOT_01.PNG=abc", "new/b/shot_01.png=abc"}
            << QStringList{"at:new/b/shot_01.png"};
        // One name has é as a single character, the other as e plus a combining accent. They must
        // match as names, and the new path keeps the spelling found on disk.
        QTest::newRow("accents stored decomposed")
            << true << QStringList{QStringLiteral("old/caf\u00e9 terrace.png=cafe")}
            << QStringList{QStringLiteral("new/cafe\u0301 terrace.png=cafe")}
            << QStringList{QStringLiteral("at:new/cafe\u0301 terrace.png")};
    }
    void only_a_file_the_facts_single_out_is_taken()
    {
        QFETCH(bool, facts);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, files);
        QFETCH(QStringList, answers);
        Fixture f;
        const QDateTime then(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
        // Writes a file and, if old is set, gives it the fixed 2020 date. The date is set after
        // the writing, because writing would renew it.
        const auto dated = [&](const QString& relative, const QByteArray& bytes, bool old) {
            write_bytes(f.path(relative), bytes);
            if (old) {
                QFile file(f.path(relative));
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(then, QFileDevice::FileModificationTime));
            }
        };
        QStringList ids;
        for (const QString& picture : pictures) {
            const QStringList parts = picture.split(QLatin1Char('='));
            dated(parts[0], parts[1].toUtf8(), true);
            ids << f.board.add_path(f.path(parts[0]));
            f.board._place(QStringLiteral("unsorted"), {ids.back()});
            if (!facts) {
                // A reference, so the erasing changes the board's own record and not a copy.
                Json& record = f.board.data["pictures"][ss(ids.back())];
                record.erase("size");
                record.erase("modified");
            }
            // Deleted only after registration, which needed the file to note its facts.
            QVERIFY(QFile::remove(f.path(parts[0])));
        }
        for (const QString& file : files) {
            const QStringList parts = file.split(QLatin1Char('='));
            dated(QStringLiteral("search/") + parts[0], parts[1].toUtf8(), parts.size() > 2);
        }
        // Copied after the facts were erased, so that the checks below compare with the records
        // the search really saw.
        const Json before = f.board.data;
        const RelinkPlan plan = f.board.find_missing(f.path(QStringLiteral("search")));
        QCOMPARE(plan.missing, pictures.size());
        f.board.relink(plan);
        const auto native = [&](const QString& list) {
            QStringList out;
            for (const QString& relative : list.split(QLatin1Char(';')))
                out << QDir::toNativeSeparators(f.path(QStringLiteral("search/") + relative));
            return out;
        };
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString& answer = answers[i];
            // Read from the copy, since relink may already have changed the path on the board.
            const QString old_path = before["pictures"][ss(ids[i])]["path"].get<std::string>().c_str();
            const auto doubt = std::find_if(plan.doubts.begin(), plan.doubts.end(),
                                            [&](const RelinkDoubt& d) { return d.pid == ids[i]; });
            if (answer.startsWith(QLatin1String("at:"))) {
                QCOMPARE(f.board.pic_path(ids[i]), absolute_path(f.path(QStringLiteral("search/") + answer.mid(3))));
                QVERIFY(!plan.not_found.contains(old_path));
                // The noted facts stay the original file's.
                QVERIFY(f.board.pic(ids[i])->value("size", Json()) == before["pictures"][ss(ids[i])].value("size", Json()));
                QVERIFY(f.board.pic(ids[i])->value("modified", Json())
                        == before["pictures"][ss(ids[i])].value("modified", Json()));
                continue;
            }
            QCOMPARE(f.board.pic_path(ids[i]), old_path);
            // A picture in doubt is listed here as well: not_found holds whatever was not
            // re-pointed, and doubts adds the reasons.
            QVERIFY(plan.not_found.contains(old_path));
            if (answer == QLatin1String("missing")) {
                QVERIFY(doubt == plan.doubts.end());
                continue;
            }
            QVERIFY2(doubt != plan.doubts.end(), qPrintable(answer));
            QCOMPARE(doubt->path, old_path);
            if (answer.startsWith(QLatin1String("choose:"))) {
                QCOMPARE(doubt->candidates, native(answer.mid(7)));
            } else {
                QVERIFY(doubt->candidates.isEmpty());
                // The prefix "other size:" is 11 characters long; "choose:" is 7 and "at:" is 3.
                QCOMPARE(doubt->other_size, native(answer.mid(11)));
            }
        }
    }

    // Both files have the same name and the same size, so the folder a or b in the shared tail has
    // to keep the two pictures apart.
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

    // here/hero.png has the right name and the same single byte as the lost file, and it is the
    // only candidate. It is still refused, because another picture points to it.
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
        // one.png shows that New Drive has taken the place of Old Drive while set/a stayed the
        // same. With that change, two.png is found in set/b, outside the searched folder.
        // three.png never lay under Old Drive and stays missing.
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
        // The rights are restored before the checks, because a failed check returns at once and
        // the temporary folder could then not be deleted.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(plan.missing, 2);
        // Root can read the locked folder and finds both pictures; other users find only the one
        // in deep.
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
        // The flag is set before the search begins. The plan then has to be empty although the
        // moved file lies in the searched folder, and applying it adds no undo step.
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
        // The time is kept in seconds with a fraction, so the file's milliseconds are divided by
        // 1000. The tolerance of 0.01 s allows for rounding.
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
