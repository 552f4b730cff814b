#pragma once

// Pictures with a prompt written into them the ways generators write it,
// made by the tests: PNG text chunks, and JPEG or WebP with EXIF or XMP.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>

#include <zlib.h>

// A small picture in a format, as bytes.
inline QByteArray picture_bytes(const char* format)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

inline QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    const auto crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())));
    return be32(static_cast<quint32>(data.size())) + body + be32(crc);
}

inline QByteArray zlib_packed(const QByteArray& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.constData()),
             static_cast<uLong>(text.size()));
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Text chunks of each kind, as a generator writes them.
inline QByteArray text_chunk(const QByteArray& keyword, const QByteArray& text)
{
    return png_chunk("tEXt", keyword + '\0' + text);
}
inline QByteArray itxt_chunk(const QByteArray& keyword, const QByteArray& text, bool compressed = false)
{
    return png_chunk("iTXt", keyword + QByteArray("\0", 1) + (compressed ? '\1' : '\0') + QByteArray("\0\0\0", 3)
                                 + (compressed ? zlib_packed(text) : text));
}
inline QByteArray ztxt_chunk(const QByteArray& keyword, const QByteArray& text)
{
    return png_chunk("zTXt", keyword + QByteArray("\0\0", 2) + zlib_packed(text));
}

// A real PNG with the chunks put right after its header, where generators
// put them.
inline QByteArray png_with(const QByteArray& chunks)
{
    const QByteArray png = picture_bytes("PNG");
    const qsizetype after_header = 8 + 4 + 4 + 13 + 4;
    return png.left(after_header) + chunks + png.mid(after_header);
}

// A real PNG with the chunks put after its picture data, just before its end,
// where the PNG standard allows them too.
inline QByteArray png_with_trailing(const QByteArray& chunks)
{
    const QByteArray png = picture_bytes("PNG");
    return png.left(png.size() - 12) + chunks + png.right(12);
}

// EXIF data (a big- or little-endian TIFF structure): the first directory
// holds the given ASCII tags (in rising tag order), and, when a code is given,
// points to an Exif directory holding a UserComment with that 8-byte code
// and value.
inline QByteArray exif_with(const QList<QPair<quint16, QByteArray>>& ascii_tags, const QByteArray& code = {},
                            const QByteArray& value = {}, bool little = false)
{
    const auto u16 = [little](quint16 v) {
        QByteArray out(2, '\0');
        little ? qToLittleEndian(v, out.data()) : qToBigEndian(v, out.data());
        return out;
    };
    const auto u32 = [little](quint32 v) {
        QByteArray out(4, '\0');
        little ? qToLittleEndian(v, out.data()) : qToBigEndian(v, out.data());
        return out;
    };
    const bool comment = !code.isEmpty();
    const auto first_count = static_cast<quint32>(ascii_tags.size() + (comment ? 1 : 0));
    // Header (8), the first directory (2 + 12 each + 4), the Exif directory
    // with one entry (2 + 12 + 4), then the values longer than four bytes.
    const quint32 exif_ifd = 8 + 2 + 12 * first_count + 4;
    const quint32 data_at = exif_ifd + (comment ? 18 : 0);
    QByteArray data;
    const auto entry = [&](quint16 tag, quint16 type, const QByteArray& bytes) {
        QByteArray out = u16(tag) + u16(type) + u32(static_cast<quint32>(bytes.size()));
        if (bytes.size() <= 4)
            return out + bytes + QByteArray(4 - bytes.size(), '\0');
        out += u32(data_at + static_cast<quint32>(data.size()));
        data += bytes;
        if (data.size() % 2)
            data += '\0';
        return out;
    };
    QByteArray tiff = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
    tiff += u32(8) + u16(static_cast<quint16>(first_count));
    for (const auto& [tag, text] : ascii_tags)
        tiff += entry(tag, 2, text + '\0');
    if (comment)
        tiff += u16(0x8769) + u16(4) + u32(1) + u32(exif_ifd);
    tiff += u32(0);
    if (comment)
        tiff += u16(1) + entry(0x9286, 7, code + value) + u32(0);
    return tiff + data;
}

// EXIF data whose Exif directory holds a UserComment with the given 8-byte
// code and value.
inline QByteArray exif_with_comment(const QByteArray& code, const QByteArray& value, bool little = false)
{
    return exif_with({}, code, value, little);
}

inline QByteArray utf16(const QString& text, bool big)
{
    QByteArray out;
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(big ? hi : lo).append(big ? lo : hi);
    }
    return out;
}

// A real JPEG with APP1 segments (EXIF or XMP) right after its start.
inline QByteArray jpeg_with_segments(const QList<QByteArray>& payloads)
{
    const QByteArray jpeg = picture_bytes("JPEG");
    QByteArray segments;
    for (const QByteArray& payload : payloads) {
        QByteArray length(2, '\0');
        qToBigEndian(static_cast<quint16>(payload.size() + 2), length.data());
        segments += QByteArray("\xFF\xE1", 2) + length + payload;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

inline QByteArray jpeg_with_app1(const QByteArray& payload)
{
    return jpeg_with_segments({payload});
}

inline QByteArray jpeg_with_exif(const QByteArray& tiff)
{
    return jpeg_with_app1(QByteArray("Exif\0\0", 6) + tiff);
}

inline QByteArray xmp_packet(const QString& comment)
{
    return QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
           + QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                            "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"><exif:UserComment><rdf:Alt><rdf:li "
                            "xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></exif:UserComment></rdf:Description>"
                            "</rdf:RDF></x:xmpmeta>")
                 .arg(comment.toHtmlEscaped())
                 .toUtf8();
}

// An XMP packet whose dc:description holds the text, with a UserComment
// beside it when one is given.
inline QByteArray xmp_document(const QString& description, const QString& user_comment = {})
{
    const QString comment =
        user_comment.isNull()
            ? QString()
            : QStringLiteral("<exif:UserComment><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
                             "</exif:UserComment>")
                  .arg(user_comment.toHtmlEscaped());
    return QStringLiteral("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                          "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                          "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"><dc:description><rdf:Alt><rdf:li "
                          "xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:description>%2</rdf:Description>"
                          "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
        .arg(description.toHtmlEscaped(), comment)
        .toUtf8();
}

// The XMP packet as a JPEG's APP1 segment holds it.
inline QByteArray jpeg_xmp(const QByteArray& xml)
{
    return QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xml;
}

// A WebP container with the given chunks ("EXIF", "XMP "...); the picture
// itself is left out, as the prompt is read without it.
inline QByteArray webp_with(const QList<QPair<QByteArray, QByteArray>>& chunks)
{
    QByteArray riff = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WEBP");
    for (const auto& [type, data] : chunks) {
        QByteArray chunk = type + QByteArray(4, '\0') + data;
        qToLittleEndian(static_cast<quint32>(data.size()), chunk.data() + 4);
        if (data.size() % 2)
            chunk += '\0';
        riff += chunk;
    }
    qToLittleEndian(static_cast<quint32>(riff.size() - 8), riff.data() + 4);
    return riff;
}

inline QByteArray webp_with_exif(const QByteArray& tiff)
{
    return webp_with({{"EXIF", tiff}});
}

// A "parameters" text as the common web interfaces write it.
inline QByteArray parameters_text()
{
    return "a lighthouse at dawn, mist,\nvolumetric light\n"
           "Negative prompt: blurry, text\n"
           "Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: 42, Size: 512x512";
}
