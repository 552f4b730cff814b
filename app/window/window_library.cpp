// The library panel: one tab per area with its grid, the search filter, and the
// area commands.

#include "window/mainwindow.h"
#include "window/smallparts.h"

#include "model/container.h"

#include "widgets/picgrid.h"
#include "window/dialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>

// Keeps one tab and one grid per area of the board, pairing each area key with its grid in
// lib_grids_. A build either keeps the grids, when the keys and their order are unchanged, or
// replaces the whole set; with a board open, both ways end in refresh_library, which applies the
// search filter and writes titles and counts on the tabs. The area commands ask the user first,
// change the board, and then call after_change.
void MainWindow::build_library_tabs()
{
    build_scene_rows();
    const auto areas = board() ? board()->categories() : std::vector<std::pair<QString, QString>>{};
    // The same areas keep their grids, renamed if need be: new grids would
    // look up every picture of the library again.
    bool same = board() && !areas.empty() && areas.size() == lib_grids_.size();
    // Keys are compared place by place and titles are not: a renamed area passes, while props,
    // ships turned into ships, props fails at the first place and rebuilds.
    for (std::size_t i = 0; same && i < areas.size(); ++i)
        same = lib_grids_[i].first == areas[i].first;
    if (same) {
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const auto& [key, title] = areas[i];
            PicGrid* grid = lib_grids_[i].second;
            grid->setAccessibleName(title);
            // The empty text quotes the title, so a renamed area needs it handed over again.
            grid->show_container(Container::library(key), _library_empty_text(title));
        }
        refresh_library();
        return;
    }
    // Read before the loop below lets the grids go. With no tab the cast gives null and the noted
    // name stays empty.
    const auto* shown = qobject_cast<PicGrid*>(tabs_->currentWidget());
    const QString noted = shown ? shown->container() : QString();
    while (tabs_->count() > 0) {
        QWidget* old = tabs_->widget(0);
        // removeTab takes the page out without deleting it, so the grid still has to be let go by
        // hand. The remaining tabs move down, which is why the index stays 0.
        tabs_->removeTab(0);
        let_go(old);
    }
    // Cleared before the return for a missing board, so no pointer to a released grid stays
    // behind.
    lib_grids_.clear();
    if (!board())
        return;
    int restore = 0; // the first tab when the noted area is gone
    for (const auto& [key, title] : areas) {
        auto* grid = _new_grid(Container::library(key), QSize(128, 84), _library_empty_text(title), true);
        grid->setAccessibleName(title);
        grid->setObjectName(QStringLiteral("libraryGrid"));
        const int index = tabs_->addTab(grid, title);
        if (grid->container() == noted)
            restore = index;
        lib_grids_.emplace_back(key, grid);
    }
    if (tabs_->count() > 0)
        tabs_->setCurrentIndex(restore);
    refresh_library();
    _chain_focus();
}

QString MainWindow::_library_empty_text(const QString& title)
{
    // The title lands in mid-sentence, hence lower case: Props gives "Drop props here."
    return tr("Drop %1 here. Click one to add it to the open scene.").arg(title.toLower());
}

void MainWindow::refresh_library()
{
    if (!board())
        return;
    const QString filter = search_->text().trimmed();
    const auto areas = board()->categories();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const auto& [key, title] = areas[i];
        const auto found = std::find_if(lib_grids_.begin(), lib_grids_.end(), [&](const auto& e) { return e.first == key; });
        // An area the board has but no grid was built for yet is passed over.
        if (found == lib_grids_.end())
            continue;
        found->second->set_filter(filter);
        const Json* list = board()->container_view(Container::library(key));
        // Counts what the board holds, not what the filter lets through. Entries that are not
        // strings are left out, so two ids and a null under Props give "Props (2)"; a missing list
        // counts as 0.
        const auto count = list ? std::count_if(list->begin(), list->end(), [](const Json& id) { return id.is_string(); }) : 0;
        const QString text = QStringLiteral("%1 (%2)").arg(title).arg(count);
        tabs_->setTabText(static_cast<int>(i), text);
        // A narrow panel shortens the titles; the whole one is under the pointer.
        tabs_->setTabToolTip(static_cast<int>(i), text);
    }
}

void MainWindow::add_category()
{
    if (!board())
        return;
    const auto typed = dialogs().text(this, tr("New area"),
                                      tr("Name the new area (for example Props, Creatures, Ships):"), QString());
    // No answer and a name of nothing but spaces both end here, before the board is touched.
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString key = board()->add_category(*typed);
    after_change(tr("Added the area %1").arg(typed->trimmed()));
    // The refresh runs now rather than on the next turn, so that the new tab
    // is there to be shown; it makes the tabs once, and nothing here is one
    // of the widgets it remakes.
    _refresh_queued();
    // The new tab is found by the key the board returned, not by the typed name. Grids and tabs
    // were added in step, so the index in one serves for the other.
    for (std::size_t i = 0; i < lib_grids_.size(); ++i)
        if (lib_grids_[i].first == key)
            tabs_->setCurrentIndex(static_cast<int>(i));
}

void MainWindow::rename_category(const QString& key)
{
    if (!board())
        return;
    const auto typed = dialogs().text(this, tr("Rename area"), tr("New name:"), board()->category_title(key));
    // The key stays the same under a new title, so the next build can keep the grids. A rename the
    // board turns down triggers no refresh.
    if (typed && board()->rename_category(key, *typed))
        after_change();
}

void MainWindow::remove_category(const QString& key)
{
    if (!board())
        return;
    // Title and count are read while the area still exists; the closing message needs the title
    // after it is gone.
    const QString title = board()->category_title(key);
    const int count = static_cast<int>(board()->container_ids(Container::library(key)).size());
    QString text = tr("Remove the area %1?").arg(title) + LINE_BREAK + LINE_BREAK;
    if (count != 0)
        text += tr("Its %1 picture(s) go back to Unsorted. ").arg(count);
    text += tr("No files on disk are touched.");
    if (!dialogs().ask(this, tr("Remove area"), text))
        return;
    if (!board()->remove_category(key))
        return;
    after_change(tr("Removed the area %1 (Ctrl+Z to bring it back)").arg(title));
}

void MainWindow::_fill_area_menu(QMenu* menu, const QString& key)
{
    menu->addAction(tr("New area..."), this, [this] { add_category(); });
    // Without an area there is nothing to rename or remove, so the menu ends after the first
    // entry.
    if (key.isEmpty())
        return;
    // The key is captured by value: the action may run after the caller's string is gone.
    menu->addAction(tr("Rename this area..."), this, [this, key] { rename_category(key); });
    menu->addAction(tr("Remove this area (pictures go back to Unsorted)"), this,
                    [this, key] { remove_category(key); });
}
