// How long the open shot lasts, and the board's running time.

#include "window/mainwindow.h"

#include "film/animatic.h"
#include "model/shared_ends.h"
#include "model/timing.h"
#include "widgets/player.h"
#include "widgets/scenetree.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace {

// The choice is read from the selected item's data, so the wording shown in the box does not
// matter. Data that is neither "frames" nor "timecode", including that of a box with nothing
// selected, counts as seconds.
TimeUnit unit_of(const QComboBox* box)
{
    const QString unit = box->currentData().toString();
    return unit == QLatin1String("frames")     ? TimeUnit::Frames
           : unit == QLatin1String("timecode") ? TimeUnit::Timecode
                                               : TimeUnit::Seconds;
}

QString duration_tip()
{
    return MainWindow::tr("How long this shot lasts: seconds (2.5), frames (60f) or a timecode (00:00:02:12). Left "
                          "empty, it lasts the board's default.");
}

} // namespace

// Empty both without a board and when duration_of has no value for sid. Otherwise the stored
// seconds are worded in the unit picked in the unit box, so the same shot reads differently after
// the box changes.
QString MainWindow::duration_text(const QString& sid) const
{
    if (!board())
        return QString();
    const std::optional<double> seconds = duration_of(*board(), sid);
    return seconds ? format_duration(*seconds, unit_of(unit_box_), timing_of(*board()).frame_rate) : QString();
}

// span_of gives a pair of seconds and a count of shots; only the seconds are used here. The
// board's default goes in with the record, since a shot need not have a duration of its own.
QString MainWindow::_lasts(const Json& scene) const
{
    if (!board())
        return QString();
    const BoardTiming timing = timing_of(*board());
    return tr("Lasts %1").arg(
        format_duration(span_of(scene, timing.default_seconds).first, unit_of(unit_box_), timing.frame_rate));
}

// Puts the field into one of three states: disabled without a scene, read-only for a scene with
// parts, editable for a single shot. setText also resets the field's modified flag, which
// _on_duration and refresh_scene test to tell typed text from text put there by the window.
void MainWindow::_show_duration()
{
    const SceneLocation where = board() && !current_.isEmpty() ? board()->locate(current_) : SceneLocation{};
    if (!where) {
        duration_edit_->clear();
        duration_edit_->setPlaceholderText(QString());
        duration_edit_->setToolTip(duration_tip());
        duration_edit_->setEnabled(false);
        return;
    }
    duration_edit_->setEnabled(true);
    const BoardTiming timing = timing_of(*board());
    const TimeUnit unit = unit_of(unit_box_);
    if (has_parts(*where.scene)) {
        // A scene with parts lasts as its parts do: shown, not typed.
        duration_edit_->setReadOnly(true);
        // The value is taken without a test: this line is reached only for a scene that was just
        // located and has parts.
        duration_edit_->setText(format_duration(*duration_of(*board(), current_), unit, timing.frame_rate));
        duration_edit_->setToolTip(tr("A scene with parts lasts as long as its parts together."));
        return;
    }
    duration_edit_->setReadOnly(false);
    duration_edit_->setToolTip(duration_tip());
    // Without a duration of its own the shot leaves the field empty and the default shows through
    // as the placeholder. That matches _on_duration, which takes an empty field as a return to the
    // default.
    const std::optional<double> own = own_duration(*where.scene);
    duration_edit_->setText(own ? format_duration(*own, unit, timing.frame_rate) : QString());
    duration_edit_->setPlaceholderText(format_duration(timing.default_seconds, unit, timing.frame_rate));
}

// Stores what was typed. Text that the window itself put there is not modified and is never parsed
// back, so merely passing through the field changes nothing.
void MainWindow::_on_duration()
{
    if (!board() || current_.isEmpty() || duration_edit_->isReadOnly() || !duration_edit_->isModified())
        return;
    // Cleared before anything else happens, so a second call for the same text returns at the test
    // above.
    duration_edit_->setModified(false);
    const QString typed = duration_edit_->text().trimmed();
    const BoardTiming timing = timing_of(*board());
    const QString name = board()->display_name(current_, true);
    // Stays without a value when the field was emptied; set_duration then takes the shot's own
    // duration away instead of storing zero.
    std::optional<double> seconds;
    if (!typed.isEmpty()) {
        const ParsedDuration parsed = parse_duration(typed, timing.frame_rate);
        if (!parsed.seconds) {
            // The old duration stays, and the sentence says why.
            statusBar()->showMessage(parsed.error);
            _show_duration();
            return;
        }
        seconds = parsed.seconds;
    }
    const auto before = board()->undo_stack.size();
    set_duration(*board(), current_, seconds);
    // Run even if nothing was stored, so the typed spelling gives way to the usual one: 2.5 typed
    // while the unit box says frames comes back as frames.
    _show_duration();
    if (board()->undo_stack.size() == before)
        return;
    after_change(seconds ? tr("%1 lasts %2").arg(name, format_duration(*seconds, unit_of(unit_box_), timing.frame_rate))
                         : tr("%1 lasts the board's default again").arg(name));
}

// Adds up the time of the numbered scenes and compares it with the sound track. Three things are
// kept between calls so that a refresh stays cheap: the track's length, the settings key, and one
// span for each numbered scene.
void MainWindow::_show_running_time()
{
    if (!board()) {
        running_label_->clear();
        return;
    }
    const BoardTiming timing = timing_of(*board());
    const TimeUnit unit = unit_of(unit_box_);
    const QString sound = sound_track_of(*board());
    if (sound != sound_path_) {
        // Read once for each file named: its headers say how long it plays.
        sound_path_ = sound;
        // No value can mean no track or one that cannot be read; the text below tells them apart
        // by whether the path is empty.
        sound_length_ = sound.isEmpty() ? std::nullopt : sound_seconds(sound);
    }
    // Holds the settings the text depends on besides the scenes. Another setting that affects the
    // text has to join it, or the early return below would leave an old label standing.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(timing.frame_rate)
                            .arg(timing.default_seconds)
                            .arg(static_cast<int>(unit))
                            .arg(sound);
    const Json* scenes = board()->scenes();
    if (!scenes || !scenes->is_array()) {
        running_label_->clear();
        // Emptied together with the spans, because the two lists are matched by position when
        // spans are reused.
        running_scenes_ = Json();
        running_spans_.clear();
        return;
    }
    if (key == running_key_ && same_storage(*scenes, running_scenes_))
        return;
    // A numbered scene record that kept its storage lasts what it lasted:
    // only the records that changed are counted again.
    const SharedEnds same = key == running_key_ ? shared_ends(*scenes, running_scenes_) : SharedEnds{};
    // With 10 scenes of which only the fourth changed, front is 3 and back is 6: three old spans
    // are copied, index 3 is counted, and six more are copied. A changed key leaves nothing to
    // reuse.
    const std::size_t count = scenes->size();
    std::vector<std::pair<double, int>> spans;
    spans.reserve(count);
    spans.insert(spans.end(), running_spans_.begin(), running_spans_.begin() + static_cast<std::ptrdiff_t>(same.front));
    // A record that is not an object still gets an entry, of no seconds and no shots, so that
    // spans and scenes keep the same positions.
    for (std::size_t i = same.front; i < count - same.back; ++i)
        spans.push_back((*scenes)[i].is_object() ? span_of((*scenes)[i], timing.default_seconds) : std::pair<double, int>{});
    // Taken from the end of the old list, so a scene added or removed in the middle does not shift
    // which spans are reused.
    spans.insert(spans.end(), running_spans_.end() - static_cast<std::ptrdiff_t>(same.back), running_spans_.end());
    double total = 0;
    long long shots = 0;
    for (const auto& [seconds, held] : spans) {
        total += seconds;
        shots += held;
    }
    QString text = tr("Running time %1, %2 shot(s)").arg(format_duration(total, unit, timing.frame_rate)).arg(shots);
    // Filled only when the track stops short of the film. For a film of 60 s at 25 frames per
    // second the limit is 59.98 s, so a track of 59.99 s counts as ending with it.
    QString ends_in;
    if (!sound.isEmpty() && !sound_length_) {
        text += tr("; the sound track cannot be read");
    } else if (sound_length_ && *sound_length_ < total - 0.5 / timing.frame_rate) {
        // (Within half a frame the track and the film end together.)
        // The shot in which the track ends: the top-level record from the
        // counted spans, then down through its parts.
        double left = *sound_length_;
        // With spans of 4, 6 and 5 s and a track of 9 s, the first is passed, 5 s are left and the
        // second scene is the one. A track ending exactly on a cut belongs to the scene after it.
        std::size_t i = 0;
        while (i + 1 < spans.size() && left >= spans[i].first)
            left -= spans[i++].first;
        const Json* record = &(*scenes)[i];
        while (record->is_object() && has_parts(*record)) {
            const Json& parts = (*record)["children"];
            std::size_t k = 0;
            // The last part is taken without a test, so rounding in the sums cannot carry k past
            // the end. What is left is then the time within that part, ready for the next level
            // down.
            for (; k + 1 < parts.size(); ++k) {
                const double lasts = parts[k].is_object() ? span_of(parts[k], timing.default_seconds).first : 0;
                if (left < lasts)
                    break;
                left -= lasts;
            }
            record = &parts[k];
        }
        if (const Json* id = record->is_object() ? member(*record, "id") : nullptr; id && id->is_string())
            ends_in = qs(*id);
        text += tr("; the sound track ends at %1, in %2")
                    .arg(format_duration(*sound_length_, unit, timing.frame_rate), board()->label(ends_in));
    } else if (sound_length_) {
        text += tr("; sound track %1").arg(format_duration(*sound_length_, unit, timing.frame_rate));
    }
    running_label_->setText(text);
    // The tree is repainted only when the track ends in another shot; a new length within the same
    // shot changes the label alone.
    if (ends_in != sound_end_sid_) {
        sound_end_sid_ = ends_in;
        tree_->viewport()->update();
    }
    // These three belong together: the next call checks the key and the scenes to decide which
    // spans it may reuse.
    running_spans_ = std::move(spans);
    running_scenes_ = *scenes;
    running_key_ = key;
}

void MainWindow::play()
{
    if (!board())
        return;
    const std::vector<Shot> shots = sequence_of(*board());
    if (shots.empty()) {
        statusBar()->showMessage(tr("There is nothing to play: the board has no shots."));
        return;
    }
    // From the open scene's first shot: the open scene, or the first of its parts.
    const SceneLocation open = board()->locate(current_);
    // Stays at -1 when no shot lies under the open scene, and the film then starts at the first
    // shot. An open scene at path (2) is found at shot (2, 0), the first whose path begins with
    // it.
    int start = -1;
    std::vector<PlayShot> played;
    played.reserve(shots.size());
    for (const Shot& shot : shots) {
        if (start < 0 && open && shot.path.mid(0, open.path.size()) == open.path)
            start = static_cast<int>(played.size());
        // A shot without a main picture still takes its place and its time in the film, with an
        // empty path.
        const Json* main = main_of(*shot.record);
        const QString path = main && main->is_string() ? board()->pic_path(qs(*main)) : QString();
        played.push_back(PlayShot{shot.sid, shot.label, title_of(*shot.record), notes_of(*shot.record), path, shot.seconds});
    }
    auto* player = new Player(this, thumbs(), std::move(played), std::max(start, 0), timing_of(*board()).frame_rate);
    // The window is its parent, so without this each closed player would stay in memory until the
    // window goes.
    player->setAttribute(Qt::WA_DeleteOnClose);
    // Only a regular file is handed to the media framework: a pipe or a
    // device named by a board from elsewhere would hang or never end.
    if (const QString track = sound_track_of(*board()); !track.isEmpty()) {
        // What FFmpeg will not read as plain sound (a playlist naming other
        // files, say) is not handed on either.
        if (!QFileInfo(track).isFile())
            statusBar()->showMessage(
                tr("The sound track %1 is not there; the film plays without it.").arg(QDir::toNativeSeparators(track)),
                10000);
        else if (!sound_seconds(track))
            statusBar()->showMessage(
                tr("The sound track %1 cannot be read; the film plays without it.").arg(QDir::toNativeSeparators(track)),
                10000);
        else
            player->set_sound(track);
    }
    // The board can change while the film runs, so the shot is looked up again before it is
    // selected.
    connect(player, &Player::stopped_at, this, [this](const QString& sid) {
        if (board() && board()->locate(sid))
            select_scene(sid);
    });
    player->show();
    player->raise();
    player->activateWindow();
}
