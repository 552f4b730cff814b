/*
 * Draws the open scene's main picture in a framed box and reports what the user does with it
 * through signals. It keeps only the scene id; pid looks the picture up on the board at each use,
 * so a changed board needs a repaint and no copy to refresh. The mouse handlers share press_, the
 * start of a possible click or drag, which is emptied once either is settled. Drag events share
 * hover_, which paintEvent turns into the frame's colour. Files, menus and drops are left to the
 * listeners.
 */
#include "widgets/mainpicture.h"

#include "theme.h"
#include "thumbs.h"
#include "model/board.h"
#include "model/container.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

MainPicture::MainPicture(BoardView* view) : view_(view)
{
    setAcceptDrops(true);
    setMinimumSize(240, 150);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(tr("Main picture"));
    connect(this, &QWidget::customContextMenuRequested, this, &MainPicture::_menu);
}

void MainPicture::set_scene(const QString& scene_id)
{
    sid = scene_id;
    update();
}

// Empty when there is no board, no scene, or no main picture stored as a string. So a non-empty
// result also means that shown_board is not null, which the callers rely on.
QString MainPicture::pid() const
{
    const Board* board = view_->shown_board();
    if (!board || sid.isEmpty())
        return QString();
    const Json* scene = board->scene(sid);
    const Json* main = scene ? main_of(*scene) : nullptr;
    return main && main->is_string() ? qs(*main) : QString();
}

void MainPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The inset keeps a frame 2 pixels wide inside the widget: in a box 240 wide it runs from 1 to
    // 237.
    const QRect r = rect().adjusted(1, 1, -2, -2);
    const QString main = pid();
    // A drag over the box outranks the keyboard focus, which is gold as on
    // every other control.
    const bool focused = hasFocus() && !hover_;
    // First match wins: a drag, then focus, then a filled box, then an empty one. Only an empty
    // box with neither drag nor focus gets the dashed line.
    const QColor pen{QLatin1String(hover_ ? CYAN : focused ? GOLD : !main.isEmpty() ? LINE : MUTED)};
    painter.setPen(QPen(pen, hover_ || focused ? 2 : 1,
                        (main.isEmpty() && !hover_ && !focused) ? Qt::DashLine : Qt::SolidLine));
    painter.setBrush(QColor(QLatin1String(PANEL2)));
    painter.drawRoundedRect(r, 10, 10);
    if (sid.isEmpty()) {
        painter.end();
        return;
    }
    if (!main.isEmpty()) {
        const QString path = view_->shown_board()->pic_path(main);
        // While the large picture loads, the thumbnail stands in for it. A null pixmap is an
        // answer too, so an unreadable file goes straight to the error text without a second
        // request.
        std::optional<QPixmap> picture = view_->thumbs()->get(path, BIG_PX);
        if (!picture)
            picture = view_->thumbs()->get(path, THUMB_PX);
        if (!picture) {
            painter.setPen(QColor(QLatin1String(MUTED)));
            painter.drawText(r, Qt::AlignCenter, tr("Loading..."));
        } else if (picture->isNull()) {
            painter.setPen(QColor(QStringLiteral("#e06c6c")));
            painter.drawText(r.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                             unusable_picture_text(path));
        } else {
            const QRect area = r.adjusted(8, 8, -8, -8);
            // Small pictures are enlarged here as well. In a box of 240 by 150 the area is 221 by
            // 131; a picture of 1800 by 900 becomes 221 by 110 and is moved down by (131 - 110) /
            // 2 = 10 to sit in the middle.
            const QSize size = picture->size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(area.left() + (area.width() - size.width()) / 2,
                               area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
            painter.drawPixmap(target, *picture);
        }
    } else {
        QFont font = painter.font();
        font.setPointSize(13);
        painter.setFont(font);
        painter.setPen(QColor(QLatin1String(hover_ ? GOLD : TEXT)));
        painter.drawText(r.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         tr("Drag the main picture for %1 here\n\nor click to choose a file")
                             .arg(view_->shown_board()->display_name(sid, true)));
    }
    painter.end();
}

void MainPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        press_ = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void MainPicture::mouseMoveEvent(QMouseEvent* event)
{
    const QString main = pid();
    // The distance is the sum of both directions: 6 across and 4 down make 10. Below the limit the
    // press can still become a click.
    if (press_ && !main.isEmpty()
        && (event->position().toPoint() - *press_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before exec, which runs until the drop: the press has become a drag and must not
        // count as a click afterwards.
        press_.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(view_->make_mime(Container::main_picture(sid), {main}));
        // If the thumbnail is not in memory, this only asks for it, and the drag starts without a
        // picture.
        const std::optional<QPixmap> thumb = view_->thumbs()->get(view_->shown_board()->pic_path(main), THUMB_PX);
        if (thumb && !thumb->isNull())
            drag->setPixmap(thumb->scaled(140, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Copy only: a file manager never moves the user's file.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
        return;
    }
    // A press that moved this far is no longer a click, also on an empty box:
    // letting go then must not open the file chooser.
    if (press_ && (event->position().toPoint() - *press_).manhattanLength() >= QApplication::startDragDistance())
        press_.reset();
    QFrame::mouseMoveEvent(event);
}

void MainPicture::mouseReleaseEvent(QMouseEvent* event)
{
    // A single click acts only on an empty box; a filled one opens on a double click.
    if (event->button() == Qt::LeftButton && press_ && pid().isEmpty() && !sid.isEmpty()) {
        press_.reset();
        emit choose_asked();
    }
    press_.reset();
    QFrame::mouseReleaseEvent(event);
}

// The second press of a double click arrives here and sets no press_, so the release after it does
// not ask for a file again on an empty box.
void MainPicture::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QString main = pid();
    if (!main.isEmpty())
        emit view_asked(Container::main_picture(sid), main);
    event->accept();
}

void MainPicture::keyPressEvent(QKeyEvent* event)
{
    // Enter or Space does what a click does: views the picture, or on an
    // empty box asks for a file.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && event->modifiers() == Qt::NoModifier && !sid.isEmpty()) {
        const QString main = pid();
        if (main.isEmpty())
            emit choose_asked();
        else
            emit view_asked(Container::main_picture(sid), main);
        event->accept();
        return;
    }
    // On an empty box these keys go on to the base class.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !pid().isEmpty()) {
        emit move_down_asked();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MainPicture::_set_hover(bool on)
{
    // Drag moves come in quick succession, so a repaint is asked for only when the state changes.
    if (hover_ != on) {
        hover_ = on;
        update();
    }
}

void MainPicture::dragEnterEvent(QDragEnterEvent* event)
{
    // The enter event is a kind of move event, so both follow the same test.
    dragMoveEvent(event);
}

void MainPicture::dragMoveEvent(QDragMoveEvent* event)
{
    if (!sid.isEmpty() && view_->can_accept(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        _set_hover(true);
    } else {
        event->ignore();
        _set_hover(false);
    }
}

void MainPicture::dragLeaveEvent(QDragLeaveEvent* event)
{
    _set_hover(false);
    event->accept();
}

void MainPicture::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the highlight is cleared here, also when the drop is
    // refused.
    _set_hover(false);
    if (sid.isEmpty() || !view_->can_accept(event->mimeData())) {
        event->ignore();
        return;
    }
    // The drag data belongs to the event, so a listener must use it before this call returns. The
    // last argument tells whether Ctrl was held.
    emit dropped(event->mimeData(), Container::main_picture(sid), QString(),
                 event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
    update();
}

QMenu* MainPicture::menu_for()
{
    auto* menu = new QMenu(this);
    // Listeners add their entries during this signal; the picture id is empty for an empty box.
    emit menu_asked(menu, pid());
    return menu;
}

void MainPicture::_menu(const QPoint& pos)
{
    QMenu* menu = menu_for();
    // popup does not wait, so the menu deletes itself on closing instead of piling up under this
    // widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(pos));
}
