/*
 * Builds pictures in memory with a known prompt in them, writes each to a temporary directory, and
 * checks what read_prompt makes of the file: a positive text, a negative text, or nothing. Static
 * helpers produce the JSON graphs, and the table functions wrap them in PNG, JPEG, WebP or HEIC
 * containers. Qt Test runs each function ending in _data first and then its partner once per row.
 * The graph table skips the container and hands its JSON straight to the graph readers. The last
 * tests cover random damage, paths that are not regular files, and PromptHub, which reads in the
 * background and remembers results.
 */
#include "common/files.h"
#include "common/prompt_files.h"
#include "prompts.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Reading the prompt that generators write into their pictures, each way
// they write it, and passing over whatever is damaged or hostile.
class TestPrompts : public QObject
{
    Q_OBJECT

    // A sampler's text from a string joined of two copies of a string joined
    // of two copies..., `levels` deep: followed naively, 2^levels steps.
    static QByteArray doubling_graph(int levels)
    {
        // The outer object stays open here, and only the final append closes it. Links are pairs
        // of node id and output number. Each node c0, c1 and so on names the next one twice, and
        // the last holds "x". With 2 levels the text is "xxxx"; with 30 it would be 2^30 letters,
        // over a billion, from only 33 nodes.
        QByteArray graph = R"({"1": {"class_type": "KSampler", "inputs": {"positive": ["2", 0]}},
 "2": {"class_type": "CLIPTextEncode", "inputs": {"text": ["c0", 0]}})";
        for (int i = 0; i < levels; ++i)
            graph += QString::fromUtf8(R"(, "c%1": {"class_type": "StringConcatenate",
                                              "inputs": {"string_a": ["c%2", 0], "string_b": ["c%2", 0]}})")
                         .arg(i)
                         .arg(i + 1)
                         .toUtf8();
        // The chain ends at c followed by `levels`, the id that the last round of the loop linked
        // to. Without this node the links would lead nowhere, and the graph would no longer test
        // the doubling.
        return graph
               + QString::fromUtf8(R"(, "c%1": {"class_type": "PrimitiveString", "inputs": {"value": "x"}}})")
                     .arg(levels)
                     .toUtf8();
    }
    // An executed node graph: a sampler whose positive input comes from an
    // encoder whose text comes from a string node, its negative input from an
    // encoder with its own text.
    static QByteArray api_graph()
    {
        // The positive path takes three steps: sampler 3 names node 6, whose text is a link to
        // node 10, whose value is the fox. The negative path ends one step earlier, since node 7
        // holds its words itself. A reader therefore has to accept both a string and a link under
        // "text".
        return R"({
 "3": {"class_type": "KSampler", "inputs": {"seed": 1, "positive": ["6", 0], "negative": ["7", 0], "model": ["4", 0]}},
 "4": {"class_type": "CheckpointLoaderSimple", "inputs": {"ckpt_name": "model.safetensors"}},
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": ["10", 0], "clip": ["4", 1]}},
 "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry", "clip": ["4", 1]}},
 "10": {"class_type": "PrimitiveString", "inputs": {"value": "a red fox in snow"}}
})";
    }
    // The same as the editor saves it: nodes with widget values, and links.
    static QByteArray editor_graph()
    {
        // Here an input names a link by number, and the link's own row says where it comes from.
        // "positive" has link 4, and the row [4, 6, 0, 3, 1] leads from node 6 to node 3, so the
        // castle is the prompt. The negative encoder is listed first on purpose: taking the first
        // encoder found would give "watermark".
        return R"({"nodes": [
  {"id": 7, "type": "CLIPTextEncode", "widgets_values": ["watermark"]},
  {"id": 6, "type": "CLIPTextEncode", "widgets_values": ["a castle on a hill"]},
  {"id": 3, "type": "KSampler", "inputs": [{"name": "model", "link": 1}, {"name": "positive", "link": 4},
                                            {"name": "negative", "link": 6}]}
 ], "links": [[4, 6, 0, 3, 1, "CONDITIONING"], [6, 7, 0, 3, 2, "CONDITIONING"]]})";
    }

    // Two passes: a base pass starting from `start` and a second pass (an
    // upscale at half strength) with words of its own, under the given ids.
    static QByteArray two_passes(const char* base, const char* second, const char* start)
    {
        // The second pass takes its latent from node 9, which enlarges the output of the base
        // pass, so the two samplers form a chain. Both share the negative encoder 7. The ids
        // passed in must differ from each other and from the fixed 5, 6, 7, 9 and 11, or two nodes
        // would have the same key. The three-argument form of arg fills all the places in one go.
        return QString::fromUtf8(R"({
 "%1": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0], "latent_image": ["5", 0], "denoise": 1.0}},
 "5": {"class_type": "%3", "inputs": {"width": 1024, "height": 1024}},
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a harbour at dusk"}},
 "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry"}},
 "9": {"class_type": "LatentUpscaleBy", "inputs": {"samples": ["%1", 0], "scale_by": 1.5}},
 "%2": {"class_type": "KSampler", "inputs": {"positive": ["11", 0], "negative": ["7", 0], "latent_image": ["9", 0], "denoise": 0.5}},
 "11": {"class_type": "CLIPTextEncode", "inputs": {"text": "sharp details"}}
})")
            .arg(QLatin1String(base), QLatin1String(second), QLatin1String(start))
            .toUtf8();
    }
    // An editor graph of a sampler whose positive encoder is `positive` and
    // negative encoder `negative`, each a node's JSON without its id.
    static QByteArray editor_sampler(const QByteArray& positive, const QByteArray& negative,
                                     const QByteArray& more_nodes = {}, const QByteArray& more_links = {})
    {
        // Ids 3, 6 and 7 and links 4 and 6 are taken, so additions need other numbers. The commas
        // are the caller's business: `more_nodes` has to end with one and `more_links` has to
        // start with one, while leaving both empty still gives valid JSON. The negative encoder
        // again comes before the positive one, so that list order cannot pass for the right
        // answer.
        return R"({"nodes": [
  {"id": 7, )" + negative + R"(},
  {"id": 6, )" + positive + R"(},)" + more_nodes + R"(
  {"id": 3, "type": "KSampler", "inputs": [{"name": "model", "type": "MODEL", "link": 1},
     {"name": "positive", "type": "CONDITIONING", "link": 4}, {"name": "negative", "type": "CONDITIONING", "link": 6}],
   "widgets_values": [1, "fixed", 20, 7, "euler", "normal", 1]}
 ], "links": [[4, 6, 0, 3, 1, "CONDITIONING"], [6, 7, 0, 3, 2, "CONDITIONING"])" + more_links + "]}";
    }

private slots:
    // The JPEG made into a HEIC by Debian's heif-enc; empty when it fails.
    static QByteArray heic_from(const QByteArray& jpeg)
    {
        // Qt Test runs only slots that take no arguments and return nothing, so this helper is not
        // mistaken for a test although it stands among them. Its files live in a directory of
        // their own, which goes away on return; the result is therefore handed back as bytes and
        // not as a path.
        QTemporaryDir made;
        QFile in(made.filePath(QStringLiteral("in.jpg")));
        if (!in.open(QIODevice::WriteOnly) || in.write(jpeg) != jpeg.size())
            return {};
        // Closing flushes what QFile still holds in its buffer. Without it the encoder, a separate
        // process, could find a shorter file than was written.
        in.close();
        QProcess encoder;
        encoder.start(QStringLiteral("heif-enc"), {QStringLiteral("-o"), made.filePath(QStringLiteral("out.heic")), in.fileName()});
        // waitForFinished is also false when the program could not be started at all, so a missing
        // heif-enc ends up here too, as does a run longer than a minute. The warning tells the
        // reason; the HEIC rows then fail on their comparison, as there is no prompt to find in
        // empty bytes.
        if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0)
            qWarning("heif-enc (Debian's libheif-examples, installed by scripts/test) could not make the HEIC");
        QFile out(made.filePath(QStringLiteral("out.heic")));
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    }

    void prompts_are_read_from_every_kind_of_file_data()
    {
        // The column names and types have to match the QFETCH lines of the partner function. All
        // the bytes are made while this table is filled, so heif-enc runs here, before the first
        // row is tested.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("positive");
        QTest::addColumn<QString>("negative");
        const QString lighthouse = QStringLiteral("a lighthouse at dawn, mist,\nvolumetric light");
        const QString blurry = QStringLiteral("blurry, text");
        // parameters_text() is the shared sample for many rows. Its prompt runs over two lines, so
        // a reader that stopped at the first line break would lose "volumetric light". Changing
        // that sample means changing these two expectations and the settings test below.
        QTest::newRow("PNG tEXt parameters") << "p.png" << png_with(text_chunk("parameters", parameters_text()))
                                             << lighthouse << blurry;
        QTest::newRow("PNG iTXt parameters, UTF-8")
            << "p.png" << png_with(itxt_chunk("parameters", QStringLiteral("Café ☕ at noon").toUtf8()))
            << QStringLiteral("Café ☕ at noon") << QString();
        QTest::newRow("PNG iTXt compressed") << "p.png" << png_with(itxt_chunk("parameters", parameters_text(), true))
                                             << lighthouse << blurry;
        QTest::newRow("PNG zTXt parameters") << "p.png" << png_with(ztxt_chunk("parameters", parameters_text()))
                                             << lighthouse << blurry;
        QTest::newRow("PNG executed graph") << "p.png" << png_with(text_chunk("prompt", api_graph()))
                                            << "a red fox in snow" << "blurry";
        QTest::newRow("PNG editor graph") << "p.png" << png_with(text_chunk("workflow", editor_graph()))
                                          << "a castle on a hill" << "watermark";
        // The graph chunk stands first in the file, so the choice goes by kind and not by
        // position. The expected negative is empty although the graph has "watermark": the two
        // texts come from one source and are not mixed.
        QTest::newRow("PNG parameters win over graphs")
            << "p.png" << png_with(text_chunk("workflow", editor_graph()) + text_chunk("parameters", "just this"))
            << "just this" << QString();
        // Named .jpg but a PNG inside: the content decides.
        QTest::newRow("PNG under another name") << "p.jpg" << png_with(text_chunk("parameters", "inside"))
                                                << "inside" << QString();
        // The 8 is spelled out because the character code in front of a UserComment is eight bytes
        // long and its closing NUL belongs to it. A plain literal would be taken to end before
        // that NUL, and the words would start one byte too early.
        QTest::newRow("JPEG UserComment, UTF-16 big-endian")
            << "p.jpg"
            << jpeg_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QString::fromUtf8(parameters_text()), true)))
            << lighthouse << blurry;
        QTest::newRow("JPEG UserComment, UTF-16 little-endian in a little-endian TIFF")
            << "p.jpg"
            << jpeg_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QStringLiteral("Zoë's garden"), false), true))
            << QStringLiteral("Zoë's garden") << QString();
        QTest::newRow("JPEG UserComment, ASCII")
            << "p.jpg" << jpeg_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "plain words\0"))
            << "plain words" << QString();
        QTest::newRow("JPEG XMP") << "p.jpg" << jpeg_with_app1(xmp_packet(QString::fromUtf8(parameters_text())))
                                  << lighthouse << blurry;
        // heif-enc carries a JPEG's XMP and EXIF over into the HEIC it makes.
        QTest::newRow("HEIC XMP") << "p.heic" << heic_from(jpeg_with_app1(xmp_packet(QString::fromUtf8(parameters_text()))))
                                  << lighthouse << blurry;
        QTest::newRow("HEIC EXIF")
            << "p.heic" << heic_from(jpeg_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QStringLiteral("dunes"), true))))
            << "dunes" << QString();
        QTest::newRow("WebP EXIF")
            << "p.webp" << webp_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QStringLiteral("dunes"), true)))
            << "dunes" << QString();
        // PNG text chunks in Latin-1, as the standard has it, or in UTF-8,
        // as many tools write them anyway.
        QTest::newRow("PNG tEXt in Latin-1")
            << "p.png"
            << png_with(text_chunk("parameters", QStringLiteral("Pokémon trainer in a café\nNegative prompt: crowds").toLatin1()))
            << QStringLiteral("Pokémon trainer in a café") << "crowds";
        QTest::newRow("PNG zTXt in Latin-1")
            << "p.png" << png_with(ztxt_chunk("parameters", QStringLiteral("crème brûlée, macro").toLatin1()))
            << QStringLiteral("crème brûlée, macro") << QString();
        // The é is stored as the bytes C3 A9, which are also legal Latin-1 for "Ã©". The expected
        // text comes out only if UTF-8 is tried first and Latin-1 is the fallback for bytes that
        // are not valid UTF-8, as in the two rows above.
        QTest::newRow("PNG tEXt holding UTF-8")
            << "p.png" << png_with(text_chunk("parameters", QStringLiteral("Café ☕ at noon").toUtf8()))
            << QStringLiteral("Café ☕ at noon") << QString();
        // PNG allows text chunks after the image data, so a reader that stops at the first piece
        // of picture data would find nothing here.
        QTest::newRow("PNG text after the picture data")
            << "p.png" << png_with_trailing(text_chunk("parameters", parameters_text())) << lighthouse << blurry;
        QTest::newRow("PNG graph after the picture data")
            << "p.png" << png_with_trailing(itxt_chunk("prompt", api_graph(), true)) << "a red fox in snow" << "blurry";
        // Settings written as JSON: the prompt field, never the object.
        QTest::newRow("PNG parameters as JSON")
            << "p.png"
            << png_with(text_chunk("parameters",
                                   R"({"Prompt": "a misty pine forest", "Negative Prompt": "people, text", "Seed": 7})"))
            << "a misty pine forest" << "people, text";
        // Valid JSON without a prompt field gives nothing at all. Falling back to plain text would
        // show the raw object as if someone had written it as a prompt.
        QTest::newRow("PNG parameters as JSON without a prompt")
            << "p.png" << png_with(text_chunk("parameters", R"({"Seed": 7, "Steps": 30})")) << QString() << QString();
        // The prompt can be made out by eye, but the object does not parse. Neither the broken
        // JSON nor a part picked out of it counts as a prompt.
        QTest::newRow("PNG parameters as JSON, cut short")
            << "p.png" << png_with(text_chunk("parameters", "{\"Prompt\": \"a misty pine forest\", \"Negative"))
            << QString() << QString();
        // This text does not parse as JSON either, yet it is kept whole, so a failed parse alone
        // cannot decide. The two rows differ right after the brace: a quoted key above, a bare
        // word here.
        QTest::newRow("PNG prompt starting with a brace")
            << "p.png" << png_with(text_chunk("parameters", "{red|blue} vintage car")) << "{red|blue} vintage car"
            << QString();
        // Field names vary between writers. This one says "positive_prompt" and "negative_prompt",
        // the rows above "Prompt" and "Negative Prompt", and the next row calls the negative text
        // "uc".
        QTest::newRow("PNG JSON metadata chunk")
            << "p.png"
            << png_with(text_chunk("invokeai_metadata",
                                   R"({"positive_prompt": "an old tram in fog", "negative_prompt": "cars", "seed": 1})"))
            << "an old tram in fog" << "cars";
        QTest::newRow("PNG Description and JSON Comment")
            << "p.png"
            << png_with(text_chunk("Title", "AI generated image") + text_chunk("Description", "a koi pond, autumn")
                        + text_chunk("Comment", R"({"prompt": "a koi pond, autumn", "uc": "lowres", "steps": 28})"))
            << "a koi pond, autumn" << "lowres";
        // A Description on its own may be a caption that a person typed. With no JSON settings in
        // the Comment beside it, neither text is taken.
        QTest::newRow("PNG Description and a Comment that is no JSON")
            << "p.png" << png_with(text_chunk("Description", "holiday 2019") + text_chunk("Comment", "Created with GIMP"))
            << QString() << QString();
        QTest::newRow("JPEG UserComment as JSON")
            << "p.jpg"
            << jpeg_with_exif(exif_with_comment(
                   QByteArray("UNICODE\0", 8),
                   utf16(QString::fromUtf8(R"({"prompt": "a tin robot reading", "uc": "lowres", "steps": 28})"), true)))
            << "a tin robot reading" << "lowres";
        QTest::newRow("JPEG UserComment as JSON without a prompt")
            << "p.jpg" << jpeg_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), R"({"steps": 28, "seed": 3})"))
            << QString() << QString();
        // An XMP description, in each kind of file.
        const QString owl = QStringLiteral("a snowy owl on a fence post");
        // Unlike the Description chunk above, a description inside XMP is accepted with nothing
        // beside it. It has no negative part, so that column stays empty in all these rows.
        QTest::newRow("PNG XMP description") << "p.png" << png_with(itxt_chunk("XML:com.adobe.xmp", xmp_document(owl)))
                                             << owl << QString();
        QTest::newRow("JPEG XMP description") << "p.jpg" << jpeg_with_app1(jpeg_xmp(xmp_document(owl))) << owl << QString();
        // The space belongs to the name: chunk names in a WebP are four characters long.
        QTest::newRow("WebP XMP description") << "p.webp" << webp_with({{"XMP ", xmp_document(owl)}}) << owl << QString();
        // A screenshot's own UserComment is no prompt, and does not hide the
        // description.
        QTest::newRow("JPEG Screenshot UserComment beside an XMP description")
            << "p.jpg"
            << jpeg_with_segments({QByteArray("Exif\0\0", 6) + exif_with_comment(QByteArray("ASCII\0\0\0", 8), "Screenshot"),
                                   jpeg_xmp(xmp_document(owl, QStringLiteral("Screenshot")))})
            << owl << QString();
        // With no description to fall back on, the word "Screenshot" must still not come out as
        // the prompt.
        QTest::newRow("JPEG Screenshot UserComment alone")
            << "p.jpg" << jpeg_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "Screenshot")) << QString()
            << QString();
        // The node editor's WebP: the graphs in the EXIF Make and Model tags.
        QTest::newRow("WebP graphs in EXIF Make and Model")
            << "p.webp"
            << webp_with({{"EXIF", exif_with({{0x010F, "workflow:" + editor_graph()}, {0x0110, "prompt:" + api_graph()}})}})
            << "a red fox in snow" << "blurry";
        // The row above holds both graphs and expects the fox, so the executed graph goes before
        // the editor's. Here the editor graph is the only one, and its castle is the answer. The
        // words "workflow:" and "prompt:" in front of the JSON say which kind follows.
        QTest::newRow("WebP editor graph alone in EXIF Make")
            << "p.webp" << webp_with({{"EXIF", exif_with({{0x010F, "workflow:" + editor_graph()}}, {}, {}, true)}})
            << "a castle on a hill" << "watermark";
        // An ordinary picture is no error: both texts are simply empty, the same result that
        // damaged files give.
        QTest::newRow("a PNG without a prompt") << "p.png" << picture_bytes("PNG") << QString() << QString();
        QTest::newRow("a JPEG without a prompt") << "p.jpg" << picture_bytes("JPEG") << QString() << QString();
    }
    void prompts_are_read_from_every_kind_of_file()
    {
        // Many rows share a file name, so each one overwrites what an earlier row left in the
        // directory. The name comes from the table because one row gives a PNG the ending .jpg.
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, positive);
        QFETCH(QString, negative);
        const QString path = dir.filePath(file);
        write_bytes(path, bytes);
        const PicturePrompt prompt = read_prompt(path);
        QCOMPARE(prompt.positive, positive);
        QCOMPARE(prompt.negative, negative);
    }

    void the_settings_line_is_kept_apart()
    {
        const PicturePrompt prompt = prompt_from_parameters(QString::fromUtf8(parameters_text()));
        QCOMPARE(prompt.settings, QStringLiteral("Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: 42, Size: 512x512"));
        // Without a negative prompt, the settings still end the prompt.
        const PicturePrompt short_one = prompt_from_parameters(QStringLiteral("a cat\r\nSteps: 20, Seed: 1"));
        // The line ends in "\r\n", so cutting at the "\n" alone would leave "a cat\r" and fail
        // here.
        QCOMPARE(short_one.positive, QStringLiteral("a cat"));
        QCOMPARE(short_one.negative, QString());
    }

    // Each shape of graph gives the positive prompt of the picture's pass or
    // nothing; never the negative text, whatever order the nodes are in.
    void graphs_give_the_positive_prompt_or_nothing_data()
    {
        // `editor` chooses which of the two readers gets the graph. In each row that expects no
        // positive prompt the negative is expected empty too, even where "blurry" could be read:
        // half an answer is not given.
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QByteArray>("graph");
        QTest::addColumn<QString>("positive");
        QTest::addColumn<QString>("negative");
        // The parts are joined with the node's own delimiter: "a red fox", then ", ", then "in
        // deep snow". The negative encoder has the lower id, so picking the first encoder by id
        // would give the wrong text. The links to node 1 lead nowhere, which must not matter, as
        // no prompt text comes through them.
        QTest::newRow("concatenated strings") << false << QByteArray(R"({
 "3": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["4", 0], "latent_image": ["5", 0]}},
 "4": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry, lowres", "clip": ["1", 1]}},
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": ["9", 0], "clip": ["1", 1]}},
 "9": {"class_type": "StringConcatenate", "inputs": {"string_a": "a red fox", "string_b": "in deep snow", "delimiter": ", "}}
})") << "a red fox, in deep snow" << "blurry, lowres";
        // text_b is written before text_a, yet the boat comes first: the names set the order, not
        // the place in the JSON. The spaces around " a paper boat " are gone from the expected
        // text; the switch for that is the string "true", not a JSON boolean.
        QTest::newRow("texts joined from literal nodes") << false << QByteArray(R"({
 "3": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0]}},
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": ["20", 0]}},
 "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "watermark"}},
 "20": {"class_type": "Text Concatenate", "inputs": {"delimiter": ", ", "clean_whitespace": "true", "text_b": ["22", 0], "text_a": ["21", 0]}},
 "21": {"class_type": "String Literal", "inputs": {"string": " a paper boat "}},
 "22": {"class_type": "Text Multiline", "inputs": {"text": "on a rainy street"}}
})") << "a paper boat, on a rainy street" << "watermark";
        // The encoder has no widget values of its own, so the words can only come over link 9. Its
        // row [9, 12, 0, 6, 1] leads back to node 12, whose first widget value is the prompt.
        QTest::newRow("editor graph, primitive node feeding the encoder")
            << true
            << editor_sampler(R"("type": "CLIPTextEncode", "inputs": [{"name": "clip", "type": "CLIP", "link": 2},
                  {"name": "text", "type": "STRING", "widget": {"name": "text"}, "link": 9}], "widgets_values": [])",
                              R"("type": "CLIPTextEncode", "widgets_values": ["blurry"])",
                              R"({"id": 12, "type": "PrimitiveNode", "widgets_values": ["a glass greenhouse at night"]},)",
                              R"(, [9, 12, 0, 6, 1, "STRING"])")
            << "a glass greenhouse at night" << "blurry";
        // Two passes under the ids "3" and "10", which sort the other way as text.
        QTest::newRow("two samplers, the first pass under 3")
            << false << two_passes("3", "10", "EmptyLatentImage") << "a harbour at dusk" << "blurry";
        // The pass that starts from an empty latent is the one wanted, whichever id it has. The
        // other kind of empty latent node has to be recognised as well.
        QTest::newRow("two samplers, the first pass under 10")
            << false << two_passes("10", "3", "EmptySD3LatentImage") << "a harbour at dusk" << "blurry";
        // With VAEEncode as the start, neither sampler leads directly to an empty latent, and the
        // base pass is still expected. What sets the two apart in this graph is the denoise, 1.0
        // against 0.5, and that the second pass's latent leads back through node 9 to the first.
        QTest::newRow("two samplers, neither from an empty latent")
            << false << two_passes("3", "10", "VAEEncode") << "a harbour at dusk" << "blurry";
        // The second pass's words are no stand-in for the first pass's.
        QTest::newRow("two samplers, the first pass's text cannot be followed")
            << false
            << two_passes("3", "10", "EmptyLatentImage").replace(R"("text": "a harbour at dusk")", R"("text": ["40", 0])")
            << QString() << QString();
        // Both sampler inputs come from node 30 and differ only in the output number, 0 or 1.
        // Whoever follows them has to remember which side is wanted and go on through the input of
        // that name; always taking the first input would give the dancer as the negative too.
        QTest::newRow("control net between encoders and sampler") << false << QByteArray(R"({
 "3": {"class_type": "KSampler", "inputs": {"positive": ["30", 0], "negative": ["30", 1], "latent_image": ["5", 0]}},
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a dancer mid-leap"}},
 "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry"}},
 "12": {"class_type": "ControlNetLoader", "inputs": {"control_net_name": "pose.safetensors"}},
 "13": {"class_type": "LoadImage", "inputs": {"image": "pose.png"}},
 "30": {"class_type": "ControlNetApplyAdvanced", "inputs": {"positive": ["6", 0], "negative": ["7", 0],
        "control_net": ["12", 0], "image": ["13", 0], "strength": 1.0}}
})") << "a dancer mid-leap" << "blurry";
        const QString fox = QStringLiteral("A red fox curled up asleep in fresh snow");
        // The sampler has no "positive" input here. The way leads through the guider 22 and its
        // "conditioning", then through node 26 to the encoder 6. Of that encoder's two texts the
        // full sentence under "t5xxl" is expected, not the short "fox, snow" under "clip_l".
        // Nothing in the graph is a negative, so that text is empty.
        QTest::newRow("Flux, through a guider") << false << QByteArray(R"({
 "13": {"class_type": "SamplerCustomAdvanced", "inputs": {"noise": ["25", 0], "guider": ["22", 0], "sampler": ["16", 0],
        "sigmas": ["17", 0], "latent_image": ["27", 0]}},
 "22": {"class_type": "BasicGuider", "inputs": {"model": ["12", 0], "conditioning": ["26", 0]}},
 "26": {"class_type": "FluxGuidance", "inputs": {"guidance": 3.5, "conditioning": ["6", 0]}},
 "6": {"class_type": "CLIPTextEncodeFlux", "inputs": {"clip": ["11", 0], "clip_l": "fox, snow",
       "t5xxl": "A red fox curled up asleep in fresh snow", "guidance": 3.5}},
 "27": {"class_type": "EmptySD3LatentImage", "inputs": {"width": 1024, "height": 1024, "batch_size": 1}}
})") << fox << QString();
        // In the editor's form the texts have no names, only places: the first value is the short
        // text and the second the sentence. Two empty strings in the negative encoder give an
        // empty negative.
        QTest::newRow("Flux, editor graph")
            << true
            << editor_sampler(R"("type": "CLIPTextEncodeFlux", "widgets_values": ["fox, snow", "A red fox curled up asleep in fresh snow", 3.5])",
                              R"("type": "CLIPTextEncodeFlux", "widgets_values": ["", "", 3.5])")
            << fox << QString();
        const QString market = QStringLiteral("a lantern-lit night market");
        // This encoder has two texts as well, and "text_g" is the one expected; "film grain" from
        // "text_l" must not be joined to it.
        QTest::newRow("SDXL") << false << QByteArray(R"({
 "3": {"class_type": "KSamplerAdvanced", "inputs": {"positive": ["15", 0], "negative": ["16", 0], "latent_image": ["5", 0]}},
 "15": {"class_type": "CLIPTextEncodeSDXL", "inputs": {"width": 1024, "height": 1024, "crop_w": 0, "crop_h": 0,
        "target_width": 1024, "target_height": 1024, "text_g": "a lantern-lit night market", "text_l": "film grain"}},
 "16": {"class_type": "CLIPTextEncodeSDXL", "inputs": {"width": 1024, "height": 1024, "crop_w": 0, "crop_h": 0,
        "target_width": 1024, "target_height": 1024, "text_g": "blurry", "text_l": "blurry"}}
})") << market << "blurry";
        // Six numbers come before the texts, in the order of the named inputs above, so the wanted
        // text is the seventh value and "film grain" the eighth. Reading the first value, as for a
        // plain encoder, would meet 1024.
        QTest::newRow("SDXL, editor graph")
            << true
            << editor_sampler(R"("type": "CLIPTextEncodeSDXL", "widgets_values": [1024, 1024, 0, 0, 1024, 1024, "a lantern-lit night market", "film grain"])",
                              R"("type": "CLIPTextEncodeSDXL", "widgets_values": [1024, 1024, 0, 0, 1024, 1024, "blurry", "blurry"])")
            << market << "blurry";
        // Text from a node this reader does not know may be anything.
        QTest::newRow("positive text from an unknown node") << false << QByteArray(R"({
 "3": {"class_type": "KSampler", "inputs": {"positive": ["6", 0], "negative": ["7", 0]}},
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": ["30", 0]}},
 "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry"}},
 "30": {"class_type": "WildcardProcessor", "inputs": {"wildcard_text": "a __animal__ in a __place__", "seed": 5}}
})") << QString() << QString();
        // The encoder still carries words in its widget, but its text input is linked, so those
        // words were not what the encoder received. The link decides, and as it leads to an
        // unknown node the answer is nothing, not the old words.
        QTest::newRow("positive text from an unknown node, editor graph")
            << true
            << editor_sampler(R"("type": "CLIPTextEncode", "inputs": [{"name": "text", "type": "STRING", "widget": {"name": "text"}, "link": 9}],
                  "widgets_values": ["typed before the text was linked"])",
                              R"("type": "CLIPTextEncode", "widgets_values": ["blurry"])",
                              R"({"id": 12, "type": "WildcardProcessor", "widgets_values": ["a __animal__", 5]},)",
                              R"(, [9, 12, 0, 6, 1, "STRING"])")
            << QString() << QString();
        // The node that uses the encoder is of an unknown type, so nothing says which side the
        // text is on. A single encoder leaves no choice to get wrong, and its text is taken.
        QTest::newRow("no sampler, one encoder") << false << QByteArray(R"({
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "a quiet bay"}},
 "9": {"class_type": "CustomSampler", "inputs": {"cond": ["6", 0]}}
})") << "a quiet bay" << QString();
        // With two encoders and no known sampler, either could be the negative one. Here the lower
        // id holds "blurry", so a guess by order would present the negative text as the prompt.
        QTest::newRow("no sampler, two encoders") << false << QByteArray(R"({
 "6": {"class_type": "CLIPTextEncode", "inputs": {"text": "blurry"}},
 "7": {"class_type": "CLIPTextEncode", "inputs": {"text": "a quiet bay"}},
 "9": {"class_type": "CustomSampler", "inputs": {"cond_a": ["7", 0], "cond_b": ["6", 0]}}
})") << QString() << QString();
    }
    void graphs_give_the_positive_prompt_or_nothing()
    {
        QFETCH(bool, editor);
        QFETCH(QByteArray, graph);
        QFETCH(QString, positive);
        QFETCH(QString, negative);
        const PicturePrompt prompt = editor ? prompt_from_workflow(graph) : prompt_from_graph(graph);
        QCOMPARE(prompt.positive, positive);
        QCOMPARE(prompt.negative, negative);
    }

    void damaged_or_hostile_chunks_are_passed_over_data()
    {
        // Each row has one kind of damage, and all of them expect the same: an empty result, with
        // no error and no partial text.
        QTest::addColumn<QByteArray>("bytes");
        // iTXt is UTF-8 by definition; tEXt may be Latin-1, but not a
        // Windows code page's quotes, which Latin-1 would turn into others.
        QTest::newRow("not UTF-8") << png_with(itxt_chunk("parameters", "caf\xE9 \xFF\xFE at night"));
        // On its own the E9 would pass as a Latin-1 é. The bytes 93 and 94 are control characters
        // in Latin-1, and their presence shows that the text is in some other encoding.
        QTest::newRow("tEXt in a Windows code page") << png_with(text_chunk("parameters", "\x93quoted\x94 caf\xE9"));
        // The length is given because the NUL in the middle would otherwise end the data after
        // "ab", which is ordinary text.
        QTest::newRow("binary") << png_with(text_chunk("parameters", QByteArray("ab\0\x01\x02", 5)));
        // A parser that calls itself for each bracket would need 100,000 calls on the stack at
        // once. The row checks that the depth is bounded before the stack runs out.
        QTest::newRow("graph nested 100,000 deep")
            << png_with(text_chunk("prompt", QByteArray(100000, '[') + QByteArray(100000, ']')));
        // The same nesting, placed one level inside an object whose "nodes" key looks right from
        // outside.
        QTest::newRow("editor graph nested 100,000 deep")
            << png_with(text_chunk("workflow", "{\"nodes\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"));
        // A number and an array stand where a type name belongs. The "x" beside them must not be
        // taken as a prompt.
        QTest::newRow("graph whose node types are not text")
            << png_with(text_chunk("prompt", R"({"1": {"class_type": 5, "inputs": {"text": "x"}}, "2": {"class_type": [], "inputs": {}}})"));
        QTest::newRow("graph of concatenations doubling 30 times") << png_with(text_chunk("prompt", doubling_graph(30)));
        QTest::newRow("graph that is not JSON") << png_with(text_chunk("prompt", "{\"3\": {\"inputs\": "));
        // Node 2 takes its text from node 2, so following the links without a limit or a memory of
        // visited nodes would never end.
        QTest::newRow("graph whose links go round")
            << png_with(text_chunk("prompt", R"({"1": {"inputs": {"positive": ["2", 0]}}, "2": {"inputs": {"text": ["2", 0]}}})"));
        QTest::newRow("huge parameters") << png_with(text_chunk("parameters", QByteArray(PROMPT_CHUNK_LIMIT + 10, 'a')));
        // A run of one letter packs down to a tiny fraction of its size, so the stored length of
        // the chunk looks harmless. The limit has to hold for the unpacked text.
        QTest::newRow("compressed to unfold past the limit")
            << png_with(ztxt_chunk("parameters", QByteArray(3 * PROMPT_CHUNK_LIMIT, 'a')));
        // The 12 bytes are a sound start: ten letters of keyword, the NUL that ends it, and a zero
        // for the compression method. Only the data after them is broken, so the failure has to
        // come from the unpacking itself.
        QTest::newRow("damaged compression") << png_with(png_chunk("zTXt", QByteArray("parameters\0\0", 12) + "not zlib"));
        // The signature and the header chunk take 33 of the 60 bytes, and this text chunk needs
        // 39: 12 of framing, 11 for the keyword with its NUL, and 16 of text. It cannot be whole,
        // and the part that is there is not given out.
        QTest::newRow("cut short") << png_with(text_chunk("parameters", "the whole prompt")).left(60);
        // The claimed length is just below the largest signed 32-bit number. Added to the chunk's
        // position in 32-bit arithmetic it would wrap round to a negative end and slip past a
        // plain comparison with the file size.
        QTest::newRow("chunk longer than the file") << png_with(be32(0x7FFFFFF0) + "tEXt" + "parameters\0x");
        // A valid big-endian TIFF header whose offset to the first directory lies far beyond the
        // few bytes there are.
        QTest::newRow("EXIF pointing outside itself")
            << jpeg_with_exif(QByteArray("MM\0*", 4) + be32(0x7FFFFFF0));
        QTest::newRow("EXIF comment running past the end")
            << jpeg_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "words").left(40));
        // The length is counted by hand: 28 characters of namespace, the NUL after them, and the
        // five of the broken XML make 34. Without it the NUL would end the data, and no XML would
        // be tested.
        QTest::newRow("XMP that is not XML") << jpeg_with_app1(QByteArray("http://ns.adobe.com/xap/1.0/\0<a><b", 34));
    }
    void damaged_or_hostile_chunks_are_passed_over()
    {
        QFETCH(QByteArray, bytes);
        // The JPEG rows are written under this PNG name as well, which is fine because the content
        // decides how a file is read.
        const QString path = dir.filePath(QStringLiteral("hostile.png"));
        write_bytes(path, bytes);
        QVERIFY(read_prompt(path).empty());
    }

    // Every kind of file with a prompt, damaged at random places many times
    // over (the same damage at every run): reading never fails, and what it
    // gives is text or nothing.
    void randomly_damaged_files_are_read_safely()
    {
        // Nine files, each sound before the damage. A newly supported place for prompts belongs in
        // this list too; with nine entries the 900 rounds give each of them 100 damaged copies.
        const QList<QByteArray> sound{
            png_with(text_chunk("parameters", parameters_text())),
            png_with(ztxt_chunk("parameters", parameters_text()) + itxt_chunk("prompt", api_graph(), true)),
            png_with(text_chunk("workflow", editor_graph())),
            jpeg_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QStringLiteral("dunes"), true))),
            jpeg_with_app1(xmp_packet(QString::fromUtf8(parameters_text()))),
            webp_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "words")),
            png_with_trailing(itxt_chunk("XML:com.adobe.xmp", xmp_document(QStringLiteral("an owl")))
                              + text_chunk("Comment", R"({"prompt": "a koi pond", "uc": "lowres"})")),
            webp_with({{"EXIF", exif_with({{0x010F, "workflow:" + editor_graph()}, {0x0110, "prompt:" + api_graph()}})}}),
            jpeg_with_segments({QByteArray("Exif\0\0", 6) + exif_with_comment(QByteArray("ASCII\0\0\0", 8), "Screenshot"),
                                jpeg_xmp(xmp_document(QStringLiteral("an owl"), QStringLiteral("Screenshot")))}),
        };
        // The fixed seed makes a failing round come back on the next run. Another entry in the
        // list, or one more or one fewer draw in the loop, changes all the damage that follows.
        QRandomGenerator random(17);
        const QString path = dir.filePath(QStringLiteral("damaged.bin"));
        for (int round = 0; round < 900; ++round) {
            // This is a copy: QByteArray shares its data only until the first write, so the damage
            // does not add up in `sound` from round to round.
            QByteArray bytes = sound[round % sound.size()];
            // One to eight hits. Two may fall on the same byte, or write the value already there,
            // so now and then a file stays nearly or wholly intact.
            const int hits = 1 + static_cast<int>(random.bounded(8));
            for (int i = 0; i < hits; ++i)
                bytes[static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size())))] =
                    static_cast<char>(random.bounded(256));
            // About one file in four is also cut. The new length runs from 0 to one less than the
            // old, so something is always lost and the file may end up empty. The cut comes after
            // the hits because they need at least one byte to choose from.
            if (random.bounded(4) == 0)
                bytes.truncate(static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size()))));
            write_bytes(path, bytes);
            const PicturePrompt prompt = read_prompt(path);
            // The text itself cannot be foretold: a hit may spare the prompt, change a letter of
            // it or destroy it. The length bound is what holds in all cases, and a crash or a hang
            // would show by itself.
            QVERIFY(prompt.positive.size() <= PROMPT_CHUNK_LIMIT);
        }
    }

    void only_regular_files_are_read()
    {
        // A directory and a missing file give an empty prompt, so callers need no check of their
        // own before asking.
        QVERIFY(read_prompt(dir.path()).empty());
        QVERIFY(read_prompt(dir.filePath(QStringLiteral("no such file.png"))).empty());
    }

    void the_hub_reads_each_version_of_a_file_once()
    {
        PromptHub hub;
        const QString path = dir.filePath(QStringLiteral("hub.png"));
        write_bytes(path, png_with(text_chunk("parameters", "first")));
        QStringList told;
        connect(&hub, &PromptHub::ready, this, [&](const QString& done) { told << done; });
        // The first call has no answer yet and starts a reading. The second comes while the first
        // is still unanswered and must not start another; the single entry in `told` and the count
        // of one below prove that.
        QVERIFY(!hub.get(path));
        QVERIFY(!hub.get(path));
        // The signal has to have arrived by the time this returns, because `told` is compared
        // right after it.
        QVERIFY(hub.wait_idle());
        QCOMPARE(told, QStringList{path});
        // From here on the answer comes from memory: two more calls leave the count of readings at
        // one.
        QCOMPARE(hub.get(path)->positive, QStringLiteral("first"));
        QCOMPARE(hub.get(path)->positive, QStringLiteral("first"));
        QCOMPARE(hub.reads(), 1);
        // A new version of the file (another size) is read again.
        write_bytes(path, png_with(text_chunk("parameters", "the second one")));
        // No answer again, rather than the old "first": a prompt from an earlier version of the
        // file is not handed out while the new one is being read.
        QVERIFY(!hub.get(path));
        QVERIFY(hub.wait_idle());
        QCOMPARE(hub.get(path)->positive, QStringLiteral("the second one"));
        QCOMPARE(hub.reads(), 2);
        // A missing file has no prompt, and needs no reading.
        QVERIFY(hub.get(dir.filePath(QStringLiteral("gone.png")))->empty());
        // The two kinds of nothing differ. No value, as above, means not read yet; here a value is
        // there at once and holds an empty prompt, so nobody waits for a file that does not exist.
        QCOMPARE(hub.reads(), 2);
    }

private:
    // Shared by all the tests and deleted with the object. The tests use different file names in
    // it, so none depends on what another left behind.
    QTemporaryDir dir;
};

// Starts a core application without a GUI, so the tests run with no display. The class is defined
// in this source file and not in a header, which is why the moc output has to be included below
// it.
QTEST_GUILESS_MAIN(TestPrompts)
#include "test_prompts.moc"
