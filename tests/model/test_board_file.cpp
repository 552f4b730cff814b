/*
 * Checks how a board is read from and written to its folder, along with the naming helpers and the
 * fresh document it starts from. Most tests prepare board.json, sometimes with a .bak or .tmp
 * beside it, in a temporary folder, call Board::open() and compare the bytes on disk after save().
 * Between them they pin down recovery from damage, the backup that trails one save behind,
 * conflicts between writers, links, pipes and folders in place of files, full disks and deep
 * nesting. Raw bytes are compared because a board file must survive opening and saving unchanged.
 */
#include "common/files.h"
#include "model/board.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QMutex>

#include <nlohmann/json.hpp>

#include <atomic>
#include <limits>
#include <thread>

#ifndef Q_OS_WIN
#include <unistd.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace {

// A board written the way the program writes it, with members the program does
// not know at every level and keys in an order of the file's own.
const char* const EXACT_BOARD = R"({
 "version": 1,
 "zeta": {
  "nested": [
   1,
   "ü",
   "take-0 \\\"-0\\\" \\\\",
   0,
   -0,
   -0.0,
   1e-400,
   123456789012345678901234567890,
   -9223372036854775809,
   0.1000000000000000000000001,
   18446744073709551615,
   -9223372036854775808
  ]
 },
 "name": "Trip ✓ \"quoted\"",
 "created": 1700000000.5,
 "scenes": [
  {
   "id": "aaaaaaaaaaaa",
   "extra": true,
   "title": "Opening",
   "main": "p1",
   "notes": "line one\nline two",
   "prompt": "",
   "slots": {
    "props": [
     "p2"
    ]
   },
   "pictures": [],
   "children": []
  }
 ],
 "pictures": {
  "p1": {
   "path": "/pics/x.png",
   "name": "x",
   "added": 1.5,
   "rating": 3
  },
  "p2": {
   "path": "/pics/y.png",
   "name": "y",
   "added": 2.5
  }
 },
 "unsorted": [],
 "library": {
  "backgrounds": []
 },
 "library_tabs": [
  {
   "key": "backgrounds",
   "title": "Backgrounds",
   "color": "red"
  }
 ]
})";

// The folder is temporary, and with it the files that tests put beside board.json under suffixes
// such as .bak and .tmp.
QString board_file(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("board.json"));
}

// For boards kept in a subfolder, where the path is already a string.
QString board_file(const QString& folder)
{
    return folder + QStringLiteral("/board.json");
}

// The same value in the JSON library's own (ordered) type, whose writer is the
// one board files have always been written with. Numbers kept as text, which
// the library cannot hold, become marked strings (see library_text).
nlohmann::ordered_json library_value(const Json& value)
{
    // Recurses through objects and arrays, so the depth of the value is the depth of the calls.
    switch (value.type()) {
    case Json::value_t::object: {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        // ordered_json keeps the order of insertion, so the members come out in the order of the
        // board's own document.
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = library_value(it.value());
        return out;
    }
    case Json::value_t::array: {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const Json& element : value)
            out.push_back(library_value(element));
        return out;
    }
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case Json::value_t::number_float: return value.get<double>();
    // The marks let library_text() find the number again after dumping and take off the quotes
    // around it.
    case Json::value_t::number_text: return "@@number " + value.number_text_ref() + "@@";
    // Null ends up here, along with any type not listed above.
    default: return nullptr;
    }
}

// The library's text of a value, indented by one, with the numbers kept as
// text written as they are.
QString library_text(const Json& value)
{
    // The last argument turns off ASCII escaping, so letters such as ü are written as themselves,
    // as in board files.
    QString text = QString::fromStdString(library_value(value).dump(1, ' ', false));
    // The group stops at the first @, so two marked numbers in one text are never joined.
    // "@@number -0.0@@" in quotes becomes a bare -0.0.
    text.replace(QRegularExpression(QStringLiteral("\"@@number ([^@]*)@@\"")), QStringLiteral("\\1"));
    return text;
}

// Builds the text from the innermost scene outwards, so the outermost scene has the highest
// number: two levels give s1 holding s0. Building text avoids a recursive document for depths that
// reading has to refuse.
QByteArray nested_scenes(int levels)
{
    QByteArray inner = "[]";
    for (int i = 0; i < levels; ++i)
        inner = "[{\"id\": \"s" + QByteArray::number(i) + "\", \"children\": " + inner + "}]";
    return "{\"name\": \"deep\", \"scenes\": " + inner + "}";
}

#ifdef Q_OS_LINUX
// A small file system of its own, so that a test can fill it up or make it
// read-only without touching anything else. Mounting needs the superuser.
class SmallDisk
{
public:
    // A failed mount is no error here; the test asks mounted() and skips itself.
    SmallDisk(const QString& where, int kilobytes) : where_(where)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        // The user is checked first, so mount() is not even tried without the superuser's rights.
        mounted_ = ::geteuid() == 0
                   && ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH takes the disk out of the tree at once even if a file on it is still open, so
        // the folder below can be removed.
        if (mounted_)
            ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool set_read_only(bool on)
    {
        // Remounting changes the flags of the disk in place and keeps its files. Without MS_RDONLY
        // it becomes writable again.
        const unsigned long flags = MS_REMOUNT | (on ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(where_).constData(), "tmpfs", flags, nullptr) == 0;
    }

private:
    QString where_;
    bool mounted_ = false;
};
#endif

} // namespace

// Slots ending in _data fill the table for the slot of the same name without the suffix, which
// then runs once per row. The other slots run once.
class TestBoardFile : public QObject
{
    Q_OBJECT

private slots:
    void letters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        // The rows sit on both sides of the points where the text grows. There is no letter for
        // zero, so one letter covers 0 to 25, two letters cover the next 26 * 26 = 676 up to 701,
        // and 702 starts three.
        const std::pair<int, const char*> rows[] = {{0, "a"},   {25, "z"},  {26, "aa"},  {27, "ab"},
                                                    {51, "az"}, {52, "ba"}, {701, "zz"}, {702, "aaa"}};
        for (const auto& [index, text] : rows)
            QTest::addRow("%d", index) << index << QString::fromLatin1(text);
    }
    void letters()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        // The :: is needed because the slot has the same name as the function it tests; without it
        // the call would mean the slot.
        QCOMPARE(::letters(index), text);
    }

    void safe_name_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // Spaces at the ends go, the colon and question mark become underscores, and the final dot
        // is dropped: a:b?. turns into a_b_.
        QTest::newRow("forbidden and trimmed") << QStringLiteral("  a:b?.  ") << 80 << QStringLiteral("a_b_");
        // A name that loses all its characters becomes "untitled", as an empty one does.
        QTest::newRow("dots only") << QStringLiteral("...") << 80 << QStringLiteral("untitled");
        QTest::newRow("empty") << QString() << 80 << QStringLiteral("untitled");
        // Each forbidden character gets its own underscore, so the colon and backslash together
        // give two.
        QTest::newRow("drive path") << QStringLiteral("C:\\x/y") << 80 << QStringLiteral("C__x_y");
        QTest::newRow("tab") << QStringLiteral("a\tb") << 80 << QStringLiteral("a_b");
        QTest::newRow("pipes and quotes") << QStringLiteral("<a|\"b\">") << 80 << QStringLiteral("_a__b__");
        QTest::newRow("long") << QString(100, QLatin1Char('x')) << 80 << QString(80, QLatin1Char('x'));
        // The cut comes after the trimming, so a space that ends up last is kept.
        QTest::newRow("cut keeps a space") << QStringLiteral("ab cd") << 3 << QStringLiteral("ab ");
        QTest::newRow("inner dots stay") << QStringLiteral(".a..b.") << 80 << QStringLiteral("a..b");
        // Each of these characters takes two UTF-16 units in a QString. A limit of 2 must keep two
        // whole characters, four units, and not split one.
        QTest::newRow("counts characters, not bytes")
            << QStringLiteral("\U0001F600\U0001F600\U0001F600") << 2 << QStringLiteral("\U0001F600\U0001F600");
    }
    void safe_name()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(::safe_name(text, limit), expected);
    }

    void is_image_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("upper case") << QStringLiteral("/p/photo.JPG") << true;
        QTest::newRow("two dots") << QStringLiteral("a.b.png") << true;
        QTest::newRow("webp") << QStringLiteral("x.webp") << true;
        QTest::newRow("jfif") << QStringLiteral("x.JFIF") << true;
        QTest::newRow("heic") << QStringLiteral("IMG_0001.HEIC") << true;
        QTest::newRow("avif") << QStringLiteral("x.avif") << true;
        QTest::newRow("jpeg xl") << QStringLiteral("x.jxl") << true;
        QTest::newRow("jpe") << QStringLiteral("x.jpe") << false;
        // A name that is nothing but a dot and letters has no extension.
        QTest::newRow("dot file") << QStringLiteral("/p/.png") << false;
        // The last extension decides, so a .png before it does not help.
        QTest::newRow("zip") << QStringLiteral("archive.png.zip") << false;
        QTest::newRow("folder") << QStringLiteral("/p/folder") << false;
        // The dot belongs to the folder, and the file itself has no extension.
        QTest::newRow("dot in folder") << QStringLiteral("/p.png/file") << false;
    }
    void is_image()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(::is_image(path), expected);
    }

    void new_id_is_twelve_hex_digits()
    {
        const QRegularExpression shape(QStringLiteral("^[0-9a-f]{12}$"));
        QSet<QString> ids;
        // A thousand ids without a repeat also show that calls made within the same instant
        // differ.
        for (int i = 0; i < 1000; ++i) {
            const QString id = ::new_id();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            ids.insert(id);
        }
        QCOMPARE(ids.size(), 1000);
    }

    void new_board_shape()
    {
        // The order of the keys is compared too, because it is the order in which the members
        // reach the file.
        const Json doc = empty_board(QStringLiteral("Trip"));
        std::vector<std::string> keys;
        for (auto it = doc.begin(); it != doc.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"version", "name", "created", "scenes", "pictures", "unsorted",
                                                 "library", "library_tabs"}));
        QCOMPARE(doc["version"].get<int>(), 1);
        QCOMPARE(qs(doc["name"]), QStringLiteral("Trip"));
        // The creation time is in seconds since 1970; five seconds of slack cover a slow run.
        QVERIFY(std::abs(doc["created"].get<double>() - QDateTime::currentSecsSinceEpoch()) < 5);
        QCOMPARE(doc["scenes"].size(), 2u);
        Board board(QStringLiteral("/tmp/x"), doc);
        // The two top-level scenes and their ten parts, since iter_scenes() goes through nested
        // scenes as well.
        QCOMPARE(board.iter_scenes().size(), 12u);
        for (const Json* scene : board.iter_scenes()) {
            QCOMPARE(qs((*scene)["title"]), QString());
            QVERIFY((*scene)["main"].is_null());
        }
        QCOMPARE(doc["library_tabs"].dump(), std::string(R"([{"key":"backgrounds","title":"Backgrounds"},)"
                                                         R"({"key":"assets","title":"Assets"},)"
                                                         R"({"key":"characters","title":"Characters"}])"));
        QCOMPARE(doc["library"].dump(), std::string(R"({"backgrounds":[],"assets":[],"characters":[]})"));
        const Json scene = new_scene(QStringLiteral("T"));
        // Skips the opening with the random id: {"id":" is 7 characters, the id 12 and its closing
        // quote 1, which makes 20.
        QCOMPARE(scene.dump().substr(20), std::string(R"(,"title":"T","main":null,"notes":"","prompt":"",)"
                                                      R"("slots":{},"pictures":[],"children":[]})"));
    }

    void folder_and_name()
    {
        QTemporaryDir dir;
        const QString sub = dir.filePath(QStringLiteral("My Board"));
        // The trailing /./ has to vanish, or board.folder and the paths built from it would differ
        // for the same folder.
        Board board(sub + QStringLiteral("/./"));
        QCOMPARE(board.folder, sub);
        QCOMPARE(board.path(), sub + QStringLiteral("/board.json"));
        QCOMPARE(board.media_dir(), sub + QStringLiteral("/media"));
        QCOMPARE(board.name(), QStringLiteral("My Board"));
        board.data["name"] = "Named";
        QCOMPARE(board.name(), QStringLiteral("Named"));
        // An empty name counts as none, so the folder's name is used again.
        board.data["name"] = "";
        QCOMPARE(board.name(), QStringLiteral("My Board"));
        // Constructing a Board touches no disk; Board::open() is what makes the folder.
        QVERIFY(!QFileInfo::exists(sub));

        const QString relative = QStringLiteral("rel/../other");
        // A relative path is made absolute when the board is built, so a later change of the
        // working directory cannot move it.
        QCOMPARE(Board(relative).folder, QDir::current().absoluteFilePath(QStringLiteral("other")));
    }

    void open_creates_a_new_board()
    {
        QTemporaryDir dir;
        // The folders a and b do not exist either, so opening has to create the whole path.
        const QString folder = dir.filePath(QStringLiteral("a/b/New"));
        Board board = Board::open(folder);
        QVERIFY(QFileInfo(folder + QStringLiteral("/board.json")).isFile());
        // There was no earlier file to back up, and the temporary file has been renamed into
        // place.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/board.json.bak")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/board.json.tmp")));
        QCOMPARE(board.name(), QStringLiteral("New"));
        // Filling a new board is not a change the user could undo.
        QVERIFY(board.undo_stack.empty());
        const QByteArray text = read_bytes(folder + QStringLiteral("/board.json"));
        // Pins the layout of the text: one space per level, a space after the colon, empty
        // containers on one line and no line break at the end.
        QVERIFY(text.startsWith("{\n \"version\": 1,\n \"name\": \"New\",\n \"created\": "));
        QVERIFY(text.contains("\n   \"slots\": {},\n   \"pictures\": [],\n"));
        QVERIFY(text.endsWith("\n}"));
        QCOMPARE(Board::open(folder).data["scenes"].dump(), board.data["scenes"].dump());
    }

    void open_and_save_keep_the_file_byte_for_byte()
    {
        QTemporaryDir dir;
        // The numbers in this text are the hard part: -0.0, 1e-400 and a 30-digit integer would
        // change or be lost if they went through ordinary number types.
        write_bytes(board_file(dir), EXACT_BOARD);
        Board board = Board::open(dir.path());
        QVERIFY(board.recovered_from.isNull());
        board.save();
        QCOMPARE(QString::fromUtf8(read_bytes(board_file(dir))), QString::fromUtf8(EXACT_BOARD));
        // Saving without a change still makes a backup of the file that was there.
        QCOMPARE(read_bytes(board_file(dir) + QStringLiteral(".bak")), QByteArray(EXACT_BOARD));
    }

    void byte_order_mark_is_read_and_never_written()
    {
        QTemporaryDir dir;
        // The three bytes of the UTF-8 mark come before the opening brace, where a strict JSON
        // reader would stop.
        write_bytes(board_file(dir), QByteArray("\xEF\xBB\xBF") + EXACT_BOARD);
        Board board = Board::open(dir.path());
        QCOMPARE(board.name(), QStringLiteral("Trip ✓ \"quoted\""));
        board.save();
        QCOMPARE(read_bytes(board_file(dir)), QByteArray(EXACT_BOARD));
    }

    void second_save_backs_up_the_first()
    {
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        const QByteArray first = read_bytes(board_file(dir));
        // An hour in the past, so that a backup stamped with the time of the save can be told from
        // one that keeps the time of the file it came from.
        const QDateTime old_time = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile file(board_file(dir));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old_time, QFileDevice::FileModificationTime));
        }
        board.data["name"] = "Second";
        board.save();
        // The backup holds the previous save, not the one just written.
        QCOMPARE(read_bytes(board_file(dir) + QStringLiteral(".bak")), first);
        QVERIFY(read_bytes(board_file(dir)).contains("\"Second\""));
        const QDateTime bak_time = QFileInfo(board_file(dir) + QStringLiteral(".bak")).lastModified();
        // A second of tolerance, since file systems may store times more coarsely.
        QVERIFY(std::abs(bak_time.secsTo(old_time)) <= 1);
        QVERIFY(!QFileInfo::exists(board_file(dir) + QStringLiteral(".tmp")));
    }

    void failed_save_leaves_the_board_as_it_was()
    {
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        const QByteArray before = read_bytes(board_file(dir));
        // A folder where the temporary file should go makes the write fail.
        QVERIFY(QDir().mkpath(board_file(dir) + QStringLiteral(".tmp")));
        board.data["name"] = "Changed";
        // The first failed save must leave the board able to try again; the second, below,
        // supplies the message.
        QVERIFY_THROWS_EXCEPTION(BoardFileError, board.save());
        try {
            board.save();
        } catch (const BoardFileError& error) {
            QVERIFY(error.message().contains(QStringLiteral("board.json.tmp")));
        }
        QCOMPARE(read_bytes(board_file(dir)), before);
        // The temporary file is written before the backup is touched, so a failure there changes
        // neither file.
        QVERIFY(!QFileInfo::exists(board_file(dir) + QStringLiteral(".bak")));
    }

    void damaged_file_is_restored_from_backup_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("empty") << QByteArray();
        // The bytes ff and fe never occur in UTF-8.
        QTest::newRow("not utf-8") << QByteArray("{\"name\": \"\xff\xfe\"}");
        // Valid JSON that is no object is damage too, as in the row with a string.
        QTest::newRow("array") << QByteArray("[1, 2]");
        // Cut off inside the text, as an interrupted write could leave it.
        QTest::newRow("truncated") << QByteArray(EXACT_BOARD).left(200);
        QTest::newRow("string") << QByteArray("\"board\"");
        // Far deeper than the 1999 levels that another test opens, so the reader has to refuse it
        // instead of running out of stack.
        QTest::newRow("too deep") << nested_scenes(5000);
        // Half of a surrogate pair is no character and could not be written back as UTF-8.
        QTest::newRow("lone surrogate") << QByteArray("{\"name\": \"\\ud800\"}");
        // The length is given because the literal starts with a NUL, where a constructor without
        // it would stop. The board before the NUL is whole, so the reader must not stop there and
        // accept it.
        QTest::newRow("text after a NUL") << QByteArray(EXACT_BOARD) + QByteArray("\0\n{\"more\": 1}", 13);
        QTest::newRow("NUL inside") << QByteArray("{\"name\": \"a\0b\"}", 15);
        QByteArray noise(64 * 1024, '\0');
        // The fixed seed gives the same noise in every run, so a failure can be repeated.
        QRandomGenerator gen(7);
        for (char& c : noise)
            c = static_cast<char>(gen.bounded(256));
        QTest::newRow("random bytes") << noise;
    }
    void damaged_file_is_restored_from_backup()
    {
        QFETCH(QByteArray, damaged);
        QTemporaryDir dir;
        write_bytes(board_file(dir), damaged);
        write_bytes(board_file(dir) + QStringLiteral(".bak"), EXACT_BOARD);
        Board board = Board::open(dir.path());
        QCOMPARE(board.name(), QStringLiteral("Trip ✓ \"quoted\""));
        // Where the damaged file went is kept on the Board object and not in its data, so it
        // cannot reach the saved file, as the last check confirms.
        QVERIFY(!board.data.contains("_recovered_from"));
        QVERIFY(board.recovered_from.startsWith(board_file(dir) + QStringLiteral(".corrupt-")));
        QVERIFY(QRegularExpression(QStringLiteral("\\.corrupt-\\d{8}_\\d{6}$")).match(board.recovered_from).hasMatch());
        // The damaged bytes are kept exactly, so that something may still be rescued from them.
        QCOMPARE(read_bytes(board.recovered_from), damaged);
        QCOMPARE(read_bytes(board_file(dir)), QByteArray(EXACT_BOARD));
        // The backup is copied and not moved: both files hold the good board after the opening.
        QCOMPARE(read_bytes(board_file(dir) + QStringLiteral(".bak")), QByteArray(EXACT_BOARD));
        board.save();
        QVERIFY(!read_bytes(board_file(dir)).contains("_recovered_from"));
    }

    void a_read_only_board_file_never_makes_a_read_only_backup()
    {
        QTemporaryDir dir;
        write_bytes(board_file(dir), EXACT_BOARD);
        // A backup that took over these permissions could get in the way of the saves that have to
        // replace it.
        QVERIFY(QFile::setPermissions(board_file(dir), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        Board board = Board::open(dir.path());
        // Several rounds, because a read-only backup from one save would matter to the next.
        for (int i = 0; i < 3; ++i) {
            board.set_title(qs(board.data["scenes"][0]["id"]), QStringLiteral("Take %1").arg(i));
            board.save();
            QVERIFY(QFileInfo(board_file(dir) + QStringLiteral(".bak")).permissions() & QFileDevice::WriteOwner);
        }
        QVERIFY(read_bytes(board_file(dir)).contains("Take 2"));
        // The backup is one save behind: after the titles Take 0, 1 and 2 the file holds Take 2
        // and the backup Take 1.
        QVERIFY(read_bytes(board_file(dir) + QStringLiteral(".bak")).contains("Take 1"));
    }

    void set_aside_copies_are_never_replaced()
    {
        // Two openings of damaged files within one second used to share a
        // name, and the second replaced the first set-aside copy.
        QTemporaryDir dir;
        QStringList asides;
        for (const QByteArray& damaged : {QByteArray("{ first"), QByteArray("{ second"), QByteArray("{ third")}) {
            write_bytes(board_file(dir), damaged);
            // Restored each round, so every opening has a good board to fall back on.
            write_bytes(board_file(dir) + QStringLiteral(".bak"), EXACT_BOARD);
            asides << Board::open(dir.path()).recovered_from;
            QCOMPARE(read_bytes(asides.last()), damaged);
        }
        // The set drops repeats, so three entries mean three different names.
        QCOMPARE(QSet<QString>(asides.begin(), asides.end()).size(), 3);
        QCOMPARE(read_bytes(asides.first()), QByteArray("{ first"));
        // Opening a damaged board leaves no temporary file either.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    }

    void a_folder_that_went_away_is_not_made_again()
    {
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("Trip"));
        Board board = Board::open(folder);
        board.data["name"] = "Before";
        board.save();
        const QString renamed = parent.filePath(QStringLiteral("Trip renamed"));
        QVERIFY(QDir().rename(folder, renamed));
        board.data["name"] = "After";
        // The folder is gone under its old name, and making it again would leave the user with two
        // boards. BoardFolderGone lets the caller tell this from other failed saves.
        QVERIFY_THROWS_EXCEPTION(BoardFolderGone, board.save());
        QVERIFY(!QFileInfo::exists(folder));
        // The renamed folder still holds the last good save.
        QVERIFY(read_bytes(renamed + QStringLiteral("/board.json")).contains("Before"));

        // Saving somewhere else keeps the edits, and later saves go there.
        const QString elsewhere = parent.filePath(QStringLiteral("Rescued"));
        board.save_as(elsewhere);
        QCOMPARE(board.folder, elsewhere);
        board.data["name"] = "Later";
        board.save();
        QCOMPARE(Board::open(elsewhere).name(), QStringLiteral("Later"));
        QVERIFY(!QFileInfo::exists(folder));

        // A folder that cannot be made leaves the board where it was.
        write_bytes(parent.filePath(QStringLiteral("plain file")), "x");
        // No folder can be made below a plain file, so save_as() fails, and only a successful one
        // may change board.folder.
        QVERIFY_THROWS_EXCEPTION(BoardFileError, board.save_as(parent.filePath(QStringLiteral("plain file/sub"))));
        QCOMPARE(board.folder, elsewhere);
    }

    void disk_faults_keep_the_board_data()
    {
        QTest::addColumn<bool>("read_only");
        QTest::addColumn<QString>("words");
        QTest::newRow("full disk") << false << QStringLiteral("the disk is full");
        QTest::newRow("read-only disk") << true << QStringLiteral("the disk is read-only");
    }
    void disk_faults_keep_the_board()
    {
#ifndef Q_OS_LINUX
        QSKIP("a small disk of its own is mounted on Linux only");
#else
        QFETCH(bool, read_only);
        QFETCH(QString, words);
        QTemporaryDir dir;
        // Declared after dir, so it is destroyed first and the disk is unmounted before the
        // temporary folder is removed.
        SmallDisk disk(dir.path(), 256);
        if (!disk.mounted())
            QSKIP("cannot mount a small disk here (it needs the superuser and mount rights)");
        Board board = Board::open(dir.path());
        const QString sid = board.add_scene();
        // A first good save, so that there is something the failed one could spoil.
        board.set_notes(sid, QStringLiteral("kept"));
        board.save();
        const QByteArray before = read_bytes(board_file(dir));
        const QString filler = dir.filePath(QStringLiteral("filler"));
        if (read_only) {
            QVERIFY(disk.set_read_only(true));
        } else {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes blocks until one does not fit. The flush hands each block to the system at
            // once; otherwise the error would surface later, out of a buffer.
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }
        // Enough new text that it cannot fit in what is left.
        board.set_notes(sid, QString(64 * 1024, QLatin1Char('n')));
        QString message;
        try {
            board.save();
        } catch (const BoardFileError& error) {
            message = error.message();
        }
        // The reason has to be in the message in words, since it is what the user can act on.
        QVERIFY2(message.contains(words), qPrintable(message));
        QCOMPARE(read_bytes(board_file(dir)), before);
        // The rescue copy that follows a failed save fails as well, and
        // leaves no cut copy behind.
        QVERIFY_THROWS_EXCEPTION(BoardFileError, board.write_copy(board_file(dir) + QStringLiteral(".unsaved-x")));
        // Hidden files are listed too, so a temporary file with a leading dot would not go
        // unnoticed.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.unsaved-*"), QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(Board::open(dir.path()).data.dump().find("kept") != std::string::npos);

        // Once there is room again the board in memory saves as it is.
        if (read_only)
            QVERIFY(disk.set_read_only(false));
        else
            QVERIFY(QFile::remove(filler));
        board.save();
        // The long notes were never on disk before this save; they lived through the failed ones
        // in memory.
        QCOMPARE(qs(*member(*board.scene(sid), "notes")).size(), 64 * 1024);
        QVERIFY(read_bytes(board_file(dir)).contains(QByteArray(64 * 1024, 'n')));
#endif
    }

    void repair_that_loses_content_keeps_the_file_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("repairs");
        QTest::newRow("sound board") << QByteArray(EXACT_BOARD) << QStringList();
        // Missing members are filled in and an empty object in place of a list holds nothing, so
        // no content is lost and no copy is needed.
        QTest::newRow("members missing") << QByteArray(R"({"name": "x", "scenes": [{"id": "s1", "children": {}}]})")
                                         << QStringList();
        // The parts sit in an object where a list belongs, so the repair loses them, notes
        // included. The repair is named by its path in the document.
        QTest::newRow("parts written as an object")
            << QByteArray(R"({"scenes": [{"id": "s1", "children": {"a": {"id": "p1", "notes": "keep me"},
                 "b": {"id": "p2"}, "c": {"id": "p3"}, "d": {"id": "p4"}, "e": {"id": "p5"}}}]})")
            << QStringList{QStringLiteral("scenes[0].children")};
        // A number is not text, so the notes are replaced and the 5 is lost.
        QTest::newRow("notes as a number") << QByteArray(R"({"scenes": [{"id": "s1", "notes": 5}]})")
                                           << QStringList{QStringLiteral("scenes[0].notes")};
        // The first scene keeps the id, and the repair is listed for the second one.
        QTest::newRow("same id twice") << QByteArray(R"({"scenes": [{"id": "s1"}, {"id": "s1", "title": "Two"}]})")
                                       << QStringList{QStringLiteral("scenes[1].id")};
        QTest::newRow("unknown pictures and a stray scene")
            << QByteArray(R"({"unsorted": ["ghost"], "scenes": [{"id": "s1"}, 7]})")
            << QStringList{QStringLiteral("unsorted"), QStringLiteral("scenes")};

        // Pictures used from every kind of place, a tray of `tray` more, and
        // `spare` that nothing uses; `ghost` puts an unknown id in the tray.
        const auto used_everywhere = [](int tray, int spare, bool ghost) {
            // Each of the five has its own kind of place: p1 in the tray, p2 in the library, p3 as
            // a main picture, p4 in a slot and p5 among the pictures of a part. A kind that was
            // overlooked would show up as an unused picture.
            QByteArray registry = R"("p1": {"path": "/p/1.png", "name": "1"}, "p2": {"path": "/p/2.png", "name": "2"},
                "p3": {"path": "/p/3.png", "name": "3"}, "p4": {"path": "/p/4.png", "name": "4"},
                "p5": {"path": "/p/5.png", "name": "5"})";
            QByteArray ids = R"("p1")";
            // Registers tray + spare pictures and puts just the first `tray` in the tray. With 3
            // and 1, q0 to q2 are used and q3 is not.
            for (int i = 0; i < tray + spare; ++i) {
                registry += QStringLiteral(R"(, "q%1": {"path": "/q/%1.png", "name": "q%1"})").arg(i).toUtf8();
                if (i < tray)
                    ids += QStringLiteral(R"(, "q%1")").arg(i).toUtf8();
            }
            if (ghost)
                ids += R"(, "ghost")";
            return "{\"name\": \"x\", \"pictures\": {" + registry + "}, \"unsorted\": [" + ids + R"(],
                "library": {"backgrounds": ["p2"]},
                "scenes": [{"id": "s1", "title": "", "notes": "", "prompt": "", "main": "p3", "pictures": [],
                    "slots": {"backgrounds": ["p4"]}, "children": [{"id": "s1a", "title": "", "notes": "",
                    "prompt": "", "main": null, "pictures": ["p5"], "slots": {}, "children": []}]}]})";
        };
        const QString one_unused = QStringLiteral("pictures (1 that nothing on the board uses; the next save drops them)");
        QTest::newRow("every picture used somewhere") << used_everywhere(3, 0, false) << QStringList();
        QTest::newRow("a picture nothing uses") << used_everywhere(3, 1, false) << QStringList{one_unused};
        // A long tray must not hide the one unused picture, as comparing mere totals could.
        QTest::newRow("a picture nothing uses beside a long tray") << used_everywhere(40, 1, false)
                                                                    << QStringList{one_unused};
        // The unknown id is listed first and the unused picture after it; one kind of loss does
        // not replace the other.
        QTest::newRow("a picture nothing uses beside a repair")
            << used_everywhere(3, 1, true) << QStringList{QStringLiteral("unsorted"), one_unused};
    }
    void repair_that_loses_content_keeps_the_file()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, repairs);
        QTemporaryDir dir;
        write_bytes(board_file(dir), text);
        Board board = Board::open(dir.path());
        QCOMPARE(board.repairs, repairs);
        const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("board.json.before-repair-*")}, QDir::Files);
        // Without a loss no copy is made, so opening sound boards does not fill the folder with
        // files.
        if (repairs.isEmpty()) {
            QVERIFY(board.repaired_aside.isEmpty());
            QVERIFY(kept.isEmpty());
            return;
        }
        // One copy, however many repairs were made.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(board.repaired_aside, dir.filePath(kept[0]));
        // Two saves later the file and its backup hold the repaired board; the
        // copy still holds what was read.
        board.save();
        board.save();
        QCOMPARE(read_bytes(board.repaired_aside), text);
        const Board again = Board::open(dir.path());
        // What was saved needs no further repair, so the next opening makes no second copy.
        QVERIFY(again.repairs.isEmpty());
        QVERIFY(again.repaired_aside.isEmpty());
    }

    // Two writers on one board at the same moment (two windows that both
    // opened it): every save either lands whole or goes beside the board as
    // a conflict copy; none fails for the other's temporary files.
    void two_writers_at_once_keep_every_save()
    {
        QTemporaryDir dir;
        // Makes the board before the threads start, so that both open the same existing file and
        // do not race to create it.
        Board::open(dir.path()).save();
        std::atomic<int> landed{0};
        std::atomic<int> conflicts{0};
        QStringList failures;
        QMutex guard;
        // Each thread has a Board of its own, as two windows would. Shared between them are the
        // folder, the two atomic counters and the list of failures, which the mutex guards.
        const auto writer = [&](const QString& who) {
            Board board = Board::open(dir.path());
            for (int i = 0; i < 40; ++i) {
                board.data["name"] = ss(QStringLiteral("%1 %2").arg(who).arg(i));
                try {
                    board.save();
                    ++landed;
                } catch (const BoardConflict&) {
                    // A conflict is an accepted outcome and is counted; any other exception is a
                    // failure of the test.
                    ++conflicts;
                    board.keep_ours();
                } catch (const std::exception& error) {
                    QMutexLocker lock(&guard);
                    failures << QString::fromUtf8(error.what());
                }
            }
        };
        std::thread one(writer, QStringLiteral("one"));
        std::thread two(writer, QStringLiteral("two"));
        // Both threads must have ended before the counters and the list are read without the lock.
        one.join();
        two.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Two writers with 40 saves each: every save has to end as landed or as a conflict.
        QCOMPARE(landed + conflicts, 80);
        QVERIFY(Board::_read(board_file(dir)).is_object());
        // Compares two yes-or-no answers: conflict copies exist exactly when a conflict was
        // counted. The numbers themselves are not compared.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("board.json.conflict-*")}, QDir::Files).size() > 0,
                 conflicts > 0);
        // The .saving file beside the board must not outlive the writers.
        QVERIFY(!QFileInfo::exists(board_file(dir) + QStringLiteral(".saving")));
    }

    void missing_file_is_restored_from_backup()
    {
        QTemporaryDir dir;
        write_bytes(board_file(dir) + QStringLiteral(".bak"), EXACT_BOARD);
        Board board = Board::open(dir.path());
        // Names the file the board came from; it stays empty when nothing was restored.
        QCOMPARE(board.restored_missing, QStringLiteral("board.json.bak"));
        QCOMPARE(board.name(), QStringLiteral("Trip ✓ \"quoted\""));
        QCOMPARE(read_bytes(board_file(dir)), QByteArray(EXACT_BOARD));
        // The first save keeps the board, so the backup still holds it too.
        board.save();
        // The file was restored at opening, so this save backs up a real board and does not
        // replace the backup with an empty one.
        QVERIFY(read_bytes(board_file(dir) + QStringLiteral(".bak")).contains("Trip"));
        QVERIFY(read_bytes(board_file(dir)).contains("Trip"));

        // A backup that is damaged too gives the new board, as without one.
        QTemporaryDir other;
        // With no board.json at all, a broken backup is no reason to fail, unlike a damaged
        // board.json without a usable backup.
        write_bytes(board_file(other) + QStringLiteral(".bak"), "{ broken");
        Board fresh = Board::open(other.path());
        QVERIFY(fresh.restored_missing.isEmpty());
        // Opening alone does not touch the broken backup.
        QCOMPARE(read_bytes(board_file(other) + QStringLiteral(".bak")), QByteArray("{ broken"));
        // ... and keeps it aside, since the next saves replace the backup.
        fresh.save();
        fresh.save();
        const QStringList aside = QDir(other.path()).entryList({QStringLiteral("board.json.bak.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(read_bytes(other.filePath(aside[0])), QByteArray("{ broken"));
    }

    void missing_file_comes_back_from_the_newest_complete_save_data()
    {
        QTest::addColumn<QByteArray>("unfinished");
        QTest::addColumn<int>("age"); // seconds the unfinished file is older than the backup
        QTest::addColumn<QString>("source");
        // An age of -60 makes the unfinished file a minute newer than the backup. It is complete,
        // so it is the latest save and wins.
        QTest::newRow("complete and newer") << QByteArray(EXACT_BOARD).replace("Trip", "Later") << -60
                                            << QStringLiteral("board.json.tmp");
        // Newer, but not readable to its end, so the older backup is used.
        QTest::newRow("cut short") << QByteArray(EXACT_BOARD).left(300) << -60 << QStringLiteral("board.json.bak");
        // Complete, but left over from before the backup, so restoring it would undo a save.
        QTest::newRow("older than the backup") << QByteArray(EXACT_BOARD).replace("Trip", "Later") << 60
                                               << QStringLiteral("board.json.bak");
    }
    void missing_file_comes_back_from_the_newest_complete_save()
    {
        QFETCH(QByteArray, unfinished);
        QFETCH(int, age);
        QFETCH(QString, source);
        QTemporaryDir dir;
        const QString backup = board_file(dir) + QStringLiteral(".bak");
        const QString tmp = board_file(dir) + QStringLiteral(".tmp");
        write_bytes(backup, EXACT_BOARD);
        write_bytes(tmp, unfinished);
        QFile file(tmp);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The age is subtracted from the backup's time: -60 gives one minute later, 60 one minute
        // earlier. The times are set because both files were written in the same moment.
        QVERIFY(file.setFileTime(QFileInfo(backup).lastModified().addSecs(-age), QFileDevice::FileModificationTime));
        file.close();
        Board board = Board::open(dir.path());
        QCOMPARE(board.restored_missing, source);
        const QByteArray expected = source.endsWith(QStringLiteral(".tmp")) ? unfinished : QByteArray(EXACT_BOARD);
        QCOMPARE(read_bytes(board_file(dir)), expected);
        // Whichever file is chosen, the backup stays as it was.
        QCOMPARE(read_bytes(backup), QByteArray(EXACT_BOARD));
    }

    void damaged_file_without_backup_fails_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("array, no backup") << QByteArray("[]") << QByteArray() << QStringLiteral("board.json does not hold a board");
        // Both files are bad, and the message gives the reason for board.json, not the one for the
        // backup.
        QTest::newRow("array, damaged backup")
            << QByteArray("[]") << QByteArray("{\"a\":") << QStringLiteral("board.json does not hold a board");
        // No reason is given here, so the test checks just the start and end of the message.
        QTest::newRow("empty, no backup") << QByteArray() << QByteArray() << QString();
        QTest::newRow("not utf-8") << QByteArray("\x80\x81") << QByteArray() << QStringLiteral("the file is not valid UTF-8 text");
        QTest::newRow("not utf-8 in a name")
            << QByteArray("{\"name\": \"\xff\xfe\"}") << QByteArray() << QStringLiteral("the file is not valid UTF-8 text");
    }
    void damaged_file_without_backup_fails()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(QByteArray, backup);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        write_bytes(board_file(dir), damaged);
        // A null array stands for no backup; an empty one would have written an empty file.
        if (!backup.isNull())
            write_bytes(board_file(dir) + QStringLiteral(".bak"), backup);
        QString message;
        try {
            Board::open(dir.path());
        } catch (const BoardFormatError& error) {
            message = error.message();
        }
        QVERIFY(message.startsWith(QStringLiteral("board.json cannot be read (")));
        QVERIFY(message.endsWith(QStringLiteral(") and there is no usable board.json.bak")));
        if (!reason.isEmpty())
            QCOMPARE(message, QStringLiteral("board.json cannot be read (%1) and there is no usable board.json.bak").arg(reason));
        // With nothing to restore, the damaged file stays in place under its own name and no copy
        // is set aside.
        QCOMPARE(read_bytes(board_file(dir)), damaged);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("corrupt")).size(), 0);
    }

    void unreadable_file_is_a_file_error()
    {
#ifndef Q_OS_WIN
        if (::geteuid() == 0)
            QSKIP("the superuser reads every file");
#endif
        QTemporaryDir dir;
        write_bytes(board_file(dir), EXACT_BOARD);
        write_bytes(board_file(dir) + QStringLiteral(".bak"), EXACT_BOARD);
        // Takes away all permissions, so the content is intact but cannot be read.
        QFile::setPermissions(board_file(dir), QFileDevice::Permissions());
        // The good backup must not be used: a file that cannot be read is not known to be damaged,
        // and replacing it could lose newer work.
        QVERIFY_THROWS_EXCEPTION(BoardFileError, Board::open(dir.path()));
        // Gives the permissions back so that the test can read the file itself.
        QFile::setPermissions(board_file(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(read_bytes(board_file(dir)), QByteArray(EXACT_BOARD));
    }

    void board_file_that_is_a_folder_is_a_file_error()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(board_file(dir)));
        // A folder is reported as a file error and left in place, not treated as a missing board.
        QVERIFY_THROWS_EXCEPTION(BoardFileError, Board::open(dir.path()));
        QVERIFY(QFileInfo(board_file(dir)).isDir());
    }

#ifndef Q_OS_WIN
    // A board folder that arrives from elsewhere (an archive, a sync folder)
    // may hold links under the names the program writes: no save, copy or
    // export ever writes through one to a file outside the board.
    void links_in_a_received_folder_are_never_written_through_data()
    {
        QTest::addColumn<QString>("link");
        // Each row is a path inside the board folder at which a link is planted before the program
        // writes there.
        QTest::newRow("temporary file") << "board.json.tmp";
        QTest::newRow("backup") << "board.json.bak";
        QTest::newRow("backup's temporary copy") << "board.json.bak.tmp";
        QTest::newRow("a copy set aside") << "board.json.unsaved-x";
        QTest::newRow("scene pack folder") << "exports/Scene 1";
        QTest::newRow("scene pack file") << "exports/Scene 2/notes.txt";
    }
    void links_in_a_received_folder_are_never_written_through()
    {
        QFETCH(QString, link);
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside"));
        write_bytes(outside + QStringLiteral("/victim.txt"), "precious");
        const QString folder = dir.filePath(QStringLiteral("board"));
        Board board = Board::open(folder);
        const QString first = qs(board.data["scenes"][0]["id"]);
        board.set_notes(first, QStringLiteral("the user's notes"));
        // Saved before the link is planted, so the last good state is on disk and in the backup's
        // line of succession.
        board.save();
        const QString at = folder + QLatin1Char('/') + link;
        QDir().mkpath(QFileInfo(at).absolutePath());
        // A pack is a folder, so this row links to the outside folder itself; the others link to
        // the file in it.
        const bool to_folder = link == QLatin1String("exports/Scene 1");
        // QFile::link() does not replace an existing file, and the saves above may have left one,
        // such as the backup.
        QFile::remove(at);
        QVERIFY(QFile::link(to_folder ? outside : outside + QStringLiteral("/victim.txt"), at));

        board.set_notes(first, QStringLiteral("the user's notes, longer"));
        // Two saves, so that the names of the temporary file and the backup are both written again
        // after the link was planted.
        board.save();
        board.save();
        const QString copy = board.write_copy(folder + QStringLiteral("/board.json.unsaved-x"));
        // isFile() follows links, so the second test is needed to show that the copy is a file of
        // its own.
        QVERIFY(QFileInfo(copy).isFile() && !QFileInfo(copy).isSymLink());
        const QString second = qs(board.data["scenes"][1]["id"]);
        // Gives the second scene content, and its pack is the one that meets the linked notes.txt.
        board.set_notes(second, QStringLiteral("pack me"));
        board.export_scene(first, folder + QStringLiteral("/exports"));
        board.export_scene(second, folder + QStringLiteral("/exports"));

        // Nothing was added to the outside folder, and the next check shows that the file in it is
        // unchanged.
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim.txt"});
        QCOMPARE(read_bytes(outside + QStringLiteral("/victim.txt")), QByteArray("precious"));
        QVERIFY(!QFileInfo(board_file(folder)).isSymLink());
        QVERIFY(Board::open(folder).data.dump().find("the user's notes, longer") != std::string::npos);
        QVERIFY(read_bytes(board_file(folder) + QStringLiteral(".bak")).contains("the user's notes"));
    }

    // A board.json that is no file (a pipe, a socket, a device) beside a good
    // backup comes back from the backup, and the backup outlives the saves.
    void a_board_file_that_is_no_file_comes_back_from_the_backup()
    {
        QTemporaryDir dir;
        write_bytes(board_file(dir) + QStringLiteral(".bak"), EXACT_BOARD);
        // A pipe without a writer blocks whoever opens it for reading, so the board has to look at
        // the kind of file first or this test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(board_file(dir)).constData(), 0600), 0);
        Board board = Board::open(dir.path());
        QCOMPARE(board.restored_missing, QStringLiteral("board.json.bak"));
        QCOMPARE(board.name(), QStringLiteral("Trip ✓ \"quoted\""));
        // The pipe has been replaced by a regular file.
        QVERIFY(QFileInfo(board_file(dir)).isFile());
        board.save();
        board.save();
        // After two saves the backup comes from the restored board, so it still holds the content.
        QVERIFY(read_bytes(board_file(dir) + QStringLiteral(".bak")).contains("Trip"));

        // Without a backup it is said what it is, and nothing is replaced.
        QTemporaryDir bare;
        QCOMPARE(::mkfifo(QFile::encodeName(board_file(bare)).constData(), 0600), 0);
        QString message;
        try {
            Board::open(bare.path());
        } catch (const BoardFileError& error) {
            message = error.message();
        }
        QVERIFY2(message.contains(QStringLiteral("is a pipe, a socket or a device, not a board file")), qPrintable(message));
        // QDir leaves out pipes unless System is given, and then the check would miss the one
        // entry it expects.
        QCOMPARE(QDir(bare.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{"board.json"});
    }

    // A folder where board.json was, while the board is open, is said as it
    // is, and the attempts to save write nothing beside it.
    void a_folder_in_place_of_the_board_file_is_said_once_and_written_around()
    {
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        board.set_notes(qs(board.data["scenes"][0]["id"]), QStringLiteral("kept in memory"));
        QVERIFY(QFile::remove(board_file(dir)));
        QVERIFY(QDir().mkpath(board_file(dir)));
        // Taken after the folder is in place, so the comparison at the end shows just what the
        // saves add.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Repeated, since leftovers of one failed attempt would pile up or change the message of
        // the next.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QString message;
            try {
                board.save();
            } catch (const BoardConflict&) {
                // A conflict would call for a conflict copy, which would be wrong here and would
                // leave a file beside the folder.
                QFAIL("a folder is no other writer's save");
            } catch (const BoardFileError& error) {
                message = error.message();
            }
            QVERIFY2(message.contains(QStringLiteral("it is a folder now, not a file")), qPrintable(message));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }

    // A board.json that is a link to a file kept elsewhere goes on being
    // saved there, through the same temporary file and rename.
    void a_linked_board_file_is_saved_where_it_points()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("synced/board.json"));
        write_bytes(kept, EXACT_BOARD);
        const QString folder = dir.filePath(QStringLiteral("board"));
        QDir().mkpath(folder);
        QVERIFY(QFile::link(kept, board_file(folder)));
        Board board = Board::open(folder);
        QCOMPARE(board.name(), QStringLiteral("Trip ✓ \"quoted\""));
        board.set_notes(qs(board.data["scenes"][0]["id"]), QStringLiteral("written through the link"));
        board.save();
        // Renaming over the link would have replaced it with a plain file and cut the tie to the
        // place it points to.
        QVERIFY(QFileInfo(board_file(folder)).isSymLink());
        QVERIFY(read_bytes(kept).contains("written through the link"));
        // The backup is kept beside the link, in the board's folder, and not beside the file it
        // points to.
        QVERIFY(read_bytes(board_file(folder) + QStringLiteral(".bak")).contains("Trip"));
        // The temporary file is looked for beside the target, since a rename works only within one
        // file system.
        QVERIFY(!QFileInfo::exists(kept + QStringLiteral(".tmp")));
        // The board notices no change of its own saves.
        board.save();
    }
#endif

    // A file far beyond any real board is refused before it is read, and
    // left as it is.
    void an_oversized_board_file_is_refused_unread()
    {
        QTemporaryDir dir;
        {
            QFile file(board_file(dir));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(MAX_BOARD_BYTES + 1)); // sparse: no disk used
        }
        QString message;
        try {
            Board::open(dir.path());
        } catch (const BoardFileError& error) {
            message = error.message();
        }
        QVERIFY2(message.contains(QStringLiteral("more than the 1024 MB a board file can be")), qPrintable(message));
        // The file is neither shortened nor moved aside, and the listing shows no copy made of it.
        QCOMPARE(QFileInfo(board_file(dir)).size(), MAX_BOARD_BYTES + 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.json"});
    }

    void deeply_nested_board_opens_copies_and_saves()
    {
        QTemporaryDir dir;
        write_bytes(board_file(dir), nested_scenes(1999));
        Board board = Board::open(dir.path());
        const auto scenes = board.iter_scenes();
        // Each level holds one scene, so the number of scenes equals the number of levels.
        QCOMPARE(scenes.size(), 1999u);
        // The scenes come parent before child, which makes the last one the deepest.
        const QString deepest = qs((*scenes.back())["id"]);
        // Depth counts from 0 at the top level, so the last of 1999 nested scenes is at 1998.
        QCOMPARE(board.depth(deepest), 1998);
        // Nothing is added this deep; near the top, parts still are.
        QVERIFY(board.add_subscene(deepest, true).isNull());
        QVERIFY(board.add_subscene(deepest, false).isNull());
        // A 12-character id shows that a part was really added; the undo below brings the count
        // back to 1999 for the last check.
        QVERIFY(board.add_subscene(qs((*scenes.front())["id"]), false).size() == 12);
        QVERIFY(board.undo());
        board.save();
        QCOMPARE(Board::open(dir.path()).iter_scenes().size(), 1999u);
    }

    void parts_nest_as_deep_as_reading_accepts()
    {
        // The deepest part that can be added still reads back after a save.
        QTemporaryDir dir;
        Board board = Board::open(dir.path());
        QString sid = qs(board.data["scenes"][0]["id"]);
        // Each new part becomes the parent of the next, so after the loop sid is at depth
        // MAX_PART_DEPTH.
        for (int level = 1; level <= MAX_PART_DEPTH; ++level)
            sid = board.add_subscene(sid, true);
        QCOMPARE(board.depth(sid), MAX_PART_DEPTH);
        QVERIFY(board.add_subscene(sid, true).isNull());
        // Each addition is an undo step, but the stack is capped at UNDO_LIMIT and has reached it.
        // The refused addition changes nothing.
        QCOMPARE(board.undo_stack.size(), static_cast<std::size_t>(UNDO_LIMIT));
        board.save();
        // The same id is found at the same depth, so reading accepts as deep a board as adding
        // allows.
        QCOMPARE(Board::open(dir.path()).depth(sid), MAX_PART_DEPTH);
    }

    void large_random_file_fails_cleanly()
    {
        QTemporaryDir dir;
        // Large, but below the size limit, so the file is read and has to be refused for its
        // content.
        QByteArray noise(50 * 1024 * 1024, '\0');
        QRandomGenerator gen(11);
        // The generator fills whole 32-bit numbers, hence the size divided by 4.
        gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        write_bytes(board_file(dir), noise);
        // There is no backup, so the damage reaches the caller as a format error.
        QVERIFY_THROWS_EXCEPTION(BoardFormatError, Board::open(dir.path()));
        QCOMPARE(QFileInfo(board_file(dir)).size(), noise.size());
    }

    void wrong_member_types_are_repaired_on_open()
    {
        QTemporaryDir dir;
        // Each member has a type the board cannot use, and the file is still valid JSON. It is
        // therefore repaired, not treated as damaged.
        write_bytes(board_file(dir), R"({"version": "x", "name": 5, "created": [], "scenes": {"a": 1},
            "pictures": [1], "unsorted": "no", "library": 3, "library_tabs": "bad"})");
        Board board = Board::open(dir.path());
        // A name that is no text counts as missing, so the folder's name is used.
        QCOMPARE(board.name(), QFileInfo(dir.path()).fileName());
        QCOMPARE(board.data["scenes"].dump(), std::string("[]"));
        // The three built-in areas replace the unusable list.
        QCOMPARE(board.data["library_tabs"].size(), 3u);
        // An odd version is kept as it is and not repaired.
        QCOMPARE(qs(board.data["version"]), QStringLiteral("x"));
        board.save();
        // An exception here would fail the test: the repaired board has to be readable again.
        Board::open(dir.path());
    }

    void writer_matches_the_json_library()
    {
        Json doc = Json::parse(EXACT_BOARD);
        // Covers control characters, a NUL inside a string, whole numbers beyond the signed range,
        // very large and small fractions and empty containers. Infinity has no form in JSON; the
        // library writes null for it, and the board's writer has to agree.
        doc["odd"] = Json::array({"tab\there", "quote \" back \\ slash", std::string("nul\0byte", 8), "\x01\x1f\x7f",
                                  "line\r\nbreak \b\f", "ü ✓ 😀", 0, -12, 18446744073709551615ull, 1.5, 1e300, -0.25,
                                  1765000000.123456, 1765000000.0, 3.0e-7, 123456789012345680000.0,
                                  std::numeric_limits<double>::infinity(), true, false, nullptr, Json::object(), Json::array(),
                                  Json::array({Json::object({{"k", Json::array({1})}})})});
        doc["empty"] = Json::object();
        // Deep indentation is compared as well, since each level adds one space.
        doc["deep"] = Json::parse(nested_scenes(50).toStdString());
        QCOMPARE(QString::fromStdString(board_text(doc)), library_text(doc));
        QCOMPARE(board_text(Json::object()), std::string("{}"));
    }

    void references_and_collection()
    {
        Board board(QStringLiteral("/tmp/refs"));
        Json& pics = board.data["pictures"];
        // Six pictures are registered and p6 is put nowhere, so it is the one to be collected.
        for (const char* id : {"p1", "p2", "p3", "p4", "p5", "p6"})
            pics[id] = Json{{"path", std::string("/x/") + id + ".png"}, {"name", id}, {"added", 0}};
        board.data["unsorted"].push_back("p1");
        // Containers under names that are no areas still count as uses, here and in the slot
        // below; otherwise their pictures would be dropped without notice.
        board.data["library"]["gone_area"] = Json::array({"p2"});
        Json& first = board.data["scenes"][0];
        first["main"] = "p3";
        first["slots"]["not_an_area"] = Json::array({"p4"});
        first["children"][2]["pictures"].push_back("p5");
        // One picture for each kind of place: tray, library, main picture, slot and the pictures
        // of a part.
        QCOMPARE(board.references(), (QSet<QString>{"p1", "p2", "p3", "p4", "p5"}));
        board.gc_pictures();
        QVERIFY(!board.data["pictures"].contains("p6"));
        QCOMPARE(board.data["pictures"].size(), 5u);
        // Collecting keeps the order of the pictures that stay.
        QCOMPARE(board.data["pictures"].begin().key(), std::string("p1"));

        // A picture out of its last container stays until the next save.
        board.data["unsorted"].erase(0);
        QVERIFY(board.data["pictures"].contains("p1"));
        QTemporaryDir dir;
        // Points the board at a real folder just before the first save; until here it existed only
        // in memory.
        board.folder = dir.path();
        board.save();
        // The save drops the unused picture from the board in memory as well as from the file,
        // while p4 stays in both.
        QVERIFY(!board.data["pictures"].contains("p1"));
        QVERIFY(board.data["pictures"].contains("p4"));
        QVERIFY(!read_bytes(board_file(dir)).contains("\"p1\""));
        QVERIFY(read_bytes(board_file(dir)).contains("\"p4\""));

        // The write leaves out what nothing uses on its own thread; a board
        // changed while it wrote keeps the picture until a save finds it
        // unchanged, and the change itself is never lost.
        board.data["scenes"][0]["children"][2]["pictures"].erase(0);
        // Saving by hand in three steps: the job is what gets written, so edits made after it are
        // not in the file, and finish_save() brings the result back to the board.
        const SaveJob job = board.prepare_save();
        board.checkpoint();
        board.set_title(qs(board.data["scenes"][0]["id"]), QStringLiteral("Typed while saving"));
        board.finish_save(Board::write_save(job));
        // The write left out p5, which nothing used when the job was made.
        QVERIFY(!read_bytes(board_file(dir)).contains("\"p5\""));
        // The board changed while it was being written, so memory keeps p5 for now: the edit or an
        // undo might still need it.
        QVERIFY(board.data["pictures"].contains("p5"));
        QCOMPARE(qs(board.data["scenes"][0]["title"]), QStringLiteral("Typed while saving"));
        // Nothing changes during this save, so p5 now goes from memory too and the typed title
        // reaches the file.
        board.save();
        QVERIFY(!board.data["pictures"].contains("p5"));
        QVERIFY(board.data["pictures"].contains("p4"));
        QVERIFY(read_bytes(board_file(dir)).contains("Typed while saving"));
    }
};

// No window is needed, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestBoardFile)
#include "test_board_file.moc"
