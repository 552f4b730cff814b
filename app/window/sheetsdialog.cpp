/*
 * Lets the user choose how a board prints as storyboard sheets, previews the pages, and exports
 * them to PDF or prints them. A change in the form starts a short timer, after which the choices
 * go to the preview, whose own thread lays them out and paints pages; its answers return to the
 * window's thread as queued calls. Export and print run on a separate worker thread with its own
 * copy of the choices. The worker reports through counters and flags that a timer polls, and it is
 * joined before its results are read.
 */
#include "window/sheetsdialog.h"

#include "window/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHash>
#include <QSet>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The page as it will print, fitted to the widget on a grey desk. Laying a
// feature film's sheets out takes a moment, and a page decodes its pictures
// when painted, which takes longer: both happen on a thread of the
// preview's own, so the dialog opens and answers at once. The thread lays the
// sheets out for each set of choices, tells the dialog how many pages there
// are, then paints the page shown first and the pages on either side of it,
// so that turning a page finds it painted. A layout's text belongs to the
// thread that laid it out, so the layout never leaves that thread.
class SheetPreview : public QWidget
{
public:
    SheetPreview()
    {
        setObjectName(QStringLiteral("sheetPreview"));
        setMinimumSize(420, 460);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The page fully painted on screen, counted from 1; 0 while none is.
        setProperty("shownPage", 0);
        // Started in the constructor's body, once every member exists: the thread uses the mutex,
        // the condition and the queue declared after thread_ itself.
        thread_ = std::thread([this] { _paint_pages(); });
    }

    ~SheetPreview() override
    {
        {
            // quit_ is set before stale_. The thread clears stale_ under this lock when it takes a
            // layout job, so a stale_ set earlier could be wiped and the join below would wait for
            // a whole layout.
            std::lock_guard lock(mutex_);
            quit_ = true;
            jobs_.clear();
        }
        // A feature film's layout ends early rather than hold up closing.
        stale_ = true;
        wake_.notify_all();
        // The thread works on this object's members, so it has to end before they are destroyed.
        thread_.join();
    }

    // Called on this widget's thread once the sheets of the latest choices
    // are laid out, or found not to print.
    std::function<void()> laid_out;

    // New choices: the thread lays the sheets out anew, and the pages of
    // the choices before are forgotten.
    void prepare(std::shared_ptr<const Board> board, const SheetOptions& options)
    {
        painted_.clear();
        asked_.clear();
        // From here on, whatever the thread still posts for the earlier choices carries an older
        // number and is dropped when it arrives.
        ++generation_;
        ready_ = false;
        board_ = std::move(board);
        options_ = options;
        {
            // stale_ and the queue change under one lock, so the thread can't take the new layout
            // job and then have it marked stale by this same call.
            std::lock_guard lock(mutex_);
            // A layout of choices given before is of no use any more.
            stale_ = true;
            jobs_.clear();
            jobs_.push_back(Job{board_, options_, generation_, -1, QSize(), 1});
        }
        wake_.notify_all();
        update();
    }

    // `page` counts from 0 and is not checked here: the dialog clamps it beforehand, and _tell()
    // clamps it again if a new layout has fewer pages. Before the sheets are laid out the page is
    // only noted, as _ask() then does nothing.
    void show_page(int page)
    {
        page_ = page;
        _ask();
        update();
    }

    // Whether the latest choices are laid out; until then the figures below
    // are those of the choices before.
    bool ready() const { return ready_; }
    // 0 when the choices cannot be printed, and why() says why.
    int pages() const { return pages_; }
    const QPageLayout& paper() const { return paper_; }
    const QString& why() const { return why_; }

protected:
    // Never paints a page itself: it draws the finished image if there is one, otherwise a message
    // or a blank sheet, and relies on the thread's answer to call update() again.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x5a, 0x60, 0x6b));
        if (!ready_ || pages_ == 0) {
            setProperty("shownPage", 0);
            painter.setPen(Qt::white);
            painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                             ready_ ? why_ : QCoreApplication::translate("SheetsDialog", "Laying out the sheets..."));
            return;
        }
        const QRect sheet = _sheet();
        const QSize pixels = sheet.size() * devicePixelRatioF();
        // The size in device pixels is known only here, so this is also what starts the first
        // painting after a layout: until size_ is set, _ask() returns at once. A resize, another
        // paper shape or a screen with another ratio makes the images painted so far the wrong
        // size, and they are asked for anew.
        if (pixels != size_) {
            size_ = pixels;
            painted_.clear();
            asked_.clear();
            _ask();
        }
        const auto found = painted_.constFind(page_);
        if (found != painted_.cend()) {
            painter.drawImage(sheet.topLeft(), *found);
            setProperty("shownPage", page_ + 1);
            return;
        }
        setProperty("shownPage", 0);
        painter.fillRect(sheet, Qt::white);
        painter.setPen(QColor(140, 140, 140));
        painter.drawText(sheet, Qt::AlignCenter,
                         QCoreApplication::translate("SheetsDialog", "Drawing page %1...").arg(page_ + 1));
    }

    void resizeEvent(QResizeEvent*) override { update(); }

private:
    // A job carries everything the thread needs, so the thread never reads the widget's own
    // members for it. The shared pointer keeps the board alive for as long as a job refers to it.
    struct Job
    {
        std::shared_ptr<const Board> board;
        SheetOptions options;
        int generation = 0;
        // -1 lays the sheets out.
        int page = 0;
        QSize pixels;
        qreal ratio = 1;
    };

    // The sheet's place in the widget, centred with at least 12 logical pixels around it. An A4
    // page of 595 × 842 points in a widget of 420 × 460 has 396 × 436 to fit into; the height
    // decides, giving 308 × 436 at (55, 12).
    QRect _sheet() const
    {
        const QSizeF paper = paper_.fullRectPoints().size();
        const QSizeF fitted = paper.scaled(QSizeF(size()) - QSizeF(24, 24), Qt::KeepAspectRatio);
        return QRect(QPoint(static_cast<int>((width() - fitted.width()) / 2), static_cast<int>((height() - fitted.height()) / 2)),
                     fitted.toSize());
    }

    // Asks for the page shown, then its neighbours; forgets pages further off.
    void _ask()
    {
        if (!ready_ || pages_ == 0 || size_.isEmpty())
            return;
        // Keeps up to two pages on either side, so the memory used doesn't grow with the number of
        // sheets: with page 5 shown, 3 to 7 stay and the others go.
        for (auto it = painted_.begin(); it != painted_.end();)
            it = std::abs(it.key() - page_) > 2 ? painted_.erase(it) : std::next(it);
        {
            std::lock_guard lock(mutex_);
            // A page the thread has begun comes anyway: asking for it again
            // would paint it twice.
            for (const Job& job : jobs_)
                asked_.remove(job.page);
            // Only page jobs can be dropped here. ready_ is true only after the thread has taken
            // the layout job of the latest choices, so that job is no longer in the queue.
            jobs_.clear();
            // The order is the order of painting: the page shown first, then the next, then the
            // one before. At page 0 the -1 is skipped by the range test, which matters as a job
            // with page -1 would mean a layout.
            for (const int page : {page_, page_ + 1, page_ - 1})
                if (page >= 0 && page < pages_ && !painted_.contains(page) && !asked_.contains(page)) {
                    jobs_.push_back(Job{board_, options_, generation_, page, size_, devicePixelRatioF()});
                    asked_.insert(page);
                }
        }
        wake_.notify_all();
    }

    // Tells this widget's thread what the layout of `generation` came to.
    void _tell(int generation, int pages, const QPageLayout& paper, const QString& why)
    {
        // Runs on the preview's thread and only posts; the lambda changes the widget's members
        // later, on the widget's thread, so they need no lock.
        QMetaObject::invokeMethod(
            this,
            [this, generation, pages, paper, why] {
                // prepare() may have been called while this answer was waiting in the event queue;
                // a newer layout is then on its way, and ready_ must stay false until it comes.
                if (generation != generation_)
                    return;
                ready_ = true;
                pages_ = pages;
                paper_ = paper;
                why_ = why;
                // The new choices may give fewer sheets. With page 9 shown and 4 pages now, the
                // page becomes 3; with 0 pages it becomes 0.
                page_ = std::clamp(page_, 0, std::max(0, pages - 1));
                if (laid_out)
                    laid_out();
                _ask();
                update();
            },
            Qt::QueuedConnection);
    }

    // The thread's loop: it takes one job at a time and works with the lock released, so the
    // widget can queue new jobs or ask it to quit meanwhile.
    void _paint_pages()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
                if (quit_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                // Cleared under the lock that took the job. A prepare() that comes later sets
                // stale_ again and ends this layout; one that came earlier would have removed this
                // job from the queue.
                if (job.page < 0)
                    stale_ = false;
            }
            if (job.page < 0) {
                // The old layout goes before the new one is made, so two never take up memory
                // together, and if the new one fails no page can be painted from the old.
                own_.reset();
                own_generation_ = -1;
                try {
                    own_ = std::make_unique<SheetLayout>(*job.board, job.options, &stale_);
                    // A layout given up halfway is neither kept nor told. The loop goes on to the
                    // newer job, or ends if the preview is closing.
                    if (stale_) {
                        own_.reset();
                        continue;
                    }
                    own_generation_ = job.generation;
                    _tell(job.generation, own_->page_count(), own_->page_layout(), QString());
                } catch (const BoardFileError& error) {
                    // A failure is an answer too: 0 pages with a reason makes the preview ready
                    // and shows the reason in place of a page.
                    _tell(job.generation, 0, QPageLayout(), error.message());
                } catch (const std::exception& error) {
                    _tell(job.generation, 0, QPageLayout(),
                          QCoreApplication::translate("SheetsDialog", "The sheets could not be laid out: %1")
                              .arg(QString::fromLocal8Bit(error.what())));
                }
                continue;
            }
            // Pages are only asked for once their layout is told, so the
            // thread holds it unless the choices changed since.
            if (!own_ || own_generation_ != job.generation)
                continue;
            QImage image;
            try {
                image = QImage(job.pixels, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The image still has a ratio of 1 here, so the page is laid over its real pixels;
                // the ratio set afterwards makes it draw at the sheet's logical size. At a ratio
                // of 2, a sheet of 308 × 436 is painted as 616 × 872 pixels.
                own_->paint_page(painter, job.page, QRectF(QPointF(0, 0), QSizeF(job.pixels)));
                image.setDevicePixelRatio(job.ratio);
            } catch (const std::exception&) {
                // Out of memory: the page stays unpainted, and turning to it
                // again tries again.
                image = QImage();
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation = job.generation, page = job.page, pixels = job.pixels, image = std::move(image)] {
                    // An image of other choices or another size is useless now. asked_ needs no
                    // change in that case, because it was emptied when the generation or the size
                    // changed.
                    if (generation != generation_ || pixels != size_)
                        return;
                    // Taken off the list even when the image is null: otherwise a page that failed
                    // would count as on its way and never be asked for again.
                    asked_.remove(page);
                    if (image.isNull())
                        return;
                    painted_.insert(page, image);
                    if (page == page_)
                        update();
                },
                Qt::QueuedConnection);
        }
    }

    // From here to page_, and again from painted_ to size_, the members belong to the widget's
    // thread. own_ and own_generation_ are the preview thread's alone.
    std::shared_ptr<const Board> board_;
    SheetOptions options_;
    // Counts the choices given, so that what the thread tells of earlier
    // ones is passed over.
    int generation_ = 0;
    bool ready_ = false;
    int pages_ = 0;
    QPageLayout paper_;
    QString why_;
    int page_ = 0;
    // The thread's layout, and the choices it was made for.
    std::unique_ptr<SheetLayout> own_;
    int own_generation_ = -1;
    // The pages painted for the layout shown at size_, near the one shown.
    QHash<int, QImage> painted_;
    // The pages asked of the thread for the layout shown at size_ and not
    // yet come.
    QSet<int> asked_;
    // The sheet's size in device pixels, empty until the first page is about to be drawn.
    QSize size_;

    std::thread thread_;
    // Guards jobs_ and quit_, the state both threads change.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    // Set when the layout being made is no longer wanted.
    std::atomic<bool> stale_{false};
};

namespace {

// Puts the dialog's settings in one group: key("font") is "sheets/font".
QString key(const char* name)
{
    return QStringLiteral("sheets/") + QLatin1String(name);
}

QCheckBox* check(const QString& text, const char* name, bool on)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    return box;
}

} // namespace

// `board` and `settings` are used without a test, so neither may be null, and the settings have to
// outlive the dialog.
SheetsDialog::SheetsDialog(QWidget* parent, std::shared_ptr<const Board> board, const QString& open_label,
                           QSettings* settings)
    : QDialog(parent), board_(std::move(board)), open_label_(open_label), settings_(settings)
{
    setObjectName(QStringLiteral("sheetsDialog"));
    setWindowTitle(tr("Storyboard sheets"));
    const SheetOptions defaults;

    per_page_ = new QComboBox;
    per_page_->setObjectName(QStringLiteral("sheetsPerPage"));
    for (const int count : sheet_shot_counts())
        per_page_->addItem(tr("%1 shot(s) a page").arg(count), count);
    // findData() gives -1 for a saved value that is no longer offered; max() turns that into the
    // first entry, so a box is never left without a choice. The other boxes do the same.
    per_page_->setCurrentIndex(
        std::max(0, per_page_->findData(settings_->value(key("per_page"), defaults.per_page).toInt())));
    placement_ = new QComboBox;
    placement_->setObjectName(QStringLiteral("sheetsText"));
    placement_->addItem(tr("Text under each picture"), QStringLiteral("under"));
    placement_->addItem(tr("Text beside each picture (a list)"), QStringLiteral("beside"));
    placement_->setCurrentIndex(std::max(0, placement_->findData(settings_->value(key("text"), QStringLiteral("under")))));
    paper_ = new QComboBox;
    paper_->setObjectName(QStringLiteral("sheetsPaper"));
    for (const QString& name : {QStringLiteral("A4"), QStringLiteral("Letter"), QStringLiteral("A3"), QStringLiteral("Tabloid")})
        paper_->addItem(name, name);
    paper_->setCurrentIndex(std::max(0, paper_->findData(settings_->value(key("paper"), QStringLiteral("A4")))));
    landscape_ = check(tr("Landscape"), "sheetsLandscape", settings_->value(key("landscape"), false).toBool());
    notes_ = check(tr("Notes"), "sheetsNotes", settings_->value(key("notes"), defaults.notes).toBool());
    prompt_ = check(tr("Prompt"), "sheetsPrompt", settings_->value(key("prompt"), defaults.prompt).toBool());
    duration_ = check(tr("Duration"), "sheetsDuration", settings_->value(key("duration"), defaults.duration).toBool());
    row_pictures_ = check(tr("Pictures of the rows, by name"), "sheetsRowPictures",
                          settings_->value(key("row_pictures"), defaults.row_pictures).toBool());
    which_ = new QComboBox;
    which_->setObjectName(QStringLiteral("sheetsScenes"));
    which_->addItem(tr("All scenes"), QStringLiteral("all"));
    which_->addItem(tr("The open scene with its parts (%1)").arg(open_label_), QStringLiteral("open"));
    which_->addItem(tr("These scenes:"), QStringLiteral("these"));
    which_->setCurrentIndex(std::max(0, which_->findData(settings_->value(key("scenes"), QStringLiteral("all")))));
    labels_ = new QLineEdit(settings_->value(key("labels")).toString());
    labels_->setObjectName(QStringLiteral("sheetsLabels"));
    labels_->setPlaceholderText(tr("Labels, such as 1, 3, 4b"));
    font_ = new QDoubleSpinBox;
    font_->setObjectName(QStringLiteral("sheetsFont"));
    // The range comes before the value, which the box then clamps: a saved size of 30 becomes 24.
    font_->setRange(SMALLEST_FONT_POINTS, 24);
    font_->setSingleStep(0.5);
    font_->setSuffix(tr(" pt"));
    font_->setValue(settings_->value(key("font"), defaults.font_points).toDouble());
    // The title starts from the board's name and is not among the saved settings, as it belongs to
    // one board and not to the user's habits.
    title_ = new QLineEdit(board_->name());
    title_->setObjectName(QStringLiteral("sheetsTitle"));
    author_ = new QLineEdit(settings_->value(key("author")).toString());
    author_->setObjectName(QStringLiteral("sheetsAuthor"));
    author_->setPlaceholderText(tr("Your name"));
    numbers_ = check(tr("Page numbers"), "sheetsNumbers", settings_->value(key("numbers"), true).toBool());
    date_ = check(tr("Footer with the date"), "sheetsDate", settings_->value(key("date"), true).toBool());

    auto* form = new QFormLayout;
    form->addRow(tr("Layout"), per_page_);
    form->addRow(QString(), placement_);
    auto* paper_row = new QHBoxLayout;
    paper_row->addWidget(paper_, 1);
    paper_row->addWidget(landscape_);
    form->addRow(tr("Paper"), paper_row);
    auto* text_box = new QVBoxLayout;
    text_box->addWidget(new QLabel(tr("Label and title, and:")));
    for (QCheckBox* box : {notes_, prompt_, duration_, row_pictures_})
        text_box->addWidget(box);
    form->addRow(tr("Text"), text_box);
    form->addRow(tr("Scenes"), which_);
    form->addRow(QString(), labels_);
    form->addRow(tr("Font size"), font_);
    form->addRow(tr("Sheet title"), title_);
    form->addRow(tr("Author"), author_);
    form->addRow(QString(), numbers_);
    form->addRow(QString(), date_);

    preview_ = new SheetPreview;
    page_label_ = new QLabel;
    page_label_->setObjectName(QStringLiteral("sheetsPage"));
    auto* previous = new QPushButton(tr("Previous page"));
    auto* next = new QPushButton(tr("Next page"));
    previous->setObjectName(QStringLiteral("sheetsPrevious"));
    next->setObjectName(QStringLiteral("sheetsNext"));
    connect(previous, &QPushButton::clicked, this, [this] { _show_page(page_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { _show_page(page_ + 1); });
    auto* pager = new QHBoxLayout;
    pager->addWidget(previous);
    pager->addStretch();
    pager->addWidget(page_label_);
    pager->addStretch();
    pager->addWidget(next);
    auto* right = new QVBoxLayout;
    right->addWidget(preview_, 1);
    right->addLayout(pager);

    state_ = new QLabel;
    state_->setObjectName(QStringLiteral("sheetsState"));
    state_->setWordWrap(true);
    progress_ = new QProgressBar;
    progress_->setVisible(false);
    auto* buttons = new QDialogButtonBox;
    pdf_ = buttons->addButton(tr("Export PDF..."), QDialogButtonBox::ActionRole);
    pdf_->setObjectName(QStringLiteral("sheetsExportPdf"));
    print_ = buttons->addButton(tr("Print..."), QDialogButtonBox::ActionRole);
    print_->setObjectName(QStringLiteral("sheetsPrint"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    // One button, two roles: while a run is on it reads "Stop", for printing as well as for the
    // PDF. It only raises the flag; _poll() tidies up once the worker has ended.
    connect(pdf_, &QPushButton::clicked, this, [this] {
        if (running())
            stop_ = true;
        else
            export_pdf();
    });
    connect(print_, &QPushButton::clicked, this, &SheetsDialog::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(progress_);
    layout->addWidget(state_);
    layout->addWidget(buttons);
    resize(1100, 760);

    // Typing in a field lays the sheets out once it pauses, not per letter.
    relayout_.setSingleShot(true);
    // Each change starts the 150 ms again, so a burst of changes leads to one layout. The choices
    // are saved at the same moment.
    relayout_.setInterval(150);
    connect(&relayout_, &QTimer::timeout, this, [this] {
        _relayout();
        _remember();
    });
    // Connected after the saved values are filled in, so restoring them starts no timer; the first
    // layout is asked for directly at the end of the constructor.
    const auto later = [this] { relayout_.start(); };
    for (QComboBox* box : {per_page_, placement_, paper_, which_})
        connect(box, &QComboBox::currentIndexChanged, this, later);
    for (QCheckBox* box : {landscape_, notes_, prompt_, duration_, row_pictures_, numbers_, date_})
        connect(box, &QCheckBox::toggled, this, later);
    for (QLineEdit* edit : {labels_, title_})
        connect(edit, &QLineEdit::textChanged, this, later);
    connect(font_, &QDoubleSpinBox::valueChanged, this, later);
    // The labels field follows the scenes box at once, without waiting for the timer.
    connect(which_, &QComboBox::currentIndexChanged, this,
            [this] { labels_->setEnabled(which_->currentData().toString() == QLatin1String("these")); });
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &SheetsDialog::_poll);
    preview_->laid_out = [this] { _laid_out(); };
    // Nothing can be exported or printed before the first layout is told; _laid_out() enables the
    // buttons.
    pdf_->setEnabled(false);
    print_->setEnabled(false);
    _relayout();
}

// A std::thread destroyed while still joinable ends the program, and the worker writes to this
// object's members, so it is stopped and joined first.
SheetsDialog::~SheetsDialog()
{
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

// Reads the form, so it may only be called on the window's thread. The workers get the result as a
// copy.
SheetOptions SheetsDialog::options() const
{
    SheetOptions options;
    options.per_page = per_page_->currentData().toInt();
    options.text = placement_->currentData().toString() == QLatin1String("beside") ? TextPlacement::Beside
                                                                                 : TextPlacement::Under;
    options.paper = paper_of(paper_->currentData().toString()).value_or(PaperSize::A4);
    options.landscape = landscape_->isChecked();
    options.notes = notes_->isChecked();
    options.prompt = prompt_->isChecked();
    options.duration = duration_->isChecked();
    options.row_pictures = row_pictures_->isChecked();
    const QString which = which_->currentData().toString();
    // Scenes stay empty for "All scenes", and equally when "open" has no label or "these" has no
    // text. Labels may be parted by commas, semicolons or blanks: "1, 3;4b" gives 1, 3 and 4b.
    if (which == QLatin1String("open") && !open_label_.isEmpty())
        options.scenes = QStringList{open_label_};
    else if (which == QLatin1String("these"))
        for (const QString& label : labels_->text().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
            options.scenes << label;
    options.font_points = font_->value();
    options.title = title_->text().trimmed();
    options.author = author_->text().trimmed();
    options.page_numbers = numbers_->isChecked();
    options.footer_date = date_->isChecked();
    return options;
}

// 0 while a layout is under way, although the preview still holds the earlier count. That is what
// keeps export_pdf() and print() from starting on sheets that are not laid out.
int SheetsDialog::page_count() const
{
    return preview_->ready() ? preview_->pages() : 0;
}

void SheetsDialog::_relayout()
{
    labels_->setEnabled(which_->currentData().toString() == QLatin1String("these"));
    // The buttons and the count of pages stay as they were until the new
    // layout is told, which is soon: they would flicker otherwise.
    page_ = 0;
    preview_->prepare(board_, options());
}

// Called by the preview on the window's thread, after success and after failure alike; 0 pages
// means the choices can't be printed.
void SheetsDialog::_laid_out()
{
    const bool printable = preview_->pages() > 0;
    // A layout can be told while a run is on. The PDF button is then Stop and must stay usable,
    // and the state line belongs to the run's progress.
    pdf_->setEnabled(printable || running());
    print_->setEnabled(printable && !running());
    if (!running())
        state_->setText(preview_->why());
    _show_page(page_);
}

// Any number may be passed: on the last of 12 pages, Next asks for 12 and gets 11 again. Without
// pages the result is page 0 and an empty label.
void SheetsDialog::_show_page(int page)
{
    page_ = std::clamp(page, 0, std::max(0, page_count() - 1));
    preview_->show_page(page_);
    page_label_->setText(page_count() > 0 ? tr("Page %1 of %2").arg(page_ + 1).arg(page_count()) : QString());
}

void SheetsDialog::_remember()
{
    settings_->setValue(key("per_page"), per_page_->currentData());
    settings_->setValue(key("text"), placement_->currentData());
    settings_->setValue(key("paper"), paper_->currentData());
    settings_->setValue(key("landscape"), landscape_->isChecked());
    settings_->setValue(key("notes"), notes_->isChecked());
    settings_->setValue(key("prompt"), prompt_->isChecked());
    settings_->setValue(key("duration"), duration_->isChecked());
    settings_->setValue(key("row_pictures"), row_pictures_->isChecked());
    settings_->setValue(key("scenes"), which_->currentData());
    settings_->setValue(key("labels"), labels_->text());
    settings_->setValue(key("font"), font_->value());
    settings_->setValue(key("author"), author_->text().trimmed());
    settings_->setValue(key("numbers"), numbers_->isChecked());
    settings_->setValue(key("date"), date_->isChecked());
}

void SheetsDialog::export_pdf()
{
    // Besides making no sense, a second run would assign to worker_ while it is joinable, which
    // ends the program.
    if (running() || page_count() == 0)
        return;
    const QString folder = QDir(board_->folder).filePath(QStringLiteral("exports"));
    QDir().mkpath(folder);
    const auto [chosen, filter] = dialogs().save_file(
        this, tr("Export storyboard PDF"),
        QDir(folder).filePath(safe_name(options().title.isEmpty() ? board_->name() : options().title)
                              + QStringLiteral(" storyboard.pdf")),
        tr("PDF document (*.pdf)"));
    Q_UNUSED(filter)
    const QString file = with_suffix(this, tr("Export storyboard PDF"), chosen, QStringLiteral(".pdf"));
    // Empty when the user backed out; nothing has changed so far except that the exports folder
    // exists.
    if (file.isEmpty())
        return;
    target_ = file;
    _remember();
    _start(false);
    // The captures are made on this thread, so the worker has its own options and path and a share
    // in the board, and never reads a widget.
    worker_ = std::thread([this, board = board_, options = options(), target = target_] {
        try {
            completed_ = export_sheets(
                *board, options, target,
                [this](int done, int total) {
                    // The callback carries progress out and the stop request in: returning false
                    // asks for the export to end.
                    done_ = done;
                    total_ = total;
                    return !stop_.load();
                },
                &unplaced_);
        } catch (const BoardFileError& error) {
            // Exceptions are turned into text here because one that left the thread's function
            // would end the program.
            error_ = error.message();
        } catch (const std::exception& error) {
            error_ = tr("The PDF could not be made: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        // Comes last, after the result, the error and the notes are written: it tells _poll() that
        // they can be collected.
        finished_ = true;
    });
}

// Clears what the run before left behind. It has to be called before the worker is created, or it
// would wipe what the new one has already reported.
void SheetsDialog::_start(bool printing)
{
    printing_ = printing;
    done_ = 0;
    total_ = page_count();
    stop_ = false;
    finished_ = false;
    completed_ = false;
    error_.clear();
    unplaced_.clear();
    _set_running(true);
    poll_.start();
}

void SheetsDialog::_poll()
{
    // The maximum is at least 1, since a progress bar from 0 to 0 shows a busy animation instead
    // of progress.
    progress_->setMaximum(std::max(1, total_.load()));
    progress_->setValue(done_.load());
    if (!finished_.load()) {
        state_->setText(stop_ ? tr("Stopping...") : tr("Page %1 of %2").arg(done_.load()).arg(total_.load()));
        return;
    }
    poll_.stop();
    // The worker has nothing left to do, so this returns promptly. After it, completed_, error_
    // and unplaced_ can be read without a lock.
    worker_.join();
    _set_running(false);
    // There are three outcomes: completed, failed with an error text, or neither, which means the
    // run was stopped.
    if (completed_) {
        QString told = printing_ ? tr("Sent %1 page(s) to %2").arg(done_.load()).arg(target_)
                                 : tr("Written to %1").arg(QDir::toNativeSeparators(target_));
        if (!unplaced_.isEmpty()) {
            // With 7 notes, five are listed and the last line says that 2 more follow.
            constexpr qsizetype SHOWN = 5;
            told += QLatin1Char('\n') + tr("%n picture(s) could not be placed and print as marked frames:", nullptr,
                                            static_cast<int>(unplaced_.size()));
            for (const QString& note : unplaced_.mid(0, SHOWN))
                told += QLatin1Char('\n') + note;
            if (unplaced_.size() > SHOWN)
                told += QLatin1Char('\n') + tr("and %n more.", nullptr, static_cast<int>(unplaced_.size() - SHOWN));
        }
        state_->setText(told);
        if (!printing_)
            emit written(target_);
    } else if (!error_.isEmpty()) {
        state_->setText(error_);
        if (printing_)
            dialogs().warn(this, tr("Print"), error_);
        else
            emit failed(error_);
    } else {
        state_->setText(printing_ ? tr("Stopped: nothing was printed.") : tr("Stopped: nothing was written."));
    }
    // Only after the join, as the worker paints through a plain pointer to this printer.
    printer_.reset();
}

void SheetsDialog::_set_running(bool running)
{
    // The choices stay as they are while the pages are made, as the sheets
    // being made are those of the choices shown.
    for (QWidget* field : std::initializer_list<QWidget*>{per_page_, placement_, paper_, landscape_, notes_, prompt_,
                                                          duration_, row_pictures_, which_, labels_, font_, title_,
                                                          author_, numbers_, date_})
        field->setEnabled(!running);
    // The loop above enables every field; the labels field is usable only with "These scenes:".
    if (!running)
        labels_->setEnabled(which_->currentData().toString() == QLatin1String("these"));
    progress_->setVisible(running);
    pdf_->setText(running ? tr("Stop") : tr("Export PDF..."));
    pdf_->setEnabled(running || page_count() > 0);
    print_->setEnabled(!running && page_count() > 0);
}

void SheetsDialog::print()
{
    if (page_count() == 0 || running())
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The print dialog opens with the paper of the preview; the user may still change it there.
    printer->setPageLayout(preview_->paper());
    const SheetOptions chosen = options();
    printer->setDocName(chosen.title.isEmpty() ? board_->name() : chosen.title);
    if (!dialogs().print(this, tr("Print storyboard sheets"), printer.get(), page_count()))
        return;
    _remember();
    int first = 0;
    int last = page_count() - 1;
    // The printer counts pages from 1, the layout from 0. Pages 3 to 5 of 12 give first 2 and last
    // 4, three pages in all; 10 to 40 is cut to 9 and 11.
    if (printer->printRange() == QPrinter::PageRange) {
        first = std::max(0, printer->fromPage() - 1);
        last = std::min(last, printer->toPage() - 1);
    }
    target_ = printer->outputFileName().isEmpty() ? printer->printerName()
                                                  : QDir::toNativeSeparators(printer->outputFileName());
    // The dialog keeps the printer, and the worker borrows it until _poll() or done() has joined
    // the thread.
    printer_ = std::move(printer);
    _start(true);
    // After _start(), which sets the total to all the pages: only the chosen range counts here.
    total_ = std::max(0, last - first + 1);
    // Printing a feature film's sheets takes as long as writing their PDF:
    // the pages are painted off this thread, as the PDF's are, with Stop.
    worker_ = std::thread([this, board = board_, options = chosen, printer = printer_.get(), first, last] {
        try {
            // Laid out afresh, because the preview's layout can't leave its own thread.
            const SheetLayout layout(*board, options);
            const int end = std::min(last, layout.page_count() - 1);
            // The paper chosen in the print dialog may differ from the
            // sheets': the pages keep their proportions, fitted and
            // centred on it.
            const QRectF paper = printer->paperRect(QPrinter::DevicePixel)
                                     .translated(-printer->pageRect(QPrinter::DevicePixel).topLeft());
            // The rectangle above is relative to the printable area, where painting starts: if
            // that lies at (100, 100), the paper begins at (-100, -100). An A4 sheet of 595 × 842
            // on Letter, 612 × 792 in the same unit, shrinks to about 560 × 792 with 26 free on
            // each side.
            const QSizeF fitted = QSizeF(layout.page_layout().fullRectPoints().size()).scaled(paper.size(), Qt::KeepAspectRatio);
            const QRectF sheet(paper.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            QPainter painter;
            if (!painter.begin(printer)) {
                error_ = tr("The printer could not be started.");
            } else {
                bool sent = true;
                for (int page = first; page <= end && sent && !stop_; ++page) {
                    // The printer begins with a page open, so a new one is needed only from the
                    // second on; asking before the first would put out a blank sheet.
                    if (page > first)
                        sent = printer->newPage();
                    if (sent) {
                        layout.paint_page(painter, page, sheet, &unplaced_);
                        // Counted within the range: when printing pages 3 to 5, page 4 is number
                        // 2.
                        done_ = page - first + 1;
                    }
                }
                // Asked again after the loop, so a stop that comes during the last page still
                // counts. Neither completed_ nor error_ is set then, which _poll() reports as
                // stopped.
                if (stop_) {
                    // Nothing reaches the printer of a stopped run.
                    printer->abort();
                    painter.end();
                } else if (!(painter.end() && sent && printer->printerState() != QPrinter::Error)) {
                    // Success needs all of it: every new page accepted, the painter ended properly
                    // and the printer without an error.
                    error_ = tr("The pages could not be printed.");
                } else {
                    completed_ = true;
                }
            }
        } catch (const BoardFileError& error) {
            error_ = error.message();
        } catch (const std::exception& error) {
            error_ = tr("The pages could not be printed: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        finished_ = true;
    });
}

// The focus moves along with the default, because in a dialog a focused push button takes over the
// Enter key.
void SheetsDialog::set_default_action(bool print)
{
    (print ? print_ : pdf_)->setDefault(true);
    (print ? pdf_ : print_)->setDefault(false);
    (print ? print_ : pdf_)->setFocus();
}

void SheetsDialog::done(int result)
{
    // Closing while the PDF is made stops it: nothing is left behind,
    // unless it was already complete.
    if (running()) {
        // The join makes completed_ final before it is read. The timer is stopped as well, since
        // _poll() would otherwise join the same thread a second time, which throws.
        stop_ = true;
        worker_.join();
        poll_.stop();
        // It may have finished before it heard: then the file is there.
        if (completed_ && !printing_)
            emit written(target_);
        printer_.reset();
    }
    QDialog::done(result);
}
