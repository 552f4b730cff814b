// HEIC, AVIF and JPEG XL pictures, made in the test by Debian's own encoders
// (heif-enc, avifenc, cjxl) and read back through decode_scaled: the size,
// the colours where they should be, the orientation the file states, and
// damaged or lying files read as missing.

#include "decode.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
