// Window benchmark: how long the real main window takes to answer the commonest
// commands on boards of 10,000 pictures (2,000 scene records) and of 50,000
// (3,000 scenes of five parts: 18,000 records), against the same commands on a
// board of 100. Every picture is a real JPEG on disk (hard links to a few
// generated ones) with its thumbnail already in the disk cache, except in the
// part that starts from an empty disk cache and times the first screenful of
// Unsorted thumbnails, from the window's first paint, against decoding the
// same pictures alone.
//
// What a figure covers: the command, then the event loop until the window has
// painted and the loop finds it idle. The window defers its full refresh to a
// zero-delay call, renews arrived thumbnails from a timer and repaints from the
// event loop, so all of that is inside the time. "Painted" means Paint events
// really delivered to the shown window's widgets (the offscreen platform paints
// into a backing store as a screen would), not a grab() of the whole window: a
// command pays for what it makes the window repaint, and no more.
//
// Each run starts from a calm window: the thumbnail loads that the previous
// run queued are finished and a pending save is written, so one run does not
// pay for its predecessor. The boards take turns, run by run, so a slow phase
// of the machine weighs on all alike.
//
// The viewer part steps with Right through photographs of 4000 by 3000, the
// key held down and pressed 20 times: the time until the picture stopped on
// is painted large, against one large load of such a photograph alone.
//
// PLOTMERE_BENCH_TRACE=1 prints every pass of the event loop to standard error;
// PLOTMERE_BENCH_KEEP=1 keeps the generated data. PLOTMERE_BENCH_COMMANDS=1 runs
// only the commands, on the small and the huge board: a run to profile.
// PLOTMERE_BENCH_ONLY=TEXT runs only the commands and parts whose names hold
// TEXT (and the opening, which the commands need). PLOTMERE_BENCH_HUGE_ONLY=1
// takes only the huge board through the commands, and PLOTMERE_BENCH_RUNS=N
// gives the opening and the heavy commands N runs instead of 3: a run to
// profile the opening.

#include "bench/photograph.h"
#include "tests/common/window_parts.h"
#include "bench/report.h"
#include "decode.h"
#include "theme.h"
#include "thumbs.h"
#include "widgets/picgrid.h"
#include "widgets/viewer.h"
#include "window/dialogs.h"
#include "window/mainwindow.h"
#include "model/fileops.h"
#include "model/timing.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int SOURCES = 8;
constexpr qint64 WAIT_MS = 120000;
// Between runs: how long the window may take to finish the thumbnail loads
// that the previous run queued.
constexpr qint64 CALM_MS = 60000;
constexpr qint64 IDLE_NS = 1000000;

struct Shape
{
    const char* name;
    int pictures;
    int unsorted;
    int library;
    int numbered;
    int records;
};

constexpr Shape SMALL{"Small", 100, 50, 20, 10, 40};
constexpr Shape LARGE{"Large", 10000, 5000, 2000, 300, 2000};
// A feature film with alternates: 3,000 scenes of five parts.
constexpr Shape HUGE{"Huge", 50000, 30000, 15000, 3000, 18000};

double since_ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// `count` hard links with names of their own, spread over the
// generated photographs; returns their absolute paths.
QStringList link_pictures(const QStringList& sources, const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("shot_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        const QString& source = sources[i % sources.size()];
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
            std::fprintf(stderr, "could not link %s\n", qPrintable(path));
        paths << path;
    }
    return paths;
}

// The library first, then Unsorted, then the scenes: every scene part has a
// main picture, the first ones also an extra picture while the files last,
// and a background from the library. Every fourth numbered scene has its last
// part nested inside the one before.
Json board_document(const Shape& shape, const QStringList& paths)
{
    Json doc = empty_board(QString::fromLatin1(shape.name));
    Json& registry = doc["pictures"];
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        const std::string id = ss(new_id());
        Json record = Json::object();
        record["path"] = ss(paths[i]);
        record["name"] = ss(QFileInfo(paths[i]).completeBaseName());
        record["added"] = 1765000000.0 + i;
        registry[id] = std::move(record);
        ids.push_back(id);
    }
    const char* areas[] = {"backgrounds", "assets", "characters"};
    std::size_t next = 0;
    for (int i = 0; i < shape.library; ++i)
        doc["library"][areas[i % 3]].push_back(ids[next++]);
    for (int i = 0; i < shape.unsorted; ++i)
        doc["unsorted"].push_back(ids[next++]);

    const int parts_total = shape.records - shape.numbered;
    const int mains = std::min(parts_total, static_cast<int>(ids.size() - next));
    int extras = static_cast<int>(ids.size() - next) - mains;
    Json scenes = Json::array();
    for (int s = 0; s < shape.numbered; ++s) {
        Json scene = new_scene(QStringLiteral("Scene title %1").arg(s));
        const int parts = parts_total / shape.numbered + (s < parts_total % shape.numbered ? 1 : 0);
        for (int p = 0; p < parts; ++p) {
            Json part = new_scene();
            part["notes"] = "Camera pans slowly across the square while the crowd gathers.";
            part["prompt"] = "wide shot, dusk, volumetric light, 35mm, crowd in a market square";
            if (next < ids.size())
                part["main"] = ids[next++];
            if (extras > 0 && next < ids.size()) {
                part["pictures"].push_back(ids[next++]);
                --extras;
            }
            if (shape.library > 0)
                part["slots"]["backgrounds"].push_back(
                    doc["library"]["backgrounds"][static_cast<std::size_t>((s * 7 + p) % ((shape.library + 2) / 3))]);
            if (p == parts - 1 && p > 0 && s % 4 == 0)
                scene["children"].back()["children"].push_back(std::move(part));
            else
                scene["children"].push_back(std::move(part));
        }
        scenes.push_back(std::move(scene));
    }
    doc["scenes"] = std::move(scenes);
    return doc;
}

// Puts a ready thumbnail of the right picture where the disk cache looks for
// each path, as if every picture had been shown once before.
void fill_disk_cache(const QStringList& paths, const QStringList& thumbs)
{
    QDir().mkpath(CACHE_DIR());
    for (int i = 0; i < paths.size(); ++i) {
        const QString cache = thumb_cache_file(paths[i], THUMB_PX);
        if (cache.isEmpty() || QFileInfo::exists(cache))
            continue;
        if (::link(QFile::encodeName(thumbs[i % thumbs.size()]).constData(), QFile::encodeName(cache).constData()) != 0)
            QFile::copy(thumbs[i % thumbs.size()], cache);
    }
}

void clear_disk_cache()
{
    QDir(CACHE_DIR()).removeRecursively();
    QDir().mkpath(CACHE_DIR());
}

// Counts the events delivered to the watched window's widgets, and among them
// the Paint events. A pass of the event loop that delivers none of them and is
// over within IDLE_NS finds the window idle: the window's own timers (the
// batched icon renewal) do their work without an event to a widget, so a long
// pass counts as work too. Thumbnail jobs running on the pool's threads are
// not the window's work until their results reach it.
class Watch : public QObject
{
public:
    QWidget* window = nullptr;
    long events = 0;
    long paints = 0;
    bool trace = !qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_TRACE");
    // When the first Paint event came after `first_paint_ns` was set to -1,
    // on `clock`.
    QElapsedTimer clock;
    qint64 first_paint_ns = 0;

    Watch() { clock.start(); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (window && target->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(target);
            if (widget == window || window->isAncestorOf(widget)) {
                ++events;
                if (event->type() == QEvent::Paint) {
                    ++paints;
                    if (first_paint_ns < 0)
                        first_paint_ns = clock.nsecsElapsed();
                }
            }
        }
        return false;
    }

    // Runs the event loop until a pass finds the window idle and, when asked,
    // something was painted since `paints_before`. False on time-out.
    bool settle(long paints_before, bool need_paint, qint64 wait_ms = WAIT_MS)
    {
        QElapsedTimer timer;
        timer.start();
        for (int round = 1;; ++round) {
            const long before = events;
            const long painted = paints;
            QElapsedTimer one;
            one.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (trace)
                std::fprintf(stderr, "  round %d: %ld events, %ld paints, %.1f ms\n", round, events - before,
                             paints - painted, since_ms(one));
            if (events == before && one.nsecsElapsed() < IDLE_NS && (!need_paint || paints > paints_before))
                return true;
            if (timer.elapsed() > wait_ms)
                return false;
        }
    }
    bool settle(bool need_paint = true) { return settle(paints, need_paint); }
};

Watch* watch = nullptr;

double resident_mb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0 / 1024.0 : 0;
}

// Waits, with the event loop running as usual, until the window has no
// thumbnail loads left and has set the icons of the last ones, then writes out
// a pending save.
void calm(MainWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < CALM_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (window.thumbs()->loading().isEmpty() && window.thumbs()->workers().activeThreadCount() == 0
            && (window.icons()->due_in() < 0))
            break;
        QThread::msleep(2);
    }
    if (timer.elapsed() >= CALM_MS)
        std::fprintf(stderr, "note: thumbnail loads still running after %lld s\n", CALM_MS / 1000);
    if (watch->trace)
        std::fprintf(stderr, "calm: %.1f ms\n", since_ms(timer));
    if (window.save_pending())
        window.save_now();
    watch->settle(false);
}

struct Prepared
{
    const Shape* shape = nullptr;
    QString folder;
    QStringList paths;
};

// One board's window, with what the commands keep between runs.
struct Subject
{
    std::string label;
    const Prepared* board = nullptr;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;
    std::vector<QString> tops;
    int pick = 0;
    int batch = 0;
    // As many as the smallest board's Unsorted holds: the same work on every
    // board, for comparing them.
    int same_batch = 0;
    bool by_key = true;
    int rows_before = 0;
    QStringList ids;
    std::unique_ptr<QMimeData> mime;
};

// The middle of a set of measures; 0 when there are none.
double median_of(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The run times of one command on one board.
struct Times
{
    std::vector<double> ms;
    bool timed_out = false;

    double median() const { return median_of(ms); }
};

std::vector<Subject*> subjects;

void calm_all()
{
    for (Subject* s : subjects)
        if (s->window)
            calm(*s->window);
}

// One run of op on the subject's window, timed until the window is painted and
// idle, from a state where neither window has work left over.
void timed(Times& into, Subject& s, const std::function<void()>& op, bool need_paint = true)
{
    if (into.timed_out)
        return;
    calm_all();
    watch->window = s.window.get();
    watch->settle(false);
    const long paints = watch->paints;
    QElapsedTimer timer;
    timer.start();
    op();
    into.timed_out = !watch->settle(paints, need_paint);
    into.ms.push_back(since_ms(timer));
    if (watch->trace)
        std::fprintf(stderr, "%s: %.1f ms, %.0f MB resident\n", s.label.c_str(), into.ms.back(), resident_mb());
}

// The times of one command on every board, in the order of `subjects` (the
// small board first): each bigger board against 50 ms and against the small.
// `alike`: every board did the same work, so the times compare. The opening
// reads the whole file and is held to a bound of its own: its ratios are
// given, not held to those of a reaction.
void report_all(const std::string& op, const std::vector<Times>& times, bool alike = true)
{
    const bool reaction = op != "open to first painted screen";
    const double small = times[0].median();
    for (std::size_t k = 0; k < times.size(); ++k) {
        const std::string& label = subjects[k]->label;
        report_value(op + " " + label, times[k].median(), "ms");
        if (times[k].timed_out)
            std::printf("%s %s: not painted and idle within %lld s MISS\n", op.c_str(), label.c_str(), WAIT_MS / 1000);
    }
    for (std::size_t k = 1; k < times.size(); ++k) {
        const std::string& label = subjects[k]->label;
        const double t = times[k].median();
        const double to_small = small > 0 ? t / small : 0;
        if (!reaction) {
            report_value(op + " " + label + " over small", to_small, "x");
            continue;
        }
        report_ratio(op + " " + label + " vs 50 ms", t / 50.0, "<", 1);
        if (alike)
            report_ratio(op + " " + label + " vs small", to_small, "<=", 3);
    }
}

// Whether PLOTMERE_BENCH_ONLY lets the part of that name run.
bool wanted(const std::string& name)
{
    const QString only = qEnvironmentVariable("PLOTMERE_BENCH_ONLY");
    return only.isEmpty() || QString::fromStdString(name).contains(only);
}

// Runs `runs` rounds of a command, each round once on every board, so that a
// slow phase of the machine weighs on all alike; then reports them. `run`
// does one run (timing it with `timed`). Returns the times, board by board.
std::vector<Times> command(const std::string& name, int runs, const std::function<void(Subject&, Times&, int)>& run,
                           bool alike = true)
{
    std::vector<Times> times(subjects.size());
    // The opening makes the windows every other command works in.
    if (name != "open to first painted screen" && !wanted(name))
        return times;
    for (int i = 0; i < runs; ++i)
        for (std::size_t k = 0; k < subjects.size(); ++k)
            run(*subjects[k], times[k], i);
    report_all(name, times, alike);
    return times;
}

std::unique_ptr<QSettings> settings_for(const QTemporaryDir& dir, const Shape& shape)
{
    return std::make_unique<QSettings>(dir.filePath(QStringLiteral("%1.ini").arg(QLatin1String(shape.name))),
                                       QSettings::IniFormat);
}

void close_window(std::unique_ptr<MainWindow>& window)
{
    if (watch->window == window.get())
        watch->window = nullptr;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Every command, on every board. Commands that make the window refresh fully
// get HEAVY runs, since each also sets off thousands of thumbnail reloads on
// the large board that the next run waits out; the others get LIGHT runs.
void run_commands(int heavy, int light)
{
    // Opening: a new window each time, so nothing is in its memory caches.
    const std::vector<Times> opening = command("open to first painted screen", heavy, [](Subject& s, Times& t, int) {
        std::unique_ptr<MainWindow> window;
        timed(t, s, [&] {
            window = std::make_unique<MainWindow>(s.board->folder, s.settings.get());
            watch->window = window.get();
            window->show();
        });
        close_window(window);
    });
    // Opening reads and parses the whole file, so it is held to its own bound.
    report_ratio("open to first painted screen " + subjects.back()->label + " vs 300 ms",
                 opening.back().median() / 300.0, "<", 1);

    for (Subject* s : subjects) {
        s->window = std::make_unique<MainWindow>(s->board->folder, s->settings.get());
        watch->window = s->window.get();
        s->window->show();
        watch->settle();
        for (const Json& scene : s->window->board()->data["scenes"])
            s->tops.push_back(qs(scene["id"]));
        s->batch = std::min(100, static_cast<int>(s->window->board()->container_ids(QStringLiteral("unsorted")).size()));
        if (s->batch < 100)
            std::printf("%s board: Unsorted holds %d pictures, so drop and delete take all %d\n", s->label.c_str(),
                        s->batch, s->batch);
    }
    int same_batch = 100;
    for (Subject* s : subjects)
        same_batch = std::min(same_batch, s->batch);
    for (Subject* s : subjects)
        s->same_batch = same_batch;

    command("refresh_all", heavy, [](Subject& s, Times& t, int) { timed(t, s, [&] { s.window->refresh_all(); }); });
    for (Subject* s : subjects) {
        calm_all();
        s->window->refresh_all();
        report_value("thumbnail loads queued by one refresh_all, " + s->label, s->window->thumbs()->loading().size(), "count");
    }

    // Another numbered scene each time.
    command("open another scene", light, [](Subject& s, Times& t, int) {
        MainWindow& w = *s.window;
        QString sid;
        do
            sid = s.tops[static_cast<std::size_t>(s.pick++ * 7 % static_cast<int>(s.tops.size()))];
        while (sid == w.open_scene_id());
        timed(t, s, [&] { w.select_scene(sid); });
    });

    command("+ Scene", heavy, [](Subject& s, Times& t, int) { timed(t, s, [&] { s.window->add_scene(); }); });

    // Undo and redo of the last new scene in turns, so the board is the same
    // before every round.
    if (qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_ONLY")) {
        std::vector<Times> undo(subjects.size());
        std::vector<Times> redo(subjects.size());
        for (int i = 0; i < heavy; ++i)
            for (std::size_t k = 0; k < subjects.size(); ++k) {
                Subject& s = *subjects[k];
                timed(undo[k], s, [&] { s.window->undo(); });
                timed(redo[k], s, [&] { s.window->redo(); });
            }
        report_all("undo", undo);
        report_all("redo", redo);
    }

    // One letter typed in the open scene's notes.
    command("keystroke in the notes", light, [](Subject& s, Times& t, int) {
        MainWindow& w = *s.window;
        w.activateWindow();
        ui(w).notes()->setFocus();
        const QString before = ui(w).notes()->toPlainText();
        timed(t, s, [&] { QTest::keyClick(ui(w).notes(), 'x'); });
        if (ui(w).notes()->toPlainText() == before)
            std::printf("keystroke in the notes %s: the notes did not change\n", s.label.c_str());
    });

    // 100 Unsorted pictures dropped onto the open scene, undone after each run.
    // Dropped pictures are painted in the scene's row, so the number dropped
    // weighs on the time: the boards are compared on drops of as many
    // pictures each, and the huge board is held to 50 ms with 100.
    const auto drop = [](int Subject::*count) {
        return [count](Subject& s, Times& t, int) {
            MainWindow& w = *s.window;
            const int n = s.*count;
            s.mime.reset(w.make_mime(QStringLiteral("unsorted"),
                                     w.board()->container_ids(QStringLiteral("unsorted")).mid(0, n)));
            int taken = 0;
            timed(t, s, [&] { taken = w.handle_drop(s.mime.get(), QStringLiteral("auto:") + w.open_scene_id()); });
            if (taken != n)
                std::printf("drop onto a scene %s: %d of %d taken\n", s.label.c_str(), taken, n);
            w.undo();
            watch->settle();
        };
    };
    // A command on 100 pictures, held to 50 ms; and, when the smallest board
    // holds fewer, on as many on every board, which is what the boards are
    // compared on.
    const auto by_count = [&](const std::string& verb, const std::string& where, const auto& make) {
        command(verb + " of 100 pictures " + where, heavy, make(&Subject::batch), same_batch == 100);
        if (same_batch < 100)
            command(verb + " of " + std::to_string(same_batch) + " pictures " + where + ", on every board", heavy,
                    make(&Subject::same_batch));
    };
    by_count("drop", "onto a scene", drop);

    // 100 pictures selected in Unsorted and the Delete key, undone after each
    // run. The key is tried first; when it takes nothing away, the board's own
    // removal with the window's usual refresh is timed instead.
    const auto remove = [](int Subject::*count) {
        return [count](Subject& s, Times& t, int) {
            const int n = s.*count;
            MainWindow& w = *s.window;
            QAbstractItemView* tray = ui(w).tray_grid();
            calm_all();
            watch->window = &w;
            s.ids = w.board()->container_ids(QStringLiteral("unsorted")).mid(0, n);
            QAbstractItemModel* model = tray->model();
            s.rows_before = model->rowCount();
            tray->setFocus();
            tray->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(n - 1, 0)),
                                           QItemSelectionModel::ClearAndSelect);
            watch->settle();
            timed(t, s, [&] {
                if (s.by_key) {
                    QTest::keyClick(tray, Qt::Key_Delete);
                    watch->settle(false);
                    if (tray->model()->rowCount() == s.rows_before - n)
                        return;
                    s.by_key = false;
                    std::printf("delete in Unsorted %s: the Delete key removed nothing; "
                                "timing Board::remove with after_change instead\n",
                                s.label.c_str());
                }
                w.board()->remove(QStringLiteral("unsorted"), s.ids);
                w.after_change(QStringLiteral("Removed %1 pictures").arg(n));
            });
            if (tray->model()->rowCount() != s.rows_before - n)
                std::printf("delete in Unsorted %s: %d rows left of %d\n", s.label.c_str(), tray->model()->rowCount(),
                            s.rows_before);
            w.undo();
            watch->settle();
        };
    };
    by_count("delete", "in Unsorted", remove);

    // The next library tab.
    command("switch library tab", light, [](Subject& s, Times& t, int) {
        QTabWidget* tabs = ui(s.window).tabs();
        timed(t, s, [&] { tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count()); });
    });

    // A duration typed for the open shot and taken with Return: the running
    // time above the list and the entries' durations follow, nothing else.
    command("duration typed", light, [](Subject& s, Times& t, int i) {
        MainWindow& w = *s.window;
        // A scene with parts lasts as they do: its field takes nothing.
        if (const SceneLocation open = w.board()->locate(w.open_scene_id()); open && has_parts(*open.scene)) {
            for (const Shot& shot : sequence_of(*w.board()))
                if (shot.path.mid(0, open.path.size()) == open.path) {
                    w.select_scene(shot.sid);
                    break;
                }
            watch->settle();
        }
        QLineEdit* field = ui(w).duration();
        const QString before = ui(w).running_time()->text();
        // Typed, not set: the field takes only what was edited.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("%1").arg(2.5 + 0.1 * (s.pick++ % 20 + i)));
        timed(t, s, [&] { QTest::keyClick(field, Qt::Key_Return); });
        if (ui(w).running_time()->text() == before)
            std::printf("duration typed %s: the running time did not change MISS\n", s.label.c_str());
    });

    // One letter in the library search; Backspace, untimed, between runs.
    command("letter in the library search", light, [](Subject& s, Times& t, int) {
        MainWindow& w = *s.window;
        timed(t, s, [&] { QTest::keyClick(ui(w).search(), 's'); });
        QTest::keyClick(ui(w).search(), Qt::Key_Backspace);
        watch->settle();
    });

    // The sheets' dialog opened: what the window's thread does before the
    // dialog shows (the board's copy for its threads, the dialog itself);
    // the sheets are laid out and painted on the dialog's own thread.
    command("open the storyboard sheets", light, [](Subject& s, Times& t, int) {
        MainWindow& w = *s.window;
        calm_all();
        QElapsedTimer timer;
        timer.start();
        ui(w).action(QStringLiteral("Export storyboard PDF..."))->trigger();
        t.ms.push_back(since_ms(timer));
        if (auto* dialog = w.findChild<QDialog*>(QStringLiteral("sheetsDialog"))) {
            dialog->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            std::printf("open the storyboard sheets %s: no dialog MISS\n", s.label.c_str());
        }
    });

    // Another program wrote board.json while this window has a change of
    // its own: the autosave finds it, reads and merges on a thread of its
    // own, and the merge lands. Timed: the longest the window's thread is
    // away from its events meanwhile, which is what typing would feel.
    command("the autosave merging board.json written elsewhere", light, [](Subject& s, Times& t, int run) {
        MainWindow& w = *s.window;
        calm_all();
        Json theirs = w.board()->data;
        theirs["name"] = ss(QStringLiteral("Elsewhere %1").arg(run));
        const std::string text = board_text(theirs, 0);
        QFile file(w.board()->path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
            std::printf("the autosave merging %s: board.json not written MISS\n", s.label.c_str());
            return;
        }
        file.close();
        w.statusBar()->clearMessage();
        w.activateWindow();
        ui(w).notes()->setFocus();
        QTest::keyClicks(ui(w).notes(), QStringLiteral(" typed %1").arg(run));
        StallWatch stall;
        QElapsedTimer waited;
        waited.start();
        while (!(w.statusBar()->currentMessage().startsWith(QStringLiteral("Merged changes made elsewhere")) && !w.save_pending())
               && waited.elapsed() < WAIT_MS) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        const double stall_ms = stall.longest_ms();
        if (qs(w.board()->data["name"]) != qs(theirs["name"]))
            std::printf("the autosave merging %s: the other version's name is not in the board MISS\n", s.label.c_str());
        t.ms.push_back(stall_ms);
        if (watch->trace)
            std::fprintf(stderr, "autosave merge %s: %.1f ms\n", s.label.c_str(), stall_ms);
    });

    calm_all();
    for (Subject* s : subjects)
        close_window(s->window);
}

// The visible rows of the tray, and whether each already shows a thumbnail
// rather than the loading placeholder.
bool first_screen_ready(MainWindow& window, int* visible)
{
    QAbstractItemView* tray = ui(window).tray_grid();
    const qint64 loading = window.placeholder(tray->iconSize(), QStringLiteral("loading")).cacheKey();
    const QRect view = tray->viewport()->rect();
    QAbstractItemModel* model = tray->model();
    int shown = 0;
    bool ready = true;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QRect rect = tray->visualRect(index);
        if (rect.top() > view.bottom())
            break;
        if (!rect.intersects(view))
            continue;
        ++shown;
        const QVariant decoration = model->data(index, Qt::DecorationRole);
        if (!decoration.canConvert<QIcon>() || decoration.value<QIcon>().cacheKey() == loading)
            ready = false;
    }
    if (visible)
        *visible = shown;
    return ready && shown > 0;
}

double peak_mb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does at its start.
    share_one_memory_pool();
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
    Watch watcher;
    watch = &watcher;
    app.installEventFilter(&watcher);
    if (!qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_KEEP"))
        std::printf("data in %s\n", qPrintable(data.path()));

    QElapsedTimer total;
    total.start();

    QStringList sources;
    QStringList thumbs;
    for (int i = 0; i < SOURCES; ++i) {
        sources << data.filePath(QStringLiteral("source_%1.jpg").arg(i));
        photograph(i, 1024, 640, 30).save(sources.last(), "JPG", 90);
        thumbs << data.filePath(QStringLiteral("thumb_%1.jpg").arg(i));
        load_scaled(sources.last(), THUMB_PX).save(thumbs.last(), "JPG", 88);
    }

    std::vector<Prepared> boards;
    for (const Shape* shape : {&SMALL, &LARGE, &HUGE}) {
        Prepared board;
        board.shape = shape;
        board.folder = data.filePath(QStringLiteral("boards/%1").arg(QLatin1String(shape->name)));
        board.paths = link_pictures(sources, data.filePath(QStringLiteral("pictures/%1").arg(QLatin1String(shape->name))),
                                    shape->pictures);
        Board(board.folder, board_document(*shape, board.paths)).save();
        fill_disk_cache(board.paths, thumbs);
        boards.push_back(board);
    }
    for (const Shape* shape : {&SMALL, &LARGE, &HUGE}) {
        report_value("pictures on the " + QString::fromLatin1(shape->name).toLower().toStdString() + " board",
                     shape->pictures, "count");
        report_value("scene records on the " + QString::fromLatin1(shape->name).toLower().toStdString() + " board",
                     shape->records, "count");
    }
    report_value("preparing the boards and the disk cache", since_ms(total), "ms");
    report_value("peak memory after preparing the boards", peak_mb(), "MB");

    Subject small;
    small.label = "small";
    small.board = &boards[0];
    small.settings = settings_for(data, SMALL);
    Subject large;
    large.label = "large";
    large.board = &boards[1];
    large.settings = settings_for(data, LARGE);
    Subject huge;
    huge.label = "huge";
    huge.board = &boards[2];
    huge.settings = settings_for(data, HUGE);
    const bool commands_only = !qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_COMMANDS");
    subjects = commands_only ? std::vector<Subject*>{&small, &huge} : std::vector<Subject*>{&small, &large, &huge};
    if (!qEnvironmentVariableIsEmpty("PLOTMERE_BENCH_HUGE_ONLY"))
        subjects = {&huge};
    const int heavy_runs = qEnvironmentVariableIntValue("PLOTMERE_BENCH_RUNS");
    run_commands(heavy_runs > 0 ? heavy_runs : 3, 5);
    std::fprintf(stderr, "commands done after %.1f s\n", since_ms(total) / 1000);
    report_value("peak memory after the commands", peak_mb(), "MB");
    if (commands_only)
        return 0;

    // The first screenful of Unsorted with nothing in the disk cache, against
    // decoding those same pictures alone on as many threads as the window's
    // thumbnail pool has, timed right after each window: three runs a board,
    // taking turns, and the median of each run's ratio, so that a slow phase
    // of the machine weighs on both alike.
    struct FirstScreen
    {
        std::vector<double> from_opening, from_paint, decode, ratios;
        int visible = 0;
        bool ready = true;
    };
    const std::vector<Subject*> screens =
        wanted("first screen of Unsorted thumbnails") ? std::vector<Subject*>{&large, &huge} : std::vector<Subject*>{};
    std::vector<FirstScreen> firsts(screens.size());
    for (int run = 0; run < 3; ++run) {
        for (std::size_t k = 0; k < screens.size(); ++k) {
            const Prepared& board = *screens[k]->board;
            FirstScreen& first = firsts[k];
            clear_disk_cache();
            QElapsedTimer timer;
            timer.start();
            const qint64 start_ns = watch->clock.nsecsElapsed();
            watch->first_paint_ns = -1;
            auto window = std::make_unique<MainWindow>(board.folder, screens[k]->settings.get());
            watch->window = window.get();
            window->show();
            int visible = 0;
            bool ready = false;
            while (timer.elapsed() < WAIT_MS) {
                const long paints_before_pass = watch->paints;
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (first_screen_ready(*window, &visible)) {
                    // The icons were set in this pass; their repaint may have
                    // come in it too, after them.
                    ready = watch->settle(paints_before_pass, true, WAIT_MS - timer.elapsed());
                    break;
                }
                QThread::msleep(1);
            }
            const double first_screen = since_ms(timer);
            const double first_paint =
                watch->first_paint_ns >= 0 ? static_cast<double>(watch->first_paint_ns - start_ns) / 1e6 : -1;
            QStringList shown;
            for (const QString& id : window->board()->container_ids(QStringLiteral("unsorted")).mid(0, visible))
                shown << window->board()->pic_path(id);
            calm(*window);
            close_window(window);

            clear_disk_cache();
            QThreadPool pool;
            pool.setMaxThreadCount(ThumbHub::thread_count(QThread::idealThreadCount()));
            timer.restart();
            for (const QString& path : shown)
                pool.start([path] { (void)load_scaled(path, THUMB_PX); });
            pool.waitForDone();
            const double decode = since_ms(timer);

            // From the window's first paint: opening the board comes before
            // it and is held to a bound of its own.
            const double after_paint = first_paint >= 0 ? first_screen - first_paint : first_screen;
            first.from_opening.push_back(first_screen);
            first.from_paint.push_back(after_paint);
            first.decode.push_back(decode);
            first.ratios.push_back(decode > 0 ? after_paint / decode : 0);
            first.visible = visible;
            first.ready = first.ready && ready;
        }
    }
    for (std::size_t k = 0; k < screens.size(); ++k) {
        const FirstScreen& first = firsts[k];
        const std::string label = screens[k]->label;
        const std::string what = "first screen of Unsorted thumbnails, empty disk cache, " + label;
        const double decode = median_of(first.decode);
        report_value("Unsorted pictures on the first screen, " + label, first.visible, "count");
        report_value(what + ", from the opening", median_of(first.from_opening), "ms");
        report_value(what + ", from the first paint", median_of(first.from_paint), "ms");
        if (!first.ready)
            std::printf("%s: not painted within %lld s MISS\n", what.c_str(), WAIT_MS / 1000);
        if (first.visible == 0)
            std::printf("%s: no picture on screen MISS\n", what.c_str());
        report_value("decoding the same pictures alone, " + label, decode, "ms");
        report_value(what + ", from the opening, over decoding alone",
                     decode > 0 ? median_of(first.from_opening) / decode : 0, "x");
        report_ratio(what + ", from the first paint, vs decoding alone", median_of(first.ratios), "<=", 2);
    }

    report_value("peak memory after the first screens from an empty disk cache", peak_mb(), "MB");
    // The viewer on large photographs, 20 quick steps with Right until the
    // last picture is painted large: once with the key held down (its
    // repeats, then the key let go) and once as 20 separate presses. The
    // event loop runs between the keys, as it does between the repeats of a
    // held key. Each run starts from a calm viewer showing its first picture
    // large, at a place of the list not seen before, so no picture is in the
    // memory cache. The two ways take turns.
    if (wanted("viewer")) {
        constexpr int STEPS = 20;
        constexpr int RUNS = 3;
        constexpr int STRIDE = STEPS + 5;
        QStringList big_sources;
        for (int i = 0; i < 4; ++i) {
            big_sources << data.filePath(QStringLiteral("large_%1.jpg").arg(i));
            photograph(100 + i, 4000, 3000, 60).save(big_sources.last(), "JPG", 90);
        }
        const QStringList paths =
            link_pictures(big_sources, data.filePath(QStringLiteral("pictures/Viewer")), 2 * RUNS * STRIDE);
        Viewer::Items items;
        for (const QString& path : paths)
            items.emplace_back(QFileInfo(path).completeBaseName(), path);

        auto window = std::make_unique<MainWindow>(boards[0].folder, small.settings.get());
        watch->window = window.get();
        window->show();
        watch->settle();
        calm(*window);

        // The paints counted when the wanted picture arrived large; the
        // viewer, listening before us, has asked for its repaint by then.
        QString wanted;
        long paints_at_arrival = -1;
        const int listener = window->thumbs()->add_listener([&](const QString& path, int px) {
            if (px == BIG_PX && path == wanted)
                paints_at_arrival = watch->paints;
        });
        // Runs the event loop until the wanted picture has arrived large and
        // the viewer has painted since; false on time-out.
        const auto painted_large = [&](const QElapsedTimer& timer) {
            while (timer.elapsed() < WAIT_MS) {
                if (paints_at_arrival >= 0 && watch->paints > paints_at_arrival)
                    return true;
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                QThread::usleep(200);
            }
            return false;
        };
        const auto key = [](QWidget* to, QEvent::Type type, bool repeat) {
            QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(to, &event);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        };

        struct Way
        {
            const char* name;
            bool held;
            Times steps;
            std::vector<double> waiting_big;
            // Each run against one large load timed just before it, so that
            // a slow phase of the machine weighs on both alike.
            std::vector<double> ratios;
        };
        Way ways[] = {{"Right held down", true, {}, {}, {}}, {"20 separate presses", false, {}, {}, {}}};
        std::vector<double> alone_ms;
        for (int run = 0; run < 2 * RUNS; ++run) {
            Way& way = ways[run % 2];
            const int start = run * STRIDE;
            Viewer viewer(window.get(), window->thumbs(), window->picture_prompts(), items, start);
            watch->window = &viewer;
            wanted = paths[start];
            paints_at_arrival = -1;
            viewer.show();
            QElapsedTimer first;
            first.start();
            if (!painted_large(first))
                std::printf("viewer: the first picture was not painted large within %lld s\n", WAIT_MS / 1000);
            calm(*window);
            // A picture of the same photograph as the one stopped on, past
            // the run's end, so that the run finds none of it in memory.
            const double alone = median_ms([&] { (void)load_scaled(paths[start + STEPS + 4], BIG_PX); }, 3);
            alone_ms.push_back(alone);

            wanted = paths[start + STEPS];
            paints_at_arrival = -1;
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < STEPS; ++i) {
                // A held key repeats as the systems that mark it most fully
                // do: a release and a press, both marked as repeats.
                if (way.held && i > 0)
                    key(&viewer, QEvent::KeyRelease, true);
                key(&viewer, QEvent::KeyPress, way.held && i > 0);
                if (!way.held)
                    key(&viewer, QEvent::KeyRelease, false);
            }
            if (way.held)
                key(&viewer, QEvent::KeyRelease, false);
            int big = 0;
            for (const ThumbKey& key : window->thumbs()->loading())
                big += key.px > THUMB_PX && key.path != wanted ? 1 : 0;
            way.waiting_big.push_back(big);
            way.steps.timed_out = !painted_large(timer) || way.steps.timed_out;
            way.steps.ms.push_back(since_ms(timer));
            way.ratios.push_back(alone > 0 ? way.steps.ms.back() / alone : 0);
            if (viewer.index != start + STEPS)
                std::printf("viewer: stopped on picture %d, not %d\n", viewer.index + 1, start + STEPS + 1);
            if (watch->trace)
                std::fprintf(stderr, "viewer run %d, %s: %.1f ms\n", run, way.name, way.steps.ms.back());
            viewer.reject();
            watch->window = window.get();
        }
        window->thumbs()->remove_listener(listener);
        calm(*window);
        close_window(window);

        report_value("one large load alone", median_of(alone_ms), "ms");
        for (Way& way : ways) {
            const std::string what = std::string("viewer: 20 quick steps, ") + way.name;
            std::sort(way.waiting_big.begin(), way.waiting_big.end());
            report_value(what + ", large loads of pictures passed, queued or running after the last step", way.waiting_big.back(),
                         "count");
            report_value(what + ", to the last picture painted large", way.steps.median(), "ms");
            if (way.steps.timed_out)
                std::printf("%s: not painted large within %lld s MISS\n", what.c_str(), WAIT_MS / 1000);
        }
        // Letting go of a held key ends the steps; after a single press the
        // viewer waits a moment for the next, which a person's presses take
        // longer than to come. The target is the held key's.
        report_ratio("viewer: 20 quick steps with Right held down vs one large load", median_of(ways[0].ratios), "<=", 2);
        report_value("viewer: 20 separate quick presses vs one large load", median_of(ways[1].ratios), "x");
    }

    report_value("peak memory after the viewer", peak_mb(), "MB");
    // Typing while the autosave writes to a disk that takes 2 s per write (an
    // antivirus scan, a network drive): each keystroke against one frame.
    for (Subject* subject : wanted("keystroke while a 2 s save") ? std::vector<Subject*>{&large, &huge}
                                                                  : std::vector<Subject*>{}) {
        const std::string label = subject->label;
        auto window = std::make_unique<MainWindow>(subject->board->folder, subject->settings.get());
        watch->window = window.get();
        window->show();
        watch->settle();
        calm(*window);
        set_write_delay(2000);
        ui(window).notes()->setFocus();
        QTest::keyClick(ui(window).notes(), 'a');
        // Past the autosave's quiet time: the slow write is now in flight.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Times keys;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(ui(window).notes(), 'b');
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            keys.ms.push_back(since_ms(timer));
            QThread::msleep(50);
        }
        const double slowest = *std::max_element(keys.ms.begin(), keys.ms.end());
        QElapsedTimer closing;
        closing.start();
        close_window(window);
        set_write_delay(0);
        report_value("keystroke while a 2 s save is in flight, slowest of 20, " + label, slowest, "ms");
        report_value("keystroke while a 2 s save is in flight, median of 20, " + label, keys.median(), "ms");
        report_ratio("keystroke during a slow save, slowest, " + label + " vs 16 ms", slowest / 16.0, "<", 1);
        report_ratio("keystroke during a slow save, median, " + label + " vs 2 ms", keys.median() / 2.0, "<", 1);
        report_value("closing the window with that save in flight, " + label, since_ms(closing), "ms");
    }

    const double peak = peak_mb();
    report_value("peak memory of the whole run", peak, "MB");
    report_ratio("peak memory vs 400 MB", peak / 400.0, "<", 1);
    report_value("whole run", since_ms(total) / 1000, "s");
    return 0;
}
