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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

#include <condition_variable>
#include <deque>
#include <mutex>

// The page as it will print, fitted to the widget on a grey desk. A page
// decodes its pictures when painted, which takes a moment: pages are painted
// on a thread of the preview's own, the page shown first and then the pages
// on either side of it, so that turning a page finds it painted. A layout's
// text belongs to the thread that laid it out, so that thread lays the
// sheets out again from the board's copy and the same choices, once for each
// layout the dialog shows.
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
        thread_ = std::thread([this] { _paint_pages(); });
    }

    ~SheetPreview() override
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            jobs_.clear();
        }
        wake_.notify_all();
        thread_.join();
    }

    // New choices: the thread starts laying the sheets out at once, beside
    // the dialog laying out its own, so the first page comes no later.
    void prepare(std::shared_ptr<const Board> board, const SheetOptions& options)
    {
        painted_.clear();
        ++generation_;
        board_ = std::move(board);
        options_ = options;
        std::lock_guard lock(mutex_);
        jobs_.clear();
        jobs_.push_back(Job{board_, options_, generation_, -1, QSize(), 1});
        wake_.notify_all();
    }

    // `layout` is the dialog's, for the paper and the count of pages; the
    // pages are painted from the layout this thread makes of the choices
    // prepare() was given.
    void show_page(std::shared_ptr<SheetLayout> layout, int page, const QString& why)
    {
        layout_ = std::move(layout);
        page_ = page;
        why_ = why;
        _ask();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x5a, 0x60, 0x6b));
        if (!layout_) {
            setProperty("shownPage", 0);
            painter.setPen(Qt::white);
            painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, why_);
            return;
        }
        const QRect sheet = _sheet();
        const QSize pixels = sheet.size() * devicePixelRatioF();
        if (pixels != size_) {
            size_ = pixels;
            painted_.clear();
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
    struct Job
    {
        std::shared_ptr<const Board> board;
        SheetOptions options;
        int generation = 0;
        int page = 0;
        QSize pixels;
        qreal ratio = 1;
    };

    QRect _sheet() const
    {
        const QSizeF paper = layout_->page_layout().fullRectPoints().size();
        const QSizeF fitted = paper.scaled(QSizeF(size()) - QSizeF(24, 24), Qt::KeepAspectRatio);
        return QRect(QPoint(static_cast<int>((width() - fitted.width()) / 2), static_cast<int>((height() - fitted.height()) / 2)),
                     fitted.toSize());
    }

    // Asks for the page shown, then its neighbours; forgets pages further off.
    void _ask()
    {
        if (!layout_ || size_.isEmpty())
            return;
        for (auto it = painted_.begin(); it != painted_.end();)
            it = std::abs(it.key() - page_) > 2 ? painted_.erase(it) : std::next(it);
        std::lock_guard lock(mutex_);
        // A layout still to be made stays first in the queue.
        std::erase_if(jobs_, [](const Job& job) { return job.page >= 0; });
        for (const int page : {page_, page_ + 1, page_ - 1})
            if (page >= 0 && page < layout_->page_count() && !painted_.contains(page))
                jobs_.push_back(Job{board_, options_, generation_, page, size_, devicePixelRatioF()});
        wake_.notify_all();
    }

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
            }
            QImage image;
            try {
                if (!own_ || own_generation_ != job.generation) {
                    own_.reset();
                    own_ = std::make_unique<SheetLayout>(*job.board, job.options);
                    own_generation_ = job.generation;
                }
                if (job.page < 0)
                    continue;
                image = QImage(job.pixels, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                own_->paint_page(painter, job.page, QRectF(QPointF(0, 0), QSizeF(job.pixels)));
            } catch (const std::exception&) {
                // Out of memory or choices that no longer lay out: the page
                // stays unpainted, and the next choices try again.
                own_.reset();
                continue;
            }
            image.setDevicePixelRatio(job.ratio);
            QMetaObject::invokeMethod(
                this,
                [this, generation = job.generation, page = job.page, pixels = job.pixels, image = std::move(image)] {
                    if (generation != generation_ || pixels != size_)
                        return;
                    painted_.insert(page, image);
                    if (page == page_)
                        update();
                },
                Qt::QueuedConnection);
        }
    }

    std::shared_ptr<SheetLayout> layout_;
    std::shared_ptr<const Board> board_;
    SheetOptions options_;
    // Counts the layouts shown, so the thread knows when to lay out anew.
    int generation_ = 0;
    int page_ = 0;
    QString why_;
    // The thread's own layout, and the one of the dialog's it stands for.
    std::unique_ptr<SheetLayout> own_;
    int own_generation_ = -1;
    // The pages painted for the layout shown at size_, near the one shown.
    QHash<int, QImage> painted_;
    QSize size_;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
};

namespace {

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
    font_->setRange(SMALLEST_FONT_POINTS, 24);
    font_->setSingleStep(0.5);
    font_->setSuffix(tr(" pt"));
    font_->setValue(settings_->value(key("font"), defaults.font_points).toDouble());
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
    relayout_.setInterval(150);
    connect(&relayout_, &QTimer::timeout, this, [this] {
        _relayout();
        _remember();
    });
    const auto later = [this] { relayout_.start(); };
    for (QComboBox* box : {per_page_, placement_, paper_, which_})
        connect(box, &QComboBox::currentIndexChanged, this, later);
    for (QCheckBox* box : {landscape_, notes_, prompt_, duration_, row_pictures_, numbers_, date_})
        connect(box, &QCheckBox::toggled, this, later);
    for (QLineEdit* edit : {labels_, title_})
        connect(edit, &QLineEdit::textChanged, this, later);
    connect(font_, &QDoubleSpinBox::valueChanged, this, later);
    connect(which_, &QComboBox::currentIndexChanged, this,
            [this] { labels_->setEnabled(which_->currentData().toString() == QLatin1String("these")); });
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &SheetsDialog::_poll);
    _relayout();
}

SheetsDialog::~SheetsDialog()
{
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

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

int SheetsDialog::page_count() const
{
    return layout_ ? layout_->page_count() : 0;
}

void SheetsDialog::_relayout()
{
    labels_->setEnabled(which_->currentData().toString() == QLatin1String("these"));
    why_.clear();
    preview_->prepare(board_, options());
    try {
        layout_ = std::make_shared<SheetLayout>(*board_, options());
    } catch (const BoardFileError& error) {
        layout_.reset();
        why_ = error.message();
    }
    pdf_->setEnabled(layout_ != nullptr || running());
    print_->setEnabled(layout_ != nullptr && !running());
    state_->setText(why_);
    _show_page(0);
}

void SheetsDialog::_show_page(int page)
{
    page_ = std::clamp(page, 0, std::max(0, page_count() - 1));
    preview_->show_page(layout_, page_, why_);
    page_label_->setText(layout_ ? tr("Page %1 of %2").arg(page_ + 1).arg(page_count()) : QString());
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
    if (running() || !layout_)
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
    if (file.isEmpty())
        return;
    target_ = file;
    _remember();
    done_ = 0;
    total_ = page_count();
    stop_ = false;
    finished_ = false;
    completed_ = false;
    error_.clear();
    unplaced_.clear();
    _set_running(true);
    worker_ = std::thread([this, board = board_, options = options(), target = target_] {
        try {
            completed_ = export_sheets(
                *board, options, target,
                [this](int done, int total) {
                    done_ = done;
                    total_ = total;
                    return !stop_.load();
                },
                &unplaced_);
        } catch (const BoardFileError& error) {
            error_ = error.message();
        } catch (const std::exception& error) {
            error_ = tr("The PDF could not be made: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        finished_ = true;
    });
    poll_.start();
}

void SheetsDialog::_poll()
{
    progress_->setMaximum(std::max(1, total_.load()));
    progress_->setValue(done_.load());
    if (!finished_.load()) {
        state_->setText(stop_ ? tr("Stopping...") : tr("Page %1 of %2").arg(done_.load()).arg(total_.load()));
        return;
    }
    poll_.stop();
    worker_.join();
    _set_running(false);
    if (completed_) {
        QString told = tr("Written to %1").arg(QDir::toNativeSeparators(target_));
        if (!unplaced_.isEmpty()) {
            constexpr qsizetype SHOWN = 5;
            told += QLatin1Char('\n') + tr("%n picture(s) could not be placed and print as marked frames:", nullptr,
                                            static_cast<int>(unplaced_.size()));
            for (const QString& note : unplaced_.mid(0, SHOWN))
                told += QLatin1Char('\n') + note;
            if (unplaced_.size() > SHOWN)
                told += QLatin1Char('\n') + tr("and %n more.", nullptr, static_cast<int>(unplaced_.size() - SHOWN));
        }
        state_->setText(told);
        emit written(target_);
    } else if (!error_.isEmpty()) {
        state_->setText(error_);
        emit failed(error_);
    } else {
        state_->setText(tr("Stopped: nothing was written."));
    }
}

void SheetsDialog::_set_running(bool running)
{
    // The choices stay as they are while the PDF is made: a new layout would
    // read the board's copy beside the thread that reads it.
    for (QWidget* field : std::initializer_list<QWidget*>{per_page_, placement_, paper_, landscape_, notes_, prompt_,
                                                          duration_, row_pictures_, which_, labels_, font_, title_,
                                                          author_, numbers_, date_})
        field->setEnabled(!running);
    if (!running)
        labels_->setEnabled(which_->currentData().toString() == QLatin1String("these"));
    progress_->setVisible(running);
    pdf_->setText(running ? tr("Stop") : tr("Export PDF..."));
    print_->setEnabled(!running && layout_);
}

void SheetsDialog::print()
{
    if (!layout_ || running())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout_->page_layout());
    printer.setDocName(layout_->title());
    QPrintDialog chooser(&printer, this);
    chooser.setWindowTitle(tr("Print storyboard sheets"));
    chooser.setMinMax(1, page_count());
    if (chooser.exec() != QDialog::Accepted)
        return;
    _remember();
    QPainter painter;
    if (!painter.begin(&printer)) {
        dialogs().warn(this, tr("Print"), tr("The printer could not be started."));
        return;
    }
    int first = 0;
    int last = page_count() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    // The paper chosen in the print dialog may differ from the sheets': the
    // pages keep their proportions, fitted and centred on it.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel).translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    const QSizeF fitted = QSizeF(layout_->page_layout().fullRectPoints().size()).scaled(paper.size(), Qt::KeepAspectRatio);
    const QRectF sheet(paper.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    bool sent = true;
    for (int page = first; page <= last && sent; ++page) {
        if (page > first)
            sent = printer.newPage();
        if (sent)
            layout_->paint_page(painter, page, sheet);
    }
    sent = painter.end() && sent && printer.printerState() != QPrinter::Error;
    if (!sent) {
        dialogs().warn(this, tr("Print"), tr("The pages could not be printed."));
        return;
    }
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : QDir::toNativeSeparators(printer.outputFileName());
    state_->setText(tr("Sent %1 page(s) to %2").arg(last - first + 1).arg(where));
}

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
        stop_ = true;
        worker_.join();
        poll_.stop();
        // It may have finished before it heard: then the file is there.
        if (completed_)
            emit written(target_);
    }
    QDialog::done(result);
}
