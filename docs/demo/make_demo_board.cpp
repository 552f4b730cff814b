// Makes the demo board that the README's screenshots show: a handful of
// pictures painted here (skies, figures, props; no photographs) and a board
// that files them into scenes, rows and the library, with titles, notes and a
// prompt, saved the way the program saves.
//
// Usage: make_demo_board FOLDER
// Writes FOLDER/pictures/*.png and the board in FOLDER/Harbour Film.

#include "model/board.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The canvas size in pixels. Skies, bands and the placing of suns scale with it, but the props use
// fixed coordinates meant for 960 by 540, so changing it means moving those too.
constexpr int W = 960;
constexpr int H = 540;

// A new QImage holds undefined pixels until painted; the gradient covers the whole rectangle, so
// callers can paint over it without clearing first.
QImage canvas(const QColor& top, const QColor& bottom)
{
    QImage image(W, H, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    return image;
}

// A band of land or sea along a wave, filled to the bottom of the picture.
void band(QPainter& p, double base, double height, double waves, double phase, const QColor& colour)
{
    // The outline starts at the bottom left corner, follows the wave to the right edge and returns
    // along the bottom, so the fill has no gap below the crest.
    QPainterPath path(QPointF(0, H));
    // W is a multiple of the step of 8, so the last point lands exactly on the right edge. 6.2832
    // is a full turn, making `waves` the number of swells across the picture; the second sine is
    // faster and weaker and breaks up the regularity. Together they move the line by at most 1.4
    // times `height`.
    for (int x = 0; x <= W; x += 8)
        path.lineTo(x, base + height * std::sin(x / double(W) * waves * 6.2832 + phase)
                           + height * 0.4 * std::sin(x / double(W) * waves * 17.0 + phase * 2));
    path.lineTo(W, H);
    path.closeSubpath();
    p.fillPath(path, colour);
}

// Leaves the painter with no pen and with the gradient as its brush. Callers set a brush again
// before their next shape, and some rely on the pen staying off.
void glow(QPainter& p, QPointF centre, double radius, const QColor& colour)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour);
    // The rim keeps the same colour with alpha 0, so the light fades out at `radius` without a
    // visible edge.
    QColor edge = colour;
    edge.setAlpha(0);
    g.setColorAt(1, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// `sun_x` is a fraction of the width: 0.7 puts the sun at x = 672. Its colour's alpha sets how
// strong the glow is, and the disc, lightened from the same colour, keeps that alpha.
QImage landscape(const QColor& top, const QColor& bottom, const QColor& sun, double sun_x,
                 const QList<QColor>& bands, double phase)
{
    QImage image = canvas(top, bottom);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    glow(p, QPointF(W * sun_x, H * 0.38), 160, sun);
    p.setBrush(sun.lighter(130));
    p.drawEllipse(QPointF(W * sun_x, H * 0.38), 38, 38);
    // Bands go from far to near, each later one covering the foot of the one before. Three bands
    // sit at about y = 297, 362 and 427, with wave heights of 22, 18 and 14. A fifth would start
    // at 556, below the picture, so no more than four can show.
    for (int i = 0; i < bands.size(); ++i)
        band(p, H * (0.55 + 0.12 * i), 22.0 - 4 * i, 1.5 + i, phase + i, bands[i]);
    return image;
}

QImage lighthouse()
{
    QImage image = landscape(QColor("#1b2233"), QColor("#4a5872"), QColor(230, 235, 255, 90), 0.2,
                             {QColor("#2a3347"), QColor("#1e2638"), QColor("#141a28")}, 2.0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#d9d4c7"));
    // The tower narrows from 60 pixels at its foot to 36 at the top. The two red stripes are 30
    // and 42 wide so that they stay within the sloping sides.
    p.drawPolygon(QPolygonF({QPointF(640, 420), QPointF(700, 420), QPointF(688, 190), QPointF(652, 190)}));
    p.setBrush(QColor("#b0412f"));
    p.drawRect(QRectF(655, 260, 30, 26));
    p.drawRect(QRectF(649, 340, 42, 26));
    glow(p, QPointF(670, 176), 120, QColor(255, 230, 150, 200));
    p.setBrush(QColor("#fff3c4"));
    p.drawEllipse(QPointF(670, 176), 14, 14);
    return image;
}

// Sizes are measured up from the bottom edge and out from the centre line, so `scale` grows the
// figure from its foot. The cap reaches 432 * scale high: 475 at 1.1, and past the top of the
// picture above 1.25.
QImage figure(const QColor& back, const QColor& coat, const QColor& skin, double scale)
{
    QImage image = canvas(back.lighter(140), back);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    glow(p, QPointF(W / 2.0, H * 0.45), 300, QColor(255, 255, 255, 50));
    const double cx = W / 2.0;
    p.setBrush(coat);
    // The coat runs 20 * scale below the picture, so the edge crops it like a portrait. The head
    // comes after it and overlaps its top, and the cap comes last to cover the crown.
    p.drawRoundedRect(QRectF(cx - 110 * scale, H - 300 * scale, 220 * scale, 320 * scale), 70 * scale, 70 * scale);
    p.setBrush(skin);
    p.drawEllipse(QPointF(cx, H - 350 * scale), 62 * scale, 70 * scale);
    p.setBrush(coat.darker(150));
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so 0 to
    // 180 * 16 is the upper half of the ellipse.
    p.drawChord(QRectF(cx - 70 * scale, H - 432 * scale, 140 * scale, 100 * scale), 0, 180 * 16);
    return image;
}

QImage lantern()
{
    QImage image = canvas(QColor("#2b2118"), QColor("#120d09"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    glow(p, QPointF(W / 2.0, 280), 260, QColor(255, 190, 90, 160));
    p.setBrush(QColor("#3a3a3a"));
    p.drawRect(QRectF(W / 2.0 - 70, 180, 140, 200));
    p.setBrush(QColor("#ffd58a"));
    // The lit pane is inset 15 pixels on every side of the dark box, which leaves the frame
    // showing.
    p.drawRect(QRectF(W / 2.0 - 55, 195, 110, 170));
    p.setBrush(QColor("#3a3a3a"));
    p.drawRect(QRectF(W / 2.0 - 85, 160, 170, 24));
    p.setPen(QPen(QColor("#3a3a3a"), 8));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(W / 2.0 - 50, 100, 100, 110), 0, 180 * 16);
    return image;
}

QImage old_map()
{
    QImage image = canvas(QColor("#e8d6a8"), QColor("#c9ae74"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#7a5a2a"), 5));
    p.setBrush(QColor(160, 190, 140, 120));
    p.drawEllipse(QRectF(140, 120, 300, 220));
    p.drawEllipse(QRectF(520, 200, 280, 200));
    p.setPen(QPen(QColor("#8f2a1e"), 6, Qt::DashLine));
    QPainterPath route(QPointF(260, 250));
    route.cubicTo(380, 420, 520, 120, 660, 300);
    // drawPath fills an open curve as if it were closed, so without this the route would enclose a
    // patch of the islands' green.
    p.setBrush(Qt::NoBrush);
    p.drawPath(route);
    // A fresh pen is solid again, so the cross isn't dashed. Its strokes meet at (660, 300), where
    // the route ends.
    p.setPen(QPen(QColor("#8f2a1e"), 10));
    p.drawLine(QPointF(640, 280), QPointF(680, 320));
    p.drawLine(QPointF(680, 280), QPointF(640, 320));
    return image;
}

QImage boat()
{
    QImage image = landscape(QColor("#7fb2d9"), QColor("#d8ecf7"), QColor(255, 250, 220, 120), 0.8,
                             {QColor("#3f7fa6"), QColor("#2f6a8f")}, 0.5);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#6b4226"));
    // The hull spans y = 330 to 390, across the nearer sea band's line at about 362, so the boat
    // sits in the water; the sails are painted after it.
    p.drawPolygon(QPolygonF({QPointF(320, 330), QPointF(640, 330), QPointF(590, 390), QPointF(370, 390)}));
    p.setBrush(QColor("#f4efe2"));
    p.drawPolygon(QPolygonF({QPointF(480, 110), QPointF(480, 320), QPointF(610, 320)}));
    p.setBrush(QColor("#c9472f"));
    p.drawPolygon(QPolygonF({QPointF(470, 140), QPointF(470, 320), QPointF(370, 320)}));
    return image;
}

// QImage takes the file format from the path's suffix, so the names given must end in a format Qt
// can write.
bool save(const QImage& image, const QString& path)
{
    if (image.save(path))
        return true;
    std::fprintf(stderr, "make_demo_board: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is made, so this has to come first. It
    // lets the program run without a display, while a platform already chosen in the environment
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt has by now removed the options it handles itself, such as -platform, so the count covers
    // the program name and the folder only.
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fputs("Usage: make_demo_board FOLDER\n", stderr);
        return 2;
    }
    const QDir root(args.at(1));
    const QDir pictures(root.filePath(QStringLiteral("pictures")));
    // This makes FOLDER as well when it is absent. A failure shows up as the first picture that
    // can't be written.
    QDir().mkpath(pictures.path());

    struct Picture
    {
        const char* name;
        QImage image;
    };
    const QList<Picture> made = {
        {"harbour_dawn.png", landscape(QColor("#f2b880"), QColor("#f7e3c3"), QColor(255, 220, 150, 190), 0.7,
                                       {QColor("#5b7a8c"), QColor("#3d5a6b"), QColor("#2a4150")}, 0.0)},
        {"lighthouse_night.png", lighthouse()},
        {"market_dusk.png", landscape(QColor("#5a3f6e"), QColor("#e07b5a"), QColor(255, 170, 120, 170), 0.35,
                                      {QColor("#6a3d4f"), QColor("#4a2a3a"), QColor("#2e1a26")}, 1.2)},
        {"forest_path.png", landscape(QColor("#9fc7a0"), QColor("#e5efd7"), QColor(255, 255, 210, 120), 0.55,
                                      {QColor("#4f7d4a"), QColor("#35603a"), QColor("#22452a")}, 3.1)},
        {"captain_mara.png", figure(QColor("#2d4a5e"), QColor("#1f2f3c"), QColor("#e0b89a"), 1.0)},
        {"tiko.png", figure(QColor("#6e5a2d"), QColor("#b5532f"), QColor("#c99a78"), 0.8)},
        {"harbour_master.png", figure(QColor("#3c3c52"), QColor("#59606e"), QColor("#d9a98a"), 1.1)},
        {"lantern.png", lantern()},
        {"old_map.png", old_map()},
        {"fishing_boat.png", boat()},
    };
    // Maps a picture's name without its suffix to its file: "captain_mara.png" is found as
    // "captain_mara". Looking up an unknown name with [] yields an empty path, not an error, so
    // the names used below must match the list above.
    QHash<QString, QString> path;
    for (const Picture& picture : made) {
        const QString file = pictures.filePath(QString::fromLatin1(picture.name));
        if (!save(picture.image, file))
            return 1;
        path[QString::fromLatin1(picture.name).section(QLatin1Char('.'), 0, 0)] = file;
    }

    try {
        Board board = Board::open(root.filePath(QStringLiteral("Harbour Film")));
        QStringList scenes;
        QStringList parts;
        // Sorts ids by the length of their position: one index, as in {0}, is a top-level scene,
        // while a deeper one, as in {0, 1}, goes to the parts. Both lists keep the order of the
        // walk.
        board.walk([&scenes, &parts](const Json& scene, const QList<int>& at) {
            (at.size() == 1 ? scenes : parts).append(QString::fromStdString(scene["id"].get<std::string>()));
        });
        // The board must hold at least two top-level scenes once opened; at() requires a valid
        // index and throws nothing for the catch below.
        const QString first = scenes.at(0);
        const QString second = scenes.at(1);
        board.set_title(first, QStringLiteral("Dawn"));
        board.add_files(QStringLiteral("main:") + first, {path["harbour_dawn"]});
        // Places are named by strings: with the id "abc" this one is "slot:abc:backgrounds". The
        // id has to sit between the two colons.
        board.add_files(QStringLiteral("slot:%1:backgrounds").arg(first), {path["lighthouse_night"]});
        board.add_files(QStringLiteral("slot:%1:characters").arg(first), {path["captain_mara"], path["tiko"]});
        board.add_files(QStringLiteral("slot:%1:assets").arg(first), {path["fishing_boat"], path["lantern"]});
        board.add_files(QStringLiteral("scene:") + first, {path["old_map"]});
        board.set_notes(first, QStringLiteral("Wide and slow. Mara checks the sky; Tiko runs along the quay with the "
                                              "lantern still lit from the night."));
        board.set_prompt(first,
                         QStringLiteral("Cinematic wide shot of a small fishing harbour at dawn, warm peach sky, "
                                        "a weathered captain in a dark coat on the quay, a boy running with a lantern, "
                                        "mist over the water, 35mm film look"));
        board.set_title(second, QStringLiteral("The storm"));
        board.add_files(QStringLiteral("main:") + second, {path["lighthouse_night"]});
        board.add_files(QStringLiteral("slot:%1:characters").arg(second), {path["harbour_master"]});
        // The shots, as the storyboard sheets print them.
        struct Shot
        {
            const char* title;
            // A key of `path`, so without ".png".
            const char* picture;
            const char* notes;
        };
        const Shot shots[] = {
            {"Harbour wakes", "harbour_dawn", "Establishing. Mist lifts off the water; gulls cross the frame left to right."},
            {"Mara on the quay", "captain_mara", "Medium. She reads the sky and says nothing. Hold two beats."},
            {"Tiko runs", "tiko", "Tracking along the quay. The lantern swings; it is still lit from the night."},
            {"The boat", "fishing_boat", "Wide. The engine coughs once, then catches. Sound: a bell far off."},
            {"The old map", "old_map", "Insert. Mara's finger traces the route past the lighthouse."},
            {"Lighthouse", "lighthouse_night", "Night. Rain in the beam. The storm has come early."},
            {"Harbour master", "harbour_master", "Close. \"You'll not get out past the point tonight.\""},
            {"Market at dusk", "market_dusk", "Wide. Stalls close in a hurry; awnings snap in the wind."},
            {"Forest path", "forest_path", "Tiko alone, lantern out. Birdsong stops."},
            {"Lantern", "lantern", "Insert. The wick catches again."},
        };
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // The shots repeat when there are more parts than shots: with twelve parts, the last
            // two get shots 0 and 1 again. With fewer parts, the later shots go unused.
            const Shot& shot = shots[static_cast<std::size_t>(i) % std::size(shots)];
            board.set_title(parts[i], QString::fromUtf8(shot.title));
            board.set_notes(parts[i], QString::fromUtf8(shot.notes));
            board.add_files(QStringLiteral("main:") + parts[i], {path[QString::fromLatin1(shot.picture)]});
        }
        // The three library calls together file every picture made above exactly once, whatever
        // scenes also use it.
        board.add_files(QStringLiteral("library:backgrounds"),
                        {path["harbour_dawn"], path["lighthouse_night"], path["market_dusk"], path["forest_path"]});
        board.add_files(QStringLiteral("library:characters"),
                        {path["captain_mara"], path["tiko"], path["harbour_master"]});
        board.add_files(QStringLiteral("library:assets"), {path["lantern"], path["old_map"], path["fishing_boat"]});
        board.add_files(QStringLiteral("unsorted"), {path["market_dusk"], path["forest_path"]});
        // Comes after all the edits; an exception in any of them skips it and ends with status 1,
        // leaving the pictures already written in place.
        board.save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo_board: %s\n", e.what());
        return 1;
    }
    return 0;
}
