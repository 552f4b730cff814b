#include "widgets/scenetree.h"

#include "theme.h"
#include "widgets/picgrid.h"
#include "model/board.h"
#include "model/container.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>


namespace {

// Draws an entry's icon from its picture path when the entry is painted, so
// that a tree of thousands of scenes loads and scales only what is on screen.
class IconByPath : public QStyledItemDelegate
{
public:
    IconByPath(SceneTree* tree, BoardView* view) : QStyledItemDelegate(tree), tree_(tree), view_(view) {}

protected:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style sheet's item rule paints over an item's own background, so
        // the drop highlight is laid under the item here, and the hover and
        // selection looks (which would cover it) are left out while it shows.
        const QBrush mark = index.data(Qt::BackgroundRole).value<QBrush>();
        if (mark.style() == Qt::NoBrush || mark.color().alpha() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(QLatin1String(CYAN)), 1));
        painter->setBrush(mark);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->restore();
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_MouseOver | QStyle::State_Selected);
        QStyledItemDelegate::paint(painter, plain, index);
    }

    // Measuring a row needs only the icon's size: asking for the icon itself
    // there would load the thumbnail of every scene, shown or not.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        measuring_ = true;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        measuring_ = false;
        return size;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = measuring_ ? QIcon() : view_->icon_for(index.data(PATH).toString(), tree_->iconSize(),
                                                                  tree_->devicePixelRatioF());
        option->decorationSize = tree_->iconSize();
    }

private:
    SceneTree* tree_;
    BoardView* view_;
    mutable bool measuring_ = false;
};

// An entry of the list. Its tooltip counts the scene's pictures, which looks
// at every row of the scene: it is worded when it is shown, from the board as
// it is then, rather than for each of thousands of entries as the list is made.
class SceneItem : public QTreeWidgetItem
{
public:
    explicit SceneItem(BoardView* view) : view_(view) {}

    QVariant data(int column, int role) const override
    {
        if (role != Qt::ToolTipRole || column != 0)
            return QTreeWidgetItem::data(column, role);
        const Board* board = view_->shown_board();
        const SceneLocation where = board ? board->locate(QTreeWidgetItem::data(0, PID).toString()) : SceneLocation{};
        if (!where)
            return {};
        const Json* main = main_of(*where.scene);
        return SceneTree::tr("%1\n%2 picture(s)%3")
            .arg(Board::name_at(*where.scene, where.path, true))
            .arg(board->count_of(*where.scene))
            .arg(main && main->is_string() ? QString() : SceneTree::tr(", no main picture yet"));
    }

private:
    BoardView* view_;
};

} // namespace

SceneTree::SceneTree(BoardView* view) : view_(view)
{
    setItemDelegate(new IconByPath(this, view));
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(64, 36));
    // Every entry has an icon of the same size, so one row's height serves all
    // and the view never measures thousands of rows.
    setUniformRowHeights(true);
    setIndentation(16);
    setAnimated(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setExpandsOnDoubleClick(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(tr("Scenes"));
    connect(this, &QWidget::customContextMenuRequested, this, &SceneTree::_menu);
    connect(this, &QTreeWidget::currentItemChanged, this, &SceneTree::_current_changed);
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { emit collapsed_changed(item->data(0, PID).toString(), false); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { emit collapsed_changed(item->data(0, PID).toString(), true); });
}

void SceneTree::refresh()
{
    const Board* board = view_->shown_board();
    const Json* scenes = board ? board->scenes() : nullptr;
    const Json* registry = board ? board->pictures() : nullptr;
    if (built_ && scenes && registry && same_storage(*registry, built_registry_) && *scenes == built_scenes_) {
        const QString open = view_->open_scene_id();
        if (currentItem() && currentItem()->data(0, PID).toString() == open)
            return;
        QTreeWidgetItem* item = item_for(open);
        if (item && item != currentItem()) {
            const QSignalBlocker block(this);
            setCurrentItem(item);
        }
        return;
    }
    _update();
}

void SceneTree::rebuild()
{
    {
        const QSignalBlocker block(this);
        drop_item_ = nullptr;
        clear();
    }
    built_ = false;
    _update();
}

QTreeWidgetItem* SceneTree::_make(const Json& scene, QList<int>& path) const
{
    const Board& board = *view_->shown_board();
    const QString sid = id_of(scene);
    const Json* main = main_of(scene);
    const bool has_main = main && main->is_string();
    auto* item = new SceneItem(view_);
    item->setText(0, Board::name_at(scene, path));
    item->setData(0, PID, sid);
    item->setData(0, PATH, has_main ? board.pic_path(qs(*main)) : QString());
    if (const Json* children = children_of(scene); children && children->is_array()) {
        for (std::size_t j = 0; j < children->size(); ++j) {
            if (!(*children)[j].is_object())
                continue;
            path.append(static_cast<int>(j));
            item->addChild(_make((*children)[j], path));
            path.removeLast();
        }
    }
    return item;
}

void SceneTree::_update()
{
    const QSignalBlocker block(this);
    _set_drop_item(nullptr);
    const Board* board = view_->shown_board();
    const Json* scenes = board ? board->scenes() : nullptr;
    const Json* registry = board ? board->pictures() : nullptr;
    if (!scenes || !scenes->is_array()) {
        clear();
        built_ = false;
        return;
    }
    // A numbered scene whose record is the very one the tree was built from,
    // at the same place, with the same pictures registry, shows exactly what
    // its entries show: those entries are kept as they are. Only the others
    // are made again, so adding a scene makes one branch, not thousands.
    const bool same_pictures = built_ && registry && same_storage(*registry, built_registry_);
    std::vector<std::size_t> places;
    int k = 0;
    for (std::size_t i = 0; i < scenes->size(); ++i) {
        const Json& scene = (*scenes)[i];
        if (!scene.is_object())
            continue;
        QTreeWidgetItem* old = k < topLevelItemCount() ? topLevelItem(k) : nullptr;
        const bool keep = old && same_pictures && static_cast<std::size_t>(k) < built_places_.size()
                          && built_places_[static_cast<std::size_t>(k)] == i && i < built_scenes_.size()
                          && same_storage(scene, built_scenes_[i])
                          && old->data(0, PID).toString() == id_of(scene);
        if (!keep) {
            QList<int> path{static_cast<int>(i)};
            QTreeWidgetItem* fresh = _make(scene, path);
            if (old)
                delete takeTopLevelItem(k);
            insertTopLevelItem(k, fresh);
            // Expanded once in the tree, deepest first, as the user left them.
            std::vector<QTreeWidgetItem*> branch{fresh};
            for (std::size_t b = 0; b < branch.size(); ++b)
                for (int c = 0; c < branch[b]->childCount(); ++c)
                    branch.push_back(branch[b]->child(c));
            for (auto it = branch.rbegin(); it != branch.rend(); ++it)
                (*it)->setExpanded(!view_->is_collapsed((*it)->data(0, PID).toString()));
        }
        places.push_back(i);
        ++k;
    }
    while (topLevelItemCount() > k)
        delete takeTopLevelItem(k);
    // Scene records are objects, so this copy shares their storage: comparing
    // it with the board later costs one look per numbered scene.
    built_scenes_ = *scenes;
    built_registry_ = registry ? *registry : Json();
    built_places_ = std::move(places);
    built_ = true;
    if (QTreeWidgetItem* current = item_for(view_->open_scene_id()); current && current != currentItem())
        setCurrentItem(current);
}

QTreeWidgetItem* SceneTree::item_for(const QString& sid) const
{
    for (QTreeWidgetItemIterator it(const_cast<SceneTree*>(this)); *it; ++it)
        if ((*it)->data(0, PID).toString() == sid)
            return *it;
    return nullptr;
}

void SceneTree::update_icons(const QSet<QString>& paths)
{
    // Icons are drawn from their paths when painted: a repaint shows the new ones.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const QString path = (*it)->data(0, PATH).toString();
        if (!path.isEmpty() && paths.contains(path)) {
            viewport()->update();
            return;
        }
    }
}

void SceneTree::_set_drop_item(QTreeWidgetItem* item)
{
    if (item == drop_item_)
        return;
    if (drop_item_)
        drop_item_->setBackground(0, QColor(0, 0, 0, 0));
    drop_item_ = item;
    if (drop_item_)
        drop_item_->setBackground(0, QColor(QStringLiteral("#1d3a4a")));
}

void SceneTree::_current_changed(QTreeWidgetItem* item, QTreeWidgetItem*)
{
    if (item)
        emit scene_activated(item->data(0, PID).toString());
}

QMenu* SceneTree::menu_for(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    QTreeWidgetItem* item = itemAt(pos);
    if (item)
        setCurrentItem(item);
    emit menu_asked(menu, item ? item->data(0, PID).toString() : QString());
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
    QTreeWidgetItem* item = itemAt(pos);
    _set_drop_item(item);
    // Held near the top or bottom, the list scrolls to the scenes out of view.
    if (view_->can_accept(event->mimeData()) && near_edge(this, pos))
        startAutoScroll();
    if (item && view_->can_accept(event->mimeData())) {
        if (item->childCount() > 0 && !item->isExpanded())
            item->setExpanded(true);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SceneTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    stopAutoScroll();
    _set_drop_item(nullptr);
    event->accept();
}

void SceneTree::dropEvent(QDropEvent* event)
{
    stopAutoScroll();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    _set_drop_item(nullptr);
    if (!item) {
        event->ignore();
        return;
    }
    emit dropped(event->mimeData(), Container::automatic(item->data(0, PID).toString()), QString(),
                 event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
