// Board model benchmark on a large generated board. Each figure is compared
// with a floor measured in the same run, so the ratios hold on a noisy machine.

#include "bench/report.h"
#include "model/board.h"
#include "model/fileops.h"
#include "model/merge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// The totals include the smaller figures: RECORDS counts the numbered scenes along with their
// parts, and PICTURES counts those in the library.
constexpr int NUMBERED = 300;
constexpr int RECORDS = 2000;
constexpr int PICTURES = 10000;
constexpr int IN_LIBRARY = 2000;

// 300 numbered scenes and 1,700 parts (some nested), 10,000 pictures: 2,000 in
// the library, the rest spread over the tray, main pictures and scene rows.
Json large_board()
{
    Json doc = empty_board(QStringLiteral("Large"));
    Json& registry = doc["pictures"];
    // Keeps the ids in the order they were made. Everything below picks pictures by position, so
    // the board has the same layout in each run, whatever the ids are.
    std::vector<std::string> ids;
    ids.reserve(PICTURES);
    for (int i = 0; i < PICTURES; ++i) {
        const std::string id = ss(new_id());
        Json record = Json::object();
        record["path"] = "/home/someone/Pictures/project/reference/shot_" + std::to_string(i) + ".jpg";
        record["name"] = "shot_" + std::to_string(i);
        record["added"] = 1765000000.0 + i;
        registry[id] = std::move(record);
        ids.push_back(id);
    }
    const char* areas[] = {"backgrounds", "assets", "characters"};
    // Dealt out in turn: backgrounds and assets get 667 pictures each, characters 666.
    for (int i = 0; i < IN_LIBRARY; ++i)
        doc["library"][areas[i % 3]].push_back(ids[static_cast<std::size_t>(i)]);
    std::size_t next = IN_LIBRARY;
    // Hands out the pictures after the library's, one at a time. The parts take four each, 6,800
    // in all, which brings next to 8,800 and leaves 1,200 for the tray. The modulo keeps the index
    // in range if the constants are changed so that the pictures run out.
    const auto take = [&]() { return ids[next++ % ids.size()]; };

    Json scenes = Json::array();
    int records = 0;
    for (int s = 0; s < NUMBERED; ++s) {
        Json scene = new_scene(QStringLiteral("Scene title %1").arg(s));
        ++records;
        // Spreads the 1,700 parts evenly: 1,700 / 300 is 5 with 200 over, so the first 200 scenes
        // get 6 parts and the other 100 get 5.
        const int parts = (RECORDS - NUMBERED) / NUMBERED + (s < (RECORDS - NUMBERED) % NUMBERED ? 1 : 0);
        for (int p = 0; p < parts; ++p) {
            Json part = new_scene();
            part["notes"] = "Camera pans slowly across the square while the crowd gathers.";
            part["prompt"] = "wide shot, dusk, volumetric light, 35mm, crowd in a market square";
            part["main"] = take();
            for (int k = 0; k < 3; ++k)
                part["pictures"].push_back(take());
            // Row pictures come from the library and stay there too, so they do not use up any of
            // take's. The highest index, 299 * 7 + 4 = 2097, wraps round to 97.
            part["slots"]["backgrounds"].push_back(ids[static_cast<std::size_t>((s * 7 + p) % IN_LIBRARY)]);
            ++records;
            if (p == 0 && !scene["children"].empty()) {
                scene["children"].back()["children"].push_back(std::move(part));
            } else {
                scene["children"].push_back(std::move(part));
            }
        }
        scenes.push_back(std::move(scene));
    }
    doc["scenes"] = std::move(scenes);
    // Whatever the parts did not use goes to the tray. The moves and the merge below draw on these
    // pictures, so changed constants must leave enough of them.
    while (next < static_cast<std::size_t>(PICTURES))
        doc["unsorted"].push_back(take());
    (void)records;
    return doc;
}

} // namespace

// One board is carried through most of the measurements and keeps what each step did to it, so
// moving a step changes what the later ones measure.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Large"));
    {
        Board board(folder, large_board());
        board.save();
        board.save();
    }
    const QString file = QDir(folder).filePath(QStringLiteral("board.json"));
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    // Kept to the end: it is the input of the parse floor, the content of the write floor and the
    // common base of the merges.
    const QByteArray bytes = in.readAll();
    in.close();
    report_value("board.json size", bytes.size() / 1024.0 / 1024.0, "MB");

    Board board = Board::open(folder);
    // The floor parses bytes already in memory, while opening also reads the file and sets up the
    // board. The ratio is the cost of all that beyond the parsing.
    const auto [parse, open] = median_pair_ms(
        [&] {
            const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
            (void)parsed;
        },
        [&] {
            const Board opened = Board::open(folder);
            (void)opened;
        });
    report_value("parse floor", parse, "ms");
    report_value("open", open, "ms");
    report_ratio("open vs parse", open / parse, "<=", 1.5);

    const QString plain = dir.filePath(QStringLiteral("plain.json"));
    // The floor writes as many bytes as the saved board file has, so the ratio shows what save
    // costs beyond a bare write of that size.
    const auto [write, save] = median_pair_ms([&] { write_synced(plain, bytes); }, [&] { board.save(); });
    report_value("write floor", write, "ms");
    report_value("save", save, "ms");
    report_ratio("save vs write", save / write, "<=", 1.5);

    // For steps held to a fixed time instead of a floor: a step of 8 ms is reported as 8 ms and as
    // a ratio of 0.5.
    const auto budget = [](const char* name, double ms) {
        report_value(name, ms, "ms");
        report_ratio((std::string(name) + " vs 16 ms").c_str(), ms / 16.0, "<", 1.0);
    };
    budget("checkpoint", median_ms([&] { board.checkpoint(); }));
    // Exactly ten steps are laid down for the ten undos, which in turn provide the ten redos. With
    // fewer, some rounds would find an empty stack and time nothing.
    board.undo_stack.clear();
    for (int i = 0; i < 10; ++i)
        board.checkpoint();
    budget("undo", median_ms([&] { board.undo(); }, 10));
    budget("redo", median_ms([&] { board.redo(); }, 10));

    const Json* last = board.iter_scenes().back();
    // Copied out at once, because last points into the document that the steps below change.
    const QString last_id = qs((*last)["id"]);
    const QString first_id = qs(board.data["scenes"][0]["id"]);
    budget("label of the last scene", median_ms([&] { (void)board.label(last_id); }));
    budget("iter_scenes", median_ms([&] { (void)board.iter_scenes(); }));
    budget("references", median_ms([&] { (void)board.references(); }));
    // Nothing is taken back between rounds, so each one adds another part to the same scene.
    budget("add_subscene", median_ms([&] { board.add_subscene(last_id); }));
    // One round makes two moves: the inner call goes to index 1, and its result picks the place
    // for the outer one. The figure covers both.
    budget("move_scene", median_ms([&] { board.move_scene(first_id, board.move_scene(first_id, 1) ? 0 : 1); }));
    budget("add_scene", median_ms([&] { board.add_scene(); }));
    // The id is looked up in each round, since the scene that was last is gone after the round
    // before.
    budget("delete_scene", median_ms([&] { board.delete_scene(qs(board.data["scenes"].back()["id"])); }));
    budget("gc_pictures", median_ms([&] { board.gc_pictures(); }));

    // Pictures: 5,000 new files dropped at once, moves, the prompt list, export.
    const QString drop = dir.filePath(QStringLiteral("drop"));
    QDir().mkpath(drop);
    // Names run from frame_00000.png to frame_04999.png. Each file holds three bytes and no image,
    // so these files suit only steps that do not decode pictures.
    for (int i = 0; i < 5000; ++i) {
        QFile file(QDir(drop).filePath(QStringLiteral("frame_%1.png").arg(i, 5, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write("png");
    }
    const double listing = median_ms([&] { (void)Board::expand_paths({drop}); }, 5);
    const double adding = median_ms(
        [&] {
            // A new board for each round, because files added in one round would no longer be new
            // in the next. Making that board is part of the time.
            Board fresh(folder, board.data);
            fresh.add_files(QStringLiteral("unsorted"), {drop});
        },
        5);
    report_value("add_files of 5000 new files", adding, "ms");
    report_value("path index of the registry", median_ms([&] { (void)board._path_index(); }), "ms");
    report_value("listing the same files", listing, "ms");
    report_ratio("add_files vs listing", adding / listing, "<=", 2.0);

    const QStringList tray = board.container_ids(QStringLiteral("unsorted"));
    const QStringList five_hundred = tray.mid(0, 500);
    const QString target = QStringLiteral("scene:") + first_id;
    // The undo puts the pictures back in the tray, so each round moves the same 500. The figure is
    // for the move and its undo together.
    budget("move of 500 pictures", median_ms([&] {
               board.move(QStringLiteral("unsorted"), target, five_hundred);
               board.undo();
           }));

    // A scene with 200 pictures whose files exist, of photograph size.
    const QString photos = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    // 256 KiB for each photo, about 50 MB for the 200.
    QByteArray photo(256 * 1024, 'x');
    QStringList two_hundred;
    for (int i = 0; i < 200; ++i) {
        const QString path = QDir(photos).filePath(QStringLiteral("photo_%1.jpg").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Gives each file a content of its own; 200 values fit in one byte without repeating.
        photo[0] = static_cast<char>(i);
        file.write(photo);
        file.close();
        two_hundred << board.add_path(path);
    }
    const QString shot = board.add_scene(0);
    board._place(QStringLiteral("scene:") + shot, two_hundred);
    board.set_prompt(shot, QStringLiteral("a long street at night"));
    budget("picture_block of 200 pictures", median_ms([&] { (void)board.picture_block(shot); }));

    const QString exports = dir.filePath(QStringLiteral("exports"));
    const QString copies = dir.filePath(QStringLiteral("copies"));
    // Numbers the target folders. The floor reads it and the export steps it afterwards, so the
    // runs use copies0 and exports0, then copies1 and exports1, and do not write over earlier
    // files. This relies on the two taking turns, the floor first.
    int round = 0;
    const auto [bare, exported] = median_pair_ms(
        [&] {
            const QDir to(copies + QString::number(round));
            to.mkpath(QStringLiteral("."));
            for (const QString& pid : two_hundred)
                copy_with_times(board.pic_path(pid), to.filePath(QFileInfo(board.pic_path(pid)).fileName()));
        },
        [&] { board.export_scene(shot, exports + QString::number(round++)); }, 9);
    report_value("copying 200 files alone", bare, "ms");
    report_value("export_scene of 200 pictures", exported, "ms");
    report_ratio("export vs bare copies", exported / bare, "<=", 1.3);

    // Snapshots left by the steps above would blur what the new ones add to the heap.
    board.undo_stack.clear();
    board.redo_stack.clear();
    double before = heap_mb();
    // Nothing changes between these checkpoints, so the figure is the bare cost of a snapshot.
    for (int i = 0; i < UNDO_LIMIT; ++i)
        board.checkpoint();
    report_value("memory added by 100 checkpoints", heap_mb() - before, "MB");

    // The usual case: each snapshot is followed by a change, which copies the
    // changed records and shares the rest.
    board.undo_stack.clear();
    const auto scenes = board.iter_scenes();
    // The ids are copied out before the first change, since the records they are read from belong
    // to the document being changed. Steps of 17 spread the changes over the board instead of
    // taking neighbours.
    std::vector<QString> ids;
    for (std::size_t i = 0; i < static_cast<std::size_t>(UNDO_LIMIT); ++i)
        ids.push_back(qs((*scenes[i * 17 % scenes.size()])["id"]));
    before = heap_mb();
    for (int i = 0; i < UNDO_LIMIT; ++i) {
        board.checkpoint();
        board.set_notes(ids[static_cast<std::size_t>(i)], QStringLiteral("changed %1").arg(i));
    }
    report_value("memory added by 100 checkpoints with a change each", heap_mb() - before, "MB");
    const double changed = heap_mb() - before;
    before = heap_mb();
    // Writing the document out and parsing it again builds every record anew, so nothing is shared
    // with the board. The text itself is freed before the heap is read again.
    const Json unshared = Json::parse(board.data.dump());
    const double one_copy = heap_mb() - before;
    report_value("memory of one unshared copy of the document", one_copy, "MB");
    // The 100.0 and the labels write UNDO_LIMIT out as a number and have to change with it. With a
    // copy of 10 MB, the hundred snapshots may add up to 100 MB.
    report_ratio("100 snapshots with changes vs 100 unshared copies", changed / (100.0 * one_copy), "<=", 0.1);

    // Two people's versions of the large board, 200 changes each (notes,
    // titles, pictures moved out of Unsorted, parts added), merged against
    // the version both came from, beside parsing the three files.
    {
        // Parsed from the file as first saved, not taken from board, which the steps above have
        // changed.
        Board base_board(folder, Json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
        const auto records = base_board.iter_scenes();
        // Edits a board made from the base's document and returns it as text. The records are read
        // from base_board, which is not edited, so their ids stay readable between the changes.
        const auto version = [&](int side) {
            Board edited(folder, base_board.data);
            const QStringList unsorted = edited.container_ids(QStringLiteral("unsorted"));
            for (int i = 0; i < 200; ++i) {
                // With 2,000 records, side 0 edits 0, 10, 20 and so on up to 1990, and side 1
                // edits 5, 15, 25 up to 1995, so the two do not pick the same record.
                const std::size_t at = static_cast<std::size_t>((i * 10 + side * 5) % static_cast<int>(records.size()));
                const QString sid = qs((*records[at])["id"]);
                switch (i % 4) {
                case 0: edited.set_notes(sid, QStringLiteral("Side %1 wrote %2").arg(side).arg(i)); break;
                case 1: edited.set_title(sid, QStringLiteral("Side %1 title %2").arg(side).arg(i)); break;
                case 2:
                    // The list was taken before the first move, so its positions hold while the
                    // tray shrinks. Side 0 moves pictures from 2 to 198 and side 1 from 402 to
                    // 598, so no picture is moved by both.
                    edited.move(QStringLiteral("unsorted"), QStringLiteral("scene:") + sid, {unsorted[side * 400 + i]});
                    break;
                default: edited.add_subscene(sid);
                }
            }
            return QByteArray::fromStdString(board_text(edited.data));
        };
        const QByteArray ours_bytes = version(0);
        const QByteArray theirs_bytes = version(1);
        const auto parsed = [](const QByteArray& text) {
            return Json::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        };
        // Each document comes from text of its own, so the three share no storage and the merge
        // has to compare their contents.
        const Json base_doc = parsed(bytes);
        const Json ours_doc = parsed(ours_bytes);
        const Json theirs_doc = parsed(theirs_bytes);
        // Set again in each round; the rounds all merge the same documents, so the last count
        // serves for the report.
        std::size_t conflicts = 0;
        const auto [three_parses, merging] = median_pair_ms(
            [&] {
                const Json a = parsed(bytes);
                const Json b = parsed(ours_bytes);
                const Json c = parsed(theirs_bytes);
                (void)a, (void)b, (void)c;
            },
            [&] { conflicts = merge_boards(&base_doc, ours_doc, theirs_doc).conflicts.size(); });
        report_value("parsing base, ours and theirs", three_parses, "ms");
        report_value("merging two versions of 200 changes each", merging, "ms");
        report_value("conflicts of that merge", static_cast<double>(conflicts), "count");
        report_ratio("merge vs parsing the three files", merging / three_parses, "<=", 3.0);

        // In the window, its board shares what it did not change with the
        // version it last read or wrote; only theirs is read from the file.
        Board window_board(folder, base_doc);
        const auto records_here = window_board.iter_scenes();
        for (int i = 0; i < 200; ++i)
            window_board.set_notes(qs((*records_here[static_cast<std::size_t>(i * 10 % static_cast<int>(records_here.size()))])["id"]),
                                   QStringLiteral("Typed here %1").arg(i));
        const double window_merge = median_ms([&] {
            const Json theirs_read = parsed(theirs_bytes);
            (void)merge_boards(&base_doc, window_board.data, theirs_read);
        });
        report_value("the window's merge: reading theirs and merging, on a thread of its own", window_merge, "ms");

        // What the window's thread does when the merge lands after a few
        // more keys were typed: those keys merged onto the merge.
        const Json theirs_read = parsed(theirs_bytes);
        const MergeResult landed = merge_boards(&base_doc, window_board.data, theirs_read);
        // Has to be taken before the next change: it is the document the merge started from. As
        // the base of the second merge, it leaves just the later typing as the window's side, and
        // what the first merge brought in as the other.
        const Json snapshot = window_board.data;
        window_board.set_notes(qs((*records_here[1])["id"]), QStringLiteral("Typed while it ran"));
        const double landing = median_ms([&] { (void)merge_boards(&snapshot, window_board.data, landed.board); });
        report_value("landing the merge on the window's thread after more typing", landing, "ms");
        report_ratio("landing the merge vs 50 ms", landing / 50.0, "<", 1.0);
    }
    return 0;
}
