#pragma once

// The open scene's main picture, shown large. Pictures dropped on it become the
// main picture; the main picture can be dragged out of it.

#include <QFrame>
#include <QPoint>
#include <QString>

#include <optional>

class MainWindow;
class QMenu;

class MainPicture : public QFrame
{
    Q_OBJECT

public:
    explicit MainPicture(MainWindow* window);

    // The scene whose main picture is shown; empty for none.
    QString sid;

    void set_scene(const QString& scene_id);
    // The scene's main picture id, or empty.
    QString pid() const;
    // The menu for a right-click; the entries depend on whether there is a main picture.
    QMenu* _menu_for();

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

    MainWindow* win;
    bool _hover = false;
    std::optional<QPoint> _press;
};
