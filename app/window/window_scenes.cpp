// Scene commands: add, add a sub-scene, move, rename, delete, the scene menu of
// the navigation bars and of the scene list, and adding a part.

#include "window/mainwindow.h"

#include "window/dialogs.h"

#include <QMenu>
#include <QStatusBar>
#include <QTimer>

// Changes the tree of scenes on the board and keeps the window's open scene, current_, in step
// with it. Each command checks the board first, lets the board make the change and ends in
// after_change(); where the open scene has to switch, _set_open_scene() comes before that. The
// menus hold no logic of their own: their entries call these commands, either with the id they
// were built for or on the open scene.
void MainWindow::add_scene()
{
    if (!board())
        return;
    const QString sid = board()->add_scene();
    _set_open_scene(sid);
    const QString label = board()->label(sid);
    after_change(tr("Added Scene %1 with sub-scenes %1a to %1e").arg(label));
}

void MainWindow::add_subscene(bool inside)
{
    if (!board() || current_.isEmpty())
        return;
    const QString sid = board()->add_subscene(current_, inside);
    // An empty id means the board refused. The collapsed state is left alone then and
    // after_change() isn't called.
    if (sid.isEmpty()) {
        _too_deep(current_);
        return;
    }
    // Takes the parent out of the collapsed set, so the new part isn't hidden inside a closed
    // branch.
    if (const Json* parent = board()->parent_of(sid))
        collapsed_.remove(id_of(*parent));
    after_change(tr("Added %1").arg(board()->display_name(sid, true)));
}

void MainWindow::_too_deep(const QString& sid)
{
    // Stays silent if the scene itself is gone, as depth was then not the reason for the refusal.
    if (board()->scene(sid))
        statusBar()->showMessage(tr("No part was added: parts go at most %1 levels deep").arg(MAX_PART_DEPTH),
                                 8000);
}

void MainWindow::move_scene(int delta)
{
    // The board answers false when nothing moved, and then no change is announced. The menu passes
    // -1 for up and 1 for down.
    if (board() && !current_.isEmpty() && board()->move_scene(current_, delta))
        after_change();
}

// Uses the board without a check, so the caller must make sure that it exists, as scene_menu()
// does. The menu belongs to the window until someone deletes it.
QMenu* MainWindow::scene_menu_for(const QString& sid)
{
    auto* menu = new QMenu(this);
    const QString name = board()->display_name(sid, true);
    menu->addAction(tr("Open ") + name, this, [this, sid] { select_scene(sid); });
    menu->addAction(tr("Name this scene..."), this, [this, sid] { rename_scene(sid); });
    menu->addAction(tr("Add a part inside it"), this, [this, sid] { add_part(sid); });
    menu->addSeparator();
    menu->addAction(tr("Close %1 (take it off the board)").arg(name), this, [this, sid] { delete_scene(sid); });
    return menu;
}

void MainWindow::scene_menu(const QString& sid, const QPoint& global_pos)
{
    if (!board() || !board()->scene(sid))
        return;
    QMenu* menu = scene_menu_for(sid);
    // popup() returns at once, so the menu has to outlive this method. Deleting it on close keeps
    // used menus from piling up until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_pos);
}

void MainWindow::rename_scene(const QString& sid)
{
    if (!board() || !board()->scene(sid))
        return;
    const Json& scene = *board()->scene(sid);
    const auto typed = dialogs().text(this, tr("Name this scene"),
                                      tr("Name for %1:").arg(board()->display_name(sid, true)),
                                      title_of(scene));
    // Only a cancelled dialog stops here. Unlike in rename_pic(), blank text is accepted and sets
    // an empty title.
    if (!typed)
        return;
    board()->checkpoint(tr("Rename scene"));
    board()->set_title(sid, typed->trimmed());
    after_change();
}

void MainWindow::delete_scene(const QString& given)
{
    const QString sid = given.isEmpty() ? current_ : given;
    if (!board() || sid.isEmpty())
        return;
    const SceneLocation where = board()->locate(sid);
    if (!where)
        return;
    const Json* children = children_of(*where.scene);
    const std::size_t below = children ? Board::iter_scenes(*children).size() : 0;
    const QString name = board()->display_name(sid, true);
    const QString count = below ? tr(" and its %1 sub-scene(s)").arg(below) : QString();
    if (!dialogs().ask(this, tr("Delete scene"),
                       tr("Delete %1%2?\n\nOnly the board entry is removed. Your picture files stay where "
                          "they are on disk. Ctrl+Z brings it back.")
                           .arg(name, count)))
        return;
    // Parent id and index are copied out before the deletion, since the location's pointers are no
    // good after it.
    const QString parent = where.parent ? id_of(*where.parent) : QString();
    const int index = where.index;
    board()->delete_scene(sid);

    // Deleting some other scene leaves the open one as it is; a new one is chosen only if the open
    // scene went, on its own or along with the deleted one.
    if (current_.isEmpty() || !board()->scene(current_)) {
        // The siblings are found again by the parent (or the top level): the
        // pointers of the location died with the change.
        const Json* siblings = parent.isEmpty() ? board()->scenes() : children_of(*board()->scene(parent));
        if (siblings && siblings->is_array() && !siblings->empty()) {
            // The scene that moved up into the gap is opened, or the new last one. With three
            // siblings, deleting index 1 opens the former third; deleting index 2 gives min(2, 1)
            // = 1, the one before it.
            const std::size_t at = std::min(static_cast<std::size_t>(index), siblings->size() - 1);
            _set_open_scene(id_of((*siblings)[at]));
        } else {
            // With no sibling left the parent opens; at the top level its id is empty, so no scene
            // is open.
            _set_open_scene(parent);
        }
    }
    after_change(tr("Deleted %1").arg(name));
}

void MainWindow::_fill_scene_list_menu(QMenu* menu, const QString& sid)
{
    // The list made the entry current before asking, so its scene is the
    // open one and the entries act on it.
    if (sid.isEmpty() || !board()) {
        menu->addAction(tr("+ New scene"), this, [this] { add_scene(); });
        return;
    }
    // At the top level only a part below the scene is offered. Deeper down there are two choices,
    // told apart by the flag: false for one beside the open scene, true for one inside it.
    if (board()->depth(sid) == 0) {
        menu->addAction(tr("Add a sub-scene"), this, [this] { add_subscene(false); });
    } else {
        menu->addAction(tr("Add another sub-scene here"), this, [this] { add_subscene(false); });
        menu->addAction(tr("Add a sub-scene inside this one"), this, [this] { add_subscene(true); });
    }
    menu->addAction(tr("Name this scene"), this, [this] { focus_title(); });
    menu->addSeparator();
    menu->addAction(tr("Move up"), this, [this] { move_scene(-1); });
    menu->addAction(tr("Move down"), this, [this] { move_scene(1); });
    menu->addSeparator();
    menu->addAction(tr("Export scene pack..."), this, [this] { export_pack(); });
    menu->addAction(tr("Delete scene..."), this, [this] { delete_scene(); });
}
