/*
 * Asks where and at what size a reel is to be made into a video, then has a worker thread write it
 * while the dialog stays responsive. The worker touches no widget: it leaves its progress and
 * outcome in members, and a timer on the dialog's thread reads them and updates the display. A run
 * goes from start() through repeated _poll() calls to _finish(), which joins the thread and
 * reports the result. Closing the dialog during a run takes a shorter way through done(), which
 * cancels and joins by itself.
 */
#include "window/animaticdialog.h"

#include "window/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString SIZE_SETTING = QStringLiteral("animatic_size");
const QString BURN_IN_SETTING = QStringLiteral("animatic_burn_in");

// For display only, as in "1920 × 1080"; the setting is stored with a plain x, as "1920x1080",
// which is what parse_video_size() is given.
QString size_text(QSize size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

} // namespace

AnimaticDialog::AnimaticDialog(QWidget* parent, Reel reel, const QString& suggested, QSettings* settings)
    : QDialog(parent), reel_(std::move(reel)), settings_(settings)
{
    setObjectName(QStringLiteral("animaticDialog"));
    setWindowTitle(tr("Export animatic video"));
    auto* form = new QFormLayout;
    file_ = new QLineEdit(QDir::toNativeSeparators(suggested));
    file_->setObjectName(QStringLiteral("animaticFile"));
    // Chosen through the file dialog, which asks before replacing a file.
    file_->setReadOnly(true);
    auto* choose = new QPushButton(tr("Choose..."));
    choose->setObjectName(QStringLiteral("animaticChoose"));
    connect(choose, &QPushButton::clicked, this, &AnimaticDialog::_choose_file);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(file_, 1);
    file_row->addWidget(choose);
    form->addRow(tr("Save as"), file_row);

    size_ = new QComboBox;
    size_->setObjectName(QStringLiteral("animaticSize"));
    for (const QSize size : common_video_sizes())
        size_->addItem(size_text(size), size);
    // With no usable saved size, 1920 by 1080 is looked up instead. findData() gives -1 for a size
    // not in the list, which max() turns into 0, the first entry.
    const std::optional<QSize> remembered = parse_video_size(settings_->value(SIZE_SETTING).toString());
    size_->setCurrentIndex(std::max(0, size_->findData(remembered.value_or(QSize(1920, 1080)))));
    form->addRow(tr("Size"), size_);

    burn_in_ = new QCheckBox(tr("Burn in each shot's label and timecode"));
    burn_in_->setObjectName(QStringLiteral("animaticBurnIn"));
    burn_in_->setChecked(settings_->value(BURN_IN_SETTING, false).toBool());
    form->addRow(QString(), burn_in_);

    const long long frames = reel_.total_frames();
    auto* summary = new QLabel(tr("%1 shot(s), %2 at %3 frames a second%4")
                                   .arg(reel_.shots.size())
                                   .arg(timecode_of(frames, reel_.frame_rate))
                                   .arg(reel_.frame_rate)
                                   .arg(reel_.sound.isEmpty() ? QString()
                                                              : tr(", with the sound track %1")
                                                                    .arg(QFileInfo(reel_.sound).fileName())));
    summary->setWordWrap(true);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("animaticProgress"));
    // The bar counts in int and the frames in long long, so the range is capped here and _poll()
    // caps the value to the same maximum.
    progress_->setRange(0, static_cast<int>(std::min<long long>(frames, INT_MAX)));
    progress_->setVisible(false);
    state_ = new QLabel;
    state_->setObjectName(QStringLiteral("animaticState"));
    state_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox;
    export_ = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    export_->setObjectName(QStringLiteral("animaticExport"));
    close_ = buttons->addButton(QDialogButtonBox::Close);
    // One button serves both ways; _set_running() changes its text to match.
    connect(export_, &QPushButton::clicked, this, [this] { running() ? cancel() : start(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(summary);
    layout->addWidget(progress_);
    layout->addWidget(state_);
    layout->addWidget(buttons);
    setMinimumWidth(520);

    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &AnimaticDialog::_poll);
}

AnimaticDialog::~AnimaticDialog()
{
    // A std::thread destroyed while joinable ends the program, and the worker uses this object's
    // members, so it is told to stop and waited for.
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join();
}

void AnimaticDialog::_choose_file()
{
    const auto [chosen, filter] = dialogs().save_file(this, tr("Export animatic video"),
                                                      QDir::fromNativeSeparators(file_->text()),
                                                      tr("MP4 video (*.mp4)"));
    Q_UNUSED(filter)
    const QString file = with_suffix(this, tr("Export animatic video"), chosen, QStringLiteral(".mp4"));
    // An empty name leaves the earlier choice in place.
    if (file.isEmpty())
        return;
    file_->setText(QDir::toNativeSeparators(file));
}

void AnimaticDialog::start()
{
    if (running())
        return;
    // Kept for the whole run, so the result is reported for the path the worker was given.
    target_ = QDir::fromNativeSeparators(file_->text());
    const QString folder = QFileInfo(target_).absolutePath();
    if (!QDir().mkpath(folder)) {
        state_->setText(tr("Cannot make the folder %1.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    AnimaticOptions options;
    options.size = size_->currentData().toSize();
    options.burn_in = burn_in_->isChecked();
    // Remembered as soon as an export starts, even if it is then cancelled or fails.
    settings_->setValue(SIZE_SETTING, QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height()));
    settings_->setValue(BURN_IN_SETTING, options.burn_in);
    // All of these are reset before the thread exists; a cancelled_ left true from an earlier run
    // would stop the new one at its first progress call.
    done_ = 0;
    cancelled_ = false;
    finished_ = false;
    completed_ = false;
    error_.clear();
    _set_running(true);
    // The options and path are captured by value, so the worker never reads the widgets.
    // Exceptions are turned into error_ here, since one leaving the thread's function would end
    // the program.
    worker_ = std::thread([this, options, target = target_] {
        try {
            completed_ = write_animatic(reel_, target, options, [this](long long done, long long) {
                done_ = done;
                return !cancelled_.load();
            });
        } catch (const BoardFileError& error) {
            error_ = error.message();
        } catch (const std::exception& error) {
            error_ = tr("The video could not be made: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        // Set last: once _poll() sees it, completed_ and error_ have their final values.
        finished_ = true;
    });
    poll_.start();
}

// Only raises the flag. The worker sees it at its next progress call, and the timer runs on until
// finished_ is set.
void AnimaticDialog::cancel()
{
    cancelled_ = true;
    state_->setText(tr("Cancelling..."));
}

void AnimaticDialog::_poll()
{
    progress_->setValue(static_cast<int>(std::min<long long>(done_.load(), progress_->maximum())));
    if (!finished_.load()) {
        // After a cancel the frame count no longer replaces the "Cancelling..." text.
        if (!cancelled_.load())
            state_->setText(tr("Frame %1 of %2").arg(done_.load()).arg(reel_.total_frames()));
        return;
    }
    _finish();
}

void AnimaticDialog::_finish()
{
    poll_.stop();
    // Joined before anything else, because accept() below leads into done(), and start() can only
    // assign a new thread once the old one is joined.
    worker_.join();
    _set_running(false);
    // The outcome decides, not cancelled_: a cancel that came too late still counts as written.
    // Only success closes the dialog; otherwise it stays open for another try.
    if (completed_) {
        state_->setText(tr("Written to %1").arg(QDir::toNativeSeparators(target_)));
        emit written(target_);
        accept();
    } else if (!error_.isEmpty()) {
        state_->setText(error_);
        emit failed(error_);
    } else {
        state_->setText(tr("Cancelled: nothing was written."));
    }
}

void AnimaticDialog::_set_running(bool running)
{
    progress_->setVisible(running);
    if (running)
        progress_->setValue(0);
    export_->setText(running ? tr("Cancel") : tr("Export"));
    file_->setEnabled(!running);
    size_->setEnabled(!running);
    burn_in_->setEnabled(!running);
    // The button has no member of its own, so it is found by the object name the constructor gave
    // it.
    if (QWidget* choose = findChild<QWidget*>(QStringLiteral("animaticChoose")))
        choose->setEnabled(!running);
}

void AnimaticDialog::done(int result)
{
    // Closing while the video is made cancels it: nothing is left behind,
    // unless it was already complete.
    if (running()) {
        cancelled_ = true;
        // Blocks the window until the worker returns. The timer is stopped as well, so that
        // _poll() does not go on to _finish() and join a second time.
        worker_.join();
        poll_.stop();
        // It may have finished before it heard: then the file is there.
        if (completed_)
            emit written(target_);
    }
    QDialog::done(result);
}
