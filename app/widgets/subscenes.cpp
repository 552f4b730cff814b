/*
 * Shows sub-scenes as places to open and to drop pictures on: a strip of cards for the parts of
 * one scene, and a checkable button that stands for a single scene. The strip is refilled from the
 * board as a whole, and each card carries its scene's id and picture path as item data, which the
 * click, drop and icon code reads back later. Neither widget edits the board; what the user asked
 * for leaves as signals. While a drag is over them both keep a mark, which their paint code draws
 * on top of the normal look.
 */
#include "widgets/subscenes.h"

#include "theme.h"
#include "widgets/picgrid.h"
#include "model/board.h"
#include "model/container.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <algorithm>


SubsceneStrip::SubsceneStrip(BoardView* view) : view_(view)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setIconSize(QSize(150, 84));
    setGridSize(QSize(166, CELL_HEIGHT));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Comes after setMovement, because Static movement turns drops off on the viewport; in the
    // other order the cards would receive none.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragEnabled(false);
    setAccessibleName(tr("Sub-scene cards"));
    connect(this, &QListWidget::itemClicked, this, &SubsceneStrip::_clicked);
}

void SubsceneStrip::refresh(const QString& sid)
{
    // Forgotten before clear() deletes the cards, as paintEvent would otherwise follow a pointer
    // to a deleted one.
    drop_card_ = nullptr;
    clear();
    // Without a board, an id or a matching scene the strip stays empty, without even the add card.
    // A scene that has no parts still gets that card.
    if (!view_->shown_board() || sid.isEmpty())
        return;
    const Board& board = *view_->shown_board();
    const Json* scene = board.scene(sid);
    if (!scene)
        return;
    if (const Json* children = children_of(*scene); children && children->is_array()) {
        for (const Json& part : *children) {
            // Skipped records get no card, so a card's position need not be its part's index among
            // the children; the id identifies it.
            if (!part.is_object())
                continue;
            const QString id = id_of(part);
            const Json* main = main_of(part);
            const QString path = main && main->is_string() ? board.pic_path(qs(*main)) : QString();
            // Passing the strip as parent appends the card and hands over its ownership.
            auto* card = new QListWidgetItem(view_->icon_for(path, iconSize(), devicePixelRatioF()), board.display_name(id), this);
            card->setData(PID, id);
            card->setData(PATH, path);
            card->setToolTip(tr("%1 - %2 picture(s). Click to open, or drop pictures on it.")
                                 .arg(board.display_name(id, true))
                                 .arg(board.scene_count(id)));
        }
    }
    auto* add = new QListWidgetItem(view_->placeholder(iconSize(), QStringLiteral("add"), devicePixelRatioF()),
                                    tr("+ Add sub-scene"), this);
    add->setData(PID, ADD);
}

// A card stores its icon instead of reading it when painted, so a new picture has to be set on
// each card that shows it. With cards for a, b and a, and a in the set, the first and third are
// renewed.
void SubsceneStrip::update_icons(const QSet<QString>& paths)
{
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* card = item(i);
        const QString path = card->data(PATH).toString();
        if (card->data(PID).toString() != ADD && !path.isEmpty() && paths.contains(path))
            card->setIcon(view_->icon_for(path, iconSize(), devicePixelRatioF()));
    }
}

bool SubsceneStrip::event(QEvent* event)
{
    // The cards hold their icons, made for the screen they were shown on:
    // on a screen of another pixel ratio they are made again for it. (Qt 6.4
    // tells each widget of a window moved to another screen with this event;
    // later versions add DevicePixelRatioChange.)
    if (event->type() == QEvent::ScreenChangeInternal) {
        for (int i = 0; i < count(); ++i) {
            QListWidgetItem* card = item(i);
            if (card->data(PID).toString() == ADD)
                card->setIcon(view_->placeholder(iconSize(), QStringLiteral("add"), devicePixelRatioF()));
            else
                card->setIcon(view_->icon_for(card->data(PATH).toString(), iconSize(), devicePixelRatioF()));
        }
    }
    return QListWidget::event(event);
}

void SubsceneStrip::_clicked(QListWidgetItem* card)
{
    if (!card)
        return;
    // Opening a part refills this strip, so it waits until the click is done
    // with the card.
    const QString sid = card->data(PID).toString();
    // The lambda holds a copy of the id, since the card may be gone when it runs. With the strip
    // as context, the call is dropped if the strip is destroyed first.
    QTimer::singleShot(0, this, [this, sid] {
        if (sid == ADD)
            emit add_part_asked();
        else
            emit scene_activated(sid);
    });
}

void SubsceneStrip::dragEnterEvent(QDragEnterEvent* event)
{
    accept_if_usable(view_, event);
}

void SubsceneStrip::dragMoveEvent(QDragMoveEvent* event)
{
    QListWidgetItem* card = itemAt(event->position().toPoint());
    if (card && card->data(PID).toString() != ADD && view_->can_accept(event->mimeData())) {
        // Selects nothing under NoSelection, but makes the view scroll a partly hidden card into
        // sight.
        setCurrentItem(card);
        _mark(card);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        _mark(nullptr);
        event->ignore();
    }
}

void SubsceneStrip::dragLeaveEvent(QDragLeaveEvent* event)
{
    _mark(nullptr);
    event->accept();
}

void SubsceneStrip::_mark(QListWidgetItem* card)
{
    // Drag moves arrive in quick succession, so a repaint is asked for only when the marked card
    // changes.
    if (card != drop_card_) {
        drop_card_ = card;
        viewport()->update();
    }
}

void SubsceneStrip::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (!drop_card_)
        return;
    // Cards are drawn on the viewport, and visualItemRect uses its coordinates, so the outline
    // stays with its card when the strip scrolls.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QLatin1String(CYAN)), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(visualItemRect(drop_card_)).adjusted(2, 2, -2, -2), 6, 6);
    painter.end();
}

void SubsceneStrip::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the mark has to be taken off here.
    _mark(nullptr);
    QListWidgetItem* card = itemAt(event->position().toPoint());
    if (!card || card->data(PID).toString() == ADD) {
        event->ignore();
        return;
    }
    emit dropped(event->mimeData(), Container::automatic(card->data(PID).toString()), QString(),
                 event->modifiers().testFlag(Qt::ControlModifier));
    // The drag's source is told of a copy in either case; whether Ctrl was held goes only into the
    // signal.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

PartButton::PartButton(BoardView* view, const QString& sid_) : sid(sid_), view_(view)
{
    setCheckable(true);
    setObjectName(QStringLiteral("part"));
    setAcceptDrops(true);
    // The size hint depends on the checked state, so the layout has to be told to ask for it
    // again.
    connect(this, &QToolButton::toggled, this, [this] { updateGeometry(); });
}

QSize PartButton::sizeHint() const
{
    // The style sheet draws the checked button's text bold, and Qt sizes a
    // button by its plain font, so the open scene's label lost its ends.
    QSize size = QToolButton::sizeHint();
    if (!isChecked())
        return size;
    QFont bold = font();
    bold.setBold(true);
    // If the label is 60 pixels wide in plain type and 66 in bold, the button grows by 6. A bold
    // form that is narrower adds nothing.
    const int extra = QFontMetrics(bold).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text());
    size.rwidth() += std::max(0, extra);
    return size;
}

void PartButton::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void PartButton::dragMoveEvent(QDragMoveEvent* event)
{
    accept_if_usable(view_, event);
    // The check leaves its verdict in the event, so the mark shows exactly when the drag was
    // accepted.
    _mark(event->isAccepted());
}

void PartButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    _mark(false);
    QToolButton::dragLeaveEvent(event);
}

void PartButton::_mark(bool on)
{
    if (drop_here_ != on) {
        drop_here_ = on;
        update();
    }
}

bool PartButton::drop_marked() const
{
    return drop_here_;
}

void PartButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!drop_here_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QLatin1String(CYAN)), 2));
    painter.setBrush(QColor(0x1d, 0x3a, 0x4a, 110));
    // Half the height gives fully round ends up to a limit of 13: a button 20 high gets 10, one 40
    // high gets 13.
    const qreal radius = std::min(13.0, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    painter.end();
}

void PartButton::dropEvent(QDropEvent* event)
{
    _mark(false);
    emit dropped(event->mimeData(), Container::automatic(sid), QString(),
                 event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PartButton::contextMenuEvent(QContextMenuEvent* event)
{
    emit menu_asked(sid, event->globalPos());
}
