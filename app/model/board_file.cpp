// The document's helpers, the Board object, and how a board folder is read,
// restored and written.

#include "model/board.h"
#include "model/fileops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <chrono>
#include <filesystem>

BoardFormatError::BoardFormatError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

BoardFileError::BoardFileError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

BoardConflict::BoardConflict(const QString& file, const QString& ours_)
    : BoardFileError(QStringLiteral("%1 was changed by another window, program or computer; this board was saved as %2")
                         .arg(file, ours_)),
      ours(ours_)
{
}

namespace {

qint64 modified_ns(const QString& path)
{
    std::error_code ec;
#ifdef Q_OS_WIN
    const auto when = std::filesystem::last_write_time(std::filesystem::path(path.toStdWString()), ec);
#else
    const auto when = std::filesystem::last_write_time(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
#endif
    return ec ? 0 : static_cast<qint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
}

std::size_t hash_bytes(const char* data, std::size_t size)
{
    return qHash(QByteArrayView(data, static_cast<qsizetype>(size)));
}

} // namespace

FileStamp FileStamp::of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return {bytes.size(), modified_ns(path), hash_bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
}

BoardFolderGone::BoardFolderGone(const QString& folder)
    : BoardFileError(QStringLiteral("The board folder %1 no longer exists: it was moved, renamed or deleted").arg(folder))
{
}

namespace {

// Deeper documents are refused as damaged: copying and writing a JSON tree
// recurses once per level, and a hostile file must not exhaust the stack.
constexpr int MAX_NESTING = 4000;

double now_seconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString parser_message(const char* what)
{
    // The library prefixes its messages with "[json.exception.parse_error.101] ".
    QString text = QString::fromUtf8(what);
    if (text.startsWith(QLatin1Char('['))) {
        const auto close = text.indexOf(QLatin1String("] "));
        if (close > 0)
            text = text.mid(close + 2);
    }
    return text;
}

// Numbers that a double would change (integers beyond 64 bits, 1e-400, -0,
// more digits than a double holds) are kept as the text the file had, so that
// a board written by another tool comes back as it was. The program reads no
// such number itself; they ride along in a binary value of this subtype, which
// JSON text never produces otherwise.
constexpr std::uint8_t NUMBER_TEXT = 78;

Json number_text(const std::string& raw)
{
    return Json::binary(Json::binary_t::container_type(raw.begin(), raw.end()), NUMBER_TEXT);
}

bool is_number_text(const Json& value)
{
    if (!value.is_binary())
        return false;
    const auto& bytes = value.get_binary();
    return bytes.has_subtype() && bytes.subtype() == NUMBER_TEXT;
}

// Whether writing the double back would not give the number the text meant.
bool double_loses(double value, const std::string& raw)
{
    if (raw.find_first_of(".eE") == std::string::npos)
        return true; // integer syntax that did not fit 64 bits
    int significant = 0;
    bool nonzero = false;
    for (const char c : raw) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            nonzero = true;
        if (c >= '0' && c <= '9' && nonzero)
            ++significant;
    }
    return significant > 17 || (value == 0.0 && nonzero);
}

// The positions, among all numbers of the text in order, of those written as
// "-0": the parser hands them over as a plain 0. A file without "-0" in it is
// not scanned.
std::vector<std::size_t> negative_zeros(const char* begin, const char* end)
{
    std::vector<std::size_t> out;
    if (std::string_view(begin, static_cast<std::size_t>(end - begin)).find("-0") == std::string_view::npos)
        return out;
    std::size_t ordinal = 0;
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (c == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\')
                    ++p;
            ++p;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const char* start = p;
            while (p < end && (*p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E' || (*p >= '0' && *p <= '9')))
                ++p;
            if (p - start == 2 && start[0] == '-' && start[1] == '0')
                out.push_back(ordinal);
            ++ordinal;
        } else {
            ++p;
        }
    }
    return out;
}

// Builds the document through the parser's public event interface: values go
// into the document's own object type as they arrive, documents nested too
// deeply are refused, and numbers a double would change keep their text.
class DocumentBuilder final : public nlohmann::json_sax<Json>
{
public:
    DocumentBuilder(Json& root, std::vector<std::size_t> negative_zeros)
        : root_(root), negative_zeros_(std::move(negative_zeros))
    {
    }

    bool null() override
    {
        put(Json(nullptr));
        return true;
    }
    bool boolean(bool value) override
    {
        put(Json(value));
        return true;
    }
    bool number_integer(number_integer_t value) override
    {
        if (value == 0 && next_zero_ < negative_zeros_.size() && negative_zeros_[next_zero_] == numbers_) {
            ++next_zero_;
            put(number_text("-0"));
        } else {
            put(Json(value));
        }
        ++numbers_;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        put(Json(value));
        ++numbers_;
        return true;
    }
    bool number_float(number_float_t value, const string_t& raw) override
    {
        put(double_loses(value, raw) ? number_text(raw) : Json(value));
        ++numbers_;
        return true;
    }
    bool string(string_t& value) override
    {
        put(Json(std::move(value)));
        return true;
    }
    bool binary(binary_t& value) override
    {
        put(Json(std::move(value)));
        return true;
    }
    bool start_object(std::size_t) override
    {
        enter(Json::object());
        return true;
    }
    bool key(string_t& name) override
    {
        // A key given twice keeps its first place and its last value, as the
        // library's own builder does; the first value is noted as lost.
        Json& into = *open_.back();
        const std::size_t before = into.size();
        slot_ = &into[name];
        if (into.size() == before && doubled_.size() < 100)
            doubled_ << QString::fromStdString(name);
        return true;
    }
    const QStringList& doubled() const { return doubled_; }
    bool end_object() override
    {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        enter(Json::array());
        return true;
    }
    bool end_array() override
    {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) override
    {
        throw BoardFormatError(parser_message(error.what()));
    }

private:
    Json* put(Json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& into = *open_.back();
        if (into.is_array()) {
            into.push_back(std::move(value));
            return &into.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    void enter(Json&& container)
    {
        if (open_.size() >= static_cast<std::size_t>(MAX_NESTING))
            throw BoardFormatError(QStringLiteral("the file is nested more than %1 levels deep").arg(MAX_NESTING));
        open_.push_back(put(std::move(container)));
    }

    Json& root_;
    std::vector<Json*> open_;
    Json* slot_ = nullptr;
    std::vector<std::size_t> negative_zeros_;
    std::size_t next_zero_ = 0;
    std::size_t numbers_ = 0;
    QStringList doubled_;
};


// Appends to a byte buffer that grows by doubling; cheaper per call than
// std::string's own appends, which matters at millions of small pieces.
class Out
{
public:
    explicit Out(std::size_t expected) { buffer_.resize(std::max<std::size_t>(expected, 4096)); }

    void put(char c)
    {
        room(1);
        buffer_[size_++] = c;
    }
    void put(const char* text, std::size_t n)
    {
        room(n);
        std::memcpy(buffer_.data() + size_, text, n);
        size_ += n;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void spaces(std::size_t n)
    {
        room(n);
        std::memset(buffer_.data() + size_, ' ', n);
        size_ += n;
    }
    std::string take()
    {
        buffer_.resize(size_);
        return std::move(buffer_);
    }

private:
    void room(std::size_t n)
    {
        if (size_ + n > buffer_.size())
            buffer_.resize(std::max(buffer_.size() * 2, size_ + n));
    }

    std::string buffer_;
    std::size_t size_ = 0;
};

void write_string(const std::string& text, Out& out)
{
    out.put('"');
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.put(data + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out.put("\\\"", 2); break;
        case '\\': out.put("\\\\", 2); break;
        case '\b': out.put("\\b", 2); break;
        case '\f': out.put("\\f", 2); break;
        case '\n': out.put("\\n", 2); break;
        case '\r': out.put("\\r", 2); break;
        case '\t': out.put("\\t", 2); break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.put(escaped, 6);
        }
        }
    }
    out.put(data + plain, n - plain);
    out.put('"');
}

// The board file's layout: what the JSON library writes with an indent of one
// space and characters outside ASCII as they are, written here in one pass
// into a buffer reserved up front, which the library's writer cannot do.
void write_value(const Json& value, int depth, Out& out)
{
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out.put("{}", 2);
            return;
        }
        out.put("{\n", 2);
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out.put(",\n", 2);
            first = false;
            out.spaces(static_cast<std::size_t>(depth + 1));
            write_string(it.key(), out);
            out.put(": ", 2);
            write_value(it.value(), depth + 1, out);
        }
        out.put('\n');
        out.spaces(static_cast<std::size_t>(depth));
        out.put('}');
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out.put("[]", 2);
            return;
        }
        out.put("[\n", 2);
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out.put(",\n", 2);
            first = false;
            out.spaces(static_cast<std::size_t>(depth + 1));
            write_value(element, depth + 1, out);
        }
        out.put('\n');
        out.spaces(static_cast<std::size_t>(depth));
        out.put(']');
        return;
    }
    case Json::value_t::string:
        write_string(value.get_ref<const std::string&>(), out);
        return;
    case Json::value_t::null:
        out.put("null", 4);
        return;
    case Json::value_t::boolean:
        out.put(value.get<bool>() ? "true" : "false");
        return;
    case Json::value_t::number_integer:
        out.put(std::to_string(value.get<std::int64_t>()).c_str());
        return;
    case Json::value_t::number_unsigned:
        out.put(std::to_string(value.get<std::uint64_t>()).c_str());
        return;
    case Json::value_t::number_float: {
        // The library's own shortest round-trip form, as its writer uses it.
        const double x = value.get<double>();
        if (!std::isfinite(x)) {
            out.put("null", 4);
            return;
        }
        char digits[64];
        const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, x);
        out.put(digits, static_cast<std::size_t>(end - digits));
        return;
    }
    case Json::value_t::binary:
        if (is_number_text(value)) {
            const auto& bytes = value.get_binary();
            out.put(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return;
        }
        out.put("null", 4);
        return;
    default:
        out.put("null", 4);
        return;
    }
}

QString last_component(const QString& folder)
{
    return QFileInfo(folder).fileName();
}

} // namespace

std::string board_text(const Json& document, std::size_t expected)
{
    Out out(expected + expected / 8);
    write_value(document, 0, out);
    return out.take();
}

QString new_id()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

namespace {

// Position of the dot that starts the extension of a file name, or -1.
qsizetype ext_dot(const QString& name)
{
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('.'))
        ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < first ? -1 : dot;
}

} // namespace

QString file_ext(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = ext_dot(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString file_stem(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = ext_dot(name);
    return dot < 0 ? name : name.left(dot);
}

bool is_image(const QString& path)
{
    return IMAGE_EXTS.contains(file_ext(path).toLower());
}

QString letters(int i)
{
    QString out;
    long long n = static_cast<long long>(i) + 1;
    while (n > 0) {
        const long long r = (n - 1) % 26;
        out.prepend(QChar(static_cast<char16_t>(u'a' + r)));
        n = (n - 1) / 26;
    }
    return out;
}

QString safe_name(const QString& text, int limit)
{
    std::u32string s = text.toStdU32String();
    for (char32_t& c : s) {
        if (c < 0x20 || c == U'<' || c == U'>' || c == U':' || c == U'"' || c == U'/' || c == U'\\'
            || c == U'|' || c == U'?' || c == U'*')
            c = U'_';
    }
    const auto trimmed = [](char32_t c) { return c == U' ' || c == U'.'; };
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && trimmed(s[a]))
        ++a;
    while (b > a && trimmed(s[b - 1]))
        --b;
    s = s.substr(a, b - a);
    if (s.empty())
        s = U"untitled";
    if (limit >= 0 && s.size() > static_cast<std::size_t>(limit))
        s.resize(static_cast<std::size_t>(limit));
    return QString::fromStdU32String(s);
}

Json new_scene(const QString& title)
{
    Json scene = Json::object();
    scene["id"] = ss(new_id());
    scene["title"] = ss(title);
    scene["main"] = nullptr;
    scene["notes"] = "";
    scene["prompt"] = "";
    scene["slots"] = Json::object();
    scene["pictures"] = Json::array();
    scene["children"] = Json::array();
    return scene;
}

Json empty_board(const QString& name)
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["name"] = ss(name);
    doc["created"] = now_seconds();
    Json scenes = Json::array();
    for (int s = 0; s < 2; ++s) {
        Json scene = new_scene();
        for (int p = 0; p < DEFAULT_SUBSCENES; ++p)
            scene["children"].push_back(new_scene());
        scenes.push_back(std::move(scene));
    }
    doc["scenes"] = std::move(scenes);
    doc["pictures"] = Json::object();
    doc["unsorted"] = Json::array();
    Json library = Json::object();
    Json tabs = Json::array();
    for (const auto& [key, title] : CATEGORIES) {
        library[ss(key)] = Json::array();
        Json tab = Json::object();
        tab["key"] = ss(key);
        tab["title"] = ss(title);
        tabs.push_back(std::move(tab));
    }
    doc["library"] = std::move(library);
    doc["library_tabs"] = std::move(tabs);
    return doc;
}

Board::Board(const QString& folder_)
    : folder(QDir::cleanPath(QFileInfo(folder_).absoluteFilePath()))
{
    data = empty_board(_folder_name());
}

Board::Board(const QString& folder_, Json document)
    : folder(QDir::cleanPath(QFileInfo(folder_).absoluteFilePath())), data(std::move(document))
{
}

QString Board::path() const
{
    return QDir(folder).filePath(QStringLiteral("board.json"));
}

QString Board::media_dir() const
{
    return QDir(folder).filePath(QStringLiteral("media"));
}

QString Board::_folder_name() const
{
    return last_component(folder);
}

QString Board::name() const
{
    const Json* value = member(data, "name");
    const QString stored = value ? qs(*value) : QString();
    return stored.isEmpty() ? _folder_name() : stored;
}

Board Board::open(const QString& folder)
{
    Board probe(folder, Json::object());
    const QString file = probe.path();
    const QFileInfo info(file);
    if (info.exists() && info.isFile()) {
        Json doc;
        QString recovered;
        QStringList doubled;
        try {
            doc = _read(file, &doubled);
        } catch (const BoardFormatError& error) {
            doc = _recover(file, error);
            recovered = qs(doc["_recovered_from"]);
            doc.erase("_recovered_from");
        }
        Board board(probe.folder, std::move(doc));
        board.recovered_from = recovered;
        board.folder_seen_ = true;
        board.on_disk_ = FileStamp::of(file);
        board._repair_keeping_trace(file, doubled);
        return board;
    }
    // A board.json that went missing (a sync client, a mistaken delete) beside
    // a good backup: the board comes back from the backup, or from a complete
    // temporary file of a later save that never got its final name. A blank
    // board here would overwrite that backup at the first save.
    if (!info.exists()) {
        const QString backup = file + QStringLiteral(".bak");
        const QString unfinished = file + QStringLiteral(".tmp");
        const auto readable = [](const QString& candidate) {
            if (!QFileInfo(candidate).isFile())
                return Json();
            try {
                return _read(candidate);
            } catch (const std::exception&) {
                return Json();
            }
        };
        QString source;
        Json doc;
        if (QFileInfo(unfinished).isFile()
            && (!QFileInfo(backup).isFile()
                || QFileInfo(unfinished).lastModified() >= QFileInfo(backup).lastModified())) {
            doc = readable(unfinished);
            if (doc.is_object())
                source = unfinished;
        }
        if (source.isEmpty()) {
            doc = readable(backup);
            if (doc.is_object())
                source = backup;
        }
        if (!source.isEmpty()) {
            if (source == unfinished)
                replace_file(unfinished, file);
            else
                copy_over(backup, file);
            Board board(probe.folder, std::move(doc));
            board.restored_missing = QFileInfo(source).fileName();
            board.folder_seen_ = true;
            board.on_disk_ = FileStamp::of(file);
            board._repair_keeping_trace(file);
            return board;
        }
    }
    if (!QDir().mkpath(probe.folder))
        throw BoardFileError(QStringLiteral("Cannot create the folder %1").arg(probe.folder));
    Board board(probe.folder);
    board.save();
    return board;
}

Json Board::_read(const QString& path, QStringList* doubled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BoardFileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BoardFileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));

    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        begin += 3;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(QByteArrayView(begin, end - begin));
    if (utf8.hasError())
        throw BoardFormatError(QStringLiteral("the file is not valid UTF-8 text"));
    // JSON text never holds a NUL byte, and the parser would take one for the
    // end of the file: whatever follows would be dropped at the next save.
    if (std::memchr(begin, 0, static_cast<std::size_t>(end - begin)))
        throw BoardFormatError(QStringLiteral("the file holds a NUL byte"));
    Json value;
    try {
        DocumentBuilder builder(value, negative_zeros(begin, end));
        Json::sax_parse(begin, end, &builder);
        if (doubled)
            *doubled = builder.doubled();
    } catch (const Json::parse_error& error) {
        throw BoardFormatError(parser_message(error.what()));
    } catch (const Json::exception& error) {
        // Every other way the parser refuses a file (a number out of range,
        // say) is just as much a file that is not a board.
        throw BoardFormatError(parser_message(error.what()));
    }
    if (!value.is_object())
        throw BoardFormatError(QStringLiteral("board.json does not hold a board"));
    return value;
}

Json Board::_recover(const QString& path, const BoardFormatError& error)
{
    const QString backup = path + QStringLiteral(".bak");
    Json doc;
    try {
        doc = _read(backup);
    } catch (const std::exception&) {
        throw BoardFormatError(
            QStringLiteral("board.json cannot be read (%1) and there is no usable board.json.bak").arg(error.message()));
    }
    // The damaged file is kept under a name of its own before anything
    // replaces it: it may hold work that the backup does not.
    const QString aside = set_aside(path, path + QStringLiteral(".corrupt-") + local_stamp());
    copy_over(backup, path);
    doc["_recovered_from"] = ss(aside);
    return doc;
}

void Board::save()
{
    finish_save(write_save(prepare_save()));
}

SaveJob Board::prepare_save()
{
    gc_pictures();
    return {folder, data, folder_seen_, on_disk_, last_size_};
}

namespace {

std::string file_text(const Json& document, std::size_t expected)
{
    std::string text = board_text(document, expected);
#ifdef Q_OS_WIN
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    text.swap(crlf);
#endif
    return text;
}

// Whether board.json is no longer the file that `stamp` describes.
bool changed_elsewhere(const QString& file, const FileStamp& stamp)
{
    if (!stamp.known())
        return false;
    const QFileInfo info(file);
    // A board.json that is gone holds nothing to keep: the save puts it back.
    if (!info.exists())
        return false;
    if (info.size() == stamp.size && modified_ns(file) == stamp.modified)
        return false;
    // Touched but not changed (a sync client, a backup program) is no conflict.
    const FileStamp now = FileStamp::of(file);
    return !(now.size == stamp.size && now.hash == stamp.hash);
}

} // namespace

SaveDone Board::write_save(const SaveJob& job)
{
    if (job.folder_seen && !QFileInfo(job.folder).isDir())
        throw BoardFolderGone(job.folder);
    if (!QDir().mkpath(job.folder))
        throw BoardFileError(QStringLiteral("Cannot create the folder %1").arg(job.folder));

    const std::string text = file_text(job.document, job.expected_size);
    const QString file = QDir(job.folder).filePath(QStringLiteral("board.json"));
    // Two programs saving one board at the same moment (two windows the user
    // let open it, the end of a session closing both) would write the same
    // temporary files over each other. One at a time; a lock left by a
    // program that died is taken over.
    QLockFile saving(file + QStringLiteral(".saving"));
    saving.setStaleLockTime(0);
    // A lock that cannot even be made (a read-only or full disk) is no reason
    // to stop here: the write below fails with the system's own reason.
    if (!saving.tryLock(10000) && saving.error() == QLockFile::LockFailedError)
        throw BoardFileError(QStringLiteral("Another program is still saving %1").arg(file));
    const QString tmp = file + QStringLiteral(".tmp");
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    if (changed_elsewhere(file, job.on_disk)) {
        // Theirs stays as it is; ours goes beside it, and the window asks
        // which one is to be the board.
        const QString ours = write_new(file + QStringLiteral(".conflict-") + local_stamp(), bytes);
        throw BoardConflict(file, ours);
    }
    try {
        write_synced(tmp, bytes);
    } catch (const BoardFileError&) {
        // A partial file would only hold on to the space that a full disk
        // needs back.
        QFile::remove(tmp);
        throw;
    }
    if (QFileInfo(file).isFile())
        copy_over(file, file + QStringLiteral(".bak"));
    replace_file(tmp, file);
    return {{static_cast<qint64>(text.size()), modified_ns(file), hash_bytes(text.data(), text.size())}, text.size()};
}

void Board::finish_save(const SaveDone& done)
{
    folder_seen_ = true;
    on_disk_ = done.on_disk;
    last_size_ = done.size;
}

std::string Board::_text() const
{
    return file_text(data, last_size_);
}

QString Board::keep_ours()
{
    const QString file = path();
    QString theirs;
    if (QFileInfo(file).isFile())
        theirs = set_aside(file, file + QStringLiteral(".other-") + local_stamp());
    on_disk_ = FileStamp::of(file);
    return theirs;
}

QString Board::write_copy(const QString& base) const
{
    const std::string text = _text();
    return write_new(base, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

void Board::save_as(const QString& other_folder)
{
    const QString before = folder;
    const FileStamp stamp = on_disk_;
    folder = QDir::cleanPath(QFileInfo(other_folder).absoluteFilePath());
    folder_seen_ = false;
    on_disk_ = {};
    try {
        save();
    } catch (...) {
        folder = before;
        folder_seen_ = true;
        on_disk_ = stamp;
        throw;
    }
}

template <class Visit>
void Board::_each_reference(Visit&& visit) const
{
    const auto take = [&visit](const Json* list) {
        if (!list || !list->is_array())
            return;
        for (const Json& id : *list)
            if (id.is_string())
                visit(id.get_ref<const std::string&>());
    };
    take(member(data, "unsorted"));
    if (const Json* library = member(data, "library"); library && library->is_object())
        for (const Json& list : *library)
            take(&list);
    for (const Json* scene : iter_scenes()) {
        take(member(*scene, "pictures"));
        if (const Json* rows = member(*scene, "slots"); rows && rows->is_object())
            for (const Json& row : *rows)
                take(&row);
        if (const Json* main = member(*scene, "main"); main && main->is_string())
            visit(main->get_ref<const std::string&>());
    }
}

QSet<QString> Board::references() const
{
    QSet<QString> out;
    _each_reference([&out](const std::string& id) { out.insert(qs(id)); });
    return out;
}

std::vector<bool> Board::_used_pictures(std::size_t& count) const
{
    count = 0;
    const Json* registry = member(data, "pictures");
    if (!registry || !registry->is_object())
        return {};
    // Marks by registry position: the registry's own index answers the look-ups,
    // so no set of ids is built on the way.
    const auto* members = registry->get_ptr<const Json::object_t*>();
    std::vector<bool> used(members->size(), false);
    _each_reference([&](const std::string& id) {
        const auto pos = members->position(id);
        if (pos != Json::object_t::npos && !used[pos]) {
            used[pos] = true;
            ++count;
        }
    });
    return used;
}

void Board::gc_pictures()
{
    std::size_t count = 0;
    const std::vector<bool> used = _used_pictures(count);
    if (count == used.size())
        return;
    const Json* registry = member(data, "pictures");
    // Rebuilt rather than erased entry by entry: each erase shifts the rest.
    // The records are copied, not moved: their storage may belong to a snapshot
    // too, and a copy only shares it.
    Json kept = Json::object();
    std::size_t pos = 0;
    for (auto it = registry->begin(); it != registry->end(); ++it, ++pos)
        if (used[pos])
            kept[it.key()] = it.value();
    data["pictures"] = std::move(kept);
}
