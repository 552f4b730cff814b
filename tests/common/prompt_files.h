#pragma once

// Pictures with a prompt written into them the ways generators write it,
// made by the tests: PNG text chunks, and JPEG or WebP with EXIF or XMP.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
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

// EXIF data (a big- or little-endian TIFF structure) whose Exif directory
// holds a UserComment with the given 8-byte code and value.
inline QByteArray exif_with_comment(const QByteArray& code, const QByteArray& value, bool little = false)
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
    const QByteArray comment = code + value;
    // Header (8), IFD0 with one entry (2 + 12 + 4), the Exif IFD with one
    // entry (2 + 12 + 4), then the comment.
    const quint32 exif_ifd = 8 + 18;
    const quint32 comment_at = exif_ifd + 18;
    QByteArray tiff = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
    tiff += u32(8);
    tiff += u16(1) + u16(0x8769) + u16(4) + u32(1) + u32(exif_ifd) + u32(0);
    tiff += u16(1) + u16(0x9286) + u16(7) + u32(static_cast<quint32>(comment.size())) + u32(comment_at) + u32(0);
    return tiff + comment;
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

// A real JPEG with an APP1 segment (EXIF or XMP) right after its start.
inline QByteArray jpeg_with_app1(const QByteArray& payload)
{
    const QByteArray jpeg = picture_bytes("JPEG");
    QByteArray length(2, '\0');
    qToBigEndian(static_cast<quint16>(payload.size() + 2), length.data());
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + length + payload + jpeg.mid(2);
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

// A WebP container with an EXIF chunk; the picture itself is left out, as
// the prompt is read without it.
inline QByteArray webp_with_exif(const QByteArray& tiff)
{
    QByteArray chunk = QByteArray("EXIF") + QByteArray(4, '\0') + tiff;
    qToLittleEndian(static_cast<quint32>(tiff.size()), chunk.data() + 4);
    if (tiff.size() % 2)
        chunk += '\0';
    QByteArray riff = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WEBP") + chunk;
    qToLittleEndian(static_cast<quint32>(riff.size() - 8), riff.data() + 4);
    return riff;
}

// A "parameters" text as the common web interfaces write it.
inline QByteArray parameters_text()
{
    return "a lighthouse at dawn, mist,\nvolumetric light\n"
           "Negative prompt: blurry, text\n"
           "Steps: 30, Sampler: Euler a, CFG scale: 7, Seed: 42, Size: 512x512";
}
