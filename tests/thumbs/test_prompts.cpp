#include "common/files.h"
#include "common/prompt_files.h"
#include "prompts.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Reading the prompt that generators write into their pictures, each way
// they write it, and passing over whatever is damaged or hostile.
class TestPrompts : public QObject
{
    Q_OBJECT

    // An executed node graph: a sampler whose positive input comes from an
    // encoder whose text comes from a string node, its negative input from an
    // encoder with its own text.
    static QByteArray api_graph()
    {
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
        return R"({"nodes": [
  {"id": 7, "type": "CLIPTextEncode", "widgets_values": ["watermark"]},
  {"id": 6, "type": "CLIPTextEncode", "widgets_values": ["a castle on a hill"]},
  {"id": 3, "type": "KSampler", "inputs": [{"name": "model", "link": 1}, {"name": "positive", "link": 4},
                                            {"name": "negative", "link": 6}]}
 ], "links": [[4, 6, 0, 3, 1, "CONDITIONING"], [6, 7, 0, 3, 2, "CONDITIONING"]]})";
    }

private slots:
    void prompts_are_read_from_every_kind_of_file_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("positive");
        QTest::addColumn<QString>("negative");
        const QString lighthouse = QStringLiteral("a lighthouse at dawn, mist,\nvolumetric light");
        const QString blurry = QStringLiteral("blurry, text");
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
        QTest::newRow("PNG parameters win over graphs")
            << "p.png" << png_with(text_chunk("workflow", editor_graph()) + text_chunk("parameters", "just this"))
            << "just this" << QString();
        // Named .jpg but a PNG inside: the content decides.
        QTest::newRow("PNG under another name") << "p.jpg" << png_with(text_chunk("parameters", "inside"))
                                                << "inside" << QString();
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
        QTest::newRow("WebP EXIF")
            << "p.webp" << webp_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QStringLiteral("dunes"), true)))
            << "dunes" << QString();
        QTest::newRow("a PNG without a prompt") << "p.png" << picture_bytes("PNG") << QString() << QString();
        QTest::newRow("a JPEG without a prompt") << "p.jpg" << picture_bytes("JPEG") << QString() << QString();
    }
    void prompts_are_read_from_every_kind_of_file()
    {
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
        QCOMPARE(short_one.positive, QStringLiteral("a cat"));
        QCOMPARE(short_one.negative, QString());
    }

    void damaged_or_hostile_chunks_are_passed_over_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not UTF-8") << png_with(text_chunk("parameters", "caf\xE9 \xFF\xFE at night"));
        QTest::newRow("binary") << png_with(text_chunk("parameters", QByteArray("ab\0\x01\x02", 5)));
        QTest::newRow("graph nested 100,000 deep")
            << png_with(text_chunk("prompt", QByteArray(100000, '[') + QByteArray(100000, ']')));
        QTest::newRow("editor graph nested 100,000 deep")
            << png_with(text_chunk("workflow", "{\"nodes\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"));
        QTest::newRow("graph that is not JSON") << png_with(text_chunk("prompt", "{\"3\": {\"inputs\": "));
        QTest::newRow("graph whose links go round")
            << png_with(text_chunk("prompt", R"({"1": {"inputs": {"positive": ["2", 0]}}, "2": {"inputs": {"text": ["2", 0]}}})"));
        QTest::newRow("huge parameters") << png_with(text_chunk("parameters", QByteArray(PROMPT_CHUNK_LIMIT + 10, 'a')));
        QTest::newRow("compressed to unfold past the limit")
            << png_with(ztxt_chunk("parameters", QByteArray(3 * PROMPT_CHUNK_LIMIT, 'a')));
        QTest::newRow("damaged compression") << png_with(png_chunk("zTXt", QByteArray("parameters\0\0", 12) + "not zlib"));
        QTest::newRow("cut short") << png_with(text_chunk("parameters", "the whole prompt")).left(60);
        QTest::newRow("chunk longer than the file") << png_with(be32(0x7FFFFFF0) + "tEXt" + "parameters\0x");
        QTest::newRow("EXIF pointing outside itself")
            << jpeg_with_exif(QByteArray("MM\0*", 4) + be32(0x7FFFFFF0));
        QTest::newRow("EXIF comment running past the end")
            << jpeg_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "words").left(40));
        QTest::newRow("XMP that is not XML") << jpeg_with_app1(QByteArray("http://ns.adobe.com/xap/1.0/\0<a><b", 34));
    }
    void damaged_or_hostile_chunks_are_passed_over()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(QStringLiteral("hostile.png"));
        write_bytes(path, bytes);
        QVERIFY(read_prompt(path).empty());
    }

    // Every kind of file with a prompt, damaged at random places many times
    // over (the same damage at every run): reading never fails, and what it
    // gives is text or nothing.
    void randomly_damaged_files_are_read_safely()
    {
        const QList<QByteArray> sound{
            png_with(text_chunk("parameters", parameters_text())),
            png_with(ztxt_chunk("parameters", parameters_text()) + itxt_chunk("prompt", api_graph(), true)),
            png_with(text_chunk("workflow", editor_graph())),
            jpeg_with_exif(exif_with_comment(QByteArray("UNICODE\0", 8), utf16(QStringLiteral("dunes"), true))),
            jpeg_with_app1(xmp_packet(QString::fromUtf8(parameters_text()))),
            webp_with_exif(exif_with_comment(QByteArray("ASCII\0\0\0", 8), "words")),
        };
        QRandomGenerator random(17);
        const QString path = dir.filePath(QStringLiteral("damaged.bin"));
        for (int round = 0; round < 600; ++round) {
            QByteArray bytes = sound[round % sound.size()];
            const int hits = 1 + static_cast<int>(random.bounded(8));
            for (int i = 0; i < hits; ++i)
                bytes[static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size())))] =
                    static_cast<char>(random.bounded(256));
            if (random.bounded(4) == 0)
                bytes.truncate(static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size()))));
            write_bytes(path, bytes);
            const PicturePrompt prompt = read_prompt(path);
            QVERIFY(prompt.positive.size() <= PROMPT_CHUNK_LIMIT);
        }
    }

    void only_regular_files_are_read()
    {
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
        QVERIFY(!hub.get(path));
        QVERIFY(!hub.get(path));
        QVERIFY(hub.wait_idle());
        QCOMPARE(told, QStringList{path});
        QCOMPARE(hub.get(path)->positive, QStringLiteral("first"));
        QCOMPARE(hub.get(path)->positive, QStringLiteral("first"));
        QCOMPARE(hub.reads(), 1);
        // A new version of the file (another size) is read again.
        write_bytes(path, png_with(text_chunk("parameters", "the second one")));
        QVERIFY(!hub.get(path));
        QVERIFY(hub.wait_idle());
        QCOMPARE(hub.get(path)->positive, QStringLiteral("the second one"));
        QCOMPARE(hub.reads(), 2);
        // A missing file has no prompt, and needs no reading.
        QVERIFY(hub.get(dir.filePath(QStringLiteral("gone.png")))->empty());
        QCOMPARE(hub.reads(), 2);
    }

private:
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(TestPrompts)
#include "test_prompts.moc"
