#pragma once

// Real input for widget tests: drags entering, moving, leaving and dropping
// with real mime data, drags started by the mouse and always ended, and the
// small readers of what a widget painted or offered.

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

// A picture file of one colour; true when it was written.
inline bool write_png(const QString& path, const QColor& colour, QSize size = QSize(40, 30))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// The two keys that take pictures off a place, as a test table with the
// column "key".
inline void delete_keys_table()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Delete") << int(Qt::Key_Delete);
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
}

// A drag entering a widget and moving to pos; true when the widget took it.
inline bool drag_over(QWidget* target, QPoint pos, const QMimeData* data, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &move);
    return move.isAccepted();
}

inline void drag_leave(QWidget* target)
{
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
}

// A whole drag (enter, move, drop) at pos, then the data is freed, as a
// finished drag does.
inline void drop_on(QWidget* target, QPoint pos, QMimeData* data, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const std::unique_ptr<QMimeData> owned(data);
    drag_over(target, pos, data, mods);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &drop);
}

inline void send_mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// What a drag started with the mouse left behind. The drag object is looked
// for as a child of `owner`.
struct DragCatch
{
    QPointer<QDrag> drag;
    bool timer_ran = false;
};

// Presses the left button on `surface` at `from`, moves it twice past the
// drag distance, then releases it. A drag that starts there runs its own loop
// on some platforms: a timer fired inside that loop takes the drag object and
// ends the drag with Escape, so the test never waits on a person. Where drags
// end at once the object is still there (deleted later) when the move returns.
inline std::shared_ptr<DragCatch> drag_with_mouse(QWidget* owner, QWidget* surface, QPoint from)
{
    auto caught = std::make_shared<DragCatch>();
    QTimer::singleShot(0, owner, [owner, caught] {
        caught->timer_ran = true;
        if (!caught->drag)
            caught->drag = owner->findChild<QDrag*>();
        QTest::keyClick(owner, Qt::Key_Escape);
    });
    const QPoint step(QApplication::startDragDistance() + 2, 0);
    send_mouse(surface, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint to : {from + step, from + 2 * step}) {
        send_mouse(surface, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        if (!caught->drag)
            caught->drag = owner->findChild<QDrag*>();
    }
    send_mouse(surface, QEvent::MouseButtonRelease, from + 2 * step, Qt::LeftButton, Qt::NoButton);
    return caught;
}

// Pixels of exactly this colour.
inline int count_colour(const QImage& image, const QColor& colour, QRect area = QRect())
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb want = colour.rgb();
    const QRect r = area.isNull() ? rgb.rect() : area.intersected(rgb.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += rgb.pixel(x, y) == want ? 1 : 0;
    return n;
}

// The bounding box of the pixels of exactly this colour.
inline QRect colour_box(const QImage& image, const QColor& colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb want = colour.rgb();
    QRect box;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) == want)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A menu's entries as shown, separators as "--".
inline QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        if (action->isVisible())
            out << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return out;
}

inline QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}
