// Thumbnail benchmark on generated photographs: scaled decoding against the
// naive full decode, against vipsthumbnail, warm disk cache against cold, the
// hub's pool against one thread, and the peak memory of a cold run; then the
// large pictures: WebP reduced by its decoder, PNG read row by row, a 16-bit
// photograph, and the peak memory of a 16,384 × 16,384 PNG, flat or not; then
// the peak memory of hostile pictures, small files whose headers claim far
// more than they hold, one at a time and thirty-two together.

#include "bench/photograph.h"
#include "bench/report.h"
#include "decode.h"
#include "tests/common/png_rows.h"
#include "thumbs.h"

#include <zlib.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int JPEGS = 40;
constexpr int OTHERS = 3;

double per_image_ms(const QStringList& files, const std::function<void(const QString&)>& work)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files)
        work(file);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / files.size();
}

void clear_cache()
{
    QDir(CACHE_DIR()).removeRecursively();
}

// This process's peak resident memory. Read from VmHWM: unlike the rusage
// figure it starts afresh in a new program and does not carry the parent's peak.
double peak_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Run in a fresh process: a cold load of every picture through the hub, then
// the process's peak memory.
int cold_run(const QStringList& files)
{
    ThumbHub hub;
    for (const QString& file : files)
        hub.get(file);
    hub.wait_idle();
    std::printf("%.1f\n", peak_mb());
    return 0;
}

// Run in a fresh process: one picture loaded at one size, then the process's
// peak memory and whether the picture came back.
int peak_run(const QString& file, int px)
{
    const QImage image = load_scaled(file, px);
    std::printf("%.1f %d\n", peak_mb(), image.isNull() ? 0 : 1);
    return 0;
}

// Runs --peak-run in a fresh process: the peak memory in MB and whether the
// picture came back.
std::pair<double, bool> peak_of(const QString& appdata, const QString& file, int px)
{
    QProcess peak;
    peak.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-run"), appdata, file, QString::number(px)});
    peak.waitForFinished(600000);
    const QStringList answer = QString::fromUtf8(peak.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    return {answer.value(0).toDouble(), answer.value(1).toInt() == 1};
}

// ---- Hostile pictures, made byte by byte

// CRC-32 as PNG chunks carry it, carried on from `crc` over more bytes.
quint32 crc32_more(quint32 crc, const QByteArray& bytes)
{
    return static_cast<quint32>(::crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray png_chunk(const QByteArray& tag, const QByteArray& data)
{
    return be32(quint32(data.size())) + tag + data + be32(crc32_more(0, tag + data));
}

// The signature and the header chunk of a PNG of width x height.
QByteArray png_head(quint32 width, quint32 height, int depth, int colour, bool interlaced)
{
    const QByteArray ihdr = be32(width) + be32(height) + char(depth) + char(colour) + char(0) + char(0) + char(interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr);
}

// A deflate stream as PNG holds it: qCompress's, without its length in front.
QByteArray deflated(const QByteArray& bytes)
{
    return qCompress(bytes).mid(4);
}

// An 8 x 8 black PNG with a text chunk of `mb` megabytes before its pixels,
// written a megabyte at a time.
bool write_png_with_text(const QString& path, int mb)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray piece(1 << 20, 'x');
    const QByteArray start = QByteArray("tEXt") + QByteArray("Comment\0", 8);
    quint32 crc = crc32_more(0, start);
    file.write(png_head(8, 8, 8, 2, false) + be32(quint32(8 + (qint64(mb) << 20))) + start);
    for (int i = 0; i < mb; ++i) {
        file.write(piece);
        crc = crc32_more(crc, piece);
    }
    file.write(be32(crc));
    return file.write(png_chunk("IDAT", deflated(QByteArray(8 * 25, '\0'))) + png_chunk("IEND", QByteArray())) > 0;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray le16(quint32 v)
{
    QByteArray out(2, '\0');
    qToLittleEndian(quint16(v), out.data());
    return out;
}

QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// A small picture written by Qt's JPEG writer, its frame made to claim
// 65,500 x 65,500.
QByteArray jpeg_claiming_65500()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 50);
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    if (frame >= 0) {
        qToBigEndian<quint16>(65500, bytes.data() + frame + 5);
        qToBigEndian<quint16>(65500, bytes.data() + frame + 7);
    }
    return bytes;
}

// A GIF with a 16,000 x 16,000 screen and one pixel drawn on it.
QByteArray gif_screen_16000()
{
    return QByteArray("GIF89a") + le16(16000) + le16(16000) + QByteArray("\x80\0\0\xff\0\0\0\0\xff", 9) + QByteArray("\x2c", 1)
           + le16(0) + le16(0) + le16(1) + le16(1) + QByteArray("\0\x02\x02\x44\x01\0\x3b", 7);
}

// A run-length BMP claiming 16,000 x 16,000 whose codes end the picture at once.
QByteArray bmp_run_length_16000()
{
    return QByteArray("BM") + le32(54 + 1024 + 2) + le32(0) + le32(54 + 1024) + le32(40) + le32(16000) + le32(16000) + le16(1) + le16(8)
           + le32(1) + le32(2) + le32(2835) + le32(2835) + le32(256) + le32(0) + QByteArray(1024, '\0') + QByteArray("\0\x01", 2);
}

// An MNG of one frame claiming 16,000 x 16,000, with three rows of it.
QByteArray mng_16000()
{
    QByteArray mhdr;
    for (const quint32 v : {16000u, 16000u, 1u, 1u, 1u, 0u, 1u})
        mhdr += be32(v);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + png_chunk("MHDR", mhdr) + png_head(16000, 16000, 8, 2, false).mid(8)
           + png_chunk("IDAT", deflated(QByteArray(3 * (16000 * 3 + 1), '\0'))) + png_chunk("IEND", QByteArray())
           + png_chunk("MEND", QByteArray());
}

// A flat 16,383 x 16,383 picture as libwebp's fastest lossless setting
// writes it: no bit a pixel.
QByteArray webp_lossless_16383()
{
    static const uchar bytes[] = {0x52, 0x49, 0x46, 0x46, 0x1e, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56,
                                  0x50, 0x38, 0x4c, 0x11, 0x00, 0x00, 0x00, 0x2f, 0xfe, 0xbf, 0xff, 0x0f, 0x07,
                                  0x50, 0x9e, 0x7a, 0x14, 0xb9, 0xff, 0x81, 0x88, 0xe8, 0x7f, 0x00, 0x00};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

double vips_per_image_ms(const QString& vips, const QString& out_dir, const QStringList& files)
{
    QDir().mkpath(out_dir);
    QStringList args{QStringLiteral("-s"), QStringLiteral("%1x%1").arg(THUMB_PX), QStringLiteral("-o"),
                     out_dir + QStringLiteral("/%s.jpg[Q=88]")};
    args << files;
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(vips, args);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / files.size();
}

} // namespace

// Runs a program; false when it cannot be run or fails.
bool run_tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// HEIC, AVIF and JPEG XL photographs of 4000x3000 to 320-pixel thumbnails,
// against the formats' own command-line decoders (heif-convert, avifdec,
// djxl) writing the whole picture in the cheapest form Qt reads back (JPEG,
// or PPM from djxl), which is then read and reduced to the same size: the decoders' own programs have no smaller output to offer
// here (heif-thumbnailer is a separate package, and these photographs carry
// no thumbnail and no progressive passes to stop at).
void phone_and_web_formats(const QTemporaryDir& data, const QStringList& sources)
{
    struct Kind
    {
        const char* name;
        const char* encoder;
        QStringList encode;
        const char* decoder;
        QStringList decode;
        // The cheapest output the decoder writes that Qt reads back.
        const char* output;
    };
    const std::vector<Kind> kinds = {
        {"heic", "heif-enc", {"-q", "85", "-o", "OUT", "IN"}, "heif-convert", {"IN", "OUT"}, "decoded.jpg"},
        {"avif", "avifenc", {"-s", "8", "IN", "OUT"}, "avifdec", {"IN", "OUT"}, "decoded.jpg"},
        {"jxl", "cjxl", {"IN", "OUT"}, "djxl", {"IN", "OUT"}, "decoded.ppm"},
    };
    for (const Kind& kind : kinds) {
        const QString encoder = QStandardPaths::findExecutable(QString::fromLatin1(kind.encoder));
        const QString decoder = QStandardPaths::findExecutable(QString::fromLatin1(kind.decoder));
        if (encoder.isEmpty() || decoder.isEmpty()) {
            std::printf("%s: %s or %s not installed\n", kind.name, kind.encoder, kind.decoder);
            continue;
        }
        QStringList files;
        for (const QString& jpeg : sources) {
            // The encoders take PNG.
            const QString png = jpeg + QStringLiteral(".png");
            QImage(jpeg).save(png);
            files << jpeg + QLatin1Char('.') + QString::fromLatin1(kind.name);
            if (!run_tool(encoder, QStringList(kind.encode).replaceInStrings(QStringLiteral("OUT"), files.last()).replaceInStrings(QStringLiteral("IN"), png)))
                std::printf("%s: %s failed MISS\n", kind.name, kind.encoder);
        }
        const double ours = per_image_ms(files, [](const QString& file) { (void)decode_scaled(file, THUMB_PX); });
        const QString out = data.filePath(QString::fromLatin1(kind.output));
        const double theirs = per_image_ms(files, [&](const QString& file) {
            run_tool(decoder, QStringList(kind.decode).replaceInStrings(QStringLiteral("OUT"), out).replaceInStrings(QStringLiteral("IN"), file));
            (void)QImage(out).scaled(THUMB_PX, THUMB_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        });
        const std::string name(kind.name);
        report_value(name + " 4000x3000 decode_scaled 320, per image", ours, "ms");
        report_value(name + " " + kind.decoder + " then reduced to 320, per image", theirs, "ms");
        report_ratio(name + " decode_scaled vs " + kind.decoder + " and a reduction", ours / theirs, "<=", 1.5);
    }
}

// Video clips: a tile from a clip of ten seconds at 1920x1080 (H.264, a key
// frame every two seconds, as cameras and generators write) against ffmpeg
// itself seeking to a second in and writing one frame at 320 pixels. Then a
// board of 1,000 clips against one of 1,000 photographs, both already in the
// disk cache: every tile through the hub, and not one clip opened (each
// clip's bytes are replaced, at the same size and time, so a clip opened
// would come back missing).
void video_clips(const QTemporaryDir& data)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("clips: ffmpeg not installed MISS\n");
        return;
    }
    const QString clip = data.filePath(QStringLiteral("clip-1080p.mp4"));
    run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=s=1920x1080:r=24:d=10"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                      QStringLiteral("48"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
    const QStringList clips(5, clip);
    const double ours = per_image_ms(clips, [](const QString& file) { (void)decode_scaled(file, THUMB_PX); });
    const QString out = data.filePath(QStringLiteral("ffmpeg-tile.png"));
    const double theirs = per_image_ms(clips, [&](const QString& file) {
        run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"), QStringLiteral("1"), QStringLiteral("-i"), file,
                          QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-s"), QStringLiteral("320x180"), out});
        (void)QImage(out);
    });
    report_value("clip 1920x1080 10 s tile 320, per clip", ours, "ms");
    report_value("ffmpeg -ss 1 -frames:v 1 -s 320x180, per clip", theirs, "ms");
    report_ratio("clip tile vs ffmpeg's one frame", ours / theirs, "<=", 2.0);

    // The board of clips: small clips of a second, each its own file.
    constexpr int BOARD = 1000;
    const QString small_clip = data.filePath(QStringLiteral("small.mp4"));
    run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=s=320x180:r=24:d=1"), QStringLiteral("-c:v"), QStringLiteral("libx264"), small_clip});
    const QString photo = data.filePath(QStringLiteral("board-photo.jpg"));
    photograph(7, 1600, 1200, 60).save(photo, "JPG", 90);
    QDir().mkpath(data.filePath(QStringLiteral("board")));
    QStringList clip_paths;
    QStringList photo_paths;
    for (int i = 0; i < BOARD; ++i) {
        clip_paths << data.filePath(QStringLiteral("board/clip_%1.mp4").arg(i));
        photo_paths << data.filePath(QStringLiteral("board/photo_%1.jpg").arg(i));
        QFile::copy(small_clip, clip_paths.last());
        QFile::copy(photo, photo_paths.last());
    }
    // Once made, the tiles are in the disk cache.
    for (const QStringList* paths : {&clip_paths, &photo_paths}) {
        QThreadPool pool;
        for (const QString& path : *paths)
            pool.start([path] { (void)load_scaled(path, THUMB_PX); });
        pool.waitForDone();
    }
    // Garbage in every clip, the same length and time: opened, it is missing.
    const QByteArray garbage(int(QFileInfo(small_clip).size()), 'x');
    for (const QString& path : clip_paths) {
        // The cache knows a file by its time to the nanosecond.
        const QByteArray name = QFile::encodeName(path);
        struct stat before {};
        if (::stat(name.constData(), &before) != 0)
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadWrite) && file.write(garbage) == garbage.size()) {
            file.close();
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, name.constData(), times, 0);
        }
    }
    const auto through_hub = [](const QStringList& paths, int* missing) {
        ThumbHub hub;
        QElapsedTimer timer;
        timer.start();
        for (const QString& path : paths)
            (void)hub.get(path, THUMB_PX);
        hub.wait_idle(600000);
        QCoreApplication::processEvents();
        *missing = 0;
        for (const QString& path : paths) {
            const std::optional<QPixmap> got = hub.get(path, THUMB_PX);
            *missing += !got || got->isNull() ? 1 : 0;
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    int clips_missing = 0;
    int photos_missing = 0;
    const double clips_ms = through_hub(clip_paths, &clips_missing);
    const double photos_ms = through_hub(photo_paths, &photos_missing);
    report_value("1,000 clips' tiles from the disk cache", clips_ms, "ms");
    report_value("1,000 photographs' tiles from the disk cache", photos_ms, "ms");
    report_value("clips opened instead of their cached tile", clips_missing, "count");
    if (clips_missing > 0 || photos_missing > 0)
        std::printf("tiles missing from the cached board: %d clips, %d photographs MISS\n", clips_missing, photos_missing);
    report_ratio("1,000 cached clips vs 1,000 cached photographs (time)", photos_ms > 0 ? clips_ms / photos_ms : 0, "<=", 1.5);
}

int main(int argc, char** argv)
{
    install_decode_message_watch();
    QTemporaryDir data;
    data.setAutoRemove(qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"));
    if (argc > 2 && QByteArray(argv[1]) == "--cold-run") {
        qputenv("LOCALAPPDATA", argv[2]);
        QGuiApplication app(argc, argv);
        QStringList files;
        for (int i = 3; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return cold_run(files);
    }
    if (argc > 4 && QByteArray(argv[1]) == "--peak-run") {
        qputenv("LOCALAPPDATA", argv[2]);
        QGuiApplication app(argc, argv);
        return peak_run(QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    }
    qputenv("LOCALAPPDATA", data.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The clips alone, for a quick look.
    if (argc > 1 && QByteArray(argv[1]) == "--clips") {
        video_clips(data);
        return 0;
    }

    QStringList jpegs;
    QStringList pngs;
    QStringList webps;
    for (int i = 0; i < JPEGS; ++i) {
        const QImage image = photograph(i, 4000, 3000, 60);
        jpegs << data.filePath(QStringLiteral("photo_%1.jpg").arg(i));
        image.save(jpegs.last(), "JPG", 90);
        if (i < OTHERS) {
            pngs << data.filePath(QStringLiteral("photo_%1.png").arg(i));
            image.save(pngs.last(), "PNG");
            webps << data.filePath(QStringLiteral("photo_%1.webp").arg(i));
            image.save(webps.last(), "WEBP", 90);
        }
    }
    report_value("jpeg files", JPEGS, "count");
    if (!qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"))
        std::printf("data in %s\n", qPrintable(data.path()));

    const auto naive = [](const QString& file) {
        const QImage full(file);
        (void)full.scaled(THUMB_PX, THUMB_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    const auto scaled = [](const QString& file) { (void)load_scaled(file, THUMB_PX); };

    clear_cache();
    const double cold = per_image_ms(jpegs, scaled);
    const double warm = per_image_ms(jpegs, scaled);
    const double full = per_image_ms(jpegs, naive);
    report_value("jpeg load_scaled 320, cold cache, per image", cold, "ms");
    report_value("jpeg full decode then scale, per image", full, "ms");
    report_ratio("jpeg load_scaled vs full decode", full / cold, ">=", 4.0);
    report_value("jpeg load_scaled 320, warm disk cache, per image", warm, "ms");
    report_ratio("warm disk cache vs cold", cold / warm, ">=", 10.0);

    for (const auto& [kind, files] : {std::pair{"png", pngs}, std::pair{"webp", webps}}) {
        clear_cache();
        const double ours = per_image_ms(files, scaled);
        const double plain = per_image_ms(files, naive);
        report_value(std::string(kind) + " load_scaled 320, cold cache, per image", ours, "ms");
        report_value(std::string(kind) + " full decode then scale, per image", plain, "ms");
        report_ratio(std::string(kind) + " load_scaled vs full decode", plain / ours, ">=", 0.9);
    }

    phone_and_web_formats(data, jpegs.mid(0, OTHERS));
    video_clips(data);

    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        std::printf("vipsthumbnail: not installed (package libvips-tools)\n");
    } else {
        const QString out = data.filePath(QStringLiteral("vips"));
        const double theirs = vips_per_image_ms(vips, out, jpegs);
        report_value("jpeg vipsthumbnail 320, per image", theirs, "ms");
        report_ratio("jpeg load_scaled vs vipsthumbnail (time)", cold / theirs, "<=", 1.5);
    }

    clear_cache();
    const double single = per_image_ms(jpegs, scaled);
    clear_cache();
    QElapsedTimer timer;
    timer.start();
    {
        ThumbHub hub;
        for (const QString& file : jpegs)
            hub.get(file);
        hub.wait_idle();
        QCoreApplication::processEvents();
        report_value("hub worker threads", hub.workers().maxThreadCount(), "threads");
    }
    const double pooled = static_cast<double>(timer.nsecsElapsed()) / 1e6 / JPEGS;
    report_value("jpeg through the hub, per image", pooled, "ms");
    report_ratio("hub pool vs one thread (throughput)", single / pooled, ">=", 1.0);

    clear_cache();
    QStringList args{QStringLiteral("--cold-run"), data.filePath(QStringLiteral("cold"))};
    args << jpegs;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(600000);
    report_value("peak memory of a cold run over all pictures", QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble(), "MB");

    // Large pictures, each against a baseline measured here and now.
    const QImage square = photograph(7, 4096, 4096, 60);
    const QString webp4k = data.filePath(QStringLiteral("square.webp"));
    const QString png4k = data.filePath(QStringLiteral("square.png"));
    square.save(webp4k, "WEBP", 90);
    square.save(png4k, "PNG");
    const auto cold_load = [](const QString& file) {
        clear_cache();
        if (load_scaled(file, THUMB_PX).isNull())
            std::printf("%s did not load\n", qPrintable(file));
    };
    const auto [webp_ours, webp_full] = median_pair_ms([&] { cold_load(webp4k); }, [&] { naive(webp4k); }, 5);
    report_value("webp 4096x4096 load_scaled 320", webp_ours, "ms");
    report_value("webp 4096x4096 full decode then scale", webp_full, "ms");
    report_ratio("webp 4096x4096 load_scaled vs full decode", webp_full / webp_ours, ">=", 2.0);

    const auto qt_reduced = [](const QString& file) {
        QImageReader reader(file);
        reader.setScaledSize(reader.size().scaled(THUMB_PX, THUMB_PX, Qt::KeepAspectRatio));
        (void)reader.read();
    };
    const auto [png_ours, png_qt] = median_pair_ms([&] { cold_load(png4k); }, [&] { qt_reduced(png4k); }, 5);
    report_value("png 4096x4096 load_scaled 320", png_ours, "ms");
    report_value("png 4096x4096 Qt's reduced read 320", png_qt, "ms");
    report_ratio("png 4096x4096 load_scaled vs Qt's reduced read (time)", png_ours / png_qt, "<=", 1.1);
    if (!vips.isEmpty()) {
        const double theirs = vips_per_image_ms(vips, data.filePath(QStringLiteral("vips-png")), {png4k, png4k, png4k});
        report_value("png 4096x4096 vipsthumbnail 320", theirs, "ms");
        report_ratio("png 4096x4096 load_scaled vs vipsthumbnail (time)", png_ours / theirs, "<=", 1.5);
    }

    // A 6000 x 4000 photograph at 16 bits a channel, against the same at 8.
    const QImage photo = photograph(11, 6000, 4000, 60);
    const QString deep = data.filePath(QStringLiteral("deep.png"));
    const QString plain = data.filePath(QStringLiteral("plain.png"));
    const auto photo_row = [&photo](int y, std::vector<quint16>& rgb) {
        const auto* line = reinterpret_cast<const QRgb*>(photo.constScanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // The low byte varies too, as in a real 16-bit picture.
            const quint16 fine = quint16((x * 7 + y * 13) & 0xff);
            rgb[size_t(x) * 3] = quint16(qRed(line[x]) << 8 | fine);
            rgb[size_t(x) * 3 + 1] = quint16(qGreen(line[x]) << 8 | fine);
            rgb[size_t(x) * 3 + 2] = quint16(qBlue(line[x]) << 8 | fine);
        }
    };
    write_png_rows(deep, {photo.size(), 16}, photo_row);
    write_png_rows(plain, {photo.size(), 8}, photo_row);
    report_value("16-bit 6000x4000 png loads", QImage(load_scaled(deep, THUMB_PX)).isNull() ? 0 : 1, "yes");
    const auto [deep_ms, plain_ms] = median_pair_ms([&] { cold_load(deep); }, [&] { cold_load(plain); }, 3);
    report_value("png 16-bit 6000x4000 load_scaled 320", deep_ms, "ms");
    report_value("png 8-bit 6000x4000 load_scaled 320", plain_ms, "ms");
    report_ratio("png 16-bit vs 8-bit (time)", deep_ms / plain_ms, "<=", 2.0);

    // A 16,384 x 16,384 PNG, each size loaded in a fresh process for a clean peak.
    const QString huge = data.filePath(QStringLiteral("huge.png"));
    write_png_rows(huge, {QSize(16384, 16384), 8}, [](int y, std::vector<quint16>& rgb) {
        for (size_t x = 0; x < rgb.size() / 3; ++x) {
            rgb[3 * x] = quint16((x * 255 / 16384) << 8);
            rgb[3 * x + 1] = quint16((size_t(y) * 255 / 16384) << 8);
            rgb[3 * x + 2] = quint16((((x >> 6) ^ (size_t(y) >> 6)) & 1) * 0xc000 + ((x * 31 + size_t(y) * 17) & 0x3f00));
        }
    });
    const QString peak_dir = data.filePath(QStringLiteral("peak"));
    for (const int px : {THUMB_PX, BIG_PX}) {
        QDir(peak_dir).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        const auto [mb, loads] = peak_of(peak_dir, huge, px);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const std::string name = "png 16384x16384 to " + std::to_string(px);
        report_value(name + " loads", loads ? 1 : 0, "yes");
        report_value(name + ", whole process", ms, "ms");
        report_value(name + ", peak memory of the process", mb, "MB");
        report_ratio(name + ", peak memory vs 150 MB", mb / 150.0, "<", 1.0);
    }
    QFile::remove(huge);

    // The same size in flat colour at zlib's best, as near deflate's limit as
    // a real file comes: what a file can hold must still let it through.
    const QString flat = data.filePath(QStringLiteral("flat.png"));
    write_png_rows(flat, {QSize(16384, 16384), 8, PNG_COLOR_TYPE_RGB, false, 9}, [](int, std::vector<quint16>& rgb) {
        std::fill(rgb.begin(), rgb.end(), quint16(0x8000));
    });
    report_value("flat png 16384x16384, file size", static_cast<double>(QFileInfo(flat).size()) / 1024.0, "KB");
    QDir(peak_dir).removeRecursively();
    const auto [flat_mb, flat_loads] = peak_of(peak_dir, flat, THUMB_PX);
    report_value("flat png 16384x16384 loads", flat_loads ? 1 : 0, "yes");
    report_value("flat png 16384x16384, peak memory of the process", flat_mb, "MB");
    QFile::remove(flat);

    // Hostile pictures, each in a fresh process, against a plain small one.
    const QString hostile_dir = data.filePath(QStringLiteral("hostile"));
    QDir().mkpath(hostile_dir);
    const auto hostile_file = [&hostile_dir](const char* name) { return QDir(hostile_dir).filePath(QString::fromLatin1(name)); };
    const QString plain_small = hostile_file("plain.png");
    write_file(plain_small,
               png_head(8, 8, 8, 2, false) + png_chunk("IDAT", deflated(QByteArray(8 * 25, '\0'))) + png_chunk("IEND", QByteArray()));
    QDir(peak_dir).removeRecursively();
    report_value("png 8x8, peak memory of the process", peak_of(peak_dir, plain_small, THUMB_PX).first, "MB");
    const std::vector<std::pair<std::string, QString>> hostile{
        {"png 8x8 with a 200 MB text chunk", hostile_file("text.png")},
        {"jpeg claiming 65500x65500", hostile_file("claims.jpg")},
        {"png claiming 1000000x1000000, 16-bit, interlaced", hostile_file("claims.png")},
        {"gif with a 16000x16000 screen", hostile_file("screen.gif")},
        {"bmp run-length claiming 16000x16000", hostile_file("ends.bmp")},
        {"mng claiming 16000x16000", hostile_file("claims.mng")},
        {"webp lossless claiming 16383x16383", hostile_file("claims.webp")},
    };
    write_png_with_text(hostile[0].second, 200);
    write_file(hostile[1].second, jpeg_claiming_65500());
    write_file(hostile[2].second, png_head(1000000, 1000000, 16, 6, true) + png_chunk("IDAT", deflated(QByteArray(1000, '\0')))
                                      + png_chunk("IEND", QByteArray()));
    write_file(hostile[3].second, gif_screen_16000());
    write_file(hostile[4].second, bmp_run_length_16000());
    write_file(hostile[5].second, mng_16000());
    write_file(hostile[6].second, webp_lossless_16383());
    for (const auto& [what, file] : hostile) {
        QDir(peak_dir).removeRecursively();
        const auto [mb, loads] = peak_of(peak_dir, file, THUMB_PX);
        const std::string name = "hostile " + what + " (" + std::to_string(QFileInfo(file).size()) + " bytes)";
        report_value(name + " loads", loads ? 1 : 0, "yes");
        report_value(name + ", peak memory of the process", mb, "MB");
        report_ratio(name + ", peak memory vs 100 MB", mb / 100.0, "<", 1.0);
    }

    // Thirty-two of them on one board, loaded together through the hub.
    QStringList board;
    for (int copy = 0; copy < 32; ++copy) {
        const QString& file = hostile[size_t(copy) % hostile.size()].second;
        board << QDir(hostile_dir).filePath(QStringLiteral("%1-%2").arg(copy).arg(QFileInfo(file).fileName()));
        QFile::link(file, board.last());
    }
    QDir(peak_dir).removeRecursively();
    QProcess together;
    together.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--cold-run"), peak_dir} + board);
    together.waitForFinished(600000);
    const double board_mb = QString::fromUtf8(together.readAllStandardOutput()).trimmed().toDouble();
    report_value("hostile set of 32 through the hub, peak memory of the process", board_mb, "MB");
    report_ratio("hostile set of 32 through the hub, peak memory vs 100 MB", board_mb / 100.0, "<", 1.0);
    return 0;
}
