// Reading the prompt written into a generated picture against decoding that
// picture's thumbnail, for the sizes generators make. Reading a prompt runs
// for every picture hovered over or opened, so it must cost a small part of
// the thumbnail's decode, which runs for the same pictures anyway.

#include "app/decode.h"
#include "app/prompts.h"
#include "bench/photograph.h"
#include "bench/report.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    const auto crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())));
    return be32(static_cast<quint32>(data.size())) + body + be32(crc);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A node graph of the size editors save: a few dozen nodes with their
// positions and widget values.
QByteArray workflow()
{
    QByteArray nodes;
    for (int i = 0; i < 40; ++i)
        nodes += QStringLiteral(R"({"id": %1, "type": "Node%1", "pos": [%1, %1], "size": [300, 120], )"
                                R"("widgets_values": ["value %1", 1.5, true], "inputs": [{"name": "in", "link": %1}]},)")
                     .arg(i)
                     .toUtf8();
    nodes += R"({"id": 6, "type": "CLIPTextEncode", "widgets_values": ["a lighthouse at dawn"]})";
    return "{\"nodes\": [" + nodes + "], \"links\": []}";
}

} // namespace

int main(int argc, char** argv)
{
    // The pictures are drawn with text on them: fonts need a platform, and
    // no display is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    install_decode_message_watch();
    QTemporaryDir dir;
    const QByteArray parameters = "a lighthouse at dawn, mist, volumetric light, (detailed:1.2)\n"
                                  "Negative prompt: blurry, text, watermark\n"
                                  "Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: 42, Size: 1024x1024";
    for (const int side : {1024, 2048}) {
        const QImage picture = photograph(side, side, side, 60);
        const QByteArray png = encoded(picture, "PNG");
        const qsizetype after_header = 8 + 4 + 4 + 13 + 4;
        const QString png_file = dir.filePath(QStringLiteral("generated-%1.png").arg(side));
        QFile out(png_file);
        out.open(QIODevice::WriteOnly);
        out.write(png.left(after_header) + chunk("tEXt", "parameters" + QByteArray(1, '\0') + parameters)
                  + chunk("tEXt", "workflow" + QByteArray(1, '\0') + workflow()) + png.mid(after_header));
        out.close();

        // The EXIF of a JPEG: a UserComment in the Exif directory.
        QByteArray comment = QByteArray("UNICODE\0", 8);
        for (const QChar c : QString::fromUtf8(parameters))
            comment.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
        QByteArray tiff = QByteArray("MM\0*", 4) + be32(8);
        tiff += QByteArray("\0\1\x87\x69\0\4", 6) + be32(1) + be32(26) + be32(0);
        tiff += QByteArray("\0\1\x92\x86\0\7", 6) + be32(static_cast<quint32>(comment.size())) + be32(44) + be32(0);
        tiff += comment;
        const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray length(2, '\0');
        qToBigEndian(static_cast<quint16>(app1.size() + 2), length.data());
        const QByteArray jpeg = encoded(picture, "JPEG");
        const QString jpeg_file = dir.filePath(QStringLiteral("generated-%1.jpg").arg(side));
        QFile jout(jpeg_file);
        jout.open(QIODevice::WriteOnly);
        jout.write(jpeg.left(2) + QByteArray("\xFF\xE1", 2) + length + app1 + jpeg.mid(2));
        jout.close();

        for (const auto& [kind, file] : {std::pair{"png", png_file}, std::pair{"jpeg", jpeg_file}}) {
            if (read_prompt(file).empty()) {
                std::printf("%s %d: no prompt read\n", kind, side);
                return 1;
            }
            const auto [prompt, thumbnail] = median_pair_ms([&] { (void)read_prompt(file); },
                                                            [&] { (void)decode_scaled(file, 320); });
            const std::string name = std::string(kind) + " " + std::to_string(side) + "x" + std::to_string(side);
            report_value(name + " read prompt", prompt, "ms");
            report_value(name + " decode thumbnail", thumbnail, "ms");
            report_ratio(name + " thumbnail decode vs prompt read", thumbnail / std::max(prompt, 1e-3), ">=", 20.0);
        }
    }
    return 0;
}
