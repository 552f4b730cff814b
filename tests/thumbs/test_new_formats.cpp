// HEIC, AVIF and JPEG XL pictures, made in the test by Debian's own encoders
// (heif-enc, avifenc, cjxl) and read back through decode_scaled: the size,
// the colours where they should be, the orientation the file states, and
// damaged or lying files read as missing. CMYK and grey JPEG with colour
// profiles Qt cannot read come out as LittleCMS's own jpgicc converts them.
// Video clips made by ffmpeg give a frame from early on and their length,
// and hostile clips a missing tile.

#include "common/clips.h"
#include "common/files.h"
#include "decode.h"

#include <QBuffer>
#include <QColor>
#include <QLinearGradient>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <lcms2.h>

namespace {

// Four quarters of plain colour: red, green above; blue, white below.
QImage quarters(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, size.width() - w, h, QColor(30, 200, 40));
    painter.fillRect(0, h, w, size.height() - h, QColor(30, 40, 220));
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    return image;
}

bool near(QColor got, QColor want)
{
    return qAbs(got.red() - want.red()) < 40 && qAbs(got.green() - want.green()) < 40 && qAbs(got.blue() - want.blue()) < 40;
}

// The colour in the middle of each quarter, in reading order.
QList<QColor> quarter_colours(const QImage& image)
{
    QList<QColor> colours;
    for (const QPoint at : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)})
        colours << image.pixelColor(at.x() * image.width() / 4, at.y() * image.height() / 4);
    return colours;
}

// Soft shades and a gradient through a middle grey, where a wrong curve or
// ink shows.
QImage soft_gradient()
{
    QImage picture(400, 300, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 400, 300);
    gradient.setColorAt(0, QColor(250, 170, 40));
    gradient.setColorAt(0.5, QColor(128, 128, 128));
    gradient.setColorAt(1, QColor(20, 40, 110));
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

// A grey profile of gamma 3.0: far enough from sRGB's curve that a grey
// picture read without it shows much lighter (a middle grey 128 is 99).
QByteArray gamma_3_grey_profile()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 3.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsUInt32Number bytes = 0;
    cmsSaveProfileToMem(profile, nullptr, &bytes);
    QByteArray icc(qsizetype(bytes), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &bytes);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

// The same curve held the way Qt cannot read: a profile of version 4 whose
// colours are a lookup table to Lab (A2B0) rather than curves and a matrix,
// as printers' and many editors' profiles are. Grey, or RGB on sRGB's
// primaries.
int sample_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform)
{
    float colour[3] = {in[0] / 65535.0f, in[1] / 65535.0f, in[2] / 65535.0f};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), colour, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

QByteArray lookup_table_profile(bool grey)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 3.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE plain = grey ? cmsCreateGrayProfile(cmsD50_xyY(), curve) : cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab = cmsCreateTransform(plain, grey ? TYPE_GRAY_FLT : TYPE_RGB_FLT, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const int channels = grey ? 1 : 3;
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, grey ? 255 : 33, cmsUInt32Number(channels), 3, nullptr);
    cmsStageSampleCLut16bit(table, sample_lab, to_lab, 0);
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, cmsUInt32Number(channels), 3);
    // The table between curves that change nothing, the form A2B0 takes.
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(channels), nullptr));
    cmsPipelineInsertStage(a2b, cmsAT_END, table);
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, grey ? cmsSigGrayData : cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigAToB0Tag, a2b);
    cmsUInt32Number bytes = 0;
    cmsSaveProfileToMem(profile, nullptr, &bytes);
    QByteArray icc(qsizetype(bytes), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &bytes);
    cmsCloseProfile(profile);
    cmsPipelineFree(a2b);
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(plain);
    cmsFreeToneCurve(curve);
    return icc;
}

// A JPEG's bytes with an ICC profile put in after its start mark, in APP2
// pieces as cameras and editors write it.
QByteArray with_icc(const QByteArray& jpeg, const QByteArray& icc)
{
    constexpr qsizetype PIECE = 60000;
    const int count = int((icc.size() + PIECE - 1) / PIECE);
    QByteArray out = jpeg.left(2);
    for (int i = 0; i < count; ++i) {
        const QByteArray piece = icc.mid(i * PIECE, PIECE);
        const int length = 2 + 14 + int(piece.size());
        out += QByteArray("\xff\xe2", 2) + char(length >> 8) + char(length & 0xff) + QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(count) + piece;
    }
    return out + jpeg.mid(2);
}

// How far apart two pictures of one size are: the mean of every channel's
// difference, and the largest.
std::pair<double, int> difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            for (const int d : {qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))}) {
                sum += d;
                most = std::max(most, d);
            }
        }
    }
    return {sum / (3.0 * x.width() * x.height()), most};
}

} // namespace

class TestNewFormats : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString source_;

    // Runs an encoder; the path of what it wrote.
    QString encode(const QString& tool, QStringList args, const QString& name)
    {
        const QString out = dir_.filePath(name);
        QFile::remove(out);
        args.replaceInStrings(QStringLiteral("OUT"), out);
        args.replaceInStrings(QStringLiteral("IN"), source_);
        QProcess process;
        process.start(tool, args);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
        return out;
    }

    // The source picture encoded as `kind`.
    QString made(const QString& kind)
    {
        if (kind == QLatin1String("heic"))
            return encode(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), QStringLiteral("OUT"), QStringLiteral("IN")}, QStringLiteral("p.heic"));
        if (kind == QLatin1String("heic with thumbnail"))
            // A 320-pixel thumbnail in the file, which a small decode takes.
            return encode(QStringLiteral("heif-enc"), {QStringLiteral("-t"), QStringLiteral("320"), QStringLiteral("-o"), QStringLiteral("OUT"), QStringLiteral("IN")}, QStringLiteral("thumb.heic"));
        if (kind == QLatin1String("avif"))
            return encode(QStringLiteral("avifenc"), {QStringLiteral("IN"), QStringLiteral("OUT")}, QStringLiteral("p.avif"));
        if (kind == QLatin1String("avif turned"))
            // A quarter turn anticlockwise, stated in the file.
            return encode(QStringLiteral("avifenc"), {QStringLiteral("--irot"), QStringLiteral("1"), QStringLiteral("IN"), QStringLiteral("OUT")}, QStringLiteral("turned.avif"));
        if (kind == QLatin1String("jxl"))
            return encode(QStringLiteral("cjxl"), {QStringLiteral("IN"), QStringLiteral("OUT"), QStringLiteral("-d"), QStringLiteral("1")}, QStringLiteral("p.jxl"));
        return encode(QStringLiteral("cjxl"), {QStringLiteral("IN"), QStringLiteral("OUT"), QStringLiteral("-d"), QStringLiteral("0")}, QStringLiteral("lossless.jxl"));
    }

private slots:
    void initTestCase()
    {
        install_decode_message_watch();
        for (const char* tool : {"heif-enc", "avifenc", "cjxl"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "the encoders (Debian's libheif-examples, libavif-bin, libjxl-tools) make the pictures; scripts/test installs them");
        source_ = dir_.filePath(QStringLiteral("source.png"));
        QVERIFY(quarters(QSize(640, 480)).save(source_));
    }

    // The pictures as LittleCMS's own jpgicc converts them to sRGB, at full
    // size and reduced: a CMYK JPEG made by jpgicc with a printing profile
    // of lookup tables (stored inverted, as Adobe's programs do), and grey
    // and RGB JPEG whose profiles have a curve other than sRGB's, as a curve
    // Qt reads and as a lookup table it cannot.
    void colour_profiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("CMYK JPEG with a SWOP profile") << "cmyk";
        QTest::newRow("grey JPEG with a gamma 3.0 curve") << "grey";
        QTest::newRow("grey JPEG with a lookup table profile") << "grey table";
        QTest::newRow("RGB JPEG with a lookup table profile") << "rgb table";
    }
    void colour_profiles()
    {
        QFETCH(QString, kind);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("jpgicc")).isEmpty(), "jpgicc (liblcms2-utils) converts the reference; scripts/test installs it");
        const QString cmyk_profile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
        QVERIFY2(QFile::exists(cmyk_profile), "the CMYK profile comes with Debian's libgs-common; scripts/test installs it");
        const QImage picture = soft_gradient();
        const QString path = dir_.filePath(kind + QStringLiteral(".jpg"));
        if (kind == QLatin1String("cmyk")) {
            const QString rgb = dir_.filePath(QStringLiteral("rgb.jpg"));
            QVERIFY(picture.save(rgb, "JPEG", 100));
            QVERIFY(QProcess::execute(QStringLiteral("jpgicc"), {QStringLiteral("-e"), QStringLiteral("-q100"), QStringLiteral("-o") + cmyk_profile, rgb, path}) == 0);
        } else {
            const bool grey = kind.startsWith(QLatin1String("grey"));
            QByteArray plain;
            QBuffer buffer(&plain);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && (grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture).save(&buffer, "JPEG", 100));
            const QByteArray icc = kind == QLatin1String("grey") ? gamma_3_grey_profile() : lookup_table_profile(grey);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(with_icc(plain, icc)) > plain.size());
        }
        const QString reference_path = dir_.filePath(kind + QStringLiteral("-srgb.jpg"));
        QVERIFY(QProcess::execute(QStringLiteral("jpgicc"), {QStringLiteral("-q100"), path, reference_path}) == 0);
        const QImage reference(reference_path);
        QCOMPARE(reference.size(), picture.size());

        const QImage whole = decode_scaled(path, 4000);
        QCOMPARE(whole.size(), picture.size());
        const auto [mean, most] = difference(whole, reference);
        QVERIFY2(mean < 1.5 && most < 12, qPrintable(QStringLiteral("mean %1, largest %2").arg(mean).arg(most)));
        if (kind.startsWith(QLatin1String("grey"))) {
            const QColor middle = whole.pixelColor(200, 150);
            QVERIFY2(qAbs(middle.red() - 99) < 6, qPrintable(middle.name()));
        }

        const QImage thumbnail = decode_scaled(path, 100);
        QCOMPARE(thumbnail.size(), QSize(100, 75));
        const auto [small_mean, small_most] = difference(thumbnail, reference.scaled(100, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(small_mean < 3 && small_most < 24, qPrintable(QStringLiteral("mean %1, largest %2").arg(small_mean).arg(small_most)));

        // Cut short, it is missing, as any JPEG is.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() * 2 / 3));
        file.close();
        QVERIFY(decode_scaled(path, 100).isNull());
    }

    void pictures_read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QColor>>("colours");
        const QList<QColor> upright{QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220), Qt::white};
        QTest::newRow("HEIC") << "heic" << QSize(320, 240) << upright;
        QTest::newRow("HEIC with a thumbnail") << "heic with thumbnail" << QSize(320, 240) << upright;
        QTest::newRow("AVIF") << "avif" << QSize(320, 240) << upright;
        // Turned anticlockwise: green comes to the top left, white below it.
        QTest::newRow("AVIF turned") << "avif turned" << QSize(240, 320)
                                     << QList<QColor>{QColor(30, 200, 40), Qt::white, QColor(220, 30, 30), QColor(30, 40, 220)};
        QTest::newRow("JPEG XL") << "jxl" << QSize(320, 240) << upright;
        QTest::newRow("JPEG XL lossless") << "jxl lossless" << QSize(320, 240) << upright;
    }
    void pictures_read()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QList<QColor>, colours);
        const QImage image = decode_scaled(made(kind), 320);
        QCOMPARE(image.size(), size);
        const QList<QColor> got = quarter_colours(image);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(got[i], colours[i]), qPrintable(QStringLiteral("quarter %1: %2, not %3").arg(i).arg(got[i].name(), colours[i].name())));
        // Small enough not to be reduced: the whole picture, as it is.
        QCOMPARE(decode_scaled(made(kind), 4000).size(), size * 2);
    }

    // A clip's tile is the frame ffmpeg itself shows at the moment chosen:
    // past a black opening, turned as a phone's clip says, and for a clip of
    // four hours from one seek. Its length goes with it.
    void clips_read_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("black");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("length");
        // Where ffmpeg's own frame is taken for the reference.
        QTest::addColumn<double>("frame_at");
        QTest::newRow("WebM") << "clip.webm" << 0.0 << QStringList() << ".webm" << QSize(320, 240) << qint64(3000) << 0.0;
        QTest::newRow("MP4 opening on black") << "fade.mp4" << 0.5 << QStringList() << ".mp4" << QSize(320, 240) << qint64(3000) << 0.5;
        QTest::newRow("MOV turned a quarter, as phones record")
            << "turned.mov" << 0.0 << QStringList{QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")} << ".mov" << QSize(240, 320) << qint64(3000) << 0.0;
    }
    void clips_read()
    {
        QFETCH(QString, name);
        QFETCH(double, black);
        QFETCH(QStringList, more);
        QFETCH(QString, ext);
        QFETCH(QSize, size);
        QFETCH(qint64, length);
        QFETCH(double, frame_at);
        const QString path = dir_.filePath(name);
        const QString made = name.endsWith(QLatin1String(".mov")) ? dir_.filePath(QStringLiteral("for-mov.mp4")) : path;
        QVERIFY2(write_clip(made, 3, QSize(320, 240), black), "ffmpeg (scripts/test installs it) makes the clips");
        if (made != path)
            QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), made, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("mov")} + more + QStringList{path}) == 0);
        const PictureHeader header = picture_header(path);
        QCOMPARE(header.ext, ext);
        QCOMPARE(header.size, size);

        const QImage tile = decode_scaled(path, 320);
        QCOMPARE(tile.size(), size);
        QVERIFY(qAbs(clip_length_ms(tile) - length) < 150);
        const QString reference_path = dir_.filePath(name + QStringLiteral(".png"));
        QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"), QString::number(frame_at), QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), reference_path}) == 0);
        const QImage reference(reference_path);
        QCOMPARE(reference.size(), size);
        const auto [mean, most] = difference(tile, reference);
        QVERIFY2(mean < 6, qPrintable(QStringLiteral("mean %1, largest %2").arg(mean).arg(most)));
        // Smaller, it keeps its shape; a picture is never a clip.
        QCOMPARE(decode_scaled(path, 100).size(), size.scaled(100, 100, Qt::KeepAspectRatio));
        QCOMPARE(clip_length_ms(decode_scaled(source_, 100)), qint64(-1));
    }

    // Four hours, a key frame every second: the tile is the frame a second
    // in, reached by one seek, as ffmpeg's own seek finds it.
    void four_hours_cost_one_seek()
    {
        const QString path = dir_.filePath(QStringLiteral("long.mp4"));
        QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=64x36:r=1:d=14400"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("1"), path}) == 0);
        const QImage tile = decode_scaled(path, 320);
        QCOMPARE(tile.size(), QSize(64, 36));
        QCOMPARE(clip_length_text(clip_length_ms(tile)), QStringLiteral("4:00:00"));
        const QString at_one = dir_.filePath(QStringLiteral("long-1s.png"));
        const QString at_zero = dir_.filePath(QStringLiteral("long-0s.png"));
        for (const auto& [when, out] : {std::pair{QStringLiteral("1"), at_one}, std::pair{QStringLiteral("0"), at_zero}})
            QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"), when, QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), out}) == 0);
        const double to_one = difference(tile, QImage(at_one)).first;
        const double to_zero = difference(tile, QImage(at_zero)).first;
        QVERIFY2(to_one < 6 && to_one < to_zero, qPrintable(QStringLiteral("%1 from a second in, %2 from the start").arg(to_one).arg(to_zero)));
    }

    // A CMYK JPEG whose profile cannot be used (a piece of it missing) is read
    // as Qt reads it without one, from its start.
    void an_unusable_cmyk_profile_leaves_the_picture_to_qt()
    {
        const QImage picture = soft_gradient();
        const QString rgb = dir_.filePath(QStringLiteral("plain-rgb.jpg"));
        const QString plain = dir_.filePath(QStringLiteral("plain-cmyk.jpg"));
        QVERIFY(picture.save(rgb, "JPEG", 100));
        QVERIFY(QProcess::execute(QStringLiteral("jpgicc"), {QStringLiteral("-q100"), QStringLiteral("-o/usr/share/color/icc/ghostscript/default_cmyk.icc"), rgb, plain}) == 0);
        const QByteArray bytes = read_bytes(plain);
        QVERIFY(bytes.size() > 4096);
        // The first of two pieces only.
        const QByteArray piece = QByteArray("\xff\xe2\x00\x20", 4) + QByteArray("ICC_PROFILE\0", 12) + char(1) + char(2) + QByteArray(14, 'x');
        const QString broken = dir_.filePath(QStringLiteral("broken-cmyk.jpg"));
        write_bytes(broken, bytes.left(2) + piece + bytes.mid(2));
        const QImage expected = decode_scaled(plain, 320);
        QVERIFY(!expected.isNull());
        QCOMPARE(decode_scaled(broken, 320), expected);
    }

    void clip_lengths_read_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a second") << qint64(300) << "0:01";
        QTest::newRow("seconds") << qint64(7040) << "0:07";
        QTest::newRow("rounded up to a minute") << qint64(59600) << "1:00";
        QTest::newRow("hours") << qint64(3723000) << "1:02:03";
    }
    void clip_lengths_read()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(clip_length_text(ms), text);
    }

    // Each is a missing tile, quickly, and never a crash or an allocation
    // past the budget.
    void hostile_clips_are_missing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("sound only, named .mp4") << "sound.mp4";
        QTest::newRow("Matroska with no video stream") << "sound.mkv";
        QTest::newRow("a codec the libraries lack") << "unknown-codec.mp4";
        QTest::newRow("cut short before its first frame") << "cut.webm";
        QTest::newRow("claiming a frame of 60000 pixels a side") << "huge.mp4";
    }
    void hostile_clips_are_missing()
    {
        QFETCH(QString, name);
        const QString path = dir_.filePath(name);
        if (name.startsWith(QLatin1String("sound"))) {
            QVERIFY(QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=2"), path}) == 0);
        } else {
            const QString clip = dir_.filePath(QStringLiteral("whole-") + name);
            QVERIFY(write_clip(clip, 2));
            QByteArray bytes = read_bytes(clip);
            if (name.startsWith(QLatin1String("cut"))) {
                bytes.truncate(3000);
            } else {
                // The sample entry's codec, or its frame size, 28 bytes on.
                const qsizetype entry = bytes.indexOf("avc1", bytes.indexOf("stsd"));
                QVERIFY(entry > 0);
                if (name.startsWith(QLatin1String("unknown")))
                    bytes.replace(entry, 4, "zzzz");
                else
                    for (const qsizetype at : {entry + 28, entry + 30}) {
                        bytes[at] = char(60000 >> 8);
                        bytes[at + 1] = char(60000 & 0xff);
                    }
            }
            write_bytes(path, bytes);
        }
        QVERIFY(decode_scaled(path, 320).isNull());
    }

    // A file cut short, one whose header claims a picture far larger than
    // decodes may hold, or one whose header is garbled is a missing picture;
    // none crashes or hangs.
    void damaged_files_are_missing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        for (const char* kind : {"heic", "avif", "jxl"})
            QTest::addRow("%s cut in half", kind) << kind << "cut";
        QTest::newRow("heic claiming 60000 pixels a side") << "heic" << "huge";
        QTest::newRow("avif claiming 60000 pixels a side") << "avif" << "huge";
        QTest::newRow("jxl with its size header garbled") << "jxl" << "garbled";
    }
    void damaged_files_are_missing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        const QString path = made(kind);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (damage == QLatin1String("cut")) {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == QLatin1String("garbled")) {
            // The codestream's size header, just after its FF 0A mark.
            QVERIFY(bytes.startsWith("\xff\x0a"));
            bytes[2] = char(0xff);
            bytes[3] = char(0xff);
            bytes[4] = char(0xff);
            bytes[5] = char(0xff);
        } else {
            // The picture's spatial extent, which libheif reads its size from.
            const qsizetype at = bytes.indexOf("ispe");
            QVERIFY(at > 0);
            for (const qsizetype field : {at + 8, at + 12}) {
                bytes[field] = 0;
                bytes[field + 1] = 0;
                bytes[field + 2] = char(60000 >> 8);
                bytes[field + 3] = char(60000 & 0xff);
            }
        }
        QVERIFY(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(decode_scaled(path, 320).isNull());
    }
};

QTEST_GUILESS_MAIN(TestNewFormats)
#include "test_new_formats.moc"
