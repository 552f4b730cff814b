// Film benchmark: the board made into a video and the board played.
//
// The animatic: a board of 200 shots of a quarter to half a second, each with
// a main picture file of its own (hard links to a few generated photographs of
// three shapes, so letterboxing falls on the sides as well as above and
// below), written by write_animatic at 1280x720 and 24 fps. Against it, the
// ffmpeg program encodes the same frames with the same encoder and settings
// (libx264 with its defaults, preset medium and crf 23, yuv420p in BT.709,
// a key frame every two seconds): each shot's frame composed once as the
// animatic composes it and written as an uncompressed BMP, handed over through
// the concat demuxer with each file's duration, turned into yuv420p once per
// shot as the animatic does, and repeated to the frame rate by the fps filter.
// Only ffmpeg's run is timed; making its frames is not, while the animatic's
// time includes decoding the pictures and composing its frames, so the
// comparison is the whole export against a bare encode. Both are timed on the
// wall clock and in processor time (every thread's, user and system): another
// program busy on the machine stretches the first but hardly the second.
//
// Playback: a board of 200 shots whose main pictures are 4000x3000 JPEG
// photographs, played in a MainWindow from the first shot to the last with
// Play. A shot is late when, as the player moves to it, the thumbnail service
// does not hold its large picture (BIG_PX) yet, so the player paints the small
// one or a slate meanwhile. What this measures: the service keeps 12 large
// pictures in memory and keys them by path; every shot names a path of its own
// (200 hard links over 40 files), so no shot finds its picture in memory unless
// the player's look-ahead asked for it, and every large picture is a decode of
// a 4000x3000 JPEG from the operating system's file cache (the files were just
// written), not from a disk. The small thumbnails are in the disk cache, as
// for a board that has been worked on, so the stand-in the player paints for
// a late shot costs what it costs in use. The window shows the open scene's
// main picture large before Play, so the first shot starts ready, as it does
// for a user who presses Play on the scene in front of them.
//
// PLOTMERE_BENCH_KEEP=1 keeps the generated data.

#include "bench/photograph.h"
#include "bench/report.h"
#include "decode.h"
#include "film/animatic.h"
#include "film/reel.h"
#include "theme.h"
#include "thumbs.h"
#include "widgets/player.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "window/pictureicons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int SHOTS = 200;
constexpr double FRAME_RATE = 24;
constexpr QSize VIDEO_SIZE(1280, 720);
// Quarter to half a second: long enough to be shots, short enough that both
// encodes together stay within a minute or two on two cores.
constexpr double ANIMATIC_SECONDS[] = {0.25, 0.5, 0.375, 0.5, 0.25, 11.0 / 24};
constexpr int ANIMATIC_SOURCES = 12;

constexpr int PLAY_SOURCES = 40;
// A mix of short shots around half a second (12 frames), as an animatic cut
// to dialogue has: two quarter-second shots in a row are the hardest case for
// the look-ahead.
constexpr double PLAY_SECONDS[] = {0.5, 0.25, 0.25, 0.5, 1.0, 0.5, 0.25, 0.75};
constexpr qint64 WAIT_MS = 60000;

double since_ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Processor time, user and system, of this process's threads or of its
// finished children, in milliseconds.
double cpu_ms(int who)
{
    struct rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// `count` hard links with names of their own, spread round-robin over the
// sources; returns their absolute paths.
QStringList link_round_robin(const QStringList& sources, const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("shot_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(sources[i % sources.size()]).constData(), QFile::encodeName(path).constData()) != 0)
            std::fprintf(stderr, "could not link %s\n", qPrintable(path));
        paths << path;
    }
    return paths;
}

// One numbered scene per picture, in order, each a shot of the given length.
Json film_document(const QString& name, const QStringList& paths, const double* seconds, std::size_t lengths)
{
    Json doc = empty_board(name);
    doc["frame_rate"] = FRAME_RATE;
    Json scenes = Json::array();
    for (int i = 0; i < paths.size(); ++i) {
        const std::string id = ss(new_id());
        Json record = Json::object();
        record["path"] = ss(paths[i]);
        record["name"] = ss(QFileInfo(paths[i]).completeBaseName());
        record["added"] = 1765000000.0 + i;
        doc["pictures"][id] = std::move(record);
        Json scene = new_scene(QStringLiteral("Shot %1").arg(i + 1));
        scene["main"] = id;
        scene["duration"] = seconds[static_cast<std::size_t>(i) % lengths];
        scenes.push_back(std::move(scene));
    }
    doc["scenes"] = std::move(scenes);
    return doc;
}

// The video frames in an MP4, counted by ffprobe; nothing when it cannot tell.
std::optional<long long> frames_in(const QString& video)
{
    const QString probe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (probe.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(probe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                          QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                          video});
    if (!process.waitForFinished(WAIT_MS) || process.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const long long frames = process.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(frames) : std::nullopt;
}

void animatic_against_ffmpeg(const QTemporaryDir& data)
{
    QElapsedTimer preparing;
    preparing.start();
    const QSize shapes[] = {QSize(1920, 1080), QSize(1600, 1200), QSize(1080, 1350)};
    QStringList sources;
    for (int i = 0; i < ANIMATIC_SOURCES; ++i) {
        const QSize shape = shapes[i % 3];
        sources << data.filePath(QStringLiteral("animatic_source_%1.jpg").arg(i));
        photograph(i, shape.width(), shape.height(), 30).save(sources.last(), "JPG", 90);
    }
    const QStringList paths = link_round_robin(sources, data.filePath(QStringLiteral("pictures/Animatic")), SHOTS);
    const Board board(data.filePath(QStringLiteral("boards/Animatic")),
                      film_document(QStringLiteral("Animatic"), paths, ANIMATIC_SECONDS, std::size(ANIMATIC_SECONDS)));
    const Reel reel = reel_of(board);
    int with_picture = 0;
    for (const ReelShot& shot : reel.shots)
        with_picture += !shot.path.isEmpty() && !shot.missing ? 1 : 0;
    report_value("animatic: shots", static_cast<double>(reel.shots.size()), "count");
    report_value("animatic: shots with their own picture file", with_picture, "count");
    report_value("animatic: frames at 24 fps", static_cast<double>(reel.total_frames()), "count");
    report_value("animatic: preparing the pictures", since_ms(preparing), "ms");

    const QString animatic = data.filePath(QStringLiteral("animatic.mp4"));
    const double cpu_before = cpu_ms(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    bool written = false;
    try {
        written = write_animatic(reel, animatic, AnimaticOptions{VIDEO_SIZE, false});
    } catch (const BoardFileError& error) {
        std::printf("animatic: not written: %s MISS\n", qPrintable(QString::fromUtf8(error.what())));
        return;
    }
    const double animatic_ms = since_ms(timer);
    const double animatic_cpu = cpu_ms(RUSAGE_SELF) - cpu_before;
    if (!written) {
        std::printf("animatic: not written (cancelled) MISS\n");
        return;
    }
    report_value("animatic: write_animatic 1280x720, 200 shots", animatic_ms, "ms");
    report_value("animatic: processor time of write_animatic", animatic_cpu, "ms");
    report_value("animatic: file size", static_cast<double>(QFileInfo(animatic).size()) / 1024.0 / 1024.0, "MB");
    if (const auto frames = frames_in(animatic); frames && *frames != reel.total_frames())
        std::printf("animatic: %lld frames in the file, not %lld MISS\n", *frames, reel.total_frames());

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("animatic_vs_ffmpeg: skipped, no ffmpeg program on the PATH\n");
        return;
    }

    // One frame file per shot, shown for its frames: the concat demuxer gives
    // each its duration and the fps filter repeats it, so ffmpeg reads 200
    // pictures, not one per frame. Uncompressed, since inflating 200 PNGs of
    // grainy photographs costs ffmpeg seconds that are not the encode.
    preparing.restart();
    const QDir frames_dir(data.filePath(QStringLiteral("frames")));
    QDir().mkpath(frames_dir.path());
    QByteArray list = "ffconcat version 1.0\n";
    QString last;
    for (std::size_t i = 0; i < reel.shots.size(); ++i) {
        const ReelShot& shot = reel.shots[i];
        last = frames_dir.filePath(QStringLiteral("shot_%1.bmp").arg(static_cast<int>(i), 3, 10, QLatin1Char('0')));
        animatic_frame(shot, VIDEO_SIZE).save(last, "BMP");
        list += "file '" + QFile::encodeName(last) + "'\n";
        list += "duration " + QByteArray::number(static_cast<double>(shot.frames) / reel.frame_rate, 'f', 9) + "\n";
    }
    // The demuxer takes the last file's duration only from an entry after it.
    list += "file '" + QFile::encodeName(last) + "'\n";
    const QString list_file = data.filePath(QStringLiteral("frames.ffconcat"));
    QFile out(list_file);
    if (!out.open(QIODevice::WriteOnly) || out.write(list) != list.size()) {
        std::printf("animatic_vs_ffmpeg: skipped, cannot write %s\n", qPrintable(list_file));
        return;
    }
    out.close();
    report_value("ffmpeg: writing the 200 frame files (not timed against)", since_ms(preparing), "ms");

    const QString encoded = data.filePath(QStringLiteral("ffmpeg.mp4"));
    const QStringList arguments{
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
        QStringLiteral("-i"), list_file,
        QStringLiteral("-vf"), QStringLiteral("scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,fps=24"),
        QStringLiteral("-frames:v"), QString::number(reel.total_frames()),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("medium"),
        QStringLiteral("-crf"), QStringLiteral("23"), QStringLiteral("-g"), QStringLiteral("48"),
        QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
        QStringLiteral("-color_trc"), QStringLiteral("bt709"), QStringLiteral("-color_range"), QStringLiteral("tv"),
        QStringLiteral("-an"), encoded};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double children_before = cpu_ms(RUSAGE_CHILDREN);
    timer.restart();
    process.start(ffmpeg, arguments);
    const bool finished = process.waitForStarted(WAIT_MS) && process.waitForFinished(-1);
    const double ffmpeg_ms = since_ms(timer);
    const double ffmpeg_cpu = cpu_ms(RUSAGE_CHILDREN) - children_before;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("animatic_vs_ffmpeg: skipped, ffmpeg failed (exit code %d)\n", process.exitCode());
        return;
    }
    report_value("ffmpeg: encoding the same frames, libx264 medium crf 23", ffmpeg_ms, "ms");
    report_value("ffmpeg: processor time of the encode", ffmpeg_cpu, "ms");
    report_value("ffmpeg: file size", static_cast<double>(QFileInfo(encoded).size()) / 1024.0 / 1024.0, "MB");
    if (const auto frames = frames_in(encoded); frames && *frames != reel.total_frames())
        std::printf("ffmpeg: %lld frames in the file, not %lld MISS\n", *frames, reel.total_frames());
    report_ratio("animatic_vs_ffmpeg", ffmpeg_ms > 0 ? animatic_ms / ffmpeg_ms : 0, "<=", 1.5);
    report_ratio("animatic vs ffmpeg in processor time", ffmpeg_cpu > 0 ? animatic_cpu / ffmpeg_cpu : 0, "<=", 1.5);
}

// Follows the player as it plays: the moment it moves to a shot, whether the
// service held that shot's large picture then and at the shot's first paint,
// and when the picture arrived. The check runs on the first event the
// application delivers after the move (the player's own repaint request at
// the latest), before any other event, so a picture arriving later in the same
// turn of the event loop does not count as held.
class Playhead : public QObject
{
public:
    struct Seen
    {
        qint64 shown_ns = -1;
        bool held = false;
        bool painted = false;
        bool painted_large = false;
        qint64 arrived_ns = -1;
    };

    Playhead(ThumbHub* hub, Player* player) : seen(player->shots().size()), hub_(hub), player_(player)
    {
        clock.start();
        for (std::size_t i = 0; i < player->shots().size(); ++i)
            shot_of_.insert(player->shots()[i].path, static_cast<int>(i));
        listener_ = hub_->add_listener([this](const QString& path, int px) {
            const auto found = shot_of_.constFind(path);
            if (px != BIG_PX || found == shot_of_.cend())
                return;
            Seen& shot = seen[static_cast<std::size_t>(found.value())];
            if (shot.arrived_ns < 0)
                shot.arrived_ns = clock.nsecsElapsed();
        });
        _look();
    }
    ~Playhead() override
    {
        if (hub_)
            hub_->remove_listener(listener_);
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (player_) {
            _look();
            if (target == player_ && event->type() == QEvent::Paint) {
                Seen& shot = seen[static_cast<std::size_t>(player_->index())];
                if (!shot.painted) {
                    shot.painted = true;
                    shot.painted_large = hub_->holds(ThumbKey{player_->shots()[static_cast<std::size_t>(player_->index())].path, BIG_PX});
                }
            }
        }
        return false;
    }

    QElapsedTimer clock;
    std::vector<Seen> seen;

private:
    void _look()
    {
        const int index = player_->index();
        if (index == last_)
            return;
        last_ = index;
        Seen& shot = seen[static_cast<std::size_t>(index)];
        if (shot.shown_ns >= 0)
            return;
        shot.shown_ns = clock.nsecsElapsed();
        shot.held = hub_->holds(ThumbKey{player_->shots()[static_cast<std::size_t>(index)].path, BIG_PX});
    }

    // The window, and its service with it, may go first.
    QPointer<ThumbHub> hub_;
    QPointer<Player> player_;
    QHash<QString, int> shot_of_;
    int last_ = -1;
    int listener_ = 0;
};

// Waits, with the event loop running, until the window's thumbnail loads are
// done and their icons set.
void calm(MainWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < WAIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (window.thumbs()->loading().isEmpty() && window.thumbs()->workers().activeThreadCount() == 0
            && window.icons()->due_in() < 0)
            return;
        QThread::msleep(2);
    }
    std::fprintf(stderr, "note: thumbnail loads still running after %lld s\n", WAIT_MS / 1000);
}

void playback(const QTemporaryDir& data)
{
    QElapsedTimer preparing;
    preparing.start();
    // Four photographs with detail everywhere, then 40 files from them, each
    // with shapes and a caption of its own so that no two are the same bytes.
    QList<QImage> bases;
    for (int i = 0; i < 4; ++i)
        bases << photograph(200 + i, 4000, 3000, 60);
    QStringList sources;
    for (int i = 0; i < PLAY_SOURCES; ++i)
        sources << data.filePath(QStringLiteral("large_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    QStringList thumbs;
    for (int i = 0; i < PLAY_SOURCES; ++i)
        thumbs << data.filePath(QStringLiteral("large_thumb_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    const auto make = [&](int first) {
        for (int i = first; i < PLAY_SOURCES; i += 2) {
            QImage image = bases[i % bases.size()].copy();
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 180, 220, 180));
            painter.drawEllipse(QPoint(300 + i * 80, 400 + (i % 7) * 300), 240, 180);
            QFont font = painter.font();
            font.setPixelSize(160);
            painter.setFont(font);
            painter.drawText(QRect(0, 2400, 4000, 400), Qt::AlignCenter, QStringLiteral("Take %1").arg(i));
            painter.end();
            image.save(sources[i], "JPG", 90);
            load_scaled(sources[i], THUMB_PX).save(thumbs[i], "JPG", 88);
        }
    };
    std::thread other(make, 1);
    make(0);
    other.join();
    bases.clear();

    const QStringList paths = link_round_robin(sources, data.filePath(QStringLiteral("pictures/Playback")), SHOTS);
    QDir().mkpath(CACHE_DIR());
    for (int i = 0; i < paths.size(); ++i) {
        const QString cache = thumb_cache_file(paths[i], THUMB_PX);
        if (!cache.isEmpty() && !QFileInfo::exists(cache))
            QFile::copy(thumbs[i % thumbs.size()], cache);
    }
    const QString folder = data.filePath(QStringLiteral("boards/Playback"));
    Board(folder, film_document(QStringLiteral("Playback"), paths, PLAY_SECONDS, std::size(PLAY_SECONDS))).save();
    report_value("playback: distinct 4000x3000 files behind the 200 shots", PLAY_SOURCES, "count");
    report_value("playback: preparing the pictures and the board", since_ms(preparing), "ms");

    // One large load alone, as a worker of the service does it, on files no
    // run has decoded large yet.
    int next = 0;
    const double alone = median_ms([&] { (void)load_scaled(paths[next++], BIG_PX); }, 5);
    report_value("playback: one large load of a 4000x3000 photograph alone", alone, "ms");

    QSettings settings(data.filePath(QStringLiteral("playback.ini")), QSettings::IniFormat);
    auto window = std::make_unique<MainWindow>(folder, &settings);
    window->show();
    calm(*window);
    ThumbHub* hub = window->thumbs();
    report_value("playback: worker threads of the thumbnail service", hub->workers().maxThreadCount(), "count");

    window->play();
    auto* player = window->findChild<Player*>();
    if (!player || player->shots().size() != static_cast<std::size_t>(SHOTS)) {
        std::printf("late_shots: skipped, Play did not open a player with %d shots MISS\n", SHOTS);
        return;
    }
    if (player->index() != 0)
        std::printf("playback: the player started at shot %d, not the first MISS\n", player->index() + 1);
    Playhead playhead(hub, player);
    qApp->installEventFilter(&playhead);

    double film = 0;
    for (const PlayShot& shot : player->shots())
        film += shot.seconds;
    const qint64 limit = static_cast<qint64>(film * 1000) + WAIT_MS;
    // The end of the film: the player stays paused on the last shot.
    while (!(player->paused() && player->index() == SHOTS - 1) && playhead.clock.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double played_ms = since_ms(playhead.clock);
    const bool ended = player->paused() && player->index() == SHOTS - 1;
    qApp->removeEventFilter(&playhead);

    int shown = 0;
    int late = 0;
    int late_after_first = 0;
    int painted_small = 0;
    int never_arrived = 0;
    double worst = 0;
    std::optional<double> least_ahead;
    for (std::size_t i = 0; i < playhead.seen.size(); ++i) {
        const Playhead::Seen& shot = playhead.seen[i];
        if (shot.shown_ns < 0)
            continue;
        ++shown;
        painted_small += shot.painted && !shot.painted_large ? 1 : 0;
        if (shot.held) {
            if (shot.arrived_ns >= 0) {
                const double ahead = static_cast<double>(shot.shown_ns - shot.arrived_ns) / 1e6;
                least_ahead = std::min(least_ahead.value_or(ahead), ahead);
            }
            continue;
        }
        ++late;
        late_after_first += i > 0 ? 1 : 0;
        if (shot.arrived_ns < 0)
            ++never_arrived;
        else
            worst = std::max(worst, static_cast<double>(shot.arrived_ns - shot.shown_ns) / 1e6);
    }
    report_value("playback: shots shown", shown, "count");
    report_value("late_shots", late, "count");
    report_value("playback: late shots after the first", late_after_first, "count");
    report_value("playback: worst lateness, shown until its large picture arrived", worst, "ms");
    if (least_ahead)
        report_value("playback: least time a shot's large picture was ready before the shot", *least_ahead, "ms");
    if (never_arrived > 0)
        report_value("playback: late shots whose large picture never arrived", never_arrived, "count");
    report_value("playback: shots first painted without their large picture", painted_small, "count");
    report_value("playback: the film's running time", film * 1000, "ms");
    report_value("playback: played from Play to the end of the last shot", played_ms, "ms");
    if (!ended)
        std::printf("playback: the player did not reach the end within %lld s of the running time MISS\n",
                    WAIT_MS / 1000);

    player->close();
    calm(*window);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    // Every per-user folder and the settings point into a folder of our own
    // before anything reads them, so no real user's files are touched.
    QTemporaryDir data;
    data.setAutoRemove(qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"));
    qputenv("LOCALAPPDATA", data.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("HOME", data.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("PLOTMERE_HOME", data.filePath(QStringLiteral("boards")).toLocal8Bit());
    qputenv("PLOTMERE_SETTINGS", data.filePath(QStringLiteral("settings.ini")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(data.filePath(QStringLiteral("home")));

    QApplication app(argc, argv);
    install_decode_message_watch();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(QSS);
    DialogsOverride quiet;
    quiet->warn = [](QWidget*, const QString&, const QString&) {};
    if (!qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"))
        std::printf("data in %s\n", qPrintable(data.path()));

    QElapsedTimer total;
    total.start();
    animatic_against_ffmpeg(data);
    playback(data);
    report_value("whole run", since_ms(total) / 1000, "s");
    return 0;
}
