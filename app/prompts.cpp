#include "prompts.h"

#include "formats/heif_device.h"
#include "formats/jpeg_segments.h"
#include "formats/png_chunks.h"
#include "formats/riff_chunks.h"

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
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using nlohmann::json;

bool is_binary(QChar c)
{
    return c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t');
}

// Text that is UTF-8 through and through, without the control characters
// that only binary data holds; nothing otherwise.
std::optional<QString> utf8_text(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    if (std::any_of(text.cbegin(), text.cend(), is_binary))
        return std::nullopt;
    return text;
}

// The text of a tEXt or zTXt chunk. These are Latin-1 by the PNG standard,
// and web interfaces write accented prompts that way; others write UTF-8
// into them. Bytes that are valid UTF-8 are read as UTF-8 (Latin-1 text with
// accents almost never is), the rest as Latin-1. The codes 0x80 to 0x9F are
// no Latin-1 text but a Windows code page's quotes and dashes, which would
// come out as other letters: such text is passed over.
std::optional<QString> png_text(const QByteArray& bytes)
{
    if (std::optional<QString> text = utf8_text(bytes))
        return text;
    const QString text = QString::fromLatin1(bytes);
    for (const QChar c : text)
        if (is_binary(c) || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return std::nullopt;
    return text;
}

// Inflates a zlib stream, giving up beyond `limit` bytes, so a small
// compressed chunk cannot unfold into gigabytes. What was unpacked, used or
// not, is added to `unpacked`.
std::optional<QByteArray> inflate_limited(const QByteArray& packed, qint64 limit, qint64& unpacked)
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
        if (out.size() > limit) {
            result = Z_MEM_ERROR;
            break;
        }
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // the stream ended early
    }
    inflateEnd(&stream);
    unpacked += out.size();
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

std::optional<json> parse_object(const QByteArray& text)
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
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()).trimmed() : QString();
}

// A member of an object that must be text; empty when it is missing or is
// anything else (json::value would throw on a number where text belongs).
std::string text_member(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The prompt fields of a JSON object, as the generators that write their
// settings as JSON name them; empty when it has none, as the object itself
// is never the prompt.
PicturePrompt prompt_fields(const json& object)
{
    PicturePrompt out;
    for (const char* key : {"prompt", "Prompt", "positive_prompt"})
        if (const auto found = object.find(key); found != object.end())
            if (out.positive = string_of(*found); !out.positive.isEmpty())
                break;
    if (out.positive.isEmpty())
        return {};
    for (const char* key : {"negative_prompt", "Negative Prompt", "uc"})
        if (const auto found = object.find(key); found != object.end())
            if (out.negative = string_of(*found); !out.negative.isEmpty())
                break;
    return out;
}

// The prompt fields of a text that is a JSON object; nothing when the text is
// no JSON object at all.
std::optional<PicturePrompt> prompt_from_json(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return std::nullopt;
    const std::optional<json> object = parse_object(trimmed.toUtf8());
    if (!object)
        return std::nullopt;
    return prompt_fields(*object);
}

// Texts that cameras, phones and screenshot tools put in a UserComment by
// themselves: no prompt, and they must not hide one written elsewhere.
bool plainly_not_a_prompt(const QString& text)
{
    static const char* const DEFAULTS[] = {
        "Screenshot",
        "OLYMPUS DIGITAL CAMERA",
        "SONY DSC",
        "KONICA MINOLTA DIGITAL CAMERA",
        "MINOLTA DIGITAL CAMERA",
        "Created with GIMP",
        "LEAD Technologies Inc. V1.01",
        "Exif_JPEG_PICTURE",
        "AppleMark",
    };
    const QString trimmed = text.trimmed();
    return std::any_of(std::begin(DEFAULTS), std::end(DEFAULTS), [&](const char* known) {
        return trimmed.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    });
}

// ---------------------------------------------------------------------------
// Node graphs
//
// Both kinds of graph (as run, and as the editor saves it) are first put in
// one shape: nodes with named inputs, each either a value written in the node
// or a link to another node's output. Then one search follows them from the
// sampler to the text of its encoders.

// How many nodes a graph is followed through from a sampler to its text, and
// how many steps the whole search may take: a loop or a web of links in a
// hand-made graph must end, and soon.
constexpr int FOLLOW_LIMIT = 16;
constexpr int STEP_BUDGET = 10000;

struct GraphInput
{
    std::string name;
    // A value written in the node...
    const json* value = nullptr;
    // ... or a link to another node's output (an id that names no node is a
    // link that leads nowhere, not an absent input).
    bool linked = false;
    std::string from;
    long long slot = 0;
    // The editor says which inputs carry conditioning; a graph as run does not.
    bool conditioning = false;
};

struct GraphNode
{
    std::string id;
    std::string type;
    std::vector<GraphInput> inputs;

    const GraphInput* input(std::string_view name) const
    {
        for (const GraphInput& in : inputs)
            if (in.name == name)
                return &in;
        return nullptr;
    }
};

bool is_text_encoder(const std::string& type)
{
    return type.find("TextEncode") != std::string::npos;
}

// EmptyLatentImage, EmptySD3LatentImage, EmptyHunyuanLatentVideo...: where a
// first pass starts, from noise at full strength.
bool is_empty_latent(const std::string& type)
{
    return type.find("Empty") != std::string::npos && type.find("Latent") != std::string::npos;
}

// Node ids in the order of their numbers ("3" before "10"); ids that are no
// number come after them, in the order of their text.
bool id_before(const std::string& a, const std::string& b)
{
    const auto number = [](const std::string& id) -> std::optional<long long> {
        long long value = 0;
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
        if (error != std::errc() || end != id.data() + id.size() || id.empty())
            return std::nullopt;
        return value;
    };
    const std::optional<long long> x = number(a);
    const std::optional<long long> y = number(b);
    if (x && y)
        return *x < *y;
    if (x || y)
        return bool(x);
    return a < b;
}

// The inputs that carry the words of an encoder, in the order they are
// read: the plain text; T5's text before CLIP's for Flux and SD3; SDXL's
// "text_g" before its "text_l".
constexpr const char* TEXT_KEYS[] = {"text", "t5xxl", "text_g", "clip_g", "clip_l", "text_l", "prompt"};

class Graph
{
public:
    void add(GraphNode node)
    {
        index_.emplace(node.id, nodes_.size());
        nodes_.push_back(std::move(node));
    }

    // The prompt of the pass that made the picture: the text of the encoders
    // feeding its sampler, or nothing when the positive text cannot be
    // followed. The negative text is never given as the prompt.
    PicturePrompt prompt();

private:
    enum class Side { positive, negative };

    const GraphNode* _find(const std::string& id) const
    {
        const auto found = index_.find(id);
        return found == index_.end() ? nullptr : &nodes_[found->second];
    }
    const GraphNode* _source(const GraphInput& in) const;
    std::optional<QString> _text_from(const GraphInput& in, int hops);
    std::optional<QString> _joined_text(const GraphNode& node, int hops);
    QString _encoder_text(const GraphNode& node, int hops);
    const GraphNode* _encoder_behind(const GraphInput& in, Side side, int hops);

    std::vector<GraphNode> nodes_;
    std::unordered_map<std::string, std::size_t> index_;
    int budget_ = STEP_BUDGET;
};

// The node an input is linked to, past the editor's reroute points.
const GraphNode* Graph::_source(const GraphInput& in) const
{
    const GraphInput* at = &in;
    for (int hops = 0; hops <= FOLLOW_LIMIT && at->linked; ++hops) {
        const GraphNode* node = _find(at->from);
        if (!node || node->type != "Reroute")
            return node;
        at = node->inputs.empty() ? nullptr : &node->inputs.front();
        if (!at)
            return nullptr;
    }
    return nullptr;
}

// The text an input receives: the value written in the node, or the text a
// string node gives it. Nothing when that cannot be known: a node this reader
// does not know may change the text in any way, and a guess would be taken
// for the prompt.
std::optional<QString> Graph::_text_from(const GraphInput& in, int hops)
{
    if (!in.linked) {
        if (in.value && in.value->is_string())
            return QString::fromStdString(in.value->get_ref<const std::string&>());
        return std::nullopt;
    }
    if (--budget_ < 0 || hops > FOLLOW_LIMIT)
        return std::nullopt;
    const GraphNode* node = _find(in.from);
    // Every string node read here has one output, its text.
    if (!node || in.slot != 0)
        return std::nullopt;
    const std::string& type = node->type;
    const auto field = [&](const char* name) -> std::optional<QString> {
        const GraphInput* at = node->input(name);
        return at ? _text_from(*at, hops + 1) : std::nullopt;
    };
    if (type == "Reroute")
        return node->inputs.empty() ? std::nullopt : _text_from(node->inputs.front(), hops + 1);
    if (type == "PrimitiveNode" || type == "PrimitiveString" || type == "PrimitiveStringMultiline")
        return field("value");
    if (type == "String Literal")
        return field("string");
    if (type == "Text Multiline")
        return field("text");
    if (type == "StringConcatenate" || type == "Text Concatenate")
        return _joined_text(*node, hops);
    return std::nullopt;
}

// The text of a concatenation node, joined as the node joins it.
std::optional<QString> Graph::_joined_text(const GraphNode& node, int hops)
{
    const auto field = [&](const char* name, const QString& absent) -> std::optional<QString> {
        const GraphInput* at = node.input(name);
        return at ? _text_from(*at, hops + 1) : std::optional<QString>(absent);
    };
    if (node.type == "StringConcatenate") {
        const GraphInput* a = node.input("string_a");
        const GraphInput* b = node.input("string_b");
        if (!a || !b)
            return std::nullopt;
        const std::optional<QString> first = _text_from(*a, hops + 1);
        const std::optional<QString> second = _text_from(*b, hops + 1);
        const std::optional<QString> delimiter = field("delimiter", QString());
        if (!first || !second || !delimiter)
            return std::nullopt;
        return *first + *delimiter + *second;
    }
    // "Text Concatenate": the linked texts in the order of their names, each
    // trimmed when asked to, the empty ones left out.
    std::optional<QString> delimiter = field("delimiter", QStringLiteral(", "));
    const std::optional<QString> clean = field("clean_whitespace", QStringLiteral("true"));
    if (!delimiter || !clean)
        return std::nullopt;
    if (*delimiter == QLatin1String("\\n"))
        delimiter = QStringLiteral("\n");
    std::vector<const GraphInput*> parts;
    for (const GraphInput& in : node.inputs)
        if (in.name.rfind("text_", 0) == 0 && (in.linked || (in.value && in.value->is_string())))
            parts.push_back(&in);
    std::sort(parts.begin(), parts.end(), [](const GraphInput* a, const GraphInput* b) { return a->name < b->name; });
    QStringList texts;
    for (const GraphInput* in : parts) {
        std::optional<QString> text = _text_from(*in, hops + 1);
        if (!text)
            return std::nullopt;
        if (*clean == QLatin1String("true"))
            text = text->trimmed();
        if (!text->isEmpty())
            texts << *text;
    }
    return texts.join(*delimiter);
}

// The words of a text encoder; empty when a text it is given cannot be
// followed.
QString Graph::_encoder_text(const GraphNode& node, int hops)
{
    for (const char* key : TEXT_KEYS) {
        const GraphInput* in = node.input(key);
        if (!in)
            continue;
        const std::optional<QString> text = _text_from(*in, hops + 1);
        if (!text) {
            if (in->linked)
                return QString();
            continue;
        }
        if (QString words = text->trimmed(); !words.isEmpty())
            return words;
    }
    return QString();
}

// The encoder behind a sampler's conditioning input, through the nodes
// between them (guidance, a control net, a time range...). A node that takes
// both sides (a control net's "positive" and "negative") is left by the side
// it was entered on; any other by its first conditioning input. Nothing when
// the way forks into the unknown.
const GraphNode* Graph::_encoder_behind(const GraphInput& in, Side side, int hops)
{
    if (!in.linked || --budget_ < 0 || hops > FOLLOW_LIMIT)
        return nullptr;
    const GraphNode* node = _source(in);
    if (!node)
        return nullptr;
    if (is_text_encoder(node->type))
        return node;
    if (const GraphInput* same = node->input(side == Side::positive ? "positive" : "negative"))
        return _encoder_behind(*same, side, hops + 1);
    for (const GraphInput& next : node->inputs) {
        if (!next.linked || next.name == "positive" || next.name == "negative")
            continue;
        if (next.conditioning || QString::fromStdString(next.name).contains(QLatin1String("cond"), Qt::CaseInsensitive))
            return _encoder_behind(next, side, hops + 1);
    }
    return nullptr;
}

PicturePrompt Graph::prompt()
{
    struct Pass
    {
        const GraphNode* node;
        const GraphInput* positive;
        const GraphInput* negative;
        bool first;
    };
    // A node's conditioning inputs: a sampler's or a guider's "positive" and
    // "negative", or a guider's one "conditioning".
    const auto conditioning = [](const GraphNode& node) -> std::optional<Pass> {
        if (const GraphInput* positive = node.input("positive"); positive && positive->linked)
            return Pass{&node, positive, node.input("negative"), false};
        if (node.type.find("Guider") != std::string::npos)
            if (const GraphInput* only = node.input("conditioning"); only && only->linked)
                return Pass{&node, only, nullptr, false};
        return std::nullopt;
    };
    // The samplers (the nodes that take a latent, with their words or their
    // guider's); when there are none, any node with a positive input.
    std::vector<Pass> samplers;
    std::vector<Pass> others;
    for (const GraphNode& node : nodes_) {
        const GraphInput* latent = node.input("latent_image");
        std::optional<Pass> pass = conditioning(node);
        if (!latent || !latent->linked) {
            if (pass)
                others.push_back(*pass);
            continue;
        }
        if (!pass)
            if (const GraphInput* guider = node.input("guider"))
                if (const GraphNode* used = _source(*guider))
                    pass = conditioning(*used);
        if (!pass)
            continue;
        pass->node = &node;
        // A pass from an empty latent is the first, at full strength.
        const GraphNode* start = _source(*latent);
        pass->first = start && is_empty_latent(start->type);
        samplers.push_back(*pass);
    }
    std::vector<Pass>& passes = samplers.empty() ? others : samplers;
    // The first pass's prompt is the picture's; a second pass (an upscale, a
    // refiner) may have words of its own. Among equals, the order of the ids.
    // The pass found first decides: when its words cannot be followed, those
    // of another pass would be a guess.
    std::stable_sort(passes.begin(), passes.end(), [](const Pass& a, const Pass& b) {
        if (a.first != b.first)
            return a.first;
        return id_before(a.node->id, b.node->id);
    });
    PicturePrompt out;
    if (!passes.empty()) {
        const Pass& pass = passes.front();
        const GraphNode* encoder = _encoder_behind(*pass.positive, Side::positive, 0);
        out.positive = encoder ? _encoder_text(*encoder, 0) : QString();
        if (out.positive.isEmpty())
            return {};
        if (pass.negative)
            if (const GraphNode* against = _encoder_behind(*pass.negative, Side::negative, 0))
                out.negative = _encoder_text(*against, 0);
        return out;
    }
    // No sampler to go by: a lone text encoder (leaving out any that feed a
    // "negative" input) holds the prompt; of several, none can be told to.
    std::unordered_set<const GraphNode*> negative;
    for (const GraphNode& node : nodes_)
        if (const GraphInput* against = node.input("negative"))
            negative.insert(_encoder_behind(*against, Side::negative, 0));
    const GraphNode* lone = nullptr;
    for (const GraphNode& node : nodes_) {
        if (!is_text_encoder(node.type) || negative.count(&node))
            continue;
        if (lone)
            return {};
        lone = &node;
    }
    if (lone)
        out.positive = _encoder_text(*lone, 0);
    return out;
}

// A link in a graph as run: [node id, output slot].
bool api_link(const json& value, GraphInput& in)
{
    if (!value.is_array() || value.size() != 2 || !value[1].is_number_integer())
        return false;
    if (value[0].is_string())
        in.from = value[0].get<std::string>();
    else if (value[0].is_number_integer())
        in.from = std::to_string(value[0].get<long long>());
    else
        return false;
    in.linked = true;
    in.slot = value[1].get<long long>();
    return true;
}

// A graph as a generator runs it: {"id": {"class_type", "inputs"}}.
Graph api_graph(const json& object)
{
    Graph graph;
    for (const auto& [id, node] : object.items()) {
        if (!node.is_object())
            continue;
        GraphNode made{id, text_member(node, "class_type"), {}};
        const auto inputs = node.find("inputs");
        if (inputs != node.end() && inputs->is_object())
            for (const auto& [name, value] : inputs->items()) {
                GraphInput in;
                in.name = name;
                if (!api_link(value, in))
                    in.value = &value;
                made.inputs.push_back(std::move(in));
            }
        graph.add(std::move(made));
    }
    return graph;
}

// The names of the values the editor keeps for a node in "widgets_values",
// in their order, for the nodes whose text is read. The editor saves values
// without their names.
const std::vector<std::string>* widget_names(const std::string& type)
{
    static const std::unordered_map<std::string, std::vector<std::string>> NAMES{
        {"CLIPTextEncode", {"text"}},
        {"CLIPTextEncodeSDXL", {"width", "height", "crop_w", "crop_h", "target_width", "target_height", "text_g", "text_l"}},
        {"CLIPTextEncodeSDXLRefiner", {"ascore", "width", "height", "text"}},
        {"CLIPTextEncodeFlux", {"clip_l", "t5xxl", "guidance"}},
        {"CLIPTextEncodeSD3", {"clip_l", "clip_g", "t5xxl", "empty_padding"}},
        {"PrimitiveString", {"value"}},
        {"PrimitiveStringMultiline", {"value"}},
        {"String Literal", {"string"}},
        {"Text Multiline", {"text"}},
        {"StringConcatenate", {"string_a", "string_b", "delimiter"}},
        {"Text Concatenate", {"delimiter", "clean_whitespace"}},
    };
    const auto found = NAMES.find(type);
    return found == NAMES.end() ? nullptr : &found->second;
}

// A graph as the editor saves it: "nodes" with their inputs and widget
// values, and "links" (as lists or, in newer files, as objects).
std::optional<Graph> editor_graph(const json& object)
{
    const auto nodes = object.find("nodes");
    if (nodes == object.end() || !nodes->is_array())
        return std::nullopt;
    struct Source
    {
        std::string node;
        long long slot;
    };
    std::unordered_map<long long, Source> sources;
    if (const auto links = object.find("links"); links != object.end() && links->is_array())
        for (const json& link : *links) {
            if (link.is_array() && link.size() >= 3 && link[0].is_number_integer() && link[1].is_number_integer()
                && link[2].is_number_integer())
                sources.emplace(link[0].get<long long>(),
                                Source{std::to_string(link[1].get<long long>()), link[2].get<long long>()});
            else if (link.is_object()) {
                const auto id = link.find("id");
                const auto origin = link.find("origin_id");
                const auto slot = link.find("origin_slot");
                if (id != link.end() && origin != link.end() && slot != link.end() && id->is_number_integer()
                    && origin->is_number_integer() && slot->is_number_integer())
                    sources.emplace(id->get<long long>(),
                                    Source{std::to_string(origin->get<long long>()), slot->get<long long>()});
            }
        }
    Graph graph;
    for (const json& node : *nodes) {
        if (!node.is_object())
            continue;
        const auto id = node.find("id");
        if (id == node.end() || !id->is_number_integer())
            continue;
        GraphNode made{std::to_string(id->get<long long>()), text_member(node, "type"), {}};
        if (const auto inputs = node.find("inputs"); inputs != node.end() && inputs->is_array())
            for (const json& slot : *inputs) {
                if (!slot.is_object())
                    continue;
                GraphInput in;
                in.name = text_member(slot, "name");
                // An input made from a widget is named by its widget.
                if (const auto widget = slot.find("widget"); widget != slot.end() && widget->is_object())
                    if (std::string name = text_member(*widget, "name"); !name.empty())
                        in.name = std::move(name);
                in.conditioning = text_member(slot, "type") == "CONDITIONING";
                const auto link = slot.find("link");
                if (link == slot.end() || !link->is_number_integer())
                    continue;
                in.linked = true;
                if (const auto from = sources.find(link->get<long long>()); from != sources.end()) {
                    in.from = from->second.node;
                    in.slot = from->second.slot;
                }
                made.inputs.push_back(std::move(in));
            }
        // The widget values, named, for the inputs not linked: a linked
        // input's widget keeps a value that was not used.
        const auto values = node.find("widgets_values");
        if (values != node.end() && values->is_array() && !values->empty()) {
            const auto value = [&](const std::string& name, const json& written) {
                if (made.input(name))
                    return;
                GraphInput in;
                in.name = name;
                in.value = &written;
                made.inputs.push_back(std::move(in));
            };
            if (made.type == "PrimitiveNode") {
                // The value, then for numbers what becomes of it after a run.
                value("value", values->front());
            } else if (const std::vector<std::string>* names = widget_names(made.type)) {
                // Only when they match: a node saved by another version may
                // hold its values in another order.
                if (names->size() == values->size())
                    for (std::size_t i = 0; i < names->size(); ++i)
                        value((*names)[i], (*values)[i]);
            } else if (is_text_encoder(made.type)) {
                // An encoder of an extension: its text comes first.
                value("text", values->front());
            }
        }
        graph.add(std::move(made));
    }
    return graph;
}

// ---------------------------------------------------------------------------
// EXIF

// A TIFF structure, as EXIF data is: directories of tagged entries.
class Tiff
{
public:
    explicit Tiff(const QByteArray& bytes) : bytes_(bytes)
    {
        little_ = bytes.startsWith("II*\0");
        valid_ = bytes.size() >= 8 && bytes.size() <= PROMPT_CHUNK_LIMIT
                 && (little_ || bytes.startsWith(QByteArray("MM\0*", 4)));
    }

    bool valid() const { return valid_; }
    bool little() const { return little_; }
    qint64 first() const { return _u32(4); }

    // The value of a tag in the directory at `at`, or nothing.
    std::optional<QByteArray> value(qint64 at, quint16 tag) const
    {
        const qint64 size = bytes_.size();
        if (at < 8 || at + 2 > size)
            return std::nullopt;
        const quint32 count = _u16(at);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 entry = at + 2 + qint64(i) * 12;
            if (entry + 12 > size)
                return std::nullopt;
            if (_u16(entry) != tag)
                continue;
            const quint32 type = _u16(entry + 2);
            const qint64 n = _u32(entry + 4);
            const qint64 unit = type == 3 ? 2 : type == 4 ? 4 : 1;
            const qint64 length = n * unit;
            const qint64 offset = length <= 4 ? entry + 8 : qint64(_u32(entry + 8));
            if (length < 0 || offset < 0 || offset + length > size)
                return std::nullopt;
            return bytes_.mid(offset, length);
        }
        return std::nullopt;
    }

    // A LONG value, such as the offset of another directory.
    std::optional<qint64> offset(const std::optional<QByteArray>& four) const
    {
        if (!four || four->size() != 4)
            return std::nullopt;
        const auto* at = reinterpret_cast<const uchar*>(four->constData());
        return little_ ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
    }

private:
    quint32 _u16(qint64 at) const
    {
        const auto* bytes = reinterpret_cast<const uchar*>(bytes_.constData()) + at;
        return little_ ? qFromLittleEndian<quint16>(bytes) : qFromBigEndian<quint16>(bytes);
    }
    quint32 _u32(qint64 at) const
    {
        const auto* bytes = reinterpret_cast<const uchar*>(bytes_.constData()) + at;
        return little_ ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
    }

    const QByteArray& bytes_;
    bool little_ = false;
    bool valid_ = false;
};

// The node graphs that the node editor writes into the EXIF of its WebP
// pictures, as the text of the first directory's Make and Model tags (and
// the tags before them, when there are more): "prompt:{...}" and
// "workflow:{...}".
PicturePrompt exif_graphs(const QByteArray& bytes)
{
    const Tiff tiff(bytes);
    if (!tiff.valid())
        return {};
    QByteArray graph;
    QByteArray workflow;
    for (const quint16 tag : {0x0110, 0x010F, 0x010E}) {
        std::optional<QByteArray> text = tiff.value(tiff.first(), tag);
        if (!text)
            continue;
        while (text->endsWith('\0'))
            text->chop(1);
        if (text->startsWith("prompt:") && graph.isEmpty())
            graph = text->mid(7);
        else if (text->startsWith("workflow:") && workflow.isEmpty())
            workflow = text->mid(9);
    }
    if (!graph.isEmpty())
        if (PicturePrompt p = prompt_from_graph(graph); !p.empty())
            return p;
    if (!workflow.isEmpty())
        return prompt_from_workflow(workflow);
    return {};
}

// ---------------------------------------------------------------------------
// XMP

// The text of a language alternative (rdf:Alt of rdf:li), the reader being
// at its element's start: the default language's, or else the first.
QString lang_alt_text(QXmlStreamReader& reader)
{
    QString first;
    QString own;
    bool found = false;
    int depth = 1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && --depth == 0)
            break;
        if (reader.isCharacters() && depth == 1)
            own += reader.text();
        if (!reader.isStartElement())
            continue;
        if (reader.name() != QLatin1String("li")) {
            ++depth;
            continue;
        }
        const bool standard = reader.attributes().value(QLatin1String("xml:lang")) == QLatin1String("x-default");
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (standard)
            return text;
        if (!found)
            first = text;
        found = true;
    }
    return found ? first : own;
}

PicturePrompt from_xmp(const QByteArray& xml)
{
    if (xml.size() > PROMPT_CHUNK_LIMIT)
        return {};
    const auto prompt_in = [](const QString& text) {
        return plainly_not_a_prompt(text) ? PicturePrompt{} : prompt_from_parameters(text);
    };
    QXmlStreamReader reader(xml);
    std::optional<QString> description;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes())
            if (attribute.name() == QLatin1String("parameters") || attribute.name() == QLatin1String("UserComment"))
                if (PicturePrompt p = prompt_in(attribute.value().toString()); !p.empty())
                    return p;
        const auto name = reader.name();
        if (name == QLatin1String("parameters") || name == QLatin1String("UserComment")) {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (PicturePrompt p = prompt_in(text); !p.empty())
                return p;
        } else if (name == QLatin1String("description")
                   && reader.namespaceUri() == QLatin1String("http://purl.org/dc/elements/1.1/") && !description) {
            description = lang_alt_text(reader);
        }
    }
    // The description is taken only from a packet read to its end: text
    // that breaks off may hold anything.
    if (!description || reader.hasError())
        return {};
    return prompt_in(*description);
}

// ---------------------------------------------------------------------------
// Files

// How many bytes of text chunks are read and unpacked in all: a file of many
// text chunks that each unfold to the limit is given up on soon.
constexpr qint64 PNG_TEXT_BUDGET = 4 * qint64(PROMPT_CHUNK_LIMIT);

struct PngText
{
    QByteArray keyword;
    QString text;
};

// The keyword and text of a tEXt, zTXt or iTXt chunk; the bytes unpacked are
// taken from `budget`.
std::optional<PngText> png_text_chunk(const QByteArray& type, const QByteArray& data, qint64& budget)
{
    const qsizetype nul = data.indexOf('\0');
    if (nul <= 0 || nul > 79)
        return std::nullopt;
    PngText out{data.left(nul), {}};
    const auto unpacked = [&](const QByteArray& packed) {
        qint64 size = 0;
        std::optional<QByteArray> bytes = inflate_limited(packed, std::min<qint64>(budget, PROMPT_CHUNK_LIMIT), size);
        budget -= size;
        return bytes;
    };
    std::optional<QString> text;
    if (type == "tEXt") {
        text = png_text(data.mid(nul + 1));
    } else if (type == "zTXt") {
        if (data.size() > nul + 1 && data[nul + 1] == 0)
            if (const std::optional<QByteArray> bytes = unpacked(data.mid(nul + 2)))
                text = png_text(*bytes);
    } else {
        // iTXt, always UTF-8: compression flag and method, then language and
        // translated keyword, each ended by a zero byte, then the text.
        if (data.size() < nul + 3)
            return std::nullopt;
        const bool compressed = data[nul + 1] != 0;
        const qsizetype language_end = data.indexOf('\0', nul + 3);
        const qsizetype translated_end = language_end < 0 ? -1 : data.indexOf('\0', language_end + 1);
        if (translated_end < 0 || (compressed && data[nul + 2] != 0))
            return std::nullopt;
        const QByteArray rest = data.mid(translated_end + 1);
        if (const std::optional<QByteArray> bytes = compressed ? unpacked(rest) : std::optional<QByteArray>(rest))
            text = utf8_text(*bytes);
    }
    if (!text)
        return std::nullopt;
    out.text = std::move(*text);
    return out;
}

PicturePrompt from_png(QFile& file)
{
    QString graph;
    QString workflow;
    QString xmp;
    PicturePrompt fields;
    // The graphs' prompts, read once when first asked for (only the first
    // chunk of each keyword is kept, so they never change after).
    std::optional<PicturePrompt> graph_prompt;
    std::optional<PicturePrompt> workflow_prompt;
    const auto sure = [&]() -> PicturePrompt {
        if (!graph.isEmpty() && !graph_prompt)
            graph_prompt = prompt_from_graph(graph.toUtf8());
        if (graph_prompt && !graph_prompt->empty())
            return *graph_prompt;
        if (!workflow.isEmpty() && !workflow_prompt)
            workflow_prompt = prompt_from_workflow(workflow.toUtf8());
        if (workflow_prompt && !workflow_prompt->empty())
            return *workflow_prompt;
        return fields;
    };
    qint64 budget = PNG_TEXT_BUDGET;
    bool past_picture = false;
    // Text chunks may stand anywhere before the end, after the picture data
    // too; the data is stepped over by the chunk lengths, never read.
    PngChunks chunks(file);
    while (const std::optional<PngChunk> piece = chunks.next()) {
        const QByteArray& type = piece->type;
        if (type == "IDAT" && !past_picture) {
            // Generators write their text before the picture data: when that
            // text gave a prompt, the walk over the data (two system calls
            // per piece of it) is saved.
            past_picture = true;
            if (PicturePrompt p = sure(); !p.empty())
                return p;
        }
        if ((type != "tEXt" && type != "iTXt" && type != "zTXt") || piece->length > PROMPT_CHUNK_LIMIT || piece->length > budget)
            continue;
        budget -= piece->length;
        const std::optional<QByteArray> data = chunks.data(*piece, PROMPT_CHUNK_LIMIT);
        if (!data)
            break;
        const std::optional<PngText> chunk = png_text_chunk(type, *data, budget);
        if (!chunk)
            continue;
        const QByteArray& keyword = chunk->keyword;
        if (keyword == "parameters") {
            // Nothing outranks it: the rest of the file need not be walked.
            if (PicturePrompt p = prompt_from_parameters(chunk->text); !p.empty())
                return p;
        } else if (keyword == "prompt") {
            if (graph.isEmpty())
                graph = chunk->text;
        } else if (keyword == "workflow") {
            if (workflow.isEmpty())
                workflow = chunk->text;
        } else if (keyword == "XML:com.adobe.xmp") {
            if (xmp.isEmpty())
                xmp = chunk->text;
        } else if (fields.empty()) {
            // Settings written as JSON under a keyword of their own
            // ("Comment", or a generator's name for its metadata).
            if (std::optional<PicturePrompt> p = prompt_from_json(chunk->text))
                fields = *p;
        }
    }
    if (PicturePrompt p = sure(); !p.empty())
        return p;
    if (!xmp.isEmpty())
        return from_xmp(xmp.toUtf8());
    return {};
}

PicturePrompt from_exif_or_xmp(const QByteArray& exif, const QByteArray& xmp)
{
    if (!exif.isEmpty()) {
        const QString comment = exif_user_comment(exif);
        if (!plainly_not_a_prompt(comment))
            if (PicturePrompt p = prompt_from_parameters(comment); !p.empty())
                return p;
        if (PicturePrompt p = exif_graphs(exif); !p.empty())
            return p;
    }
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
    JpegSegments segments(file);
    while (const std::optional<JpegSegment> segment = segments.next()) {
        if (segment->marker != 0xE1)
            continue;
        const std::optional<QByteArray> data = segments.data(*segment);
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
    RiffChunks chunks(file);
    while (const std::optional<RiffChunk> chunk = chunks.next()) {
        if ((chunk->tag != "EXIF" && chunk->tag != "XMP ") || chunk->length > PROMPT_CHUNK_LIMIT)
            continue;
        const std::optional<QByteArray> data = chunks.data(*chunk, PROMPT_CHUNK_LIMIT);
        if (!data)
            break;
        if (chunk->tag == "EXIF")
            exif = data->startsWith(QByteArray("Exif\0\0", 6)) ? data->mid(6) : *data;
        else
            xmp = *data;
    }
    return from_exif_or_xmp(exif, xmp);
}

// HEIC and AVIF keep EXIF and XMP as metadata items of the picture, found
// through the file's boxes; the picture's data is never read.
PicturePrompt from_heif(QFile& file)
{
    struct Free
    {
        void operator()(heif_context* context) const { heif_context_free(context); }
        void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    };
    HeifDevice place{&file, 0, file.size()};
    if (!file.seek(0))
        return {};
    const std::unique_ptr<heif_context, Free> context(heif_context_alloc());
    heif_image_handle* raw = nullptr;
    if (!read_heif_boxes(context.get(), place)
        || heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok || !raw)
        return {};
    const std::unique_ptr<heif_image_handle, Free> primary(raw);
    const int count = heif_image_handle_get_number_of_metadata_blocks(primary.get(), nullptr);
    std::vector<heif_item_id> ids(std::size_t(std::max(0, count)));
    if (count > 0)
        heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), nullptr, ids.data(), count);
    QByteArray exif;
    QByteArray xmp;
    for (const heif_item_id id : ids) {
        const size_t size = heif_image_handle_get_metadata_size(primary.get(), id);
        if (size == 0 || size > size_t(PROMPT_CHUNK_LIMIT))
            continue;
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(primary.get(), id, data.data()).code != heif_error_Ok)
            continue;
        const QByteArray type(heif_image_handle_get_metadata_type(primary.get(), id));
        const QByteArray content(heif_image_handle_get_metadata_content_type(primary.get(), id));
        if (type == "Exif" && exif.isEmpty() && data.size() >= 4) {
            // Four bytes give where the TIFF structure starts after them.
            const quint32 skip = qFromBigEndian<quint32>(data.constData());
            if (skip <= quint32(data.size() - 4))
                exif = data.mid(4 + qsizetype(skip));
            if (exif.startsWith(QByteArray("Exif\0\0", 6)))
                exif = exif.mid(6);
        } else if (type == "mime" && content == "application/rdf+xml" && xmp.isEmpty()) {
            xmp = data;
        }
    }
    return from_exif_or_xmp(exif, xmp);
}

} // namespace

PicturePrompt prompt_from_parameters(const QString& given)
{
    PicturePrompt out;
    if (given.size() > PROMPT_CHUNK_LIMIT)
        return out;
    // Settings written as a JSON object: its prompt field, or nothing.
    if (std::optional<PicturePrompt> fields = prompt_from_json(given))
        return *fields;
    // A JSON object that breaks off or is damaged is no prompt either; a
    // prompt may start with a brace ("{red|blue} car"), not with a key.
    if (given.trimmed().startsWith(QLatin1String("{\"")))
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
    const std::optional<json> object = parse_object(text);
    if (!object)
        return {};
    return api_graph(*object).prompt();
}

PicturePrompt prompt_from_workflow(const QByteArray& text)
{
    const std::optional<json> object = parse_object(text);
    if (!object)
        return {};
    std::optional<Graph> graph = editor_graph(*object);
    return graph ? graph->prompt() : PicturePrompt{};
}

QString exif_user_comment(const QByteArray& bytes)
{
    const Tiff tiff(bytes);
    if (!tiff.valid())
        return QString();
    std::optional<QByteArray> comment = tiff.value(tiff.first(), 0x9286);
    if (!comment) {
        const std::optional<qint64> exif = tiff.offset(tiff.value(tiff.first(), 0x8769));
        if (!exif)
            return QString();
        comment = tiff.value(*exif, 0x9286);
    }
    if (!comment || comment->size() < 8)
        return QString();
    const QByteArray code = comment->left(8);
    QByteArray value = comment->mid(8);
    if (code.startsWith("UNICODE")) {
        // UTF-16 in either byte order: a byte-order mark says which, or else
        // where the zero bytes of Latin letters fall.
        bool big = !tiff.little();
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
    // Unbuffered: a PNG's picture data is stepped over by seeking, and a
    // buffer would read it anyway.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray head = file.read(12);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return from_png(file);
    if (head.startsWith("\xFF\xD8"))
        return from_jpeg(file);
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return from_webp(file);
    if (heif_brand_known(head))
        return from_heif(file);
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
