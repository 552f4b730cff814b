#pragma once

// Video clips for tests, made by Debian's ffmpeg from its own test sources.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>

// A clip of `seconds` at `size`: a test pattern opening on `black_seconds`
// of black, VP8 in WebM unless the path ends in .mp4 (H.264), with a tone
// when `sound`. `more` goes to ffmpeg before the output (metadata, ...).
// False when ffmpeg is missing or fails.
inline bool write_clip(const QString& path, double seconds, QSize size = QSize(320, 240), double black_seconds = 0,
                       bool sound = false, const QStringList& more = {})
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString dims = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("color=black:s=%1:d=%2:r=24").arg(dims).arg(std::max(black_seconds, 0.05));
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("testsrc2=s=%1:d=%2:r=24").arg(dims).arg(seconds - black_seconds);
    if (sound)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << QStringLiteral("sine=d=%1").arg(seconds);
    const QString join = black_seconds > 0 ? QStringLiteral("[0][1]concat=n=2:v=1,format=yuv420p[v]") : QStringLiteral("[1]format=yuv420p[v]");
    args << QStringLiteral("-filter_complex") << join << QStringLiteral("-map") << QStringLiteral("[v]");
    if (sound)
        args << QStringLiteral("-map") << QStringLiteral("2:a");
    const bool mp4 = path.endsWith(QLatin1String(".mp4"));
    args << QStringLiteral("-c:v") << (mp4 ? QStringLiteral("libx264") : QStringLiteral("libvpx"));
    if (sound)
        args << QStringLiteral("-c:a") << (mp4 ? QStringLiteral("aac") : QStringLiteral("libvorbis"));
    args << more << path;
    QProcess process;
    process.start(ffmpeg, args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
