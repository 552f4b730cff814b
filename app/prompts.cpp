#include "prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtEndian>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using nlohmann::json;

// Text that is UTF-8 through and through, without the control characters
// that only binary data holds; nothing otherwise.
std::optional<QString> utf8_text(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'))
            return std::nullopt;
    return text;
}

// Inflates a zlib stream, giving up beyond the chunk limit, so a small
// compressed chunk cannot unfold into gigabytes.
std::optional<QByteArray> inflate_limited(const QByteArray& packed)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        if (out.size() > PROMPT_CHUNK_LIMIT) {
            result = Z_MEM_ERROR;
            break;
        }
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // the stream ended early
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// The nesting depth of a JSON text, counted before it is parsed, so that a
// text nested 100,000 deep is turned away without a parser ever seeing it.
int json_depth(const QByteArray& text)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > PROMPT_JSON_DEPTH)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<json> parse_graph(const QByteArray& text)
{
    if (text.size() > PROMPT_CHUNK_LIMIT || json_depth(text) > PROMPT_JSON_DEPTH)
        return std::nullopt;
    json parsed = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

QString string_of(const json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// How many nodes a graph is followed through from a sampler to its text, and
// how many steps the whole search may take: a loop or a web of links in a
// hand-made graph must end, and soon.
constexpr int FOLLOW_LIMIT = 16;
constexpr int STEP_BUDGET = 10000;

// The text behind an input of an executed graph: the node it links to holds
// the text itself, or links on to the node that does.
QString graph_text(const json& graph, const json& link, int& budget, int hops = 0)
{
    if (--budget < 0 || hops > FOLLOW_LIMIT || !link.is_array() || link.empty())
        return QString();
    const json& from = link[0];
    const std::string id = from.is_string() ? from.get<std::string>() : from.is_number_integer() ? std::to_string(from.get<long long>()) : std::string();
    const auto node = graph.find(id);
    if (node == graph.end() || !node->is_object())
        return QString();
    const auto inputs = node->find("inputs");
    if (inputs == node->end() || !inputs->is_object())
        return QString();
    for (const char* key : {"text", "text_g", "prompt", "string", "value", "text_l"}) {
        const auto found = inputs->find(key);
        if (found == inputs->end())
            continue;
        if (found->is_string())
            return string_of(*found);
        if (found->is_array())
            return graph_text(graph, *found, budget, hops + 1);
    }
    // A node between the encoder and the sampler (a combination, a
    // conditioning step): its first linked input leads on.
    for (const auto& [key, value] : inputs->items())
        if (value.is_array() && value.size() == 2 && !value[1].is_array())
            if (QString text = graph_text(graph, value, budget, hops + 1); !text.isEmpty())
                return text;
    return QString();
}

bool is_text_encoder(const std::string& type)
{
    return type.find("TextEncode") != std::string::npos;
}

PicturePrompt from_xmp(const QByteArray& xml)
{
    if (xml.size() > PROMPT_CHUNK_LIMIT)
        return {};
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            if (attribute.name() == QLatin1String("parameters") || attribute.name() == QLatin1String("UserComment"))
                if (PicturePrompt p = prompt_from_parameters(attribute.value().toString()); !p.empty())
                    return p;
        const auto name = reader.name();
        if (name == QLatin1String("parameters") || name == QLatin1String("UserComment")) {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (PicturePrompt p = prompt_from_parameters(text); !p.empty())
                return p;
        }
    }
    return {};
}

// Reads exactly n bytes, or nothing.
std::optional<QByteArray> read_exactly(QFile& file, qint64 n)
{
    if (n < 0 || n > PROMPT_CHUNK_LIMIT)
        return std::nullopt;
    QByteArray bytes = file.read(n);
    if (bytes.size() != n)
        return std::nullopt;
    return bytes;
}

PicturePrompt from_png(QFile& file)
{
    PicturePrompt parameters;
    QByteArray graph;
    QByteArray workflow;
    file.seek(8);
    // Generators write their text before the picture data; the walk ends there.
    for (int chunks = 0; chunks < 10000; ++chunks) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            break;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        const bool text = type == "tEXt" || type == "iTXt" || type == "zTXt";
        if (!text || length > PROMPT_CHUNK_LIMIT) {
            if (!file.seek(file.pos() + qint64(length) + 4))
                break;
            continue;
        }
        const std::optional<QByteArray> data = read_exactly(file, length);
        if (!data || !file.seek(file.pos() + 4))
            break;
        const qsizetype nul = data->indexOf('\0');
        if (nul <= 0)
            continue;
        const QByteArray keyword = data->left(nul);
        if (keyword != "parameters" && keyword != "prompt" && keyword != "workflow")
            continue;
        std::optional<QByteArray> body;
        if (type == "tEXt") {
            body = data->mid(nul + 1);
        } else if (type == "zTXt") {
            if (data->size() > nul + 1 && (*data)[nul + 1] == 0)
                body = inflate_limited(data->mid(nul + 2));
        } else {
            // iTXt: compression flag and method, then language and translated
            // keyword, each ended by a zero byte, then the text.
            if (data->size() < nul + 3)
                continue;
            const bool compressed = (*data)[nul + 1] != 0;
            const qsizetype language_end = data->indexOf('\0', nul + 3);
            const qsizetype translated_end = language_end < 0 ? -1 : data->indexOf('\0', language_end + 1);
            if (translated_end < 0)
                continue;
            const QByteArray rest = data->mid(translated_end + 1);
            body = compressed ? inflate_limited(rest) : std::optional<QByteArray>(rest);
        }
        if (!body)
            continue;
        if (keyword == "parameters") {
            if (const std::optional<QString> words = utf8_text(*body))
                parameters = prompt_from_parameters(*words);
        } else if (keyword == "prompt") {
            graph = *body;
        } else {
            workflow = *body;
        }
    }
    if (!parameters.empty())
        return parameters;
    if (!graph.isEmpty())
        if (PicturePrompt p = prompt_from_graph(graph); !p.empty())
            return p;
    if (!workflow.isEmpty())
        return prompt_from_workflow(workflow);
    return {};
}

PicturePrompt from_exif_or_xmp(const QByteArray& exif, const QByteArray& xmp)
{
    if (!exif.isEmpty())
        if (PicturePrompt p = prompt_from_parameters(exif_user_comment(exif)); !p.empty())
            return p;
    if (!xmp.isEmpty())
        return from_xmp(xmp);
    return {};
}

PicturePrompt from_jpeg(QFile& file)
{
    static const QByteArray EXIF("Exif\0\0", 6);
    static const QByteArray XMP("http://ns.adobe.com/xap/1.0/\0", 29);
    QByteArray exif;
    QByteArray xmp;
    file.seek(2);
    for (int segments = 0; segments < 1000; ++segments) {
        const QByteArray head = file.read(4);
        if (head.size() != 4 || static_cast<unsigned char>(head[0]) != 0xFF)
            break;
        const auto marker = static_cast<unsigned char>(head[1]);
        // The picture data starts at SOS; the metadata comes before it.
        if (marker == 0xDA || marker == 0xD9)
            break;
        const quint16 length = qFromBigEndian<quint16>(head.constData() + 2);
        if (length < 2)
            break;
        if (marker != 0xE1) {
            if (!file.seek(file.pos() + length - 2))
                break;
            continue;
        }
        const std::optional<QByteArray> data = read_exactly(file, length - 2);
        if (!data)
            break;
        if (data->startsWith(EXIF) && exif.isEmpty())
            exif = data->mid(EXIF.size());
        else if (data->startsWith(XMP) && xmp.isEmpty())
            xmp = data->mid(XMP.size());
    }
    return from_exif_or_xmp(exif, xmp);
}

PicturePrompt from_webp(QFile& file)
{
    QByteArray exif;
    QByteArray xmp;
    file.seek(12);
    for (int chunks = 0; chunks < 1000; ++chunks) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            break;
        const QByteArray type = head.left(4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        const qint64 padded = qint64(size) + (size & 1);
        if ((type != "EXIF" && type != "XMP ") || size > PROMPT_CHUNK_LIMIT) {
            if (!file.seek(file.pos() + padded))
                break;
            continue;
        }
        const std::optional<QByteArray> data = read_exactly(file, size);
        if (!data)
            break;
        file.seek(file.pos() + (size & 1));
        if (type == "EXIF")
            exif = data->startsWith(QByteArray("Exif\0\0", 6)) ? data->mid(6) : *data;
        else
            xmp = *data;
    }
    return from_exif_or_xmp(exif, xmp);
}

} // namespace

PicturePrompt prompt_from_parameters(const QString& given)
{
    PicturePrompt out;
    if (given.size() > PROMPT_CHUNK_LIMIT)
        return out;
    QString text = given;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The settings are the last line that starts with "Steps: ".
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].trimmed().startsWith(QLatin1String("Steps: "))) {
            out.settings = lines.mid(i).join(QLatin1Char('\n')).trimmed();
            lines = lines.mid(0, i);
            break;
        }
    }
    qsizetype negative = -1;
    for (qsizetype i = 0; i < lines.size() && negative < 0; ++i)
        if (lines[i].startsWith(QLatin1String("Negative prompt:")))
            negative = i;
    if (negative >= 0) {
        QStringList rest = lines.mid(negative);
        rest[0] = rest[0].mid(static_cast<qsizetype>(std::strlen("Negative prompt:")));
        out.negative = rest.join(QLatin1Char('\n')).trimmed();
        lines = lines.mid(0, negative);
    }
    out.positive = lines.join(QLatin1Char('\n')).trimmed();
    return out;
}

PicturePrompt prompt_from_graph(const QByteArray& text)
{
    PicturePrompt out;
    const std::optional<json> graph = parse_graph(text);
    if (!graph)
        return out;
    int budget = STEP_BUDGET;
    for (const auto& [id, node] : graph->items()) {
        const auto inputs = node.is_object() ? node.find("inputs") : node.end();
        if (inputs == node.end() || !inputs->is_object() || !inputs->contains("positive"))
            continue;
        out.positive = graph_text(*graph, (*inputs)["positive"], budget);
        if (inputs->contains("negative"))
            out.negative = graph_text(*graph, (*inputs)["negative"], budget);
        if (!out.positive.isEmpty())
            return out;
    }
    // No sampler to go by: the first text encoder holds the prompt.
    out = {};
    for (const auto& [id, node] : graph->items()) {
        if (!node.is_object() || !is_text_encoder(node.value("class_type", std::string())))
            continue;
        const auto inputs = node.find("inputs");
        if (inputs != node.end() && inputs->is_object())
            if (const auto found = inputs->find("text"); found != inputs->end() && found->is_string()) {
                out.positive = string_of(*found);
                if (!out.positive.isEmpty())
                    return out;
            }
    }
    return out;
}

PicturePrompt prompt_from_workflow(const QByteArray& text)
{
    PicturePrompt out;
    const std::optional<json> graph = parse_graph(text);
    if (!graph)
        return out;
    const auto nodes = graph->find("nodes");
    const auto links = graph->find("links");
    if (nodes == graph->end() || !nodes->is_array())
        return out;
    QHash<long long, const json*> by_id;
    for (const json& node : *nodes)
        if (node.is_object() && node.contains("id") && (*node.find("id")).is_number_integer())
            by_id.insert((*node.find("id")).get<long long>(), &node);
    // Link id to the node it comes from.
    QHash<long long, long long> source;
    if (links != graph->end() && links->is_array())
        for (const json& link : *links)
            if (link.is_array() && link.size() >= 2 && link[0].is_number_integer() && link[1].is_number_integer())
                source.insert(link[0].get<long long>(), link[1].get<long long>());

    const auto widget_text = [](const json& node) {
        const auto values = node.find("widgets_values");
        if (values != node.end() && values->is_array() && !values->empty())
            return string_of((*values)[0]);
        return QString();
    };
    int budget = STEP_BUDGET;
    const std::function<QString(const json&, const char*, int)> follow = [&](const json& node, const char* input,
                                                                               int hops) -> QString {
        if (--budget < 0 || hops > FOLLOW_LIMIT)
            return QString();
        const auto inputs = node.find("inputs");
        if (inputs == node.end() || !inputs->is_array())
            return QString();
        for (const json& slot : *inputs) {
            if (!slot.is_object() || !slot.contains("link") || !(*slot.find("link")).is_number_integer())
                continue;
            if (input && slot.value("name", std::string()) != input)
                continue;
            const json* from = by_id.value(source.value((*slot.find("link")).get<long long>(), -1), nullptr);
            if (!from)
                continue;
            if (is_text_encoder(from->value("type", std::string())))
                if (QString words = widget_text(*from); !words.isEmpty())
                    return words;
            if (QString words = follow(*from, nullptr, hops + 1); !words.isEmpty())
                return words;
        }
        return QString();
    };
    for (const json& node : *nodes) {
        if (!node.is_object())
            continue;
        if (QString words = follow(node, "positive", 0); !words.isEmpty()) {
            out.positive = words;
            out.negative = follow(node, "negative", 0);
            return out;
        }
    }
    for (const json& node : *nodes)
        if (node.is_object() && is_text_encoder(node.value("type", std::string())))
            if (QString words = widget_text(node); !words.isEmpty()) {
                out.positive = words;
                return out;
            }
    return out;
}

QString exif_user_comment(const QByteArray& tiff)
{
    if (tiff.size() < 8 || tiff.size() > PROMPT_CHUNK_LIMIT)
        return QString();
    const bool little = tiff.startsWith("II*\0");
    if (!little && !tiff.startsWith(QByteArray("MM\0*", 4)))
        return QString();
    const auto* bytes = reinterpret_cast<const uchar*>(tiff.constData());
    const qint64 size = tiff.size();
    const auto u16 = [&](qint64 at) -> quint32 {
        return little ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at);
    };
    const auto u32 = [&](qint64 at) -> quint32 {
        return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
    };
    // The entry of a tag in the directory at `at`: its value's offset and
    // length, or nothing.
    const auto find = [&](qint64 at, quint16 tag) -> std::optional<std::pair<qint64, qint64>> {
        if (at < 8 || at + 2 > size)
            return std::nullopt;
        const quint32 count = u16(at);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = at + 2 + qint64(i) * 12;
            if (entry + 12 > size)
                return std::nullopt;
            if (u16(entry) != tag)
                continue;
            const quint32 type = u16(entry + 2);
            const qint64 n = u32(entry + 4);
            const qint64 unit = type == 3 ? 2 : type == 4 ? 4 : 1;
            const qint64 length = n * unit;
            const qint64 offset = length <= 4 ? entry + 8 : qint64(u32(entry + 8));
            if (length < 0 || offset < 0 || offset + length > size)
                return std::nullopt;
            return std::make_pair(offset, length);
        }
        return std::nullopt;
    };
    const qint64 first = u32(4);
    std::optional<std::pair<qint64, qint64>> comment = find(first, 0x9286);
    if (!comment) {
        const auto pointer = find(first, 0x8769);
        if (!pointer || pointer->second != 4)
            return QString();
        comment = find(u32(pointer->first), 0x9286);
    }
    if (!comment || comment->second < 8)
        return QString();
    const QByteArray code = tiff.mid(comment->first, 8);
    QByteArray value = tiff.mid(comment->first + 8, comment->second - 8);
    if (code.startsWith("UNICODE")) {
        // UTF-16 in either byte order: a byte-order mark says which, or else
        // where the zero bytes of Latin letters fall.
        bool big = !little;
        if (value.startsWith("\xFE\xFF")) {
            big = true;
            value = value.mid(2);
        } else if (value.startsWith("\xFF\xFE")) {
            big = false;
            value = value.mid(2);
        } else {
            int even = 0;
            int odd = 0;
            for (qsizetype i = 0; i + 1 < value.size() && i < 400; i += 2) {
                even += value[i] == 0;
                odd += value[i + 1] == 0;
            }
            if (even != odd)
                big = even > odd;
        }
        QStringDecoder decode(big ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        QString text = decode(value);
        if (decode.hasError())
            return QString();
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    if (code.startsWith("ASCII") || code == QByteArray(8, '\0')) {
        while (value.endsWith('\0'))
            value.chop(1);
        return utf8_text(value).value_or(QString());
    }
    return QString();
}

PicturePrompt read_prompt(const QString& path)
{
    // Only regular files: a pipe named like a picture would hold the reader.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(12);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return from_png(file);
    if (head.startsWith("\xFF\xD8"))
        return from_jpeg(file);
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return from_webp(file);
    return {};
}

PromptHub::PromptHub(QObject* parent) : QObject(parent)
{
    // One reader: prompts are small reads and must not hold up thumbnails.
    pool_.setMaxThreadCount(1);
}

PromptHub::~PromptHub()
{
    pool_.clear();
    pool_.waitForDone();
}

std::optional<PicturePrompt> PromptHub::get(const QString& path)
{
    if (path.isEmpty())
        return PicturePrompt{};
    const QFileInfo info(path);
    if (!info.isFile())
        return PicturePrompt{};
    const Version version{info.size(), info.lastModified().toMSecsSinceEpoch()};
    auto found = entries_.find(path);
    if (found != entries_.end() && found->version == version) {
        if (found->reading)
            return std::nullopt;
        return found->prompt;
    }
    // Bounded: a board of tens of thousands of pictures hovered over for
    // hours forgets the oldest readings all at once.
    if (entries_.size() > 50000)
        entries_.removeIf([](const auto& item) { return !item.value().reading; });
    entries_.insert(path, Entry{version, true, {}});
    ++reads_;
    pool_.start([this, path, version] {
        const PicturePrompt prompt = read_prompt(path);
        QMetaObject::invokeMethod(this, [this, path, version, prompt] { _done(path, version, prompt); },
                                  Qt::QueuedConnection);
    });
    return std::nullopt;
}

void PromptHub::_done(const QString& path, Version version, const PicturePrompt& prompt)
{
    auto found = entries_.find(path);
    if (found == entries_.end() || !(found->version == version))
        return;
    found->reading = false;
    found->prompt = prompt;
    emit ready(path);
}

bool PromptHub::wait_idle(int msecs)
{
    const bool done = pool_.waitForDone(msecs);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return done;
}
