// Opens thousands of damaged and hostile board files. Whatever the bytes,
// opening either refuses them with a board error or gives a board that can be
// changed, saved and opened again with the change in it; and whatever opening
// and saving drop, the original bytes stay somewhere in the board's folder.

#include "common/files.h"
#include "model/board.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// The cases write thousands of small boards, each saved twice with its data
// forced to the disk. What is under test here is how bytes are read and
// repaired, not the disk, so they go to a memory-backed folder where there is
// one.
QString case_root()
{
#ifdef Q_OS_LINUX
    // Qt replaces the trailing XXXXXX with random characters when QTemporaryDir makes the folder,
    // so runs side by side do not share one.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm/plotmere-fuzz-XXXXXX");
#endif
    // Reached on other platforms, and on Linux when the folder above is not writable. The cases
    // then go below the current directory.
    return QDir::current().absoluteFilePath(QStringLiteral("fuzz-XXXXXX"));
}

// Every key and element of the original is in the saved document with a
// value that contains the original's in turn; lists keep their length.
bool contains(const Json& saved, const Json& original)
{
    // Null and empty values hold nothing a person wrote: whatever repair puts
    // in their place loses nothing.
    if (original.is_null() || ((original.is_structured() || original.is_string()) && original.empty()))
        return true;
    // Only the original's keys are looked up, so the saved document may have more: {"a": 1} is
    // contained in {"a": 1, "b": 2}, but not the other way round. The order of the members plays
    // no part.
    if (original.is_object()) {
        if (!saved.is_object())
            return false;
        for (auto it = original.begin(); it != original.end(); ++it) {
            const auto found = saved.find(it.key());
            if (found == saved.end() || !contains(*found, it.value()))
                return false;
        }
        return true;
    }
    // Elements are compared position by position. The size check has to come first, because it
    // keeps saved[i] in range below. It also makes a list that lost a duplicate, ["p"] for ["p",
    // "p"], count as a loss.
    if (original.is_array()) {
        if (!saved.is_array() || saved.size() != original.size())
            return false;
        for (std::size_t i = 0; i < original.size(); ++i)
            if (!contains(saved[i], original[i]))
                return false;
        return true;
    }
    return saved == original;
}

// An empty result means that reading threw BoardFormatError. A file holding the JSON value null is
// different: the optional is then filled, with a null document. Any other exception passes through
// to the caller.
std::optional<Json> parsed(const QString& path)
{
    try {
        return Board::_read(path);
    } catch (const BoardFormatError&) {
        return std::nullopt;
    }
}

// The name of the file does not matter, so a copy may be kept under any name and in any subfolder,
// and an untouched board.json counts as well. Comparing sizes first spares reading files that
// cannot match.
bool folder_holds(const QString& folder, const QByteArray& bytes)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFileInfo(path).size() == bytes.size() && read_bytes(path) == bytes)
            return true;
    }
    return false;
}

// A missing member gives a null QString, which compares equal to an empty one, so callers cannot
// tell a missing text from an empty one.
QString member_text(const Json& record, const char* key)
{
    const Json* value = member(record, key);
    return value ? qs(*value) : QString();
}

// Refused is a passing result: run_case accepts it when neither board.json nor the backup gives a
// board. Only Failed means that a rule was broken. The values also serve as QMap keys in
// mutated_boards.
enum class Outcome { Clean, Repaired, Restored, Refused, Failed };

struct Result
{
    Outcome outcome = Outcome::Failed;
    QString failure; // what went wrong, for a failed case
};

// One case: board.json holds `bytes`, and board.json.bak `backup` unless that
// is null. Opens, changes, saves twice and opens again, checking each step.
Result run_case(const QString& folder, const QByteArray& bytes, const QByteArray& backup)
{
    Result result;
    // Overwrites an outcome that was already set, so a case that opened as Clean and then lost its
    // change ends as Failed. It returns a copy of the result, which lets each check leave run_case
    // in one statement.
    const auto failed = [&result](const QString& what) {
        result.outcome = Outcome::Failed;
        result.failure = what;
        return result;
    };
    const QString file = QDir(folder).filePath(QStringLiteral("board.json"));
    QDir().mkpath(folder);
    write_bytes(file, bytes);
    if (!backup.isNull())
        write_bytes(file + QStringLiteral(".bak"), backup);
    // Both files are read before the board is opened, because later steps write to the folder.
    // What these two reads give decides below which outcome is right.
    const std::optional<Json> original = parsed(file);
    const std::optional<Json> backed_up = backup.isNull() ? std::nullopt : parsed(file + QStringLiteral(".bak"));

    std::optional<Board> board;
    // On a refusal the optional stays empty, and the checks below use that to tell refused from
    // opened. Any other std::exception fails the case, whatever the bytes were.
    try {
        board.emplace(Board::open(folder));
    } catch (const BoardFormatError&) {
        result.outcome = Outcome::Refused;
    } catch (const BoardFileError&) {
        result.outcome = Outcome::Refused;
    } catch (const std::exception& error) {
        return failed(QStringLiteral("opening threw %1: %2").arg(typeid(error).name(), QString::fromUtf8(error.what())));
    }

    // Which way opening went follows from the two files.
    if (original) {
        // If board.json parses, opening must succeed from that file alone, whatever lies beside
        // it. This holds for every JSON value, so a file with only a number in it has to open too,
        // as Repaired.
        if (!board)
            return failed(QStringLiteral("a board.json that parses was refused"));
        if (!board->recovered_from.isEmpty())
            return failed(QStringLiteral("a board.json that parses was replaced by the backup"));
        result.outcome = board->data == *original ? Outcome::Clean : Outcome::Repaired;
    } else if (backed_up && backed_up->is_object()) {
        // A backup that parses but is no object, such as a bare number, does not come here. It
        // counts as no good backup, and the last branch then expects a refusal.
        if (!board)
            return failed(QStringLiteral("a damaged board.json was refused beside a good backup"));
        if (board->recovered_from.isEmpty())
            return failed(QStringLiteral("a damaged board.json opened without the backup"));
        // Containment is enough here, not equality, because the backup may itself need repair and
        // repair may add members.
        if (!contains(board->data, *backed_up))
            return failed(QStringLiteral("the board restored from the backup is not the backup"));
        result.outcome = Outcome::Restored;
    } else if (board) {
        return failed(QStringLiteral("a damaged board.json without a good backup opened"));
    }

    // Stays empty when opening was refused. The last check then demands the input byte for byte
    // somewhere in the folder. When it is set, that copy is needed only if the saved document
    // lacks something the original held.
    std::optional<Json> saved;
    if (board) {
        try {
            // The scene is added before the list is read, so front() has an element even on a
            // board that came without scenes. In that case the first scene is the added one.
            const QString added = board->add_scene();
            const QString first = member_text(*board->iter_scenes().front(), "id");
            const QString notes_before = member_text(*board->scene(first), "notes");
            // The character outside ASCII makes the change also test that text survives the way
            // through the file's encoding.
            const QString marker = QStringLiteral("changed after opening ✓");
            board->set_notes(first, marker);
            // Saving twice makes the last check stricter: a copy of the original that outlasts
            // just one save would no longer be found.
            board->save();
            board->save();
            const Board reopened = Board::open(folder);
            // Both must be empty, so that the board just saved proves readable without help from a
            // backup or other stored data.
            if (!reopened.recovered_from.isEmpty() || !reopened.restored_missing.isEmpty())
                return failed(QStringLiteral("the saved board.json did not open by itself"));
            if (!reopened.scene(added) || !reopened.scene(first) || member_text(*reopened.scene(first), "notes") != marker)
                return failed(QStringLiteral("the saved board lost the change"));
            // Compares the file as parsed with the board as opened. A difference means that
            // opening still repairs what saving wrote, so repair would never settle.
            saved = Board::_read(file);
            if (reopened.data != *saved)
                return failed(QStringLiteral("a board.json as saved is repaired again on opening"));
            // The saved document without the change, for comparing with the original.
            Board unchanged(folder, *saved);
            // Takes the test's own change back on a copy in memory. Without this the marker would
            // stand where the original notes were, and contains() would report a loss for each
            // board whose first scene had notes.
            unchanged.delete_scene(added);
            // If the first scene is the added one, it has just been deleted and there are no notes
            // to put back.
            if (first != added)
                unchanged.set_notes(first, notes_before);
            saved = unchanged.data;
        } catch (const std::exception& error) {
            return failed(QStringLiteral("changing, saving and opening again threw %1: %2")
                              .arg(typeid(error).name(), QString::fromUtf8(error.what())));
        }
    }

    // Nothing is lost: what the saved board does not hold is still on disk as
    // it was.
    if (!(original && saved && contains(*saved, *original)) && !folder_holds(folder, bytes))
        return failed(QStringLiteral("the original bytes are gone"));
    return result;
}

// ---- Mutations -------------------------------------------------------------

const char* const PLACEHOLDER = "@@fuzz-placeholder@@";

QByteArray text_of(const Json& doc)
{
    return QByteArray::fromStdString(board_text(doc));
}

// A place in a document: the keys and positions that lead to it from the
// root, written as a JSON pointer ("/scenes/0/title") in messages.
class Path
{
public:
    // Both operators return a longer copy and leave this path as it was, so value_paths can extend
    // one parent path once for each of its children.
    Path operator/(const std::string& key) const
    {
        Path out = *this;
        out.steps_.push_back({key, 0, true});
        return out;
    }
    Path operator/(std::size_t index) const
    {
        Path out = *this;
        out.steps_.push_back({std::string(), index, false});
        return out;
    }
    // The root has no steps, so back() must not be called on it. Callers ask empty() first, as
    // huge_array does.
    bool empty() const { return steps_.empty(); }
    // The last step as pointer text: a key, or a position.
    std::string back() const { return steps_.back().is_key ? steps_.back().key : std::to_string(steps_.back().index); }
    // In a JSON pointer "~" and "/" inside a key are written "~0" and "~1", so that they cannot be
    // taken for a separator. Position 2 and then key "a/b" give "/2/a~1b". The root gives an empty
    // string.
    std::string to_string() const
    {
        std::string out;
        for (const Step& step : steps_) {
            out += '/';
            if (!step.is_key) {
                out += std::to_string(step.index);
                continue;
            }
            for (const char c : step.key) {
                if (c == '~')
                    out += "~0";
                else if (c == '/')
                    out += "~1";
                else
                    out += c;
            }
        }
        return out;
    }
    // The writable form walks with operator[], which adds a missing key to an object as null. A
    // path may therefore name a member that the document does not have yet. The reference points
    // into doc and holds only while the containers around it stay as they are.
    Json& in(Json& doc) const
    {
        Json* value = &doc;
        for (const Step& step : steps_)
            value = step.is_key ? &(*value)[step.key] : &(*value)[step.index];
        return *value;
    }
    // The read-only form uses at(), which throws for a missing key or position instead of adding
    // it.
    const Json& in(const Json& doc) const
    {
        const Json* value = &doc;
        for (const Step& step : steps_)
            value = step.is_key ? &value->at(step.key) : &value->at(step.index);
        return *value;
    }

private:
    // is_key tells which of the other two fields counts: key for a member of an object, index for
    // an element of a list.
    struct Step
    {
        std::string key;
        std::size_t index;
        bool is_key;
    };
    std::vector<Step> steps_;
};

// The document's text with the value at `at` written as `raw`.
QByteArray with_raw(const Json& doc, const Path& at, const QByteArray& raw)
{
    // The raw text may be something no Json value can hold, such as 1e400 or brackets left open.
    // So a marker string is written first and swapped in the finished text. With {"name": "x"},
    // the path /name and the raw text 1e400, the member's value in the text becomes a bare 1e400.
    Json copy = doc;
    at.in(copy) = PLACEHOLDER;
    QByteArray text = text_of(copy);
    // The quotes belong to the match, otherwise the raw text would end up inside a string. Every
    // occurrence is replaced, so the marker must not appear in a base document.
    return text.replace(QByteArray("\"") + PLACEHOLDER + '"', raw);
}

// doc is the parsed form of bytes, and paths were collected from doc. The paths hold keys and
// positions, not pointers, so they lead to the same places in a copy of doc, which is what the
// mutations change.
struct Base
{
    QString name;
    QByteArray bytes;
    Json doc;
    std::vector<Path> paths; // every value, the root first
};

// Walks the document with its own stack instead of recursion. {"a": [1]} gives the root, /a and
// /a/0. The stack holds pointers into doc, so doc must not change during the walk.
std::vector<Path> value_paths(const Json& doc)
{
    std::vector<Path> out;
    std::vector<std::pair<const Json*, Path>> stack{{&doc, Path()}};
    while (!stack.empty()) {
        // The entry is copied out, because pop_back destroys it and the pushes below may move the
        // stack's storage.
        auto [value, at] = stack.back();
        stack.pop_back();
        out.push_back(at);
        if (value->is_object())
            for (auto it = value->begin(); it != value->end(); ++it)
                stack.emplace_back(&it.value(), at / it.key());
        else if (value->is_array())
            for (std::size_t i = 0; i < value->size(); ++i)
                stack.emplace_back(&(*value)[i], at / i);
    }
    return out;
}

// Integers, unsigned integers and floating-point numbers are separate types in the JSON library
// but one class here, so that 0 becoming 2.5 is not taken for a change of type. The others are
// shifted up by one, which keeps null, whose type value is 0, apart from the numbers.
int type_class(const Json& value)
{
    if (value.is_number())
        return 0;
    return static_cast<int>(value.type()) + 1;
}

// There is always something to choose from: of the twelve values at most three, the numbers, share
// a class with the current one. The pointers lead into the local list, so the choice is returned
// as a copy.
Json other_type(const Json& current, QRandomGenerator& random)
{
    const std::vector<Json> values = {
        Json::object(), Json{{"x", 1}}, Json::array(), Json::array({1, "a", nullptr}),
        "", "swapped", 0, -7, 2.5, true, false, nullptr,
    };
    std::vector<const Json*> others;
    for (const Json& value : values)
        if (type_class(value) != type_class(current))
            others.push_back(&value);
    return *others[random.bounded(static_cast<int>(others.size()))];
}

struct Mutant
{
    QByteArray bytes;
    QString how;
};

// The pointer text of the root is empty and would leave a gap in the message.
QString where(const Path& at)
{
    const std::string text = at.to_string();
    return text.empty() ? QStringLiteral("the root") : qs(text);
}

// The list must not be empty. The result refers into it, so it must outlive the use of the result.
template <class T>
const T& pick(const std::vector<T>& from, QRandomGenerator& random)
{
    return from[random.bounded(static_cast<int>(from.size()))];
}

// Changes one to eight bytes. The same position can be drawn more than once, so the number in the
// message counts flips, not distinct bytes.
Mutant flip_bytes(const Base& base, QRandomGenerator& random)
{
    QByteArray bytes = base.bytes;
    const int flips = 1 + random.bounded(8);
    for (int i = 0; i < flips; ++i) {
        const int at = random.bounded(bytes.size());
        // The mask runs from 1 to 255 and is never 0, so each flip changes the byte it hits.
        bytes[at] = static_cast<char>(bytes[at] ^ (1 + random.bounded(255)));
    }
    return {bytes, QStringLiteral("%1 bytes flipped").arg(flips)};
}

// The size is drawn from 0 up to one less than the full length, so at least one byte goes, and a
// draw of 0 leaves an empty file.
Mutant truncate(const Base& base, QRandomGenerator& random)
{
    const int size = random.bounded(base.bytes.size());
    return {base.bytes.left(size), QStringLiteral("cut at %1 of %2").arg(size).arg(base.bytes.size())};
}

Mutant swap_type(const Base& base, QRandomGenerator& random)
{
    const Path& at = pick(base.paths, random);
    Json doc = base.doc;
    // The replacement is worked out before the assignment, since it depends on the type now at
    // that place. The path can be the root, and then the whole document becomes, for example, a
    // bare number.
    const Json value = other_type(at.in(doc), random);
    at.in(doc) = value;
    return {text_of(doc), QStringLiteral("%1 became %2").arg(where(at), qs(value.dump()))};
}

Mutant duplicate_key(const Base& base, QRandomGenerator& random)
{
    // Only objects with members qualify, because one of the members is drawn below.
    std::vector<Path> objects;
    for (const auto& at : base.paths)
        if (const Json& value = at.in(base.doc); value.is_object() && !value.empty())
            objects.push_back(at);
    const Path& at = pick(objects, random);
    const Json& object = at.in(base.doc);
    auto member = object.begin();
    std::advance(member, random.bounded(static_cast<int>(object.size())));
    const std::string key = member.key();
    // In half of the cases the repeat has the same value, which makes it harmless. In the others
    // it has a value of another type, so it matters which of the two parsing keeps.
    const Json value = random.bounded(2) ? member.value() : other_type(member.value(), random);
    const bool before = random.bounded(2);
    // A Json object cannot hold one key twice, so the repeat goes in under the marker and gets its
    // real name only in the text. With {"id": "s1"}, the value 7 and the repeat added last, the
    // text ends up with "id": "s1" followed by "id": 7.
    Json rebuilt = Json::object();
    if (before)
        rebuilt[PLACEHOLDER] = value;
    for (auto it = object.begin(); it != object.end(); ++it)
        rebuilt[it.key()] = it.value();
    if (!before)
        rebuilt[PLACEHOLDER] = value;
    Json doc = base.doc;
    at.in(doc) = rebuilt;
    QByteArray text = text_of(doc);
    // dump() writes the key with its quotes and escapes, so a key that contains a quote still
    // gives valid JSON.
    text.replace(QByteArray("\"") + PLACEHOLDER + '"', QByteArray::fromStdString(Json(key).dump()));
    return {text, QStringLiteral("%1 of %2 repeated %3 with %4")
                      .arg(qs(key), where(at), before ? QStringLiteral("before") : QStringLiteral("after"),
                           qs(value.dump()))};
}

Mutant deep_nesting(const Base& base, QRandomGenerator& random)
{
    // Form 0 nests arrays, form 1 nests objects, and form 2 nests scene parts, which look like
    // real board content instead of foreign data.
    const int form = random.bounded(3);
    if (form == 2) {
        // A chain of parts inside parts, each level two levels of JSON.
        const int levels = 200 + random.bounded(1900);
        // The chain has 200 to 2099 parts. Each adds an object and its list of children, and the
        // board and its scenes list add two more levels: 1999 parts make 4000 levels, the depth
        // that special_inputs also tries. The chain thus ends on either side of that mark.
        QByteArray chain;
        for (int i = 0; i < levels; ++i)
            chain += "{\"id\": \"n" + QByteArray::number(i) + "\", \"notes\": \"level\", \"children\": [";
        chain += QByteArray("]}").repeated(levels);
        return {with_raw(base.doc, Path() / "scenes", "[" + chain + "]"),
                QStringLiteral("/scenes a chain of %1 parts").arg(levels)};
    }
    const Path& at = pick(base.paths, random);
    // Mostly around the depth that opening refuses, some far beyond it.
    const int levels = random.bounded(3) ? 3000 + random.bounded(2000) : 5000 + random.bounded(20000);
    // One in four is left without its closing brackets, so the document is not valid JSON at any
    // depth.
    const bool closed = random.bounded(4) != 0;
    const QByteArray open = form == 0 ? "[" : "{\"a\":";
    const QByteArray close = form == 0 ? "]" : "}";
    // An array may be empty at the innermost level, but an object needs a value after its key,
    // hence the 1. Two levels give [[]] or {"a":{"a":1}}.
    const QByteArray raw = open.repeated(levels) + (form == 0 ? "" : "1") + (closed ? close.repeated(levels) : "");
    return {with_raw(base.doc, at, raw), QStringLiteral("%1 nested %2 levels of %3%4")
                                              .arg(where(at))
                                              .arg(levels)
                                              .arg(QString::fromLatin1(open), closed ? "" : " left open")};
}

Mutant huge_array(const Base& base, QRandomGenerator& random)
{
    // /unsorted is always in the list, so there is something to pick even if no scene has
    // pictures. The top-level /pictures is left out because it is the registry of records, not a
    // list of ids.
    std::vector<Path> lists{Path() / "unsorted"};
    for (const auto& at : base.paths)
        if (!at.empty() && at.back() == "pictures" && at.to_string() != "/pictures")
            lists.push_back(at);
    const Path& at = pick(lists, random);
    std::vector<std::string> registered;
    if (const Json* registry = member(base.doc, "pictures"); registry && registry->is_object())
        for (auto it = registry->begin(); it != registry->end(); ++it)
            registered.push_back(it.key());
    // The third form repeats registered ids and needs at least one. Without any, only the first
    // two forms are drawn, which also keeps the modulo below from dividing by zero.
    const int form = random.bounded(registered.empty() ? 2 : 3);
    constexpr int COUNT = 200000;
    QByteArray raw = "[";
    raw.reserve(COUNT * 12);
    for (int i = 0; i < COUNT; ++i) {
        if (i)
            raw += ',';
        // Form 0 gives entries of the wrong type, form 1 ids that no record has, and form 2 valid
        // ids repeated: with p1 and p2 registered the list runs p1, p2, p1 and so on.
        if (form == 0)
            raw += QByteArray::number(i);
        else if (form == 1)
            raw += "\"x" + QByteArray::number(i) + '"';
        else
            raw += '"' + QByteArray::fromStdString(registered[static_cast<std::size_t>(i) % registered.size()]) + '"';
    }
    raw += ']';
    // The order must match the numbers of the forms above.
    const char* const forms[] = {"numbers", "unknown ids", "registered ids over and over"};
    return {with_raw(base.doc, at, raw), QStringLiteral("%1 holds %2 %3").arg(where(at)).arg(COUNT).arg(forms[form])};
}

Mutant special_value(const Base& base, QRandomGenerator& random)
{
    // Kept as text because a Json value could not carry most of them: numbers outside the range of
    // a double or of 64-bit integers, and escapes for half a surrogate pair. The JSON grammar
    // admits them all, so it is up to the reader whether they are refused or folded into something
    // else.
    static const std::vector<QByteArray> values = {
        "1e400", "-1e400", "-0", "-0.0", "1e-400", "123456789012345678901234567890",
        "-123456789012345678901234567890", "18446744073709551616", "9223372036854775807",
        "-9223372036854775809", "\"\\ud800\"", "\"a\\udc00b\"", "\"\\u0000\"",
    };
    const Path& at = pick(base.paths, random);
    const QByteArray& value = pick(values, random);
    return {with_raw(base.doc, at, value), QStringLiteral("%1 became %2").arg(where(at), QString::fromLatin1(value))};
}

Mutant special_file(const Base& base, QRandomGenerator& random)
{
    switch (random.bounded(5)) {
    case 0:
        return {"\xEF\xBB\xBF" + base.bytes, QStringLiteral("a BOM first")};
    case 1:
        return {QByteArray(""), QStringLiteral("empty")};
    case 2:
        return {QByteArray(" \n\t\r\n ").repeated(1 + random.bounded(3)), QStringLiteral("only white space")};
    case 3: {
        QByteArray bytes = base.bytes;
        // The added one lets the NUL byte land after the last byte as well.
        const int at = random.bounded(bytes.size() + 1);
        bytes.insert(at, '\0');
        return {bytes, QStringLiteral("a NUL byte at %1").arg(at)};
    }
    default:
        return {QByteArray("\xEF\xBB\xBF"), QStringLiteral("only a BOM")};
    }
}

// The weight is relative to the sum over KINDS. A new mutation needs only a function with this
// signature and a row in the table.
struct Kind
{
    const char* name;
    Mutant (*mutate)(const Base&, QRandomGenerator&);
    int weight;
    // Takes a good part of a second (a deep document that opens is saved
    // indented, which makes the file grow with the square of the depth), so
    // it is rarer and opened once only, with or without a backup.
    bool costly;
};

// The weights add up to 98, so each of the two costly kinds comes up about 30 times in 3000 cases.
const Kind KINDS[] = {
    {"flipped bytes", flip_bytes, 20, false},   {"truncated", truncate, 15, false},
    {"swapped type", swap_type, 25, false},     {"duplicated key", duplicate_key, 12, false},
    {"deep nesting", deep_nesting, 1, true},    {"huge array", huge_array, 1, true},
    {"special value", special_value, 14, false}, {"special file", special_file, 10, false},
};

// Takes the weights off the roll one after the other. A roll of 36 passes flipped bytes (36 - 20 =
// 16) and truncated (16 - 15 = 1) and lands in swapped type, since 1 is below 25. The roll is
// below the total, so the loop always finds a kind.
const Kind& pick_kind(QRandomGenerator& random)
{
    int total = 0;
    for (const Kind& kind : KINDS)
        total += kind.weight;
    int roll = random.bounded(total);
    for (const Kind& kind : KINDS) {
        if (roll < kind.weight)
            return kind;
        roll -= kind.weight;
    }
    return KINDS[0];
}

// ---- Fixtures --------------------------------------------------------------

// A board written by hand, with members the program does not know.
const char* const HAND_WRITTEN = R"({
  "version": 1, "name": "Hand ✓", "created": 1700000000.25, "editor": {"zoom": 1.5, "open": [1, 2]},
  "scenes": [
    {"id": "s1", "title": "One", "main": "p1", "notes": "n", "prompt": "", "mood": "dark",
     "slots": {"characters": ["p2"], "props": []}, "pictures": ["p1"],
     "children": [{"id": "s1a", "title": "", "notes": "part", "children": [], "pictures": [], "extra": [null]}]},
    {"id": "s2", "title": "Two", "children": []}
  ],
  "pictures": {"p1": {"path": "/pics/one.png", "name": "one", "added": 1.5, "rating": 4},
               "p2": {"path": "/pics/two.jpg", "name": "two"}},
  "unsorted": [],
  "library": {"characters": ["p2"], "props": []},
  "library_tabs": [{"key": "characters", "title": "Characters", "color": "red"}, {"key": "props", "title": "Props"}],
  "zz_last": {"a": {"b": {"c": []}}}
})";

// The bytes must be valid JSON, or parse throws. The paths are collected last because they come
// from the parsed document.
Base base_of(const QString& name, const QByteArray& bytes)
{
    Base base;
    base.name = name;
    base.bytes = bytes;
    base.doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    base.paths = value_paths(base.doc);
    return base;
}

// Reads the file back from the disk, so that the base is exactly what saving wrote.
QByteArray saved_bytes(Board& board)
{
    board.save();
    return read_bytes(board.path());
}

} // namespace

// Lets addColumn and QFETCH carry an Outcome. The macro has to stand at global scope, after the
// enum and before its first use as test data.
Q_DECLARE_METATYPE(Outcome)

class TestFuzzOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Filled in initTestCase, which Qt Test runs before the data functions and the tests that read
    // it. After that it is only read.
    std::vector<Base> m_bases;

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        const QDir root(m_fixtures.path());
        QStringList pictures;
        for (const char* name : {"a.png", "b.jpg", "c.webp", "d.gif", "e.png"}) {
            pictures << root.filePath(QStringLiteral("pictures/%1").arg(QLatin1String(name)));
            write_bytes(pictures.last(), "not really a picture");
        }

        // Scenes with parts and parts of parts, pictures in every kind of
        // container, notes, and an area of the board's own.
        Board built(root.filePath(QStringLiteral("built")));
        const QString one = built.add_scene(3);
        const QString two = built.add_scene(1);
        const QString part = built.add_subscene(one, true);
        const QString inner = built.add_subscene(part, true);
        built.set_title(one, QStringLiteral("Opening ✓"));
        // Line break, quotes, backslash and tab all have to be escaped in JSON, so the base bytes
        // contain escapes for the mutations to damage.
        built.set_notes(one, QStringLiteral("line one\nline two \"quoted\" \\ tab\t"));
        built.set_notes(inner, QStringLiteral("deep"));
        built.set_prompt(two, QStringLiteral("a prompt"));
        const QString props = built.add_category(QStringLiteral("Props"));
        // The first picture goes into three containers, here, in the inner part and in the props
        // area, so the base also covers one file used in several places.
        built.add_files(QStringLiteral("unsorted"), {pictures[0], pictures[1]});
        built.add_files(QStringLiteral("scene:") + one, {pictures[2]});
        built.add_files(QStringLiteral("scene:") + inner, {pictures[0]});
        built.add_files(QStringLiteral("slot:%1:%2").arg(two, props), {pictures[3]});
        built.add_files(QStringLiteral("library:backgrounds"), {pictures[4]});
        built.add_files(QStringLiteral("library:") + props, {pictures[0]});
        built.set_main(two, built.container_ids(QStringLiteral("unsorted")).value(1));
        // This base must stay the first: special_inputs takes m_bases.front() as its board and as
        // its good backup.
        m_bases.push_back(base_of(QStringLiteral("built"), saved_bytes(built)));

        // Nothing has made this folder before, and save() is not called, so these bytes are what
        // opening itself writes for a new board.
        Board fresh = Board::open(root.filePath(QStringLiteral("fresh")));
        m_bases.push_back(base_of(QStringLiteral("fresh"), read_bytes(fresh.path())));

        m_bases.push_back(base_of(QStringLiteral("hand-written"), HAND_WRITTEN));
    }

    // The bases themselves: what the program saved opens as it is, and all
    // of them take a change.
    void bases_data()
    {
        // The hand-written board is expected to come out as Repaired, the other two as Clean. The
        // row is recognised by its name, so renaming that base changes what is expected of it.
        QTest::addColumn<int>("index");
        QTest::addColumn<Outcome>("outcome");
        for (int i = 0; i < static_cast<int>(m_bases.size()); ++i)
            QTest::newRow(qPrintable(m_bases[static_cast<std::size_t>(i)].name))
                << i << (m_bases[static_cast<std::size_t>(i)].name == QLatin1String("hand-written") ? Outcome::Repaired : Outcome::Clean);
    }
    void bases()
    {
        QFETCH(int, index);
        QFETCH(Outcome, outcome);
        QTemporaryDir dir(case_root());
        // The null QByteArray means that no backup file is written. An empty one that is not null
        // would write an empty backup.
        const Result result = run_case(dir.filePath(QStringLiteral("board")), m_bases[static_cast<std::size_t>(index)].bytes, QByteArray());
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QCOMPARE(result.outcome, outcome);
    }

    // The inputs named above, each once, with and without a good backup.
    void special_inputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("backup");
        const QByteArray board = m_bases.front().bytes;
        // The raw text is taken as a C string and ends at its first NUL byte. The rows with real
        // NUL bytes are therefore put together without this helper.
        const auto value = [](const char* raw) {
            return QByteArray(R"({"name": "x", "scenes": [{"id": "s1", "title": "t"}], "extra": )") + raw + "}";
        };
        const std::pair<const char*, QByteArray> rows[] = {
            {"empty", QByteArray("")},
            {"white space", QByteArray(" \n\t\r\n")},
            {"BOM and a board", "\xEF\xBB\xBF" + board},
            {"only a BOM", QByteArray("\xEF\xBB\xBF")},
            {"NUL byte inside", board.left(board.size() / 2) + QByteArray(1, '\0') + board.mid(board.size() / 2)},
            {"NUL byte at the end", board + QByteArray(1, '\0')},
            {"1e400", value("1e400")},
            {"-1e400", value("-1e400")},
            {"-0", value("-0")},
            {"1e-400", value("1e-400")},
            {"beyond 64 bits", value("123456789012345678901234567890")},
            {"lone high surrogate", value(R"("\ud800")")},
            {"lone low surrogate", value(R"("a\udc00b")")},
            {"escaped NUL", value(R"("a\u0000b")")},
            // The board itself is the first level.
            {"4000 levels", value(QByteArray("[").repeated(3999) + QByteArray("]").repeated(3999))},
            {"4001 levels", value(QByteArray("[").repeated(4000) + QByteArray("]").repeated(4000))},
            {"deep and open", value(QByteArray("{\"a\":").repeated(20000))},
        };
        // The rows carry no expected outcome. run_case derives it from whether the bytes and the
        // backup parse.
        for (const auto& [name, bytes] : rows) {
            QTest::addRow("%s, no backup", name) << bytes << false;
            QTest::addRow("%s, backup", name) << bytes << true;
        }
    }
    void special_inputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, backup);
        QTemporaryDir dir(case_root());
        const Result result = run_case(dir.filePath(QStringLiteral("board")), bytes, backup ? m_bases.front().bytes : QByteArray());
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    }

    // The smallest boards on which repairing or saving drops something the
    // file held: the original bytes must then stay beside the board.
    void dropped_content_stays_on_disk_data()
    {
        // Each row must make contains() false in run_case, or the search for the original bytes is
        // never needed. For {"scenes": 5} that is so unless the saved document still has 5 under
        // scenes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a scene's parts as an object") << QByteArray(R"({"scenes": [{"id": "s1", "children": {"a": 1}}]})");
        QTest::newRow("the scenes as a number") << QByteArray(R"({"scenes": 5})");
        QTest::newRow("a title as a number") << QByteArray(R"({"scenes": [{"id": "s1", "title": 7}]})");
        QTest::newRow("a scene id as a number") << QByteArray(R"({"scenes": [{"id": 7}]})");
        QTest::newRow("two scenes with one id") << QByteArray(R"({"scenes": [{"id": "s1"}, {"id": "s1"}]})");
        QTest::newRow("a list holding a list") << QByteArray(R"({"unsorted": [[]]})");
        QTest::newRow("an id nothing registers") << QByteArray(R"({"unsorted": ["nobody"]})");
        QTest::newRow("an id listed twice")
            << QByteArray(R"({"pictures": {"p": {"path": "/p.png", "name": "p"}}, "unsorted": ["p", "p"]})");
        QTest::newRow("a picture record without a path") << QByteArray(R"({"pictures": {"p": {"name": "p"}}})");
        QTest::newRow("a picture nothing refers to")
            << QByteArray(R"({"pictures": {"p": {"path": "/p.png", "name": "p"}}, "unsorted": []})");
        QTest::newRow("an area record without a key") << QByteArray(R"({"library_tabs": [{"title": "T"}]})");
    }
    void dropped_content_stays_on_disk()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir(case_root());
        const Result result = run_case(dir.filePath(QStringLiteral("board")), bytes, QByteArray());
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    }

    // Values that parsing folds into others, so that no document can show the
    // loss: the first of two members with one name, and numbers a double
    // cannot hold. What the file said stays on disk: in the saved board.json
    // or in a file with the original bytes.
    void folded_values_stay_on_disk_data()
    {
        // The second column is the piece of text that parsing loses. With mood given as dark and
        // then light, both the original and the saved document show only light, so comparing them
        // finds nothing missing and run_case is content.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("a member given twice")
            << QByteArray(R"({"name": "x", "mood": "dark", "mood": "light"})") << QByteArray(R"("dark")");
        QTest::newRow("an integer beyond 64 bits")
            << QByteArray(R"({"name": "x", "count": 123456789012345678901234567890})")
            << QByteArray("123456789012345678901234567890");
        QTest::newRow("2 to the 64th")
            << QByteArray(R"({"name": "x", "count": 18446744073709551616})") << QByteArray("18446744073709551616");
        QTest::newRow("below the smallest double") << QByteArray(R"({"name": "x", "tiny": 1e-400})") << QByteArray("1e-400");
    }
    void folded_values_stay_on_disk()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, kept);
        QTemporaryDir dir(case_root());
        const QString folder = dir.filePath(QStringLiteral("board"));
        const Result result = run_case(folder, bytes, QByteArray());
        // A failure about lost bytes is let through, because the next check judges that loss
        // itself and also accepts the text in the saved board.json. The words must match the
        // message in run_case, so change both together.
        QVERIFY2(result.outcome != Outcome::Failed || result.failure.contains(QLatin1String("bytes are gone")),
                 qPrintable(result.failure));
        QVERIFY2(read_bytes(QDir(folder).filePath(QStringLiteral("board.json"))).contains(kept)
                     || folder_holds(folder, bytes),
                 qPrintable(QStringLiteral("%1 is gone").arg(QString::fromUtf8(kept))));
    }

    void mutated_boards()
    {
        // A new seed for each run covers new ground over time. The environment variable replaces
        // it to repeat a run.
        quint32 seed = QRandomGenerator::global()->generate();
        if (const QByteArray forced = qgetenv("PLOTMERE_FUZZ_SEED"); !forced.isEmpty())
            seed = forced.toUInt();
        int cases = 3000;
        if (const QByteArray forced = qgetenv("PLOTMERE_FUZZ_CASES"); !forced.isEmpty())
            cases = forced.toInt();
        QTemporaryDir dir(case_root());
        QVERIFY(dir.isValid());
        // Printed before the first case, so that the seed and the folder are known even if a case
        // brings the process down.
        qInfo("seed %u, %d cases (set PLOTMERE_FUZZ_SEED and PLOTMERE_FUZZ_CASES to repeat or change); "
              "a case that crashes or hangs leaves its files in %s",
              seed, cases, qPrintable(dir.path()));
        // Every random choice in the loop and in the mutations draws from this one generator.
        // Adding, removing or reordering a draw changes which cases a seed stands for.
        QRandomGenerator random(seed);

        // A case that takes long is no failure, but the whole run stays within
        // a minute even in a slow (sanitizer) build.
        constexpr qint64 BUDGET_MS = 60000;
        QElapsedTimer clock;
        clock.start();

        QMap<Outcome, int> outcomes;
        // The smallest failing input of each mutation kind and failure.
        struct Example
        {
            int count = 0;
            Mutant mutant;
            QString base;
            bool backup = false;
        };
        // The key joins the mutation kind and the failure text, so a thousand cases of one problem
        // make one entry.
        QMap<QString, Example> failures;
        int done = 0;
        int openings = 0;
        // The clock is looked at between cases only, so one that has begun is finished. Running
        // out of time cuts off the tail and leaves the earlier cases the same.
        for (; done < cases && clock.elapsed() < BUDGET_MS; ++done) {
            const Base& base = pick(m_bases, random);
            const Kind& kind = pick_kind(random);
            const Mutant mutant = kind.mutate(base, random);
            // Beside it: no backup, and then the base as it was or now and
            // then a damaged one.
            const int first = kind.costly ? random.bounded(2) : 0;
            const int last = kind.costly ? first : 1;
            for (int beside = first; beside <= last; ++beside) {
                QByteArray backup;
                // Four times in five the backup is the whole base, otherwise a piece cut short at
                // random, possibly to nothing.
                if (beside == 1)
                    backup = random.bounded(5) ? base.bytes : base.bytes.left(random.bounded(base.bytes.size()));
                const QString folder = dir.filePath(QString::number(done));
                const Result result = run_case(folder, mutant.bytes, backup);
                ++openings;
                ++outcomes[result.outcome];
                if (result.outcome == Outcome::Failed) {
                    Example& example = failures[QStringLiteral("%1: %2").arg(QLatin1String(kind.name), result.failure)];
                    // The count goes up before the comparison and is carried into the replacement.
                    // Failing inputs of 50, 80 and 30 bytes leave the one with 30 bytes and a
                    // count of 3.
                    if (++example.count == 1 || mutant.bytes.size() < example.mutant.bytes.size())
                        example = {example.count, mutant, base.name, beside == 1};
                }
                // Both runs of a mutant use the same folder name, so the first must be cleared
                // away. Otherwise its files could serve the second as a backup or as the kept copy
                // of the original bytes.
                QDir(folder).removeRecursively();
            }
        }

        qInfo("%d cases%s, %d openings in %lld ms: %d opened clean, %d repaired, %d restored from backup, %d refused, "
              "%d failed",
              done, done < cases ? " (time budget spent)" : "", openings, static_cast<long long>(clock.elapsed()),
              outcomes[Outcome::Clean], outcomes[Outcome::Repaired], outcomes[Outcome::Restored],
              outcomes[Outcome::Refused], outcomes[Outcome::Failed]);
        // These files go below the current directory, because the temporary folder is deleted at
        // the end of the test. Numbering starts at 0 in each run and overwrites files of the same
        // number from before.
        QDir().mkpath(QStringLiteral("fuzz-failures"));
        int n = 0;
        for (auto it = failures.cbegin(); it != failures.cend(); ++it, ++n) {
            const QString kept = QDir::current().absoluteFilePath(QStringLiteral("fuzz-failures/%1.json").arg(n));
            write_bytes(kept, it->mutant.bytes);
            qWarning("%d x %s; smallest: %s (%s, %lld bytes, %s backup), kept in %s", it->count, qPrintable(it.key()),
                     qPrintable(it->mutant.how), qPrintable(it->base), static_cast<long long>(it->mutant.bytes.size()),
                     it->backup ? "with a" : "no", qPrintable(kept));
        }
        // The test fails only here, after all cases have run, so that one run reports every kind
        // of failure. firstKey() must not be called on an empty map, hence the condition inside
        // the message.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.isEmpty() ? QString() : failures.firstKey()));
    }
};

// Starts a QCoreApplication without a GUI, so the test needs no display. The class with Q_OBJECT
// is defined in a source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestFuzzOpen)
#include "test_fuzz_open.moc"
