// The open scene's view, the road every change ends on, the full refresh, and
// typing in the open scene's text fields.

#include "window/mainwindow.h"
#include "window/limits.h"
#include "window/smallparts.h"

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
    // A change that took no undo step is still a change: the board must not
    // pass for saved (a conflict would then drop it unasked).
    if (board() && board()->state() == announced_state_ && !same_storage(board()->data, announced_))
        board()->touch();
    _announce(board() ? BoardChange::between(announced_, board()->data, message) : BoardChange::any(message));
}

void MainWindow::_announce(const BoardChange& change)
{
    // Typing keeps the document announced before: holding each keystroke's
    // document would share its top level again, and the next keystroke
    // would copy it. The next command compares with the older one, which
    // says no less.
    if (board() && !change.typing) {
        announced_ = board()->data;
        announced_state_ = board()->state();
    }
    emit board_changed(change);
}

void MainWindow::_follow_change(const BoardChange& change)
{
    // Typing after any other change is a step of its own.
    if (!change.typing && board())
        board()->end_merge();
    if (!change.message.isEmpty())
        statusBar()->showMessage(change.message, 8000);
    if (change.typing)
        return;
    if (refresh_pending_) {
        pending_change_.merge(change);
        return;
    }
    pending_change_ = change;
    refresh_pending_ = true;
    QTimer::singleShot(0, this, &MainWindow::_refresh_queued);
}

void MainWindow::_refresh_queued()
{
    if (!refresh_pending_)
        return;
    refresh_pending_ = false;
    _refresh(pending_change_);
}

void MainWindow::refresh_all()
{
    _refresh(BoardChange::any());
}

void MainWindow::_refresh(const BoardChange& change)
{
    if (!board())
        return;
    refresh_scene();
    tree_->refresh();
    _show_running_time();
    QSet<QString> areas;
    for (const auto& [key, title] : board()->categories())
        areas.insert(key);
    QSet<QString> shown;
    for (const auto& [key, grid] : lib_grids_)
        shown.insert(key);
    // The areas' titles are in the tabs and in the open scene's row headings.
    if (areas != shown || change.areas)
        build_library_tabs();
    else if (change.library || change.pictures)
        refresh_library();
    tray_grid_->refresh();
    _update_undo_actions();
}

void MainWindow::_update_undo_actions()
{
    const auto show = [](QAction* action, const QString& verb, const QString& step, bool enabled) {
        const QString text = step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
        action->setEnabled(enabled);
        // Each change of an action has its toolbar button lay itself out again.
        if (action->text() == text)
            return;
        action->setText(text);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(text, action->shortcut().toString(QKeySequence::NativeText)));
    };
    show(act_undo_, tr("Undo"), board() ? board()->undo_text() : QString(),
         board() && !board()->undo_stack.empty());
    show(act_redo_, tr("Redo"), board() ? board()->redo_text() : QString(),
         board() && !board()->redo_stack.empty());
}

void MainWindow::build_scene_rows()
{
    while (QLayoutItem* item = rows_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (widget == scene_grid_ || widget == other_heading_)
                widget->setParent(nullptr);
            else
                let_go(widget);
        }
        delete item;
    }
    slot_grids_.clear();
    const bool open = board() && !current_.isEmpty() && board()->scene(current_);
    if (board()) {
        for (const auto& [key, title] : board()->categories()) {
            auto* grid = _new_grid(QString(), QSize(112, 68),
                                   tr("Drop the %1 for this scene here, or click one in the %2 tab")
                                       .arg(title.toLower(), title));
            grid->setMinimumHeight(116);
            grid->setMaximumHeight(240);
            grid->setAccessibleName(title);
            grid->setObjectName(QStringLiteral("slotGrid"));
            QLabel* label = heading(title.toUpper());
            rows_layout_->addWidget(label);
            rows_layout_->addWidget(grid);
            label->show();
            grid->show();
            slot_grids_.emplace_back(key, grid);
            if (open)
                grid->show_container(Container::slot(current_, key), grid->empty_text());
        }
    }
    scene_grid_->setMinimumHeight(116);
    rows_layout_->addWidget(other_heading_);
    rows_layout_->addWidget(scene_grid_, 1);
    other_heading_->show();
    scene_grid_->show();
    _chain_focus();
}

void MainWindow::refresh_scene()
{
    if (!board())
        return;
    if (current_.isEmpty() || !board()->scene(current_))
        _set_open_scene(board()->first_scene());
    const bool open = !current_.isEmpty();
    for (QWidget* widget : std::initializer_list<QWidget*>{title_edit_, notes_, prompt_, main_pic_, scene_grid_, strip_})
        widget->setEnabled(open);
    for (const auto& [key, grid] : slot_grids_)
        grid->setEnabled(open);

    if (!open) {
        scene_label_->setText(tr("No scenes yet"));
        build_parts_bar();
        title_edit_->clear();
        _show_duration();
        {
            const QSignalBlocker block_notes(notes_);
            const QSignalBlocker block_prompt(prompt_);
            notes_->clear();
            prompt_->clear();
        }
        scene_grid_->show_container(QString(), scene_grid_->empty_text());
        for (const auto& [key, grid] : slot_grids_)
            grid->show_container(QString(), grid->empty_text());
        strip_->clear();
        main_pic_->set_scene(QString());
        return;
    }

    const Json& scene = *board()->scene(current_);
    const QString label = board()->label(current_);
    scene_label_->setText(tr("Scene ") + label);
    main_pic_->set_scene(current_);
    build_parts_bar();
    // What is being typed there stays until the field is left.
    if (!duration_edit_->hasFocus() || !duration_edit_->isModified())
        _show_duration();
    const QString title = title_of(scene);
    if (title.size() > TITLE_EDIT_LIMIT) {
        const QString shown = title.left(TITLE_EDIT_LIMIT) + QStringLiteral("…");
        if (title_edit_->text() != shown)
            title_edit_->setText(shown);
        title_edit_->setReadOnly(true);
        title_edit_->setToolTip(_too_long_text(tr("title"), title.size()));
    } else {
        if (title_edit_->text() != title)
            title_edit_->setText(title);
        title_edit_->setReadOnly(false);
        title_edit_->setToolTip(QString());
    }
    _show_text(notes_, tr("notes"), notes_of(scene));
    _show_text(prompt_, tr("prompt"), prompt_of(scene));
    for (const auto& [key, grid] : slot_grids_) {
        const QString area_title = board()->category_title(key);
        grid->show_container(Container::slot(current_, key),
                             tr("Drop the %1 for Scene %2 here, or click one in the %3 tab")
                                 .arg(area_title.toLower(), label, area_title));
    }
    scene_grid_->show_container(Container::scene(current_),
                               tr("Anything for Scene %1 that is not a background, an asset or a character.\n"
                                  "Drop it here: notes, references, alternate takes.")
                                   .arg(label));
    strip_->refresh(current_);
    sub_heading_->setText(tr("SUB-SCENES OF SCENE %1").arg(label));
    const Json* children = children_of(scene);
    const bool shows_parts = board()->depth(current_) == 0 || (children && children->is_array() && !children->empty());
    sub_heading_->setVisible(shows_parts);
    strip_->setVisible(shows_parts);
    _show_cards_box();
}

QString MainWindow::_too_long_text(const QString& what, qsizetype size)
{
    return tr("This %1 is too long to show and edit here (%2 characters). It is kept whole in the board "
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
    const QString note = whole ? QString() : _too_long_text(what, text.size());
    if (box->toolTip() != note) {
        box->setToolTip(note);
        if (!whole)
            statusBar()->showMessage(note, 15000);
    }
}

void MainWindow::open_scene(const QString& sid)
{
    if (sid == current_)
        return;
    _set_open_scene(sid);
    refresh_scene();
}

void MainWindow::_set_open_scene(const QString& sid)
{
    current_ = sid;
    // Typing in another scene, or in this one again later, is a step of its own.
    if (board())
        board()->end_merge();
}

void MainWindow::select_scene(const QString& sid)
{
    if (!tree_->reveal(sid))
        open_scene(sid);
}

void MainWindow::focus_title()
{
    title_edit_->setFocus();
    title_edit_->selectAll();
}

void MainWindow::_on_title(const QString& text)
{
    if (!board() || current_.isEmpty())
        return;
    board()->checkpoint(tr("Typing in the title"), QStringLiteral("title:") + current_);
    board()->set_title(current_, text);
    tree_->reword();
    if (scene_strip_->contains(current_)) {
        scene_strip_->set_text(current_, bar_text(current_));
        bar_typed_ = true;
    }
    if (const auto found = part_buttons_.find(current_); found != part_buttons_.end() && found->second) {
        const Json* anchor = board()->parts_of(current_).first;
        const bool is_anchor = anchor && id_of(*anchor) == current_;
        found->second->setText(bar_text(current_, is_anchor && board()->depth(current_) == 0));
    }
    _announce(BoardChange::typed());
}

void MainWindow::_on_notes()
{
    _on_text(QStringLiteral("notes"), &Board::set_notes, notes_->toPlainText());
}

void MainWindow::_on_prompt()
{
    _on_text(QStringLiteral("prompt"), &Board::set_prompt, prompt_->toPlainText());
}

// One checkpoint for a run of typing in a box; every keystroke is stored.
void MainWindow::_on_text(const QString& field, void (Board::*store)(const QString&, const QString&), const QString& text)
{
    if (!board() || current_.isEmpty())
        return;
    // The field's name is the merge key as well, so the step's name gets the
    // word in the user's language separately.
    const QString shown = field == QLatin1String("notes") ? tr("notes") : tr("prompt");
    board()->checkpoint(tr("Typing in the ") + shown, field + QLatin1Char(':') + current_);
    ((*board()).*store)(current_, text);
    _announce(BoardChange::typed());
}
