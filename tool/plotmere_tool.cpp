// plotmere-tool: what scripts and render farms ask of a board, without the
// window. Commands that only read a board never write to its folder; the one
// that changes a board saves it the way the program does, in one atomic step,
// and not while the program has it open. The commands that paint (slates for
// an editor's timeline, the animatic, storyboard sheets) start Qt's graphics on the offscreen platform, so
// they need no display either.

#include "decode.h"
#include "film/animatic.h"
#include "film/reel.h"
#include "film/timeline.h"
#include "model/board.h"
#include "model/boardlock.h"
#include "model/fileops.h"
#include "model/merge.h"
#include "prompts.h"
#include "sheets/sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Exit statuses: 0 done (or, for check, a clean board), 1 done but with
// problems found or the work refused, 2 the board or file could not be read
// or the command line was wrong.
constexpr int OK = 0;
constexpr int PROBLEMS = 1;
// usage_error gives this status for every wrong command line, and main puts it in place of any
// other status when standard output could not be written in full.
constexpr int CANNOT = 2;

// The length comes from the array, so a zero byte in the data does not end the output early. The
// result of the write is not looked at here: a failure stays in stdout's error flag, which main
// reads once the command has returned. Output that went around stdout would miss that check.
void out_bytes(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// Adds no line break, so callers end their own lines; err, in contrast, adds one. The text goes
// out as UTF-8 whatever the locale says.
void out(const QString& text)
{
    out_bytes(text.toUtf8());
}

// One finding as a line of JSON, for scripts: a path may hold a line break
// or " -> ", which would break the lines meant for people.
void out_json(const QJsonObject& object)
{
    // The compact form holds no line break of its own, and JSON writes one inside a string as \n,
    // so the break added here is the only real one and a script can read line by line.
    out_bytes(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

QJsonArray json_list(const QStringList& items)
{
    return QJsonArray::fromStringList(items);
}

// Takes a sentence without its line break and adds it. Keeping sentences on standard error leaves
// standard output to the data, so a list or timeline sent down a pipe is not mixed with them.
void err(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

// Printed exactly as it stands here, line breaks and column spacing included. run sends it to
// standard output when help was asked for, and to standard error when no command was given.
const char* const USAGE = R"(Usage: plotmere-tool COMMAND [ARGUMENTS]

Works on Plotmere boards (a folder holding board.json) from scripts.

Commands:
  check BOARD [--json]                          what repair would change, and missing pictures
  shot-list BOARD [--format csv|md] [--raw] [-o FILE]
                                                the board as a table
  export BOARD LABEL DEST                       the scene pack of one scene or part
  relink BOARD SEARCH_FOLDER [--dry-run] [--json]
                                                find moved pictures again
  prompt PICTURE [--all]                        the prompt written into a generated picture
  timeline BOARD [--format mlt|edl|otio] [-o FILE]
                                                the film for an editing program
  animatic BOARD -o FILE.mp4 [--size WxH] [--burn-in]
                                                the film as a video
  sheets BOARD -o FILE.pdf [--per-page N] [--text under|beside] [--page SIZE]
         [--landscape] [--scenes LABELS] [--no-notes] [--prompt] [--duration]
         [--font POINTS] [--title TEXT] [--author NAME]
                                                storyboard sheets to print
  merge BASE OURS THEIRS                        two versions of a board made one
  diff OLD NEW                                  what changed between two versions

"plotmere-tool COMMAND --help" tells more about each command;
"plotmere-tool --version" tells the version. Every command exits with
status 2 when its output cannot be written (a full disk, a closed pipe).
)";

// One entry of the table that run searches: the name must equal the first argument exactly, letter
// case included, and the help is printed whole for that command's --help.
struct Command
{
    const char* name;
    const char* help;
};

// An argument that names no entry here is refused by run before any command starts. A new command
// needs its entry here and its own branch in run as well: an entry without a branch would fall
// through to prompt, the last call there.
const Command COMMANDS[] = {
    {"check", R"(Usage: plotmere-tool check BOARD [--json]

Reads the board without changing anything and reports what the program's
repair would change on opening it, and which pictures in use have no file.
With --json, each finding is one line holding a JSON object: {"kind":
"repair", "what": ...}, {"kind": "missing", "picture": ID, "path": ...},
and last {"kind": "summary", "repairs": N, "missing": N}.
Exit status: 0 when the board is clean, 1 when problems were found, 2 when
the board cannot be read.
)"},
    {"merge", R"(Usage: plotmere-tool merge BASE OURS THEIRS

Merges two versions of a board.json that both come from BASE, by the ids of
their scenes, parts and pictures rather than by lines: a change made on one
side is taken, changes to different scenes or fields are both kept, and
scenes and pictures added on either side are all kept. A field changed
differently on both sides is a conflict: a text keeps both versions,
between "<<<<<<< ours", "=======" and ">>>>>>> theirs" lines, and anything
else keeps ours; each conflict is told on standard error. When BASE cannot
be read or is of another board, nothing is removed: the merge only adds.
The result replaces OURS, written whole or not at all, as git asks of a
merge driver:
  .gitattributes:  board.json merge=plotmere
  git config merge.plotmere.driver "plotmere-tool merge %O %A %B"
Exit status: 0 when the merge is clean, 1 when it recorded conflicts, 2 when
OURS or THEIRS cannot be read as a board or OURS cannot be written.
)"},
    {"diff", R"(Usage: plotmere-tool diff OLD NEW

Tells in words what changed from one board.json to another, a line each:
"Scene 3: notes changed.", "Unsorted: 4 picture(s) added.". A missing file
or /dev/null is an empty board. Given git's seven arguments (path, old file,
its hash and mode, new file, its hash and mode) it reads the second and the
fifth, so that it serves as git's diff driver:
  .gitattributes:  board.json diff=plotmere
  git config diff.plotmere.command "plotmere-tool diff"
Exit status: 0 when both were read (changed or not), 2 when one cannot be
read as a board.
)"},
    {"shot-list", R"(Usage: plotmere-tool shot-list BOARD [--format csv|md] [--raw] [-o FILE]

Writes one row per scene and part, in list order: label, title, notes,
prompt, main picture, the number of pictures, and the pictures by name and
path; a main picture whose file is missing is marked. Paths are relative to
the folder of FILE (or to the current folder); CSV adds the main picture's
full path. CSV (the default) is UTF-8 with a byte-order mark, as spreadsheet
programs expect; md is a Markdown page with a table per scene, in which text
shows as written.

Spreadsheet programs run a cell that starts with = + - or @ as a formula, so
such CSV cells start with an apostrophe, which they take as "text" and do not
show. --raw writes every cell exactly as on the board.

Without -o, or with -o -, the list goes to standard output. A FILE that is a
pipe or a device is written into; a regular file is replaced whole or not at
all. Without --format, a FILE ending in .md gets Markdown. The board is only
read.
)"},
    {"export", R"(Usage: plotmere-tool export BOARD LABEL DEST

Writes the scene pack of the scene or part labelled LABEL (for example 2 or
1b) into the folder DEST: numbered copies of its pictures, notes.txt,
prompt.txt and a sub-folder for each part that holds anything. Prints the
pack's folder. The board is only read.
)"},
    {"relink", R"(Usage: plotmere-tool relink BOARD SEARCH_FOLDER [--dry-run] [--json]

Looks for the board's missing pictures under SEARCH_FOLDER and its
sub-folders, by file name, and links the ones found to their new place.
A picture whose size was noted is only matched by a file of that size; the
same time as well, and then the longest shared end of the path, decide
between files. When the files that fit cannot be told apart, the picture
stays missing and the files are listed ("could be:"); files of its name but
another size are listed too ("other size:"). Letter case and the way accents
are stored may differ when nothing else fits.

With --dry-run it only says what it would do. The board is saved the way
the program saves it; a board open in the program is left alone. With
--json, each line is a JSON object: {"kind": "relinked" (or
"would-relink"), "picture": ID, "from": ..., "to": ...}, {"kind": "missing",
"picture": ID, "path": ..., "candidates": [...], "other_size": [...]},
{"kind": "unreadable", "folder": ...}, and last {"kind": "summary", "found":
N, "missing": N, "saved": true|false}.
Exit status: 0 when no picture is missing afterwards (with --dry-run: when
a real run would leave none missing), 1 when some still are or nothing could
be saved (the board is open in Plotmere, or its folder cannot be written),
2 when the board cannot be read.
)"},
    {"prompt", R"(Usage: plotmere-tool prompt PICTURE [--all]

Prints the prompt that an image generator wrote into PICTURE (PNG text,
EXIF UserComment or XMP). With --all, the negative prompt and the settings
follow on lines of their own.
Exit status: 0 when a prompt was found, 1 when the picture holds none,
2 when it cannot be read.
)"},
    {"timeline", R"(Usage: plotmere-tool timeline BOARD [--format mlt|edl|otio] [-o FILE]

Writes the board's film as a timeline for an editing program: one clip per
shot, in label order, as long as the shot's duration in whole frames at the
board's frame rate, named by its label and title, with its notes as a
marker, and the board's sound track under the whole length.

  mlt   an MLT project: Shotcut opens it, Kdenlive takes it as a clip, and
        melt renders it
  edl   a CMX3600 EDL, record timecode from 01:00:00:00
  otio  an OpenTimelineIO file

Clips refer to the pictures where they are, by their full paths. A shot
without a picture, or whose picture is missing, is cut as a slate (its
label, title and notes): a PNG written into a folder beside FILE named after
it, film_slates/ for film.mlt.

Without -o, or with -o -, the timeline goes to standard output, unless
slates must be written beside it. Without --format, FILE's ending (.mlt,
.edl or .otio) says the format. FILE is replaced whole or not at all. The
board is only read.
Exit status: 0 when the timeline was written, 1 when it could not be (the
board has no shots, the disk refused), 2 when the board cannot be read or
the command line is wrong.
)"},
    {"animatic", R"(Usage: plotmere-tool animatic BOARD -o FILE.mp4 [--size WxH] [--burn-in]

Writes the board's film as a video: each shot's main picture fitted to the
frame with black bars, for the shot's duration, in label order, at the
board's frame rate; a shot without a picture shows its slate (its label,
title and notes). H.264 in an MP4 file, with the board's sound track when
it has one.

  --size WxH  the frame's size, 1920x1080 unless given; both even, from 64
              to 7680
  --burn-in   draws each shot's label and title, its timecode and the
              film's into the picture

FILE is written whole or not at all: the video is made in a new file beside
it and renamed over FILE once complete, so an interrupted run (Ctrl+C, a
full disk) leaves FILE as it was. The board is only read.
Exit status: 0 when the video was written, 1 when it could not be (the
board has no shots, the sound track cannot be read, the disk refused, the
run was interrupted), 2 when the board cannot be read or the command line
is wrong.
)"},
    {"sheets", R"(Usage: plotmere-tool sheets BOARD -o FILE.pdf [--per-page N] [--text under|beside]
       [--page A4|Letter|A3|Tabloid] [--landscape] [--scenes LABELS]
       [--no-notes] [--prompt] [--duration] [--font POINTS] [--title TEXT]
       [--author NAME]

Writes the board's shots, in label order, as storyboard sheets in a PDF
file to print: each shot's main picture at print quality with its label,
title and notes. A shot without a picture shows an empty frame marked "No
picture" or "Picture missing". Text is never cut: a shot whose text does not
fit its place gets a row or a page of its own, and goes on over the next
pages when it fills more than one. The PDF has a bookmark for each scene.

  --per-page N        shots on a page: 1, 2, 3, 4, 6, 8, 9 or 12 (6 unless
                      given); beside the text, 3 to 5 rows a page
  --text under|beside the text under each picture (a grid, the default) or
                      beside it (a list)
  --page SIZE         the paper: A4 (the default), Letter, A3 or Tabloid
  --landscape         the paper lying, rather than upright
  --scenes LABELS     only these scenes, labels separated by commas (such
                      as 1,3b); a scene with parts brings all its parts
  --no-notes          leaves the notes out
  --prompt            adds each shot's prompt
  --duration          adds each shot's duration
  --font POINTS       the text's size, 7 to 72 points (9 unless given)
  --title TEXT        the title at the top of each page (the board's name
                      unless given), also the PDF's title
  --author NAME       the author in the PDF's information

FILE is written whole or not at all: the sheets are made in a new file beside
it and renamed over FILE once complete, so an interrupted run (Ctrl+C, a
full disk) leaves FILE as it was. The board is only read. A picture that
could not be placed (missing, unreadable, too large to decode) prints a
marked frame and a line on standard error.
Exit status: 0 when the sheets were written, 1 when they could not be (the
board has no shots, the disk refused, the run was interrupted), 2 when the
board cannot be read or the command line is wrong.
)"},
};

// Looks at every argument after the command's name, so --help works without a board and wherever
// it stands. It also counts where a value is expected: "sheets BOARD --title -h" prints the help.
bool wants_help(const QStringList& args)
{
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"));
}

// Reads a board without writing anything, repaired in memory as opening
// would repair it; the findings of that repair go to `findings`.
std::optional<Board> read_board(const QString& folder, QStringList* findings = nullptr)
{
    const QString file = QDir(folder).filePath(QStringLiteral("board.json"));
    // The folder and the file are tested apart before anything is read, so that a mistyped folder
    // and a folder that is no board each get a sentence of their own.
    if (!QFileInfo(folder).isDir()) {
        err(QStringLiteral("There is no folder %1.").arg(folder));
        return std::nullopt;
    }
    if (!QFileInfo(file).isFile()) {
        err(QStringLiteral("There is no board in %1: it holds no board.json.").arg(folder));
        return std::nullopt;
    }
    // The two kinds of board error end here as a sentence and an empty result, which the callers
    // turn into CANNOT. An exception of another type passes through to the caller.
    try {
        // Passed to the read and then to the repair findings, so that what can only be noticed
        // while the file is being read is still reported along with what repair finds in the
        // finished document.
        QStringList doubled;
        Json document = Board::_read(file, &doubled);
        // Shares storage with the board until repair changes something.
        const Json as_read = document;
        // The document is moved into the board, so the copy to compare with has to be taken before
        // this line; afterwards `document` no longer holds the content.
        Board board(folder, std::move(document));
        QStringList found = board._repair_findings(doubled);
        // Repair also fills in what is missing or of the wrong kind without
        // losing anything; the file would change at the next save all the same.
        if (found.isEmpty() && !(board.data == as_read))
            found << QStringLiteral("values that are missing or of the wrong kind would be filled in");
        // Only check passes a list. The other commands want the repaired board alone and leave the
        // pointer null.
        if (findings)
            *findings = found;
        return board;
    } catch (const BoardFormatError& error) {
        err(QStringLiteral("The board cannot be read: %1").arg(error.message()));
    } catch (const BoardFileError& error) {
        err(QStringLiteral("The board cannot be read: %1").arg(error.message()));
    }
    return std::nullopt;
}

// Returns the status as well as printing, so a command can leave with "return usage_error(...)".
// With a command's name the second line points to that command's help, without one to the general
// help.
int usage_error(const QString& sentence, const char* command = nullptr)
{
    err(sentence);
    err(command ? QStringLiteral("Try \"plotmere-tool %1 --help\".").arg(QLatin1String(command))
                : QStringLiteral("Try \"plotmere-tool --help\"."));
    return CANNOT;
}

// Both forms of the report come from the same two lists, and the status is 0 only when both are
// empty. The JSON form returns early, so none of the lines meant for people mix with it.
int check(const QStringList& given)
{
    QStringList args = given;
    // removeAll tells how many it took out, so the option may stand before or after the folder, or
    // twice. What is left must be the folder alone: in "check BOARD --xml" two arguments remain,
    // and the unknown option is refused by the count.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 1)
        return usage_error(QStringLiteral("check takes one board folder."), "check");
    QStringList findings;
    const std::optional<Board> board = read_board(args[0], &findings);
    if (!board)
        return CANNOT;
    const QStringList missing = board->missing_pictures();
    if (json) {
        for (const QString& where : findings)
            out_json({{QStringLiteral("kind"), QStringLiteral("repair")}, {QStringLiteral("what"), where}});
        for (const QString& pid : missing)
            out_json({{QStringLiteral("kind"), QStringLiteral("missing")},
                      {QStringLiteral("picture"), pid},
                      {QStringLiteral("path"), board->pic_path(pid)}});
        // Written for a clean board too, with both counts 0, so a script can tell a finished
        // report with no findings from one that broke off.
        out_json({{QStringLiteral("kind"), QStringLiteral("summary")},
                  {QStringLiteral("repairs"), findings.size()},
                  {QStringLiteral("missing"), missing.size()}});
        return findings.isEmpty() && missing.isEmpty() ? OK : PROBLEMS;
    }
    for (const QString& where : findings)
        out(QStringLiteral("repair: %1\n").arg(where));
    for (const QString& pid : missing)
        out(QStringLiteral("missing: %1\n").arg(board->pic_path(pid)));
    if (findings.isEmpty() && missing.isEmpty()) {
        out(QStringLiteral("The board is clean.\n"));
        return OK;
    }
    out(QStringLiteral("%1 repair(s) on opening, %2 missing picture(s).\n").arg(findings.size()).arg(missing.size()));
    return PROBLEMS;
}

// Reads the whole command line before touching the board, so a wrong option is told without
// reading anything. The list then goes either to standard output or through write_shot_list into a
// file.
int shot_list(const QStringList& given)
{
    QStringList args = given;
    // Taken out before the loop below, so --raw is never read as the value of another option:
    // "BOARD -o --raw" leaves -o last and is refused for want of a value.
    const bool raw = args.removeAll(QStringLiteral("--raw")) > 0;
    std::optional<ShotListFormat> format;
    QString file;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--format") || args[i] == QLatin1String("-o")) {
            if (i + 1 >= args.size())
                return usage_error(QStringLiteral("%1 needs a value.").arg(args[i]), "shot-list");
            // Steps over the value, so the loop does not meet it again as an argument, and the
            // option's name is now at i - 1. For "BOARD -o list.md", -o is found at i = 1, the
            // value is read at i = 2, and args[1] says which option it belongs to. When an option
            // is given twice, the later value wins.
            const QString value = args[++i];
            if (args[i - 1] == QLatin1String("-o")) {
                file = value;
            } else if (value == QLatin1String("csv")) {
                format = ShotListFormat::Csv;
            } else if (value == QLatin1String("md") || value == QLatin1String("markdown")) {
                format = ShotListFormat::Markdown;
            } else {
                return usage_error(QStringLiteral("The format %1 is not known; use csv or md.").arg(value), "shot-list");
            }
        } else {
            // Unknown options land here too. They are not named in a sentence of their own but
            // make the count below wrong: "BOARD --wide" leaves two entries where one is allowed.
            rest << args[i];
        }
    }
    if (rest.size() != 1)
        return usage_error(QStringLiteral("shot-list takes one board folder."), "shot-list");
    // Without --format, a file named .md gets Markdown.
    if (!format)
        format = file.endsWith(QLatin1String(".md"), Qt::CaseInsensitive) ? ShotListFormat::Markdown : ShotListFormat::Csv;
    const std::optional<Board> board = read_board(rest[0]);
    if (!board)
        return CANNOT;
    // A dash is taken as standard output, not as a file of that name. Paths in the list are then
    // relative to the current folder, as there is no file whose folder could serve, and a failed
    // write shows only in main.
    if (file.isEmpty() || file == QLatin1String("-")) {
        out_bytes(board->shot_list(*format, QDir::currentPath(), raw));
        return OK;
    }
    // By now the board has been read, so a refusal by the disk gives PROBLEMS; CANNOT stays for a
    // board or command line that could not be used.
    try {
        board->write_shot_list(file, *format, raw);
    } catch (const BoardFileError& error) {
        err(error.message());
        return PROBLEMS;
    }
    return OK;
}

int export_pack(const QStringList& args)
{
    if (args.size() != 3)
        return usage_error(QStringLiteral("export takes a board folder, a label and a destination folder."), "export");
    const std::optional<Board> board = read_board(args[0]);
    if (!board)
        return CANNOT;
    // Empty means not found yet. The callback has no way to end the walk, so it runs on over the
    // remaining scenes, and the test for empty keeps the first match from being overwritten.
    // Labels are worked out from each scene's path and compared without regard to case: "1B" finds
    // the part labelled 1b.
    QString sid;
    board->walk([&](const Json& scene, const QList<int>& path) {
        if (sid.isEmpty() && Board::label_at(path).compare(args[1], Qt::CaseInsensitive) == 0)
            sid = qs(scene.value("id", Json()));
    });
    if (sid.isEmpty()) {
        err(QStringLiteral("No scene or part of this board is labelled %1.").arg(args[1]));
        return PROBLEMS;
    }
    // The folder is printed only after export_scene has returned it. When the export stops
    // halfway, standard output stays empty, and a script that reads the path from it does not get
    // one that holds half a pack.
    try {
        out(QDir::toNativeSeparators(board->export_scene(sid, args[2])) + QLatin1Char('\n'));
    } catch (const BoardFileError& error) {
        err(QStringLiteral("The export stopped: %1").arg(error.message()));
        return PROBLEMS;
    }
    return OK;
}

// Works in a fixed order: read the board, take the lock, open the board again under it, plan,
// change and save, and only then report. The report has to come last because its wording depends
// on whether the save succeeded. A dry run leaves out the lock, the second opening and the save,
// and goes through the same plan and report.
int relink(const QStringList& given)
{
    QStringList args = given;
    const bool dry_run = args.removeAll(QStringLiteral("--dry-run")) > 0;
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 2)
        return usage_error(QStringLiteral("relink takes a board folder and a folder to search."), "relink");
    if (!QFileInfo(args[1]).isDir()) {
        err(QStringLiteral("There is no folder %1 to search.").arg(args[1]));
        return CANNOT;
    }
    // In a dry run this is the board that is searched. In a real run it shows that the board can
    // be read, and gives the folder to lock, before anything is locked; it is replaced further
    // down.
    std::optional<Board> board = read_board(args[0]);
    if (!board)
        return CANNOT;
    // The lock the program holds while a board is open: a board open in a
    // window is not changed behind its back.
    BoardLock lock;
    // The lock object is declared outside this block so that it lives until the function returns,
    // past the save; declared inside, it would be gone before the board is changed. A dry run
    // skips the block, and so also works on a board that is open in the program or in a folder
    // that cannot be written.
    if (!dry_run) {
        lock = lock_board(board->folder);
        if (lock.outcome != BoardLock::Taken) {
            if (lock.outcome == BoardLock::HeldElsewhere)
                err(QStringLiteral("The board is open in Plotmere; close it there first, or use --dry-run."));
            else
                err(QStringLiteral("The board folder %1 cannot be written; nothing was changed. Use --dry-run to see "
                                   "what would be relinked.")
                        .arg(QDir::toNativeSeparators(board->folder)));
            return PROBLEMS;
        }
        // Opened as the program opens it, so the save that follows knows the
        // file it replaces.
        try {
            // Read again now that the lock is held, so a change saved between the first read and
            // the lock is taken in and not overwritten by the save below.
            board.emplace(Board::open(args[0]));
        } catch (const std::exception& error) {
            err(QStringLiteral("The board cannot be opened: %1").arg(QString::fromUtf8(error.what())));
            return CANNOT;
        }
    }
    // Only a plan so far. The board takes the new paths in board->relink below, which a dry run
    // never reaches.
    const RelinkPlan plan = board->find_missing(args[1]);
    // Nothing is said to be relinked before it is saved.
    bool saved = false;
    QString save_error;
    // Holds the old path of each picture in plan.found, at the same index. It must be filled
    // before board->relink, because afterwards pic_path would answer with the new place and the
    // report would show the same path on both sides of the arrow.
    std::vector<QString> old_paths;
    for (const auto& found : plan.found)
        old_paths.push_back(board->pic_path(found.first));
    // When nothing was found there is nothing to save: board.json is left alone and `saved` stays
    // false, which the JSON summary then says.
    if (!dry_run && !plan.found.empty()) {
        board->relink(plan);
        try {
            board->save();
            saved = true;
        } catch (const BoardFileError& error) {
            save_error = error.message();
        }
    }
    // True only when a real run found something and the save was refused. That gives three
    // wordings: a dry run says "would relink", a saved run "relinked", and a failed one only
    // "found", since the board on disk still has the old paths.
    const bool failed = !dry_run && !plan.found.empty() && !saved;
    const QString mark = dry_run ? QStringLiteral("would relink") : failed ? QStringLiteral("found") : QStringLiteral("relinked");
    const QString kind = dry_run ? QStringLiteral("would-relink") : failed ? QStringLiteral("found") : QStringLiteral("relinked");
    for (std::size_t i = 0; i < plan.found.size(); ++i) {
        const auto& [pid, path] = plan.found[i];
        if (json)
            out_json({{QStringLiteral("kind"), kind},
                      {QStringLiteral("picture"), pid},
                      {QStringLiteral("from"), old_paths[i]},
                      {QStringLiteral("to"), QDir::toNativeSeparators(path)}});
        else
            out(QStringLiteral("%1: %2 -> %3\n").arg(mark, old_paths[i], QDir::toNativeSeparators(path)));
    }
    // Walks the doubts alongside the pictures not found, which works only while both lists have
    // the same order. With a, b and c not found and doubts about a and c, the iterator matches a
    // and moves to c, stays there while b is printed without candidates, then matches c. A doubt
    // out of order would never match and would hold back all those after it.
    auto doubt = plan.doubts.begin();
    for (const QString& path : plan.not_found) {
        QStringList candidates;
        QStringList other_size;
        QString pid;
        if (doubt != plan.doubts.end() && doubt->path == path) {
            candidates = doubt->candidates;
            other_size = doubt->other_size;
            pid = doubt->pid;
            ++doubt;
        }
        if (json) {
            QJsonObject line{{QStringLiteral("kind"), QStringLiteral("missing")},
                             {QStringLiteral("path"), path},
                             {QStringLiteral("candidates"), json_list(candidates)},
                             {QStringLiteral("other_size"), json_list(other_size)}};
            // The picture's id is known here only through a doubt; the list of pictures not found
            // holds bare paths. Without a doubt the key is left out rather than written empty.
            if (!pid.isEmpty())
                line.insert(QStringLiteral("picture"), pid);
            out_json(line);
            continue;
        }
        out(QStringLiteral("still missing: %1\n").arg(path));
        for (const QString& candidate : candidates)
            out(QStringLiteral("  could be: %1\n").arg(candidate));
        for (const QString& other : other_size)
            out(QStringLiteral("  other size: %1\n").arg(other));
    }
    // A folder that could not be read does not change the exit status, but a picture may lie in
    // it, so it is told in both forms: as a JSON line on standard output, or as a sentence on
    // standard error.
    for (const QString& folder : plan.unreadable) {
        if (json)
            out_json({{QStringLiteral("kind"), QStringLiteral("unreadable")}, {QStringLiteral("folder"), folder}});
        else
            err(QStringLiteral("Could not read the folder %1.").arg(folder));
    }
    // Counts only doubts with files that fit. A picture for which there were just files of another
    // size has an empty candidate list and is no open choice, so it is not in this number.
    const qsizetype choices = std::count_if(plan.doubts.begin(), plan.doubts.end(),
                                            [](const RelinkDoubt& d) { return !d.candidates.isEmpty(); });
    if (json) {
        // The size is cast because it is unsigned, and a JSON value has no constructor that takes
        // such a number without ambiguity. `saved` is false both in a dry run and when there was
        // nothing to save, so it alone does not mean failure.
        out_json({{QStringLiteral("kind"), QStringLiteral("summary")},
                  {QStringLiteral("found"), static_cast<qint64>(plan.found.size())},
                  {QStringLiteral("missing"), plan.missing},
                  {QStringLiteral("saved"), saved}});
    } else {
        out(QStringLiteral("Found %1 of %2 missing picture(s)\n").arg(plan.found.size()).arg(plan.missing));
        if (choices > 0)
            out(QStringLiteral("%1 picture(s) could be more than one file; none of them was chosen.\n").arg(choices));
    }
    // Comes after the summary, so the list of what was found is still printed, and before the last
    // line, because a failed save is a problem even when every missing picture was found.
    if (failed) {
        err(QStringLiteral("The board could not be saved: %1").arg(save_error));
        err(QStringLiteral("Nothing was saved: the pictures listed as found are still missing in the board."));
        return PROBLEMS;
    }
    // Looks at what the search left over, not at what was saved, so a dry run gives the status a
    // real run would give if its save succeeds. A board with no missing picture ends with 0.
    return plan.not_found.isEmpty() ? OK : PROBLEMS;
}

int prompt(const QStringList& given)
{
    QStringList args = given;
    const bool all = args.removeAll(QStringLiteral("--all")) > 0;
    if (args.size() != 1)
        return usage_error(QStringLiteral("prompt takes one picture file."), "prompt");
    // Tested before read_prompt because an empty result from it is reported as "holds no prompt"
    // with status 1. A file that is absent or may not be read has to give 2 instead.
    const QFileInfo info(args[0]);
    if (!info.isFile() || !info.isReadable()) {
        err(QStringLiteral("Cannot read the picture %1.").arg(args[0]));
        return CANNOT;
    }
    const PicturePrompt found = read_prompt(args[0]);
    if (found.empty()) {
        err(QStringLiteral("%1 holds no prompt.").arg(args[0]));
        return PROBLEMS;
    }
    out(found.positive + QLatin1Char('\n'));
    // Each extra part is printed only when there is one, so no empty heading appears. The settings
    // come without a heading, as they stand in the result.
    if (all) {
        if (!found.negative.isEmpty())
            out(QStringLiteral("Negative prompt: ") + found.negative + QLatin1Char('\n'));
        if (!found.settings.isEmpty())
            out(found.settings + QLatin1Char('\n'));
    }
    return OK;
}

// Settles the format before it reads the board: --format comes first, then the ending of the
// file's name. With a file, export_timeline does all the writing; without one, the timeline is
// built here and goes to standard output.
int timeline(const QStringList& args)
{
    std::optional<TimelineFormat> format;
    QString file;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--format") || args[i] == QLatin1String("-o")) {
            if (i + 1 >= args.size())
                return usage_error(QStringLiteral("%1 needs a value.").arg(args[i]), "timeline");
            const QString value = args[++i];
            if (args[i - 1] == QLatin1String("-o")) {
                file = value;
            } else {
                // timeline_format_of is given whole file names further down, so it may also accept
                // something like film.mlt here. The test for a dot keeps --format to the bare
                // words.
                format = timeline_format_of(value);
                if (!format || value.contains(QLatin1Char('.')))
                    return usage_error(QStringLiteral("The format %1 is not known; use mlt, edl or otio.").arg(value),
                                       "timeline");
            }
        } else {
            rest << args[i];
        }
    }
    if (rest.size() != 1)
        return usage_error(QStringLiteral("timeline takes one board folder."), "timeline");
    const bool to_output = file.isEmpty() || file == QLatin1String("-");
    if (!format && !to_output)
        format = timeline_format_of(file);
    // Reached without a format in two ways, each with its own sentence: nothing was said and the
    // output has no name to go by, or the file's ending is not a known one.
    if (!format)
        return usage_error(to_output ? QStringLiteral("timeline needs --format mlt, edl or otio.")
                                     : QStringLiteral("The format of %1 is not known from its name; give --format mlt, "
                                                      "edl or otio.")
                                           .arg(file),
                           "timeline");
    const std::optional<Board> board = read_board(rest[0]);
    if (!board)
        return CANNOT;
    try {
        if (!to_output) {
            export_timeline(*board, *format, file);
            return OK;
        }
        const Reel reel = reel_of(*board);
        // Slates are files that lie beside the timeline, and standard output has no such place.
        // The test stands before out_bytes, so a refused run has written nothing for the next
        // program in the pipe to read.
        if (needs_slates(reel))
            return usage_error(QStringLiteral("Some shots have no picture and are cut as slates, which are written "
                                              "beside the timeline; give a file with -o."),
                               "timeline");
        out_bytes(timeline_bytes(reel, *format, board->name(), QString()));
    } catch (const BoardFileError& error) {
        err(error.message());
        return PROBLEMS;
    }
    return OK;
}

// Of the type that the language lets a signal handler write, and volatile so that each test reads
// it afresh. It is set once and never cleared, so an interrupt that comes before the first frame
// or page still stops the export.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int)
{
    // Nothing but the flag is touched, because printing or allocating memory is not allowed inside
    // a signal handler. The command prints its sentence later, after the export has returned.
    interrupted = 1;
}

// What the commands that render pictures need before they start: the
// decoder's watch on Qt's messages, and Ctrl+C or a TERM turned into a stop
// between two frames or pages, after which the export removes what it wrote,
// as a cancelled one does in the window.
void prepare_rendering()
{
    install_decode_message_watch();
    // From here on Ctrl+C no longer ends the process by itself; it takes effect when the export
    // next calls its callback. The commands call this only after the board has been read, so until
    // then an interrupt ends the tool at once.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

int animatic(const QStringList& args)
{
    AnimaticOptions options;
    QString file;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--size") || args[i] == QLatin1String("-o")) {
            if (i + 1 >= args.size())
                return usage_error(QStringLiteral("%1 needs a value.").arg(args[i]), "animatic");
            const QString value = args[++i];
            if (args[i - 1] == QLatin1String("-o")) {
                file = value;
            } else if (const std::optional<QSize> size = parse_video_size(value)) {
                options.size = *size;
            } else {
                return usage_error(QStringLiteral("A video cannot be %1: give a width and a height, both even, from "
                                                  "64 to 7680, such as 1920x1080.")
                                       .arg(value),
                                   "animatic");
            }
        } else if (args[i] == QLatin1String("--burn-in")) {
            options.burn_in = true;
        } else {
            rest << args[i];
        }
    }
    if (rest.size() != 1)
        return usage_error(QStringLiteral("animatic takes one board folder."), "animatic");
    // Refused before the board is read. A dash stands for standard output here as in the other
    // commands, and is not taken as a file's name.
    if (file.isEmpty() || file == QLatin1String("-"))
        return usage_error(QStringLiteral("animatic needs a file to write with -o: an MP4 video cannot go to "
                                          "standard output."),
                           "animatic");
    const std::optional<Board> board = read_board(rest[0]);
    if (!board)
        return CANNOT;
    prepare_rendering();
    try {
        // The callback answers whether to go on, so it turns false once a signal has come. A false
        // result from write_animatic is taken as that interruption, while a refusal by the disk or
        // an unreadable sound track arrives as a BoardFileError with its own sentence.
        if (!write_animatic(reel_of(*board), file, options, [](long long, long long) { return interrupted == 0; })) {
            err(QStringLiteral("Interrupted; nothing was written."));
            return PROBLEMS;
        }
    } catch (const BoardFileError& error) {
        err(error.message());
        return PROBLEMS;
    }
    return OK;
}

int sheets(const QStringList& args)
{
    SheetOptions options;
    QString file;
    QStringList rest;
    // The options that take the next argument as their value. One added here also needs a branch
    // below, above the last else: that one stands for --scenes without testing the name, so it
    // would split the new option's value into scene labels.
    const QStringList valued{QStringLiteral("-o"), QStringLiteral("--per-page"), QStringLiteral("--text"),
                             QStringLiteral("--page"), QStringLiteral("--scenes"), QStringLiteral("--font"),
                             QStringLiteral("--title"), QStringLiteral("--author")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Refers to the option itself, so it still names it after i has moved on to the value. The
        // other commands look back with args[i - 1] for this.
        const QString& arg = args[i];
        if (valued.contains(arg)) {
            if (i + 1 >= args.size())
                return usage_error(QStringLiteral("%1 needs a value.").arg(arg), "sheets");
            const QString value = args[++i];
            if (arg == QLatin1String("-o")) {
                file = value;
            } else if (arg == QLatin1String("--per-page")) {
                bool number = false;
                // toInt gives 0 for text that is no number, and the flag tells that apart from a
                // real 0. A real number must also be among sheet_shot_counts: 5 is refused unless
                // it is in there. The sentence repeats the counts by hand, as the help does, so
                // all three have to change together.
                options.per_page = value.toInt(&number);
                if (!number || !sheet_shot_counts().contains(options.per_page))
                    return usage_error(QStringLiteral("A page cannot hold %1 shots; give 1, 2, 3, 4, 6, 8, 9 or 12.").arg(value),
                                       "sheets");
            } else if (arg == QLatin1String("--text")) {
                if (value == QLatin1String("under"))
                    options.text = TextPlacement::Under;
                else if (value == QLatin1String("beside"))
                    options.text = TextPlacement::Beside;
                else
                    return usage_error(QStringLiteral("The text goes under or beside the pictures, not %1.").arg(value),
                                       "sheets");
            } else if (arg == QLatin1String("--page")) {
                const std::optional<PaperSize> paper = paper_of(value);
                if (!paper)
                    return usage_error(QStringLiteral("The paper %1 is not known; use A4, Letter, A3 or Tabloid.").arg(value),
                                       "sheets");
                options.paper = *paper;
            } else if (arg == QLatin1String("--font")) {
                bool number = false;
                options.font_points = value.toDouble(&number);
                // "nan" can be read as a number and compares false with both limits, so the range
                // test below would let it through. The finite test has to come first.
                if (!number || !std::isfinite(options.font_points))
                    return usage_error(QStringLiteral("--font needs a size in points, such as 10."), "sheets");
                if (options.font_points < SMALLEST_FONT_POINTS || options.font_points > 72)
                    return usage_error(QStringLiteral("--font takes %1 to 72 points, not %2.").arg(SMALLEST_FONT_POINTS).arg(value),
                                       "sheets");
            } else if (arg == QLatin1String("--title")) {
                options.title = value;
            } else if (arg == QLatin1String("--author")) {
                options.author = value;
            } else {
                // Adds to the list, so "--scenes 1 --scenes 3b" asks for the same as "--scenes
                // 1,3b". The spaces around a label are dropped, and doubled commas give no empty
                // label.
                for (const QString& label : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    options.scenes << label.trimmed();
                // A value such as "," leaves the list as empty as if the option had not been
                // given, so it is refused here instead of being passed on as no choice at all.
                if (options.scenes.isEmpty())
                    return usage_error(QStringLiteral("--scenes needs scene labels, such as 1,3b."), "sheets");
            }
        } else if (arg == QLatin1String("--landscape")) {
            options.landscape = true;
        } else if (arg == QLatin1String("--no-notes")) {
            options.notes = false;
        } else if (arg == QLatin1String("--prompt")) {
            options.prompt = true;
        } else if (arg == QLatin1String("--duration")) {
            options.duration = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // Here an unknown option is named, while the other commands only find one argument too
            // many. A board folder whose name begins with a dash therefore has to be given with a
            // path before it, such as ./-board.
            return usage_error(QStringLiteral("sheets has no option %1.").arg(arg), "sheets");
        } else {
            rest << arg;
        }
    }
    if (rest.size() != 1)
        return usage_error(QStringLiteral("sheets takes one board folder."), "sheets");
    if (file.isEmpty() || file == QLatin1String("-"))
        return usage_error(QStringLiteral("sheets needs a file to write with -o: a PDF file cannot go to standard "
                                          "output."),
                           "sheets");
    const std::optional<Board> board = read_board(rest[0]);
    if (!board)
        return CANNOT;
    prepare_rendering();
    try {
        QStringList unplaced;
        // Pictures that could not be placed do not make the export fail: their notes are collected
        // in `unplaced` and told afterwards, and the status stays 0. After an interruption or an
        // error the notes are not printed, as there are no sheets they would belong to.
        if (!export_sheets(*board, options, file, [](int, int) { return interrupted == 0; }, &unplaced)) {
            err(QStringLiteral("Interrupted; nothing was written."));
            return PROBLEMS;
        }
        for (const QString& note : unplaced)
            err(note);
    } catch (const BoardFileError& error) {
        err(error.message());
        return PROBLEMS;
    }
    return OK;
}

// A board.json read for merging or comparing; nothing with a sentence on
// standard error when it cannot be read as a board.
std::optional<Json> read_version(const QString& file, bool quiet = false)
{
    // Reads the file as it stands, without the repair that read_board makes in memory, so a
    // comparison or merge works on what was really written. `quiet` is for a merge's base, which
    // may fail to read without that being an error.
    try {
        return Board::_read(file);
    } catch (const BoardFormatError& error) {
        if (!quiet)
            err(QStringLiteral("%1 cannot be read as a board: %2").arg(file, error.message()));
    } catch (const BoardFileError& error) {
        if (!quiet)
            err(QStringLiteral("%1 cannot be read as a board: %2").arg(file, error.message()));
    }
    return std::nullopt;
}

int merge(const QStringList& args)
{
    if (args.size() != 3)
        return usage_error(QStringLiteral("merge takes three files: the base, ours and theirs."), "merge");
    // Both files are read before either result is tested, so when both are damaged one run tells
    // of both.
    const std::optional<Json> ours = read_version(args[1]);
    const std::optional<Json> theirs = read_version(args[2]);
    if (!ours || !theirs)
        return CANNOT;
    // A base that is missing (a board.json both branches added), damaged or
    // of another board leaves the merge that only adds.
    std::optional<Json> base = read_version(args[0], true);
    // A base that does not fit is dropped, and merge_boards then gets a null pointer, the same as
    // for a base that could not be read.
    if (base && !base_fits(*base, *ours, *theirs))
        base.reset();
    const MergeResult result = merge_boards(base ? &*base : nullptr, *ours, *theirs);
    const QString target = args[1];
    // The merged text is first written in full under this name beside ours and only then put in
    // its place, so a write that breaks off leaves ours as it was.
    const QString aside = target + QStringLiteral(".plotmere-merge");
    try {
        write_synced(aside, QByteArray::fromStdString(board_text(result.board)));
        replace_file(aside, target);
    } catch (const BoardFileError& error) {
        // Removes what a failed write or replacement left behind; when there is no such file, the
        // call does nothing. The status is CANNOT because PROBLEMS would tell git that conflicts
        // are recorded in ours, which still holds the old text.
        QFile::remove(aside);
        err(QStringLiteral("The merged board cannot be written to %1: %2").arg(target, error.message()));
        return CANNOT;
    }
    // Notes and conflicts are told only once the merged file is in place, so no sentence speaks of
    // a text being kept in a file that was never written.
    for (const QString& note : result.notes)
        err(note);
    // A move is tested first, since it concerns a place and not a field and needs its own wording;
    // an empty `ours` there means the top level. Of the others, a marked one has both texts in the
    // file, while for the rest this line is where theirs can still be read.
    for (const MergeConflict& conflict : result.conflicts) {
        if (conflict.key == "parent")
            err(QStringLiteral("%1 was moved differently on the two sides: it stays at %2, not %3.")
                    .arg(conflict.where, conflict.ours.isEmpty() ? QStringLiteral("the top level") : conflict.ours,
                         conflict.theirs));
        else if (conflict.marked)
            err(QStringLiteral("%1, %2: changed on both sides; both texts are kept in it, marked.")
                    .arg(conflict.where, QString::fromStdString(conflict.key)));
        else
            err(QStringLiteral("%1, %2: changed on both sides; ours (%3) is kept, theirs was %4.")
                    .arg(conflict.where, QString::fromStdString(conflict.key), conflict.ours, conflict.theirs));
    }
    // git takes a status other than 0 from a merge driver as a conflict and leaves the file for
    // the user to settle, so the merged text is kept there with its marks.
    return result.clean() ? OK : PROBLEMS;
}

int diff(const QStringList& given)
{
    QStringList args = given;
    // git's external diff: path, old file, hash, mode, new file, hash, mode.
    if (args.size() == 7)
        args = QStringList{given[1], given[4]};
    // Tested after git's seven arguments have been cut down to two: the old file at index 1 and
    // the new one at index 4. `given` stays whole, because the path at index 0 is needed for the
    // heading.
    if (args.size() != 2)
        return usage_error(QStringLiteral("diff takes two files: the old board.json and the new."), "diff");
    // git names /dev/null for the side on which a file was added or deleted. An empty object lets
    // describe_changes treat that side as a board with nothing in it, where read_version would
    // report an error.
    const auto version = [](const QString& file) -> std::optional<Json> {
        if (file == QLatin1String("/dev/null") || !QFileInfo::exists(file))
            return Json::object();
        return read_version(file);
    };
    const std::optional<Json> before = version(args[0]);
    const std::optional<Json> after = version(args[1]);
    if (!before || !after)
        return CANNOT;
    const QStringList lines = describe_changes(*before, *after);
    // git starts its diff command once for each changed file and the outputs run together, so each
    // needs the path above it. Called by hand with two files, no heading is printed.
    if (given.size() == 7)
        out(QStringLiteral("%1:\n").arg(given[0]));
    if (lines.isEmpty())
        out(QStringLiteral("No changes.\n"));
    for (const QString& line : lines)
        out(line + QLatin1Char('\n'));
    // The same status whether or not anything changed. git takes another status from its diff
    // command as a failure and stops, so a found difference must not be told this way.
    return OK;
}

// Expects the arguments without the program's name. The first is the command, and the rest go to
// it unchanged. General help and the version are answered before the table is searched, so they
// need no entry in it.
int run(QStringList args)
{
    if (args.isEmpty()) {
        // The same text as for --help, but on standard error and with status 2, because a call
        // without a command is a mistake and a script should not take the text for output.
        err(QString::fromUtf8(USAGE));
        return CANNOT;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        out(QString::fromUtf8(USAGE));
        return OK;
    }
    if (name == QLatin1String("--version")) {
        // PLOTMERE_VERSION has to expand to a string literal, since QStringLiteral builds its
        // string at compile time.
        out(QStringLiteral("plotmere-tool %1\n").arg(QStringLiteral(PLOTMERE_VERSION)));
        return OK;
    }
    for (const Command& command : COMMANDS) {
        if (name != QLatin1String(command.name))
            continue;
        // Tested before the command is called, so asking for help never reads a board, takes a
        // lock or fails for a missing argument.
        if (wants_help(args)) {
            out(QString::fromUtf8(command.help));
            return OK;
        }
        if (name == QLatin1String("check"))
            return check(args);
        if (name == QLatin1String("shot-list"))
            return shot_list(args);
        if (name == QLatin1String("export"))
            return export_pack(args);
        if (name == QLatin1String("relink"))
            return relink(args);
        if (name == QLatin1String("timeline"))
            return timeline(args);
        if (name == QLatin1String("animatic"))
            return animatic(args);
        if (name == QLatin1String("sheets"))
            return sheets(args);
        if (name == QLatin1String("merge"))
            return merge(args);
        if (name == QLatin1String("diff"))
            return diff(args);
        // No test of the name: prompt is the one entry in the table that the branches above leave
        // over.
        return prompt(args);
    }
    return usage_error(QStringLiteral("There is no command %1.").arg(name));
}

} // namespace

// Whether the command paints pictures (slates, frames, sheets), which takes Qt's
// graphics (fonts, images) rather than its core alone.
bool paints(int argc, char** argv)
{
    // Looks at argv directly, because the answer decides which application object is made and so
    // is needed before Qt can hand out the arguments. timeline counts as painting since it may
    // have to draw slates; whether it does is known only after the board is read. The names must
    // match those in the table.
    return argc > 1 && (std::strcmp(argv[1], "timeline") == 0 || std::strcmp(argv[1], "animatic") == 0
                          || std::strcmp(argv[1], "sheets") == 0);
}

// The handler that was in place before quiet_handler, to which all other messages are passed on.
// While it is null, quiet_handler formats and prints them itself.
QtMessageHandler qt_handler = nullptr;

// Qt's graphics notes on standard error that it made a runtime folder of its
// own where the session has none (a render farm, a cron job); standard error
// is where the tool's sentences go, and that note is none of them.
void quiet_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only a warning that begins with exactly this text is dropped. The words are Qt's, so if they
    // change there the note simply appears again; no other message is held back.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (qt_handler)
        qt_handler(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
}

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (paints(argc, argv)) {
        // Installed before the application object is made, as messages may already come while Qt's
        // graphics start.
        qt_handler = qInstallMessageHandler(quiet_handler);
        // Never a window: the offscreen platform paints into memory, with
        // or without a display, unless the caller chose a platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt picks its platform while this constructor runs, so the variable has to be set before
        // it; setting it later would have no effect.
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("plotmere-tool"));
    // mid(1) drops the program's name. The application object stays alive until main returns, so
    // it is there for all that run does with Qt.
    const int status = run(QCoreApplication::arguments().mid(1));
    // What a script reads is the output: when it could not all be written
    // (a full disk, a pipe closed early), the command did not do its job,
    // whatever it found.
    errno = 0;
    // The flush brings out what is still in the buffer, where a full disk may show for the first
    // time. The error flag also tells of a write that failed earlier, even when this last flush
    // goes well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Kept at once, because the calls that build the sentence may change errno. It was set to
        // 0 before the flush, so an old value is not reported; when it is still 0, the failure
        // came earlier and the general input/output error is named instead.
        const int cause = errno;
        err(QStringLiteral("The output could not be written: %1.")
                .arg(QString::fromLocal8Bit(std::strerror(cause != 0 ? cause : EIO))));
        return CANNOT;
    }
    return status;
}
