// Thumbnail benchmark on generated photographs: scaled decoding against the
// naive full decode, against vipsthumbnail, warm disk cache against cold, the
// hub's pool against one thread, and the peak memory of a cold run.

#include "bench/photograph.h"
#include "bench/report.h"
#include "thumbs.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QFile>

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
        QDir().mkpath(out);
        QStringList args{QStringLiteral("-s"), QStringLiteral("%1x%1").arg(THUMB_PX), QStringLiteral("-o"),
                         out + QStringLiteral("/%s.jpg[Q=88]")};
        args << jpegs;
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(vips, args);
        const double theirs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / JPEGS;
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
    return 0;
}
