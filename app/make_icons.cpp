// Draws the program's icon into the files the desktop and the installer want:
// PNG files at the usual sizes in the freedesktop "hicolor" layout, and one
// Windows .ico holding several sizes. Run while building, so the installed
// icon is always the window's own drawing.
//
// Usage: plotmere_make_icons OUTPUT_FOLDER ICON_NAME SIZE...

#include "appicon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int ICO_SIZES[] = {16, 24, 32, 48, 64, 256};

QByteArray png_bytes(int px)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    draw_app_icon(px).save(&buffer, "PNG");
    return bytes;
}

template<typename T>
void put(QByteArray& out, T value)
{
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An .ico file whose images are PNG, which every Windows since Vista reads.
QByteArray ico_bytes()
{
    QList<QByteArray> images;
    for (const int px : ICO_SIZES)
        images.append(png_bytes(px));
    QByteArray out;
    put<quint16>(out, 0);
    put<quint16>(out, 1);
    put<quint16>(out, static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int px = ICO_SIZES[i];
        put<quint8>(out, px >= 256 ? 0 : static_cast<quint8>(px));
        put<quint8>(out, px >= 256 ? 0 : static_cast<quint8>(px));
        put<quint8>(out, 0);
        put<quint8>(out, 0);
        put<quint16>(out, 1);
        put<quint16>(out, 32);
        put<quint32>(out, static_cast<quint32>(images[i].size()));
        put<quint32>(out, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "plotmere_make_icons: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs the application's fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    QList<int> sizes;
    bool valid = args.size() >= 4;
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool number = false;
        const int px = args.at(i).toInt(&number);
        valid = valid && number && px >= 1 && px <= 1024;
        sizes.append(px);
    }
    if (!valid) {
        std::fputs("Usage: plotmere_make_icons OUTPUT_FOLDER ICON_NAME SIZE...\n", stderr);
        return 2;
    }
    const QDir out(args.at(1));
    const QString name = args.at(2);
    bool ok = true;
    for (const int px : sizes)
        ok = write_file(out.filePath(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(px).arg(name)), png_bytes(px)) && ok;
    ok = write_file(out.filePath(name + QStringLiteral(".ico")), ico_bytes()) && ok;
    return ok ? 0 : 1;
}
