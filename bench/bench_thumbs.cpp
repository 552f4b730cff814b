// Thumbnail benchmark on generated photographs: scaled decoding against the
// naive full decode, against vipsthumbnail, warm disk cache against cold, the
// hub's pool against one thread, and the peak memory of a cold run; then the
// large pictures: WebP reduced by its decoder, PNG read row by row, a 16-bit
// photograph, and the peak memory of a 16,384 × 16,384 PNG.

#include "bench/photograph.h"
#include "bench/report.h"
#include "tests/common/png_rows.h"
#include "thumbs.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QFile>
#include <QImageReader>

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

int main(int argc, char** argv)
{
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
        report_value("hub worker threads", hub.pool.maxThreadCount(), "threads");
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
    for (const int px : {THUMB_PX, BIG_PX}) {
        clear_cache();
        QProcess peak;
        QElapsedTimer timer;
        timer.start();
        peak.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--peak-run"), data.filePath(QStringLiteral("peak")), huge, QString::number(px)});
        peak.waitForFinished(600000);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const QStringList answer = QString::fromUtf8(peak.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        const std::string name = "png 16384x16384 to " + std::to_string(px);
        report_value(name + " loads", answer.value(1).toInt(), "yes");
        report_value(name + ", whole process", ms, "ms");
        report_value(name + ", peak memory of the process", answer.value(0).toDouble(), "MB");
        report_ratio(name + ", peak memory vs 150 MB", answer.value(0).toDouble() / 150.0, "<", 1.0);
    }
    return 0;
}
