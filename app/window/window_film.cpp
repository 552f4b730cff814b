// The film handed on: the animatic video, the editors' timelines and the
// sound track.

#include "window/mainwindow.h"

#include "film/animatic.h"
#include "film/reel.h"
#include "film/timeline.h"
#include "model/timing.h"
#include "window/animaticdialog.h"
#include "window/sheetsdialog.h"
#include "window/dialogs.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStatusBar>

namespace {

// The first name in the board's exports folder that no file has yet, so that
// a suggestion never points at an earlier export.
QString free_export_name(const Board& board, const QString& stem, const QString& suffix)
{
    // The folder is only looked at, never made here. While it does not exist no name in it is
    // taken, so the plain name comes back; a caller that wants the folder to be there makes it
    // itself.
    const QDir folder(QDir(board.folder).filePath(QStringLiteral("exports")));
    const QString base = safe_name(board.name() + QLatin1Char(' ') + stem);
    QString name = base + suffix;
    // The first name carries no number and counting starts at 2: with "Harbour edit.mlt" and
    // "Harbour edit 2.mlt" present, the result is "Harbour edit 3.mlt". The name is a suggestion
    // and is not reserved.
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix);
    return folder.filePath(name);
}

// The kinds of sound file offered in the chooser and taken on the Play button.
QStringList sound_suffixes()
{
    // Lower case and without the dot: sound_in() compares them with a lowered file suffix, and
    // choose_sound_track() puts "*." in front to build its filter. Being listed only lets a file
    // through to sound_seconds(), which decides whether it can be used.
    return {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
            QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
            QStringLiteral("aif"), QStringLiteral("aiff")};
}

// A sound file dropped on the Play button becomes the sound track.
class SoundDrop : public QObject
{
public:
    // The parent owns this object, so the filter lives as long as the widget it is given and needs
    // no delete.
    SoundDrop(QObject* parent, std::function<void(const QString&)> take) : QObject(parent), take_(std::move(take)) {}

    // Gives the path of the one sound file in the drag, or an empty string for anything else.
    // Exactly one local file is required, because a board holds one sound track: two files dropped
    // together are refused. "Theme.WAV" passes, since its suffix is lowered before the look-up.
    static QString sound_in(const QMimeData* data)
    {
        if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
            return {};
        const QString file = data->urls().first().toLocalFile();
        return sound_suffixes().contains(QFileInfo(file).suffix().toLower()) ? file : QString();
    }

protected:
    // Returning true ends the event here; returning false passes it on to the widget, so drags
    // that carry no sound file behave as if no filter were installed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt derives both the drag-enter and the drag-move event from QDropEvent, so one cast
            // serves the two cases.
            auto* drag = static_cast<QDropEvent*>(event);
            if (sound_in(drag->mimeData()).isEmpty())
                return false;
            // Qt delivers the drop only to a widget that accepted the drag first, so the answer
            // has to be given here and not just at the drop.
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Worked out again from the drop's own data; nothing is remembered from the drag
            // events before it.
            const QString file = sound_in(drop->mimeData());
            if (file.isEmpty())
                return false;
            drop->acceptProposedAction();
            take_(file);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(const QString&)> take_;
};

} // namespace

// A dropped file takes the same way as one picked in the chooser: choose_sound_track() gets a path
// that is not empty, skips its dialog and makes all its other checks.
void MainWindow::_take_sound_drops(QWidget* play_button)
{
    // Widgets refuse drops by default, and without this the filter would see no drag events at
    // all.
    play_button->setAcceptDrops(true);
    play_button->installEventFilter(
        new SoundDrop(play_button, [this](const QString& file) { choose_sound_track(file); }));
}

void MainWindow::export_animatic()
{
    if (!board())
        return;
    // The reel is built from the board as it is now and handed to the dialog whole. The empty test
    // has to come before the move below, which leaves this variable without usable contents.
    Reel reel = reel_of(*board());
    if (reel.empty()) {
        statusBar()->showMessage(tr("There is nothing to export: the board has no shots."), 8000);
        return;
    }
    auto* dialog = new AnimaticDialog(this, std::move(reel),
                                      free_export_name(*board(), tr("animatic"), QStringLiteral(".mp4")), settings_);
    // The dialog is shown without blocking, so this method returns while it is still open. It
    // therefore deletes itself on closing and reports its outcome through the two signals.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AnimaticDialog::written, this, [this](const QString& file) {
        statusBar()->showMessage(tr("Animatic video written to %1").arg(QDir::toNativeSeparators(file)), 10000);
    });
    connect(dialog, &AnimaticDialog::failed, this,
            [this](const QString& message) { dialogs().warn(this, tr("Export animatic video"), message); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// An empty path opens the chooser; any other path is taken as the choice. The file's length is
// read before the board is touched, so an unreadable file leaves the old sound track in place.
void MainWindow::choose_sound_track(const QString& path)
{
    if (!board())
        return;
    QString file = path;
    if (file.isEmpty()) {
        QStringList patterns;
        for (const QString& suffix : sound_suffixes())
            patterns << QStringLiteral("*.") + suffix;
        // The chooser starts at the present sound track, or in the board's folder when there is
        // none.
        const QString current = sound_track_of(*board());
        const QStringList chosen =
            dialogs().files(this, tr("Choose a sound track"), current.isEmpty() ? board()->folder : current,
                            tr("Sound files (%1)").arg(patterns.join(QLatin1Char(' '))));
        if (chosen.isEmpty())
            return;
        file = chosen.first();
    }
    const std::optional<double> length = sound_seconds(file);
    if (!length) {
        dialogs().warn(this, tr("Sound track"),
                       tr("%1 cannot be read as sound. The board keeps the sound track it had.")
                           .arg(QDir::toNativeSeparators(file)));
        return;
    }
    // Read again even when the same file is chosen: it may have been replaced.
    sound_path_.clear();
    // False means the board already names this file, so there is no change to pass to
    // after_change(). The running time is still shown anew, because the file under that name may
    // now have another length.
    if (!set_sound_track(*board(), file)) {
        _show_running_time();
        statusBar()->showMessage(tr("That is the sound track already"), 5000);
        return;
    }
    after_change(tr("Sound track: %1, %2")
                     .arg(QFileInfo(file).fileName(),
                          format_duration(*length, TimeUnit::Timecode, timing_of(*board()).frame_rate)));
}

// An empty path is how set_sound_track() is told to drop the track; false then means there was
// none, and after_change() is skipped.
void MainWindow::remove_sound_track()
{
    if (!board())
        return;
    if (!set_sound_track(*board(), QString())) {
        statusBar()->showMessage(tr("The board has no sound track"), 5000);
        return;
    }
    after_change(tr("Sound track removed"));
}

// Everything that could prevent the fit is checked first, and each early return leaves the
// durations alone. Only a successful fit reaches after_change().
void MainWindow::fit_to_sound_track()
{
    if (!board())
        return;
    const QString track = sound_track_of(*board());
    if (track.isEmpty()) {
        statusBar()->showMessage(tr("The board has no sound track: choose one first (Board menu, Sound track...)."),
                                 8000);
        return;
    }
    const std::optional<double> length = sound_seconds(track);
    if (!length) {
        dialogs().warn(this, tr("Fit durations to the sound track"),
                       tr("The sound track %1 cannot be read, so the durations stay as they are.")
                           .arg(QDir::toNativeSeparators(track)));
        return;
    }
    if (sequence_of(*board()).empty()) {
        statusBar()->showMessage(tr("There is nothing to fit: the board has no shots."), 8000);
        return;
    }
    // The limit is one hour for a single shot. A sound of three hours over two shots cannot fit,
    // since one of them would have to last at least 90 minutes.
    if (!fit_durations(*board(), *length)) {
        dialogs().warn(this, tr("Fit durations to the sound track"),
                       tr("The sound track lasts %1: fitted to it, a shot would last longer than an hour. The "
                          "durations stay as they are.")
                           .arg(format_duration(*length, TimeUnit::Timecode, timing_of(*board()).frame_rate)));
        return;
    }
    after_change(tr("Durations fitted to the sound track: the film lasts %1")
                     .arg(format_duration(*length, TimeUnit::Timecode, timing_of(*board()).frame_rate)));
}

void MainWindow::export_timeline_dialog()
{
    if (!board())
        return;
    if (sequence_of(*board()).empty()) {
        statusBar()->showMessage(tr("There is nothing to export: the board has no shots."), 8000);
        return;
    }
    const QString mlt = tr("MLT project, for Shotcut and Kdenlive (*.mlt)");
    const QString edl = tr("CMX3600 EDL (*.edl)");
    const QString otio = tr("OpenTimelineIO (*.otio)");
    const QString start = free_export_name(*board(), tr("edit"), QStringLiteral(".mlt"));
    // Made before the dialog opens so that it can start in this folder; free_export_name() does
    // not make it.
    QDir().mkpath(QFileInfo(start).absolutePath());
    // The filter comes back as the full text of the entry chosen and is compared with these same
    // strings below, so both places must use the same variables.
    const auto [chosen, filter] = dialogs().save_file(this, tr("Export for an editing program"), start,
                                                      mlt + QStringLiteral(";;") + edl + QStringLiteral(";;") + otio);
    if (chosen.isEmpty())
        return;
    // The name's ending says the format; without one, the filter chosen does.
    QString file = chosen;
    std::optional<TimelineFormat> format = timeline_format_of(file);
    if (!format) {
        // MLT is the fallback for any filter that is neither of the other two. A name without a
        // known ending and the EDL filter give Edl, and ".edl" is then the suffix asked for.
        format = filter == edl ? TimelineFormat::Edl : filter == otio ? TimelineFormat::Otio : TimelineFormat::Mlt;
        file = with_suffix(this, tr("Export for an editing program"), file, QLatin1Char('.') + timeline_suffix(*format));
        if (file.isEmpty())
            return;
    }
    try {
        export_timeline(*board(), *format, file);
    } catch (const BoardFileError& error) {
        dialogs().warn(this, tr("Export for an editing program"), error.message());
        return;
    }
    statusBar()->showMessage(tr("Timeline written to %1").arg(QDir::toNativeSeparators(file)), 10000);
}

void MainWindow::storyboard_sheets(bool print)
{
    if (!board())
        return;
    if (sequence_of(*board()).empty()) {
        statusBar()->showMessage(tr("There is nothing to print: the board has no shots."), 8000);
        return;
    }
    // The dialog's thread reads a copy that shares the board's storage. A
    // large object makes its index on its first look-up, so the registry's is
    // made here first, as saving does, and the two threads never both make it.
    if (const Json* registry = member(board()->data, "pictures"); registry && registry->is_object())
        registry->get_ptr<const Json::object_t*>()->position(std::string());
    // Must follow the look-up above: once the copy exists, the storage is shared with it.
    auto copy = std::make_shared<const Board>(board()->folder, board()->data);
    // "The open scene" prints the numbered scene it belongs to, with its parts.
    const SceneLocation open = board()->locate(current_);
    const Json* scenes = board()->scenes();
    // The first step of the path is the index among the top scenes: a path of 2, 0, 1 gives the
    // scene at index 2. With no open scene the id stays empty, and so does the label passed to the
    // dialog.
    const QString top = open && scenes ? qs((*scenes)[static_cast<std::size_t>(open.path[0])]["id"]) : QString();
    auto* dialog = new SheetsDialog(this, std::move(copy), top.isEmpty() ? QString() : board()->label(top), settings_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SheetsDialog::written, this, [this](const QString& file) {
        statusBar()->showMessage(tr("Storyboard PDF written to %1").arg(QDir::toNativeSeparators(file)), 10000);
    });
    connect(dialog, &SheetsDialog::failed, this,
            [this](const QString& message) { dialogs().warn(this, tr("Export storyboard PDF"), message); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The flag only picks the dialog's default action; nothing is printed or written by this
    // method itself.
    dialog->set_default_action(print);
}
