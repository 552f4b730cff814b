#pragma once

// The open scene's main picture, shown large. Pictures dropped on it become the
// main picture; the main picture can be dragged out of it.

#include "widgets/boardview.h"

#include <QFrame>
#include <QPoint>
#include <QString>

#include <optional>

class QMenu;

class MainPicture : public QFrame
{
    Q_OBJECT

public:
    explicit MainPicture(BoardView* view);

    // The scene whose main picture is shown; empty for none.
    QString sid;

    void set_scene(const QString& scene_id);
    // The scene's main picture id, or empty.
    QString pid() const;
    // The menu for a right-click, filled by whoever listens to menu_asked.
    QMenu* menu_for();

signals:
    // Pictures were dropped on the box.
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);
    // A click on the empty box: a file is to be chosen.
    void choose_asked();
    // A double click on the picture.
    void view_asked(const QString& container, const QString& pid);
    // Delete pressed: the picture goes back among the scene's pictures.
    void move_down_asked();
    // A menu is about to be shown for the scene's main picture `pid` (empty
    // when it has none): the listener adds its entries, at once.
    void menu_asked(QMenu* menu, const QString& pid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _menu(const QPoint& pos);
    void _set_hover(bool on);

    BoardView* view_;
    bool hover_ = false;
    std::optional<QPoint> press_;
};
