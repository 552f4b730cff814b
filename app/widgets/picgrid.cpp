#include "widgets/picgrid.h"

#include "prompts.h"
#include "theme.h"
#include "model/board.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace {

// A picture's id and its record as the board held them when the row was made:
// shares of the board's storage, so that making a row copies no text. Name and
// path are read out when asked, which is for the rows on screen: Unsorted may
// hold tens of thousands.
struct Row
{
    Json id;
    Json record;

    QString pid() const { return qs(id); }
    QString name() const { return name_of(record); }
    QString path() const
    {
        const Json* path = path_of(record);
        return path ? qs(*path) : QString();
    }
    // Whether the row shows the same name and path as `other`.
    bool shows_as(const Row& other) const
    {
        if (same_storage(record, other.record))
            return true;
        const auto same = [&](const char* key) {
            const Json* a = member(record, key);
            const Json* b = member(other.record, key);
            return a && b ? *a == *b : a == b;
        };
        return same("name") && same("path");
    }
};

// The row of one entry of a list, or nothing for an entry without a record.
std::optional<Row> row_of(const Board& board, const Json& entry)
{
    if (!entry.is_string())
        return std::nullopt;
    const Json* record = board.pic(entry.get_ref<const std::string&>());
    if (!record)
        return std::nullopt;
    return Row{entry, *record};
}

// The rows for a list of ids, skipping those without a record.
std::vector<Row> read_rows(const Board& board, const Json& list)
{
    std::vector<Row> rows;
    rows.reserve(list.size());
    // Read through a const view: the list shares the board's storage.
    for (const Json& entry : std::as_const(list))
        if (std::optional<Row> row = row_of(board, entry))
            rows.push_back(std::move(*row));
    return rows;
}

} // namespace

// The rows of one grid. Icons are not stored: they are asked of the window when
// a row is painted, so only what is on screen is ever loaded or scaled.
class PicRows : public QAbstractListModel
{
public:
    PicRows(PicGrid* grid, BoardView* view) : QAbstractListModel(grid), grid_(grid), view_(view) {}

    std::vector<Row> rows;
    // Every row of the list, filter or not, with its name in lower case, for
    // the list and registry they were made from: typing in the search filters
    // these without looking up a picture.
    std::vector<Row> every;
    std::vector<QString> every_lower;
    Json every_list;
    Json every_registry;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= static_cast<int>(rows.size()))
            return {};
        const Row& row = rows[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return row.name();
        case Qt::ToolTipRole:
            return tooltip(row);
        case Qt::DecorationRole:
            return view_->icon_for(row.path(), grid_->iconSize(), grid_->devicePixelRatioF());
        case Qt::SizeHintRole:
            // Every cell has the grid's size; answering here keeps the view
            // from asking for an icon just to measure a row.
            return grid_->gridSize();
        case PID:
            return row.pid();
        case PATH:
            return row.path();
        default:
            return {};
        }
    }

    // Name and path, and the prompt written into the file when it has one.
    // Asked only for the row under the pointer; a file not read yet is read
    // now, off the interface thread, for the next time.
    QString tooltip(const Row& row) const
    {
        const QString path = row.path();
        QString tip = QStringLiteral("%1\n%2").arg(row.name(), path);
        PromptHub* prompts = view_->picture_prompts();
        const std::optional<PicturePrompt> prompt = prompts ? prompts->get(path) : std::nullopt;
        if (prompt && !prompt->empty())
            tip += QStringLiteral("\n\n") + prompt->positive.left(200)
                   + (prompt->positive.size() > 200 ? QStringLiteral("...") : QString());
        return tip;
    }

    // Makes the rows equal to next, touching only what differs: the unchanged
    // head and tail stay as they are (with their selection), the middle is
    // replaced, and rows whose name or path changed are told so.
    void update_to(std::vector<Row>&& next)
    {
        const std::size_t old_n = rows.size();
        const std::size_t new_n = next.size();
        std::size_t head = 0;
        while (head < old_n && head < new_n && rows[head].id == next[head].id)
            ++head;
        std::size_t tail = 0;
        while (tail < old_n - head && tail < new_n - head && rows[old_n - 1 - tail].id == next[new_n - 1 - tail].id)
            ++tail;
        std::vector<int> changed;
        const auto note = [&](std::size_t from, std::size_t to) {
            if (!rows[from].shows_as(next[to]))
                changed.push_back(static_cast<int>(to));
        };
        for (std::size_t i = 0; i < head; ++i)
            note(i, i);
        for (std::size_t i = 0; i < tail; ++i)
            note(old_n - 1 - i, new_n - 1 - i);
        // Changes to rows that stay are stored before the middle moves them.
        std::vector<Row> kept;
        for (const int row : changed)
            kept.push_back(std::move(next[static_cast<std::size_t>(row)]));
        replace(head, old_n - tail,
                std::vector<Row>(std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(head)),
                                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(new_n - tail))));
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const int row = changed[k];
            rows[static_cast<std::size_t>(row)] = std::move(kept[k]);
            emit dataChanged(index(row), index(row));
        }
    }

    // Rows [from, to) give way to `middle`.
    void replace(std::size_t from, std::size_t to, std::vector<Row>&& middle)
    {
        if (to > from) {
            beginRemoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(to - 1));
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
            endRemoveRows();
        }
        if (!middle.empty()) {
            beginInsertRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from + middle.size() - 1));
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(middle.begin()),
                        std::make_move_iterator(middle.end()));
            endInsertRows();
        }
    }

    // Tells the view that the icons of rows showing these paths are new; one
    // signal per run of neighbouring rows.
    void icons_changed(const QSet<QString>& changed)
    {
        // Compared as the board holds them, without a text made for each row.
        std::unordered_set<std::string> paths;
        for (const QString& path : changed)
            paths.insert(ss(path));
        int first = -1;
        const auto flush = [&](int last) {
            if (first >= 0)
                emit dataChanged(index(first), index(last), {Qt::DecorationRole});
            first = -1;
        };
        const int n = static_cast<int>(rows.size());
        for (int i = 0; i < n; ++i) {
            const Json* path = path_of(rows[static_cast<std::size_t>(i)].record);
            if (path && path->is_string() && paths.count(path->get_ref<const std::string&>())) {
                if (first < 0)
                    first = i;
            } else {
                flush(i - 1);
            }
        }
        flush(n - 1);
    }

private:
    PicGrid* grid_;
    BoardView* view_;
};

PicGrid::PicGrid(BoardView* view, const QString& container, QSize icon, const QString& empty_text,
                 bool click_adds_)
    : click_adds(click_adds_), container_(container), empty_text_(empty_text), view_(view),
      rows_(new PicRows(this, view))
{
    setModel(rows_);
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setIconSize(icon);
    setGridSize(QSize(icon.width() + 16, icon.height() + 38));
    setWordWrap(true);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(tr("Pictures"));
    click_timer_.setSingleShot(true);
    connect(this, &QAbstractItemView::clicked, this, &PicGrid::_clicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &PicGrid::_double);
    connect(&click_timer_, &QTimer::timeout, this, &PicGrid::_click_fire);
    connect(this, &QWidget::customContextMenuRequested, this, &PicGrid::_menu);
}

void PicGrid::refresh()
{
    const Board* board = view_->shown_board();
    Json list;
    Json registry;
    if (board && !container_.isEmpty()) {
        if (const Json* view = board->container_view(container_)) {
            list = *view;
        } else {
            list = Json::array();
            for (const QString& id : board->container_ids(container_))
                list.push_back(ss(id));
        }
        if (const Json* pictures = board->pictures())
            registry = *pictures;
    }
    const bool empty = !list.is_array() || list.empty();
    const bool shown_empty = !shown_list_.is_array() || shown_list_.empty();
    // The empty text names the open scene: a row that stays empty while
    // another scene opens still has to show the new name.
    if (empty_text_ != shown_empty_) {
        shown_empty_ = empty_text_;
        if (count() == 0 || empty)
            viewport()->update();
    }
    const bool same_pictures = same_storage(registry, shown_registry_) || (empty && shown_empty);
    const bool same_place = filter_ == shown_filter_ && container_ == shown_container_;
    if (same_pictures && same_place && ((empty && shown_empty) || same_storage(list, shown_list_) || list == shown_list_))
        return;
    // Unsorted holds tens of thousands of pictures: when only a stretch of its
    // list changed, only that stretch is looked up and made again.
    if (same_pictures && same_place && filter_.isEmpty() && !empty && !shown_empty && _update_middle(list)) {
        shown_list_ = std::move(list);
        return;
    }

    std::vector<Row> next;
    const QString filter = filter_.toLower();
    if (!empty) {
        const bool known = same_storage(list, rows_->every_list) && same_storage(registry, rows_->every_registry);
        if (!known && filter.isEmpty()) {
            rows_->every = {};
            rows_->every_lower = {};
            rows_->every_list = Json();
            rows_->every_registry = Json();
            next = read_rows(*board, list);
        } else {
            if (!known) {
                // The first search of this list: every row is read once and kept.
                rows_->every = read_rows(*board, list);
                rows_->every_lower.clear();
                rows_->every_lower.reserve(rows_->every.size());
                for (const Row& row : rows_->every)
                    rows_->every_lower.push_back(row.name().toLower());
                rows_->every_list = list;
                rows_->every_registry = registry;
            }
            if (filter.isEmpty()) {
                next = rows_->every;
            } else {
                for (std::size_t i = 0; i < rows_->every.size(); ++i)
                    if (rows_->every_lower[i].contains(filter))
                        next.push_back(rows_->every[i]);
            }
        }
    }

    // Rows that stay keep their selection on their own; rows that come back in
    // a new place (a reorder) are selected again by id.
    const QStringList before = selected_ids();
    rows_->update_to(std::move(next));
    _select_again(before, 0, rows_->rows.size());
    shown_list_ = std::move(list);
    shown_filter_ = filter_;
    shown_container_ = container_;
    shown_registry_ = std::move(registry);
}

bool PicGrid::_update_middle(const Json& list)
{
    const Json& old = std::as_const(shown_list_);
    const std::size_t old_n = old.size();
    const std::size_t new_n = list.size();
    // Each row stands for the id at its place only when every id had a row.
    if (rows_->rows.size() != old_n)
        return false;
    const auto same = [](const Json& a, const Json& b) {
        return a.is_string() && b.is_string() && a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    };
    std::size_t head = 0;
    while (head < old_n && head < new_n && same(old[head], list[head]))
        ++head;
    std::size_t tail = 0;
    while (tail < old_n - head && tail < new_n - head && same(old[old_n - 1 - tail], list[new_n - 1 - tail]))
        ++tail;
    const Board* board = view_->shown_board();
    std::vector<Row> middle;
    middle.reserve(new_n - tail - head);
    for (std::size_t i = head; i < new_n - tail; ++i) {
        std::optional<Row> row = row_of(*board, list[i]);
        if (!row)
            return false;
        middle.push_back(std::move(*row));
    }
    const QStringList before = selected_ids();
    rows_->replace(head, old_n - tail, std::move(middle));
    // Rows that stay keep their selection; rows made again are selected by id.
    _select_again(before, head, new_n - tail);
    return true;
}

void PicGrid::_select_again(const QStringList& ids, std::size_t from, std::size_t to)
{
    if (ids.isEmpty())
        return;
    std::unordered_set<std::string> selected;
    for (const QString& id : ids)
        selected.insert(ss(id));
    QItemSelection again;
    for (std::size_t i = from; i < to; ++i) {
        const Json& id = rows_->rows[i].id;
        const QModelIndex index = rows_->index(static_cast<int>(i));
        if (selected.count(id.get_ref<const std::string&>()) && !selectionModel()->isSelected(index))
            again.select(index, index);
    }
    if (!again.isEmpty())
        selectionModel()->select(again, QItemSelectionModel::Select);
}

QStringList PicGrid::selected_ids() const
{
    QModelIndexList chosen = selectionModel()->selectedIndexes();
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList out;
    out.reserve(chosen.size());
    for (const QModelIndex& index : chosen)
        out << index.data(PID).toString();
    return out;
}

int PicGrid::count() const
{
    return rows_->rowCount();
}

void PicGrid::update_icons(const QSet<QString>& paths)
{
    if (!paths.isEmpty())
        rows_->icons_changed(paths);
}

void PicGrid::show_container(const QString& container, const QString& empty_text)
{
    container_ = container;
    empty_text_ = empty_text;
    refresh();
}

void PicGrid::set_filter(const QString& text)
{
    filter_ = text;
    refresh();
}

void PicGrid::retire()
{
    container_.clear();
    click_timer_.stop();
    pending_.clear();
    hide();
    deleteLater();
}

void PicGrid::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (count() == 0)
        paint_empty_text(viewport(), empty_text_);
    if (drop_mark_ < 0)
        return;
    // Where the drop will land: a bar in front of the picture under the cursor,
    // after the last picture over empty space, a frame round an empty grid.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor cyan{QLatin1String(CYAN)};
    if (count() == 0) {
        painter.setPen(QPen(cyan, 2));
        painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(2, 2, -2, -2), 6, 6);
    } else {
        const bool at_end = drop_mark_ >= count();
        const QRect cell = visualRect(rows_->index(at_end ? count() - 1 : drop_mark_));
        const int x = at_end ? cell.right() - 1 : cell.left() + 1;
        painter.fillRect(QRect(x - 1, cell.top() + 2, 3, cell.height() - 4), cyan);
    }
    painter.end();
}

void PicGrid::startDrag(Qt::DropActions)
{
    const QStringList ids = selected_ids();
    if (ids.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(view_->make_mime(container_, ids));
    QModelIndexList chosen = selectionModel()->selectedIndexes();
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QPixmap icon = chosen.first().data(Qt::DecorationRole).value<QIcon>().pixmap(iconSize());
    if (!icon.isNull()) {
        drag->setPixmap(icon.scaled(110, 110, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setHotSpot(QPoint(24, 24));
    }
    // Copy only: a file manager never moves the user's file. A move inside the
    // program is made by the drop target.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

int PicGrid::_drop_row(const QPoint& pos) const
{
    const QModelIndex under = indexAt(pos);
    return under.isValid() ? under.row() : count();
}

void PicGrid::_set_drop_mark(int row)
{
    if (row == drop_mark_)
        return;
    drop_mark_ = row;
    viewport()->update();
}

void PicGrid::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void PicGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (!container_.isEmpty() && view_->can_accept(event->mimeData())) {
        const QPoint pos = event->position().toPoint();
        _set_drop_mark(_drop_row(pos));
        // Held near an edge, the grid scrolls, so that a place far down a
        // long container_ can be reached in the same drag.
        if (near_edge(this, pos))
            startAutoScroll();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        _set_drop_mark(-1);
        event->ignore();
    }
}

void PicGrid::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    _set_drop_mark(-1);
    event->accept();
}

void PicGrid::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    _set_drop_mark(-1);
    if (container_.isEmpty() || !view_->can_accept(event->mimeData())) {
        event->ignore();
        return;
    }
    const QModelIndex under = indexAt(event->position().toPoint());
    const QString before = under.isValid() ? under.data(PID).toString() : QString();
    emit dropped(event->mimeData(), container_, before, event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PicGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex at = currentIndex();
    // Enter or Space on a picture views it, as a double click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && event->modifiers() == Qt::NoModifier && at.isValid()) {
        _double(at);
        event->accept();
        return;
    }
    // Shift+F10 opens the picture's menu at the picture, as the menu key
    // does on its own (the platform turns that key into a menu event).
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint pos = at.isValid() ? visualRect(at).center() : QPoint(8, 8);
        _menu(pos);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !container_.isEmpty()) {
        const QStringList ids = selected_ids();
        if (!ids.isEmpty()) {
            emit remove_asked(container_, ids);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void PicGrid::_clicked(const QModelIndex& index)
{
    if (!click_adds || !index.isValid())
        return;
    if (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        return;
    pending_ = index.data(PID).toString();
    click_timer_.start(QApplication::doubleClickInterval());
}

void PicGrid::_click_fire()
{
    const QString pid = std::exchange(pending_, QString());
    if (!pid.isEmpty() && !container_.isEmpty())
        emit add_asked(container_, pid);
}

void PicGrid::_double(const QModelIndex& index)
{
    click_timer_.stop();
    pending_.clear();
    if (index.isValid() && !container_.isEmpty())
        emit view_asked(container_, index.data(PID).toString());
}

QMenu* PicGrid::menu_for(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    const QModelIndex under = indexAt(pos);
    if (!under.isValid()) {
        emit menu_asked(menu, container_, QString(), {});
        return menu;
    }
    if (!selectionModel()->isSelected(under)) {
        selectionModel()->select(under, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
    }
    emit menu_asked(menu, container_, under.data(PID).toString(), selected_ids());
    return menu;
}

void PicGrid::_menu(const QPoint& pos)
{
    QMenu* menu = menu_for(pos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(pos));
}

bool near_edge(const QAbstractItemView* view, const QPoint& pos)
{
    const int margin = view->autoScrollMargin();
    return view->hasAutoScroll() && !view->viewport()->rect().adjusted(margin, margin, -margin, -margin).contains(pos);
}

void paint_empty_text(QWidget* viewport, const QString& text)
{
    if (text.isEmpty())
        return;
    QPainter painter(viewport);
    painter.setPen(QColor(QLatin1String(MUTED)));
    painter.drawText(viewport->rect().adjusted(16, 10, -16, -10), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.end();
}
