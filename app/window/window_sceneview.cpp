// The road every change ends on, the full refresh, and typing in the open
// scene's text fields.

#include "window/mainwindow.h"

#include "widgets/picgrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

void MainWindow::after_change(const QString& message)
{
    _title_cp = _notes_cp = _prompt_cp = false;
    // The refresh waits for the next turn of the event loop, so no widget is
    // rebuilt while the handler that made the change is still running.
    QTimer::singleShot(0, this, [this] { refresh_all(); });
    schedule_save();
    if (!message.isEmpty())
        statusBar()->showMessage(message, 8000);
}

void MainWindow::refresh_all()
{
    if (!board)
        return;
    // An undo may have removed the open scene: the first scene opens instead.
    if (current.isEmpty() || !board->scene(current)) {
        const Json* top = member(board->data, "scenes");
        current = top && top->is_array() && !top->empty() ? qs((*top)[0]["id"]) : QString();
    }
    const bool open = !current.isEmpty();
    for (QWidget* field : {static_cast<QWidget*>(title_edit), static_cast<QWidget*>(notes),
                           static_cast<QWidget*>(prompt)})
        field->setEnabled(open);
    if (!open) {
        scene_label->setText(QStringLiteral("No scenes yet"));
        title_edit->clear();
        const QSignalBlocker block_notes(notes);
        const QSignalBlocker block_prompt(prompt);
        notes->clear();
        prompt->clear();
    } else {
        const Json& scene = *board->scene(current);
        scene_label->setText(QStringLiteral("Scene ") + board->label(current));
        const QString title = qs(scene.value("title", Json()));
        if (title_edit->text() != title)
            title_edit->setText(title);
        const QString notes_text = qs(scene.value("notes", Json()));
        if (notes->toPlainText() != notes_text) {
            const QSignalBlocker block(notes);
            notes->setPlainText(notes_text);
        }
        const QString prompt_text = qs(scene.value("prompt", Json()));
        if (prompt->toPlainText() != prompt_text) {
            const QSignalBlocker block(prompt);
            prompt->setPlainText(prompt_text);
        }
    }
    QSet<QString> areas;
    for (const auto& [key, title] : board->categories())
        areas.insert(key);
    QSet<QString> shown;
    for (const auto& [key, grid] : lib_grids)
        shown.insert(key);
    if (areas != shown)
        build_library_tabs();
    act_undo->setEnabled(!board->undo_stack.empty());
    act_redo->setEnabled(!board->redo_stack.empty());
}

void MainWindow::build_library_tabs()
{
    const auto* shown = qobject_cast<PicGrid*>(tabs->currentWidget());
    const QString noted = shown ? shown->container : QString();
    while (tabs->count() > 0) {
        QWidget* old = tabs->widget(0);
        tabs->removeTab(0);
        old->hide();
        old->deleteLater();
    }
    lib_grids.clear();
    if (!board)
        return;
    int restore = 0;
    for (const auto& [key, title] : board->categories()) {
        auto* grid = new PicGrid(this, QStringLiteral("library:") + key, QSize(128, 84),
                                 QStringLiteral("Drop %1 here. Click one to add it to the open scene.").arg(title.toLower()));
        grid->setAccessibleName(title);
        const int index = tabs->addTab(grid, title);
        if (grid->container == noted)
            restore = index;
        lib_grids.emplace_back(key, grid);
    }
    if (tabs->count() > 0)
        tabs->setCurrentIndex(restore);
}

void MainWindow::show_cards(bool on)
{
    subs_box->setVisible(on);
    settings->setValue(QStringLiteral("show_cards"), on);
}

void MainWindow::build_parts_bar()
{
    // The scene and part buttons are laid into scenes_layout and parts_layout
    // by the navigation bars.
}

void MainWindow::_on_title(const QString& text)
{
    if (!board || current.isEmpty())
        return;
    if (!_title_cp) {
        board->checkpoint();
        _title_cp = true;
    }
    board->set_title(current, text);
    schedule_save();
}

void MainWindow::_on_notes()
{
    if (!board || current.isEmpty())
        return;
    if (!_notes_cp) {
        board->checkpoint();
        _notes_cp = true;
    }
    board->set_notes(current, notes->toPlainText());
    schedule_save();
}

void MainWindow::_on_prompt()
{
    if (!board || current.isEmpty())
        return;
    if (!_prompt_cp) {
        board->checkpoint();
        _prompt_cp = true;
    }
    board->set_prompt(current, prompt->toPlainText());
    schedule_save();
}
