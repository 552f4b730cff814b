#include "widgets/scenetree.h"

#include "theme.h"
#include "widgets/picgrid.h"
#include "model/board.h"
#include "model/container.h"
#include "model/shared_ends.h"
#include "model/timing.h"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// How far each level of parts is set in, and the width of the arrow that
// folds a branch.
constexpr int INDENT = 16;
// Room between an entry's duration and its right edge.
constexpr int DURATION_MARGIN = 8;

} // namespace

struct SceneRow
{
    QString sid;
    int depth = 0;
    SceneTree::Fold fold = SceneTree::NO_PARTS;

    friend bool operator==(const SceneRow& a, const SceneRow& b)
    {
        return a.depth == b.depth && a.fold == b.fold && a.sid == b.sid;
    }
};

// The entries shown, one row each. What a row says is read from the board
// when it is asked for, which is when the row is painted.
class SceneRows : public QAbstractListModel
{
public:
    SceneRows(BoardView* view, QObject* parent) : QAbstractListModel(parent), view_(view) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        QModelRoleData one(role);
        multiData(index, QModelRoleDataSpan(one));
        return one.data();
    }

    // A painted row asks for several roles at once: the scene is found once.
    void multiData(const QModelIndex& index, QModelRoleDataSpan roles) const override
    {
        for (QModelRoleData& role : roles)
            role.clearData();
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return;
        const SceneRow& row = rows_[static_cast<std::size_t>(index.row())];
        const Board* board = view_->shown_board();
        SceneLocation where;
        bool looked = false;
        const auto scene = [&]() -> const SceneLocation& {
            if (!looked && board)
                where = board->locate(row.sid);
            looked = true;
            return where;
        };
        for (QModelRoleData& role : roles) {
            switch (role.role()) {
            case PID:
                role.setData(row.sid);
                break;
            case SceneTree::DEPTH:
                role.setData(row.depth);
                break;
            case SceneTree::FOLD:
                role.setData(static_cast<int>(row.fold));
                break;
            case SceneTree::DURATION:
                role.setData(view_->duration_text(row.sid));
                break;
            case SceneTree::SOUND_END:
                role.setData(view_->sound_ends_in(row.sid));
                break;
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                if (scene())
                    role.setData(Board::name_at(*where.scene, where.path));
                break;
            case PATH:
                if (scene()) {
                    const Json* main = main_of(*where.scene);
                    role.setData(main && main->is_string() ? board->pic_path(qs(*main)) : QString());
                }
                break;
            case Qt::ToolTipRole:
                // Counting the pictures looks at every row of the scene: it is
                // done for the one entry whose tooltip shows.
                if (scene()) {
                    const Json* main = main_of(*where.scene);
                    QString tip = SceneTree::tr("%1\n%2 picture(s)%3")
                                      .arg(Board::name_at(*where.scene, where.path, true))
                                      .arg(board->count_of(*where.scene))
                                      .arg(main && main->is_string() ? QString()
                                                                     : SceneTree::tr(", no main picture yet"));
                    if (view_->sound_ends_in(row.sid))
                        tip += QLatin1Char('\n') + SceneTree::tr("The sound track ends during this shot.");
                    role.setData(tip);
                }
                break;
            case Qt::BackgroundRole:
                if (index.row() == drop_row_)
                    role.setData(QColor(QStringLiteral("#1d3a4a")));
                break;
            default:
                break;
            }
        }
    }

    const SceneRow& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
    const std::vector<SceneRow>& rows() const { return rows_; }

    int row_of(const QString& sid) const
    {
        if (sid.isEmpty())
            return -1;
        for (std::size_t r = 0; r < rows_.size(); ++r)
            if (rows_[r].sid == sid)
                return static_cast<int>(r);
        return -1;
    }

    // Takes the new entries, telling the view only about the stretch that
    // differs: a new scene inserts its rows, a folded branch removes its parts.
    void replace(std::vector<SceneRow> rows)
    {
        // The mark of a drag follows its scene to wherever its row goes.
        const QString marked = drop_sid();
        const std::size_t old_size = rows_.size();
        const std::size_t new_size = rows.size();
        std::size_t same_front = 0;
        while (same_front < old_size && same_front < new_size && rows_[same_front] == rows[same_front])
            ++same_front;
        std::size_t same_back = 0;
        while (same_back < old_size - same_front && same_back < new_size - same_front
               && rows_[old_size - 1 - same_back] == rows[new_size - 1 - same_back])
            ++same_back;
        const auto at = [](std::size_t n) { return static_cast<std::ptrdiff_t>(n); };
        if (old_size - same_front - same_back > 0) {
            beginRemoveRows({}, static_cast<int>(same_front), static_cast<int>(old_size - same_back - 1));
            rows_.erase(rows_.begin() + at(same_front), rows_.begin() + at(old_size - same_back));
            endRemoveRows();
        }
        if (new_size - same_front - same_back > 0) {
            beginInsertRows({}, static_cast<int>(same_front), static_cast<int>(new_size - same_back - 1));
            rows_.insert(rows_.begin() + at(same_front), std::make_move_iterator(rows.begin() + at(same_front)),
                         std::make_move_iterator(rows.begin() + at(new_size - same_back)));
            endInsertRows();
        }
        drop_row_ = marked.isEmpty() ? -1 : row_of(marked);
        // Numbers, titles and icons of the rows that stayed can have changed
        // too; they are read again when painted, so one signal covers them.
        if (!rows_.empty())
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
    }

    QString drop_sid() const { return drop_row_ < 0 ? QString() : rows_[static_cast<std::size_t>(drop_row_)].sid; }

    // Marks the row a drag is over (-1 for none).
    void set_drop_row(int row)
    {
        if (row == drop_row_)
            return;
        const int before = drop_row_;
        drop_row_ = row;
        for (const int changed : {before, row})
            if (changed >= 0)
                emit dataChanged(index(changed), index(changed), {Qt::BackgroundRole});
    }

private:
    BoardView* view_;
    std::vector<SceneRow> rows_;
    int drop_row_ = -1;
};

namespace {

// Draws an entry set in by its depth, with the arrow of its branch, and its
// icon from its picture path when it is painted, so that a list of thousands
// of scenes loads and scales only what is on screen.
class SceneEntry : public QStyledItemDelegate
{
public:
    SceneEntry(SceneTree* tree, BoardView* view) : QStyledItemDelegate(tree), tree_(tree), view_(view) {}

protected:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int depth = index.data(SceneTree::DEPTH).toInt();
        const int fold = index.data(SceneTree::FOLD).toInt();
        if (fold != SceneTree::NO_PARTS) {
            // The branch's arrow: down while its parts show, right when folded.
            const QRectF box(option.rect.left() + depth * INDENT, option.rect.top(), INDENT, option.rect.height());
            const QPointF c = box.center();
            const bool open = fold == SceneTree::PARTS_SHOWN;
            const QPolygonF arrow = open ? QPolygonF{{c.x() - 4, c.y() - 2}, {c.x() + 4, c.y() - 2}, {c.x(), c.y() + 3}}
                                         : QPolygonF{{c.x() - 2, c.y() - 4}, {c.x() - 2, c.y() + 4}, {c.x() + 3, c.y()}};
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(QLatin1String(option.state & QStyle::State_MouseOver ? TEXT : MUTED)));
            painter->drawPolygon(arrow);
            painter->restore();
        }
        QStyleOptionViewItem entry(option);
        entry.rect.setLeft(option.rect.left() + (depth + 1) * INDENT);

        // The style sheet's item rule paints over an item's own background, so
        // the drop highlight is laid under the item here, and the hover and
        // selection looks (which would cover it) are left out while it shows.
        const QBrush mark = index.data(Qt::BackgroundRole).value<QBrush>();
        if (mark.style() != Qt::NoBrush && mark.color().alpha() != 0) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(QColor(QLatin1String(CYAN)), 1));
            painter->setBrush(mark);
            painter->drawRoundedRect(QRectF(entry.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->restore();
            entry.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected);
        }
        QStyledItemDelegate::paint(painter, entry, index);
        // The duration at the right; the text before it was shortened to
        // leave it room (initStyleOption).
        if (const QString duration = index.data(SceneTree::DURATION).toString(); !duration.isEmpty()) {
            painter->save();
            painter->setPen(QColor(QLatin1String(MUTED)));
            painter->drawText(entry.rect.adjusted(0, 0, -DURATION_MARGIN, 0), Qt::AlignRight | Qt::AlignVCenter, duration);
            painter->restore();
        }
        // The sound track ends in this shot: a gold rule under it.
        if (index.data(SceneTree::SOUND_END).toBool())
            painter->fillRect(QRect(entry.rect.left(), entry.rect.bottom() - 1, entry.rect.width(), 2),
                              QColor(QLatin1String(GOLD)));
    }

    // Measuring a row needs only the icon's size: asking for the icon itself
    // there would load a thumbnail for nothing. Entries are as wide as the
    // list, whatever their text, which is shortened to fit it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        measuring_ = true;
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        measuring_ = false;
        size.setWidth((index.data(SceneTree::DEPTH).toInt() + 1) * INDENT + tree_->iconSize().width());
        return size;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = measuring_ ? QIcon() : view_->icon_for(index.data(PATH).toString(), tree_->iconSize(),
                                                                  tree_->devicePixelRatioF());
        option->decorationSize = tree_->iconSize();
        if (measuring_)
            return;
        if (const QString duration = index.data(SceneTree::DURATION).toString(); !duration.isEmpty()) {
            const int room = option->rect.width() - option->decorationSize.width() - 24
                             - option->fontMetrics.horizontalAdvance(duration) - 2 * DURATION_MARGIN;
            option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, std::max(0, room));
        }
    }

private:
    SceneTree* tree_;
    BoardView* view_;
    mutable bool measuring_ = false;
};

} // namespace

SceneTree::SceneTree(BoardView* view) : view_(view), rows_(new SceneRows(view, this))
{
    setObjectName(QStringLiteral("sceneList"));
    setModel(rows_);
    setItemDelegate(new SceneEntry(this, view));
    setIconSize(QSize(64, 36));
    // Every entry has an icon of the same size, so one row's height serves all
    // and the view never measures thousands of rows.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(tr("Scenes"));
    connect(this, &QWidget::customContextMenuRequested, this, &SceneTree::_menu);
}

void SceneTree::refresh()
{
    const Board* board = view_->shown_board();
    const Json* scenes = board ? board->scenes() : nullptr;
    if (scenes && same_storage(*scenes, built_scenes_)) {
        // Same scenes: only pictures can have changed, and icons are read
        // when painted.
        viewport()->update();
        _follow_open_scene();
        return;
    }
    _update(true);
}

void SceneTree::rebuild()
{
    _update(false);
}

void SceneTree::_append(const Json& scene, int depth, std::vector<SceneRow>& rows) const
{
    const QString sid = id_of(scene);
    const Fold fold = !has_parts(scene) ? NO_PARTS : view_->is_collapsed(sid) ? FOLDED : PARTS_SHOWN;
    rows.push_back(SceneRow{sid, depth, fold});
    if (fold != PARTS_SHOWN)
        return;
    for (const Json& child : *children_of(scene))
        if (child.is_object())
            _append(child, depth + 1, rows);
}

void SceneTree::_update(bool reuse)
{
    const bool was_updating = updating_;
    updating_ = true;
    const Board* board = view_->shown_board();
    const Json* scenes = board ? board->scenes() : nullptr;
    std::vector<SceneRow> rows;
    std::vector<Range> ranges;
    if (scenes && scenes->is_array()) {
        // A numbered scene whose record is the very one the entries were made
        // from shows exactly what those entries show: they are copied, and only
        // the others are made again. Records that kept their storage at the
        // front and at the back of the list are matched, which covers a scene
        // added, deleted or moved.
        const std::size_t count = scenes->size();
        const std::size_t built = reuse ? built_scenes_.size() : 0;
        const auto [front, back] = reuse ? shared_ends(*scenes, built_scenes_) : SharedEnds{};
        const auto& old = rows_->rows();
        rows.reserve(old.size() + 8);
        ranges.reserve(count);
        const auto copy = [&](std::size_t from_record) {
            const Range was = built_ranges_[from_record];
            const std::size_t start = rows.size();
            rows.insert(rows.end(), old.begin() + static_cast<std::ptrdiff_t>(was.from),
                        old.begin() + static_cast<std::ptrdiff_t>(was.to));
            ranges.push_back({start, rows.size()});
        };
        for (std::size_t i = 0; i < front; ++i)
            copy(i);
        for (std::size_t i = front; i < count - back; ++i) {
            const std::size_t start = rows.size();
            if ((*scenes)[i].is_object())
                _append((*scenes)[i], 0, rows);
            ranges.push_back({start, rows.size()});
        }
        for (std::size_t i = built - back; i < built; ++i)
            copy(i);
        built_scenes_ = *scenes;
    } else {
        built_scenes_ = Json();
    }
    rows_->replace(std::move(rows));
    built_ranges_ = std::move(ranges);
    _follow_open_scene();
    updating_ = was_updating;
}

void SceneTree::_follow_open_scene()
{
    const bool was_updating = updating_;
    updating_ = true;
    const int r = rows_->row_of(view_->open_scene_id());
    if (r < 0) {
        // The open scene is folded away: no other entry may look open.
        if (currentIndex().isValid() || selectionModel()->hasSelection()) {
            selectionModel()->clear();
            setCurrentIndex(QModelIndex());
        }
    } else if (currentIndex().row() != r || !selectionModel()->isSelected(currentIndex())) {
        setCurrentIndex(rows_->index(r));
    }
    updating_ = was_updating;
}

QModelIndex SceneTree::index_for(const QString& sid) const
{
    const int r = rows_->row_of(sid);
    return r < 0 ? QModelIndex() : rows_->index(r);
}

QString SceneTree::current_id() const
{
    return currentIndex().isValid() ? rows_->row(currentIndex().row()).sid : QString();
}

void SceneTree::set_folded(const QString& sid, bool folded)
{
    const QModelIndex index = index_for(sid);
    if (!index.isValid() || rows_->row(index.row()).fold == NO_PARTS
        || (rows_->row(index.row()).fold == FOLDED) == folded)
        return;
    emit collapsed_changed(sid, folded);
    _update(false);
}

bool SceneTree::reveal(const QString& sid)
{
    const Board* board = view_->shown_board();
    SceneLocation where = board ? board->locate(sid) : SceneLocation{};
    if (!where)
        return false;
    bool unfolded = false;
    while (where.parent) {
        const QString above = id_of(*where.parent);
        if (view_->is_collapsed(above)) {
            emit collapsed_changed(above, false);
            unfolded = true;
        }
        where = board->locate(above);
    }
    if (unfolded)
        _update(false);
    const QModelIndex index = index_for(sid);
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void SceneTree::reword()
{
    viewport()->update();
}

void SceneTree::update_icons(const QSet<QString>& paths)
{
    // Icons are drawn from their paths when painted: a repaint shows the new
    // ones, and only the entries on screen are looked at.
    const QRect shown = viewport()->rect();
    for (QModelIndex index = indexAt(QPoint(shown.left() + 1, shown.top() + 1)); index.isValid();
         index = index.siblingAtRow(index.row() + 1)) {
        if (visualRect(index).top() > shown.bottom())
            break;
        if (const QString path = index.data(PATH).toString(); !path.isEmpty() && paths.contains(path)) {
            viewport()->update();
            return;
        }
    }
}

QString SceneTree::drop_target() const
{
    return rows_->drop_sid();
}

QRect SceneTree::_arrow_rect(const QModelIndex& index) const
{
    if (!index.isValid() || rows_->row(index.row()).fold == NO_PARTS)
        return {};
    const QRect rect = visualRect(index);
    return {rect.left() + rows_->row(index.row()).depth * INDENT, rect.top(), INDENT, rect.height()};
}

void SceneTree::_toggle(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const SceneRow& row = rows_->row(index.row());
    if (row.fold != NO_PARTS)
        set_folded(row.sid, row.fold == PARTS_SHOWN);
}

void SceneTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (!updating_ && current.isValid())
        emit scene_activated(rows_->row(current.row()).sid);
}

void SceneTree::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && _arrow_rect(index).contains(event->position().toPoint())) {
        _toggle(index);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void SceneTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (_arrow_rect(index).contains(event->position().toPoint())) {
        // A quick second click on the arrow folds back what the first opened.
        _toggle(index);
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        _toggle(index);
}

void SceneTree::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_F5) && event->modifiers() == Qt::NoModifier) {
        emit play_asked();
        event->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid() || (event->modifiers() & ~Qt::KeypadModifier).toInt() != 0) {
        QListView::keyPressEvent(event);
        return;
    }
    const SceneRow row = rows_->row(current.row());
    switch (event->key()) {
    case Qt::Key_Left:
        // As in any tree: fold an open branch, otherwise go up to the parent.
        if (row.fold == PARTS_SHOWN) {
            set_folded(row.sid, true);
        } else if (row.depth > 0) {
            int r = current.row() - 1;
            while (r > 0 && rows_->row(r).depth >= row.depth)
                --r;
            setCurrentIndex(rows_->index(r));
        }
        event->accept();
        return;
    case Qt::Key_Right:
        if (row.fold == FOLDED)
            set_folded(row.sid, false);
        else if (row.fold == PARTS_SHOWN)
            setCurrentIndex(rows_->index(current.row() + 1));
        event->accept();
        return;
    case Qt::Key_Plus:
        set_folded(row.sid, false);
        event->accept();
        return;
    case Qt::Key_Minus:
        set_folded(row.sid, true);
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

QMenu* SceneTree::menu_for(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    const QModelIndex index = indexAt(pos);
    if (index.isValid())
        setCurrentIndex(index);
    emit menu_asked(menu, index.isValid() ? rows_->row(index.row()).sid : QString());
    return menu;
}

void SceneTree::_menu(const QPoint& pos)
{
    QMenu* menu = menu_for(pos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(pos));
}

void SceneTree::dragEnterEvent(QDragEnterEvent* event)
{
    accept_if_usable(view_, event);
}

void SceneTree::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const bool usable = view_->can_accept(event->mimeData());
    rows_->set_drop_row(index.isValid() ? index.row() : -1);
    // Held near the top or bottom, the list scrolls to the scenes out of view.
    if (usable && near_edge(this, pos))
        startAutoScroll();
    if (index.isValid() && usable) {
        // A folded branch held under a drag opens, so its parts can be reached.
        if (rows_->row(index.row()).fold == FOLDED)
            set_folded(rows_->row(index.row()).sid, false);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SceneTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    rows_->set_drop_row(-1);
    event->accept();
}

void SceneTree::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    const QModelIndex index = indexAt(event->position().toPoint());
    rows_->set_drop_row(-1);
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    emit dropped(event->mimeData(), Container::automatic(rows_->row(index.row()).sid), QString(),
                 event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
