#include "widgets/mainpicture.h"

#include "theme.h"
#include "thumbs.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

MainPicture::MainPicture(MainWindow* window) : win(window)
{
    setAcceptDrops(true);
    setMinimumSize(240, 150);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(QStringLiteral("Main picture"));
    connect(this, &QWidget::customContextMenuRequested, this, &MainPicture::_menu);
}

void MainPicture::set_scene(const QString& scene_id)
{
    sid = scene_id;
    update();
}

QString MainPicture::pid() const
{
    if (!win->board || sid.isEmpty())
        return QString();
    const Json* scene = win->board->scene(sid);
    const Json* main = scene ? member(*scene, "main") : nullptr;
    return main && main->is_string() ? qs(*main) : QString();
}

void MainPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = rect().adjusted(1, 1, -2, -2);
    const QString main = pid();
    const QColor pen{QLatin1String(_hover ? CYAN : !main.isEmpty() ? LINE : MUTED)};
    painter.setPen(QPen(pen, _hover ? 2 : 1, (main.isEmpty() && !_hover) ? Qt::DashLine : Qt::SolidLine));
    painter.setBrush(QColor(QLatin1String(PANEL2)));
    painter.drawRoundedRect(r, 10, 10);
    if (sid.isEmpty()) {
        painter.end();
        return;
    }
    if (!main.isEmpty()) {
        const QString path = win->board->pic_path(main);
        std::optional<QPixmap> picture = win->hub->get(path, BIG_PX);
        if (!picture)
            picture = win->hub->get(path, THUMB_PX);
        if (!picture) {
            painter.setPen(QColor(QLatin1String(MUTED)));
            painter.drawText(r, Qt::AlignCenter, QStringLiteral("Loading..."));
        } else if (picture->isNull()) {
            painter.setPen(QColor(QStringLiteral("#e06c6c")));
            painter.drawText(r.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                             QStringLiteral("Picture file not found:\n") + path);
        } else {
            const QRect area = r.adjusted(8, 8, -8, -8);
            const QSize size = picture->size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(area.left() + (area.width() - size.width()) / 2,
                               area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
            painter.drawPixmap(target, *picture);
        }
    } else {
        QFont font = painter.font();
        font.setPointSize(13);
        painter.setFont(font);
        painter.setPen(QColor(QLatin1String(_hover ? GOLD : TEXT)));
        painter.drawText(r.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("Drag the main picture for %1 here\n\nor click to choose a file")
                             .arg(win->board->display_name(sid, true)));
    }
    painter.end();
}

void MainPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _press = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void MainPicture::mouseMoveEvent(QMouseEvent* event)
{
    const QString main = pid();
    if (_press && !main.isEmpty()
        && (event->position().toPoint() - *_press).manhattanLength() >= QApplication::startDragDistance()) {
        _press.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(win->make_mime(QStringLiteral("main:") + sid, {main}));
        const std::optional<QPixmap> thumb = win->hub->get(win->board->pic_path(main), THUMB_PX);
        if (thumb && !thumb->isNull())
            drag->setPixmap(thumb->scaled(140, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Copy only: a file manager never moves the user's file.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
        return;
    }
    // A press that moved this far is no longer a click, also on an empty box:
    // letting go then must not open the file chooser.
    if (_press && (event->position().toPoint() - *_press).manhattanLength() >= QApplication::startDragDistance())
        _press.reset();
    QFrame::mouseMoveEvent(event);
}

void MainPicture::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && _press && pid().isEmpty() && !sid.isEmpty()) {
        _press.reset();
        win->choose_main_dialog();
    }
    _press.reset();
    QFrame::mouseReleaseEvent(event);
}

void MainPicture::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QString main = pid();
    if (!main.isEmpty())
        win->view_pictures(QStringLiteral("main:") + sid, main);
    event->accept();
}

void MainPicture::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !pid().isEmpty()) {
        win->clear_main(true);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MainPicture::_set_hover(bool on)
{
    if (_hover != on) {
        _hover = on;
        update();
    }
}

void MainPicture::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void MainPicture::dragMoveEvent(QDragMoveEvent* event)
{
    if (!sid.isEmpty() && win->can_accept(event->mimeData())) {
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
    _set_hover(false);
    if (sid.isEmpty() || !win->can_accept(event->mimeData())) {
        event->ignore();
        return;
    }
    win->handle_drop(event->mimeData(), QStringLiteral("main:") + sid, QString(),
                     event->modifiers().testFlag(Qt::ControlModifier));
    event->setDropAction(Qt::CopyAction);
    event->accept();
    update();
}

QMenu* MainPicture::_menu_for()
{
    auto* menu = new QMenu(this);
    MainWindow* w = win;
    const QString main = pid();
    if (main.isEmpty()) {
        menu->addAction(QStringLiteral("Choose a picture..."), w, [w] { w->choose_main_dialog(); });
        return menu;
    }
    const QString where = QStringLiteral("main:") + sid;
    menu->addAction(QStringLiteral("View"), w, [w, where, main] { w->view_pictures(where, main); });
    menu->addAction(QStringLiteral("Show in folder"), w, [w, main] { w->reveal(main); });
    menu->addAction(QStringLiteral("Copy file path"), w, [w, main] { w->copy_paths({main}); });
    menu->addAction(QStringLiteral("Replace..."), w, [w] { w->choose_main_dialog(); });
    QAction* line = menu->addSeparator();
    w->_offer_prompt(menu, line, main);
    if (const QString path = w->board ? w->board->pic_path(main) : QString(); !path.isEmpty() && !QFileInfo(path).isFile())
        menu->addAction(QStringLiteral("Find missing pictures..."), w, [w] { w->find_missing_dialog(); });
    menu->addAction(QStringLiteral("Move it down to the pictures"), w, [w] { w->clear_main(true); });
    menu->addAction(QStringLiteral("Remove main picture (file stays on disk)"), w, [w] { w->clear_main(false); });
    return menu;
}

void MainPicture::_menu(const QPoint& pos)
{
    QMenu* menu = _menu_for();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(pos));
}
