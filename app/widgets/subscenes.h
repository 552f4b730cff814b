#pragma once

// The cards of the open scene's parts, and the buttons of the scene and part
// bars. Both open the scene they stand for on a click and take dropped pictures.

#include "widgets/boardview.h"

#include <QListWidget>
#include <QSet>
#include <QToolButton>


class SubsceneStrip : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int CELL_HEIGHT = 118;
    // The add card's marker: never a scene id, which is 12 hexadecimal digits.
    static inline const QString ADD = QStringLiteral("+add");

    explicit SubsceneStrip(BoardView* view);

    // One card per part of scene sid, then the add card; empty for no scene.
    void refresh(const QString& sid);
    // Renews the icons of the cards whose main picture is one of these paths.
    void update_icons(const QSet<QString>& paths);

signals:
    // A part's card was clicked: that part is to open.
    void scene_activated(const QString& sid);
    // The add card was clicked: a part is to be added inside the open scene.
    void add_part_asked();
    // Pictures were dropped on a part's card.
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _clicked(QListWidgetItem* item);
    void _mark(QListWidgetItem* card);

    BoardView* view_;
    // The card a drag is over, framed so that the user sees where it lands.
    QListWidgetItem* drop_card_ = nullptr;
};

class PartButton : public QToolButton
{
    Q_OBJECT

public:
    PartButton(BoardView* view, const QString& sid);

    const QString sid;

    // The open scene's button is wide enough for its text in bold, as the
    // style draws it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Whether a drag the board can take is over the button, which shows it.
    bool drop_marked() const;

signals:
    // Pictures were dropped on the button.
    void dropped(const QMimeData* data, const QString& target, const QString& before, bool copy);
    // A right-click asked for the scene's menu, to be shown at global_pos.
    void menu_asked(const QString& sid, const QPoint& global_pos);

protected:
    // Only the window sets the checked state: a click never toggles it.
    void nextCheckState() override {}
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _mark(bool on);

    BoardView* view_;
    // A drag the board can take is over the button: it is framed, as the
    // scene list frames its entry, so the user sees where the drop lands.
    bool drop_here_ = false;
};
