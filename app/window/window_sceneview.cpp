// The open scene's view, the road every change ends on, the full refresh, and
// typing in the open scene's text fields.

#include "window/mainwindow.h"

#include "model/container.h"

#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/scenetree.h"
#include "widgets/subscenes.h"

#include <QToolButton>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

void MainWindow::after_change(const QString& message)
{
    _announce(board_ ? BoardChange::between(_announced, board_->data, message) : BoardChange::any(message));
}

void MainWindow::_announce(const BoardChange& change)
{
    // Typing keeps the document announced before: holding each keystroke's
    // document would share its top level again, and the next keystroke
    // would copy it. The next command compares with the older one, which
    // says no less.
    if (board_ && !change.typing)
        _announced = board_->data;
    emit board_changed(change);
}

void MainWindow::_follow_change(const BoardChange& change)
{
    if (!change.typing)
        _title_cp = _notes_cp = _prompt_cp = false;
    if (!change.message.isEmpty())
        statusBar()->showMessage(change.message, 8000);
    if (change.typing)
        return;
    if (_refresh_pending) {
        _pending_change.merge(change);
        return;
    }
    _pending_change = change;
    _refresh_pending = true;
    QTimer::singleShot(0, this, &MainWindow::_refresh_queued);
}

void MainWindow::_refresh_queued()
{
    if (!_refresh_pending)
        return;
    _refresh_pending = false;
    _refresh(_pending_change);
}

void MainWindow::refresh_all()
{
    _refresh(BoardChange::any());
}

void MainWindow::_refresh(const BoardChange& change)
{
    if (!board_)
        return;
    refresh_scene();
    tree->refresh();
    QSet<QString> areas;
    for (const auto& [key, title] : board_->categories())
        areas.insert(key);
    QSet<QString> shown;
    for (const auto& [key, grid] : lib_grids)
        shown.insert(key);
    // The areas' titles are in the tabs and in the open scene's row headings.
    if (areas != shown || change.areas)
        build_library_tabs();
    else if (change.library || change.pictures)
        refresh_library();
    tray_grid->refresh();
    _update_undo_actions();
}

void MainWindow::_update_undo_actions()
{
    act_undo->setEnabled(board_ && !board_->undo_stack.empty());
    act_redo->setEnabled(board_ && !board_->redo_stack.empty());
}

void MainWindow::build_scene_rows()
{
    while (QLayoutItem* item = rows_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (widget == scene_grid || widget == other_heading)
                widget->setParent(nullptr);
            else
                let_go(widget);
        }
        delete item;
    }
    slot_grids.clear();
    const bool open = board_ && !current.isEmpty() && board_->scene(current);
    if (board_) {
        for (const auto& [key, title] : board_->categories()) {
            auto* grid = _new_grid(QString(), QSize(112, 68),
                                   QStringLiteral("Drop the %1 for this scene here, or click one in the %2 tab")
                                       .arg(title.toLower(), title));
            grid->setMinimumHeight(116);
            grid->setMaximumHeight(240);
            grid->setAccessibleName(title);
            grid->setObjectName(QStringLiteral("slotGrid"));
            QLabel* label = heading(title.toUpper());
            rows_layout->addWidget(label);
            rows_layout->addWidget(grid);
            label->show();
            grid->show();
            slot_grids.emplace_back(key, grid);
            if (open) {
                grid->container = Container::slot(current, key);
                grid->refresh();
            }
        }
    }
    scene_grid->setMinimumHeight(116);
    rows_layout->addWidget(other_heading);
    rows_layout->addWidget(scene_grid, 1);
    other_heading->show();
    scene_grid->show();
    _chain_focus();
}

void MainWindow::refresh_scene()
{
    if (!board_)
        return;
    if (current.isEmpty() || !board_->scene(current)) {
        const Json* top = member(board_->data, "scenes");
        current = top && top->is_array() && !top->empty() ? qs((*top)[0]["id"]) : QString();
    }
    const bool open = !current.isEmpty();
    for (QWidget* widget : std::initializer_list<QWidget*>{title_edit, notes, prompt, main_pic, scene_grid, strip})
        widget->setEnabled(open);
    for (const auto& [key, grid] : slot_grids)
        grid->setEnabled(open);

    if (!open) {
        scene_label->setText(QStringLiteral("No scenes yet"));
        build_parts_bar();
        title_edit->clear();
        {
            const QSignalBlocker block_notes(notes);
            const QSignalBlocker block_prompt(prompt);
            notes->clear();
            prompt->clear();
        }
        scene_grid->container.clear();
        scene_grid->refresh();
        for (const auto& [key, grid] : slot_grids) {
            grid->container.clear();
            grid->refresh();
        }
        strip->clear();
        main_pic->set_scene(QString());
        return;
    }

    const Json& scene = *board_->scene(current);
    const QString label = board_->label(current);
    scene_label->setText(QStringLiteral("Scene ") + label);
    main_pic->set_scene(current);
    build_parts_bar();
    const QString title = qs(scene.value("title", Json()));
    if (title.size() > TITLE_EDIT_LIMIT) {
        const QString shown = title.left(TITLE_EDIT_LIMIT) + QStringLiteral("…");
        if (title_edit->text() != shown)
            title_edit->setText(shown);
        title_edit->setReadOnly(true);
        title_edit->setToolTip(too_long_text(QStringLiteral("title"), title.size()));
    } else {
        if (title_edit->text() != title)
            title_edit->setText(title);
        title_edit->setReadOnly(false);
        title_edit->setToolTip(QString());
    }
    _show_text(notes, QStringLiteral("notes"), qs(scene.value("notes", Json())));
    _show_text(prompt, QStringLiteral("prompt"), qs(scene.value("prompt", Json())));
    for (const auto& [key, grid] : slot_grids) {
        const QString title_of = board_->category_title(key);
        grid->container = Container::slot(current, key);
        grid->empty_text = QStringLiteral("Drop the %1 for Scene %2 here, or click one in the %3 tab")
                               .arg(title_of.toLower(), label, title_of);
        grid->refresh();
    }
    scene_grid->container = Container::scene(current);
    scene_grid->empty_text = QStringLiteral("Anything for Scene %1 that is not a background, an asset or a character.\n"
                                            "Drop it here: notes, references, alternate takes.")
                                 .arg(label);
    scene_grid->refresh();
    strip->refresh(current);
    sub_heading->setText(QStringLiteral("SUB-SCENES OF SCENE %1").arg(label));
    const Json* children = member(scene, "children");
    const bool shows_parts = board_->depth(current) == 0 || (children && children->is_array() && !children->empty());
    sub_heading->setVisible(shows_parts);
    strip->setVisible(shows_parts);
    _show_cards_box();
}

QString MainWindow::too_long_text(const QString& what, qsizetype size)
{
    return QStringLiteral("This %1 is too long to show and edit here (%2 characters). It is kept whole in the board "
                          "and in what you copy or export; only the start is shown, and it cannot be edited here.")
        .arg(what)
        .arg(size);
}

// A text box shows the scene's text. A text far beyond anything typed by hand
// (a board edited by a program, or damaged) would take gigabytes to lay out
// and bring the window down at every start, locking the user out of the
// board: only its start is shown, and the box does not edit it, so the text
// stays whole in the board.
void MainWindow::_show_text(QPlainTextEdit* box, const QString& what, const QString& text)
{
    const bool whole = text.size() <= TEXT_EDIT_LIMIT;
    const QString shown = whole ? text : text.left(TEXT_EDIT_LIMIT) + QStringLiteral("\n…");
    if (box->toPlainText() != shown) {
        const QSignalBlocker block(box);
        box->setPlainText(shown);
    }
    box->setReadOnly(!whole);
    const QString note = whole ? QString() : too_long_text(what, text.size());
    if (box->toolTip() != note) {
        box->setToolTip(note);
        if (!whole)
            statusBar()->showMessage(note, 15000);
    }
}

void MainWindow::open_scene(const QString& sid)
{
    if (sid == current)
        return;
    current = sid;
    _title_cp = _notes_cp = _prompt_cp = false;
    refresh_scene();
}

void MainWindow::select_scene(const QString& sid)
{
    QTreeWidgetItem* item = tree->item_for(sid);
    if (!item) {
        open_scene(sid);
        return;
    }
    for (QTreeWidgetItem* above = item->parent(); above; above = above->parent())
        above->setExpanded(true);
    tree->setCurrentItem(item);
}

void MainWindow::focus_title()
{
    title_edit->setFocus();
    title_edit->selectAll();
}

void MainWindow::_on_title(const QString& text)
{
    if (!board_ || current.isEmpty())
        return;
    if (!_title_cp) {
        board_->checkpoint();
        _title_cp = true;
    }
    board_->set_title(current, text);
    if (QTreeWidgetItem* item = tree->item_for(current))
        item->setText(0, board_->display_name(current));
    if (const auto found = scene_buttons.find(current); found != scene_buttons.end() && found->second)
        found->second->setText(bar_text(current));
    if (const auto found = part_buttons.find(current); found != part_buttons.end() && found->second) {
        const Json* anchor = board_->parts_of(current).first;
        const bool is_anchor = anchor && qs(anchor->value("id", Json())) == current;
        found->second->setText(bar_text(current, is_anchor && board_->depth(current) == 0));
    }
    _announce(BoardChange::typed());
}

void MainWindow::_on_notes()
{
    _on_text(_notes_cp, &Board::set_notes, notes->toPlainText());
}

void MainWindow::_on_prompt()
{
    _on_text(_prompt_cp, &Board::set_prompt, prompt->toPlainText());
}

// One checkpoint for a run of typing in a box; every keystroke is stored.
void MainWindow::_on_text(bool& checkpointed, void (Board::*store)(const QString&, const QString&), const QString& text)
{
    if (!board_ || current.isEmpty())
        return;
    if (!checkpointed) {
        board_->checkpoint();
        checkpointed = true;
    }
    ((*board_).*store)(current, text);
    _announce(BoardChange::typed());
}
