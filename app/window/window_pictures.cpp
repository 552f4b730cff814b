// Picture commands of the window.

#include "window/mainwindow.h"
#include "window/places.h"
#include "window/smallparts.h"

#include "model/container.h"
#include "prompts.h"
#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/viewer.h"
#include "window/dialogs.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QGuiApplication>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#ifdef Q_OS_WIN
#include <QProcess>
#endif
#ifdef PLOTMERE_HAS_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#endif

namespace {

#ifdef PLOTMERE_HAS_DBUS
// Asks the desktop's file manager, over the session bus, to show the file
// selected in its folder; the common file managers speak this interface. False
// when none offers it. Should the call fail later, the folder is opened instead.
bool show_selected(const QString& path)
{
    // The result only tells the caller whether the request was sent: reveal() returns as soon as
    // this is true, and a late failure is handled here, not there.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // The bus interface is fetched only from a connected bus, so a session without one gives a
    // null pointer and the next test ends in false.
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    // A file manager counts if it already runs or if the bus can start it on demand. A failed
    // query yields a default value, false or an empty list, and so reads as "not offered".
    if (!names || !(names->isServiceRegistered(service).value() || names->activatableServiceNames().value().contains(service)))
        return false;
    // ShowItems takes a list of addresses and a startup id, in that order. The id is left empty,
    // but the argument has to be there for the signature to match.
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                                                       QStringLiteral("ShowItems"));
    // The file travels as an encoded file address, never through a shell.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The call is asynchronous so the window doesn't freeze while a file manager starts; after
    // 5000 ms without a reply it counts as an error. The watcher has no parent, so nothing but its
    // own handler deletes it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The handler runs after this function has returned, so it holds its own copy of the path and
    // refers to nothing local.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* done) {
        if (done->isError())
            open_folder(QFileInfo(path).absolutePath());
        // The watcher is the sender of the signal being handled, so it is deleted from the event
        // loop later and not on the spot.
        done->deleteLater();
    });
    return true;
}
#endif

} // namespace

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

// Serves any container, the main picture of a scene included (see choose_main_dialog). Without a
// container or a board, or when the dialog is cancelled, neither the settings nor the board are
// touched.
void MainWindow::add_pictures_dialog(const QString& container)
{
    if (container.isEmpty() || !board())
        return;
    QStringList patterns;
    for (const QString& ext : IMAGE_EXTS)
        patterns << QLatin1Char('*') + ext;
    // Sorting gives the filter text a fixed order, whatever order IMAGE_EXTS yields its entries
    // in.
    std::sort(patterns.begin(), patterns.end());
    const QStringList files = dialogs().files(this, tr("Add pictures to %1").arg(container_title(container)),
                                              settings_->value(QStringLiteral("last_pic_dir")).toString(),
                                              tr("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (files.isEmpty())
        return;
    // The folder of the first chosen file is remembered. The key is shared with add_folder_dialog
    // and find_missing_dialog, so each of the three starts where the last one ended.
    settings_->setValue(QStringLiteral("last_pic_dir"), QFileInfo(files.first()).absolutePath());
    // The message uses the number the board reports, not the number of files chosen; the two may
    // differ.
    const int count = board()->add_files(container, files);
    after_change(tr("Added %1 picture(s) to %2").arg(count).arg(container_title(container)));
}

void MainWindow::add_folder_dialog(const QString& container)
{
    if (container.isEmpty() || !board())
        return;
    const QString folder = dialogs().folder(this, tr("Add every picture in a folder"),
                                            settings_->value(QStringLiteral("last_pic_dir")).toString());
    if (folder.isEmpty())
        return;
    settings_->setValue(QStringLiteral("last_pic_dir"), folder);
    // The folder goes in as a single entry to the same add_files that takes separate files, so the
    // count comes from what the board made of it.
    const int count = board()->add_files(container, {folder});
    after_change(tr("Added %1 picture(s) from %2").arg(count).arg(folder));
}

// Used both for the first choice and for "Replace...": the main picture is just another container
// to add to. Checking the scene as well as the id covers a current_ whose scene is no longer on
// the board.
void MainWindow::choose_main_dialog()
{
    if (board() && !current_.isEmpty() && board()->scene(current_))
        add_pictures_dialog(Container::main_picture(current_));
}

// Chooses the place in the open scene from the library area the picture comes from. The order of
// the tests matters: a background fills an empty main picture first, then comes the slot named
// after the area, and the scene's own pictures take the rest.
void MainWindow::add_library_pic_to_scene(const QString& container, const QString& pid)
{
    if (!board() || current_.isEmpty() || !board()->scene(current_)) {
        statusBar()->showMessage(tr("Open a scene first"), 5000);
        return;
    }
    const Json* record = board()->pic(pid);
    const QString name = record ? name_of(*record) : tr("picture");
    const Container from = Container::parse(container);
    // A container outside the library leaves the key empty, which rules out the first two places
    // below and sends the picture to the scene's pictures.
    const QString key = from.is("library") ? from.key : QString();
    const QString scene_name = board()->display_name(current_, true);
    const Json* main = main_of(*board()->scene(current_));
    // A main entry that exists but isn't a string, such as a JSON null, counts as no main picture.
    const bool has_main = main && main->is_string();
    bool known_area = false;
    // Only an area the board currently lists as a category gets a slot. The test for an empty key
    // keeps a category with an empty key from matching a picture that came from no area.
    for (const auto& [area, title] : board()->categories())
        known_area = known_area || (!key.isEmpty() && area == key);
    QString where;
    // With the key "backgrounds", the first such picture added to a scene without a main picture
    // becomes the main one. The next one finds has_main true and goes on to the slot test, or to
    // the scene's pictures if "backgrounds" is no category.
    if (key == QLatin1String("backgrounds") && !has_main) {
        board()->move(container, Container::main_picture(current_), {pid});
        where = tr("as the main picture of ") + scene_name;
    } else if (known_area) {
        board()->move(container, Container::slot(current_, key), {pid});
        where = tr("to the %1 of %2").arg(board()->category_title(key), scene_name);
    } else {
        board()->move(container, Container::scene(current_), {pid});
        where = tr("to ") + scene_name;
    }
    // Passing both texts to one arg() call fills them in a single pass, so a picture name that
    // contains "%2" is shown as it is.
    after_change(tr("Added %1 %2   (Ctrl+Z to undo)").arg(name, where));
}

// force_move overrides the rule that a scene keeps its pictures; "Send back to Unsorted" sets it,
// while the library entries leave it out.
void MainWindow::send_to(const QString& source, const QString& target, const QStringList& pids, bool force_move)
{
    if (!board())
        return;
    // Pictures sent out of a scene stay in the scene: the library gets a copy.
    const Container from = Container::parse(source);
    const bool from_scene = from.is("scene") || from.is("main") || from.is("slot");
    // The last two flags are never both true. From a slot to a library area they are true and
    // false, from a slot back to Unsorted false and true, and between two library areas both
    // false.
    board()->move(source, target, pids, -1, from_scene && !force_move, force_move);
    after_change(tr("Sent %1 picture(s) to %2").arg(pids.size()).arg(container_title(target)));
}

// Reached from the grid's remove signal and from the picture menu. The number shown is that of the
// ids asked for, as nothing returned by the board is used.
void MainWindow::remove_pics(const QString& container, const QStringList& pids)
{
    if (!board())
        return;
    board()->remove(container, pids);
    after_change(tr("Removed %1 picture(s) from %2 (files untouched, Ctrl+Z to undo)")
                     .arg(pids.size())
                     .arg(container_title(container)));
}

// source is the container the picture was picked from, and the board needs it next to the id. Both
// are strings, so swapped arguments would still compile.
void MainWindow::set_main(const QString& pid, const QString& source)
{
    if (!board() || current_.isEmpty() || !board()->scene(current_))
        return;
    board()->set_main(current_, pid, source);
    after_change(tr("New main picture for %1").arg(board()->display_name(current_, true)));
}

// keep is true for "Move it down to the pictures" and false for "Remove main picture"; the
// difference is left to the board.
void MainWindow::clear_main(bool keep)
{
    if (!board() || current_.isEmpty() || !board()->scene(current_))
        return;
    board()->clear_main(current_, keep);
    after_change();
}

void MainWindow::rename_pic(const QString& pid)
{
    if (!board())
        return;
    const Json* record = board()->pic(pid);
    if (!record)
        return;
    const auto typed = dialogs().text(this, tr("Rename picture"), tr("Name:"),
                                      name_of(*record));
    // No value means the dialog was cancelled. A name of blanks only is refused too, but the
    // trimming is just for this test: the board gets the text as typed.
    if (!typed || typed->trimmed().isEmpty())
        return;
    board()->rename_pic(pid, *typed);
    after_change();
}

void MainWindow::reveal(const QString& pid)
{
    const QString path = board() ? board()->pic_path(pid) : QString();
    // The disk is checked at the moment of the click, since a file can vanish while the board
    // still lists it.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        statusBar()->showMessage(tr("File not found: ") + path, 8000);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
#ifdef Q_OS_WIN
    // The switch and the path are separate arguments, so a path with spaces is quoted on its own
    // without the switch inside the quotes. Explorer wants backslashes, hence the native
    // separators.
    const bool started = QProcess::startDetached(
        QStringLiteral("explorer"), {QStringLiteral("/select,"), QDir::toNativeSeparators(QDir::cleanPath(path))});
#else
#ifdef PLOTMERE_HAS_DBUS
    // Once the request is sent there is nothing more to do here. Otherwise the code falls through
    // and opens the folder, without the file selected.
    if (show_selected(path))
        return;
#endif
    // The address is that of the folder; the file's own address would open the picture in whatever
    // program handles it.
    const bool started = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
    // A desktop without a file manager starts nothing: the user is told,
    // rather than left waiting for a window that never comes.
    if (!started)
        statusBar()->showMessage(tr("No file manager could be started to show %1")
                                     .arg(QDir::toNativeSeparators(folder)),
                                 8000);
}

// Writes one line for each id, in the order given. No id is skipped, so one without a path leaves
// a blank line and the lines still match the ids one to one.
void MainWindow::copy_paths(const QStringList& pids)
{
    QStringList paths;
    for (const QString& pid : pids)
        paths << (board() ? board()->pic_path(pid) : QString());
    QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
    statusBar()->showMessage(tr("Copied %1 path(s)").arg(pids.size()), 4000);
}

// A picture without a record still gets its answer, with a blank line in place of the name.
void MainWindow::show_where_used(const QString& pid)
{
    if (!board())
        return;
    const Json* record = board()->pic(pid);
    const QStringList places = board()->where_used(pid);
    const QString name = record ? name_of(*record) : QString();
    dialogs().inform(this, tr("Used in"),
                     name + LINE_BREAK + LINE_BREAK
                         + (places.isEmpty() ? tr("Nowhere") : places.join(LINE_BREAK)));
}

// Checks everything again although the menu entry was offered for this picture: the scene may have
// been closed or the board changed while the menu was open.
void MainWindow::use_prompt(const QString& pid)
{
    if (!board() || current_.isEmpty() || !board()->scene(current_)) {
        statusBar()->showMessage(tr("Open a scene first"), 5000);
        return;
    }
    const std::optional<PicturePrompt> found = prompts_->get(board()->pic_path(pid));
    // No result at all, which _offer_prompt treats as "not read yet", is answered here like an
    // empty prompt.
    if (!found || found->empty()) {
        statusBar()->showMessage(tr("This picture holds no prompt"), 5000);
        return;
    }
    // The checkpoint comes before the change, so undo returns to the old prompt, and after the
    // checks, so a refused attempt leaves no undo step.
    board()->checkpoint(tr("Use picture's prompt"));
    board()->set_prompt(current_, found->positive);
    const Json* record = board()->pic(pid);
    after_change(tr("Took the prompt of %1 for %2   (Ctrl+Z to undo)")
                     .arg(record ? name_of(*record) : tr("the picture"),
                          board()->display_name(current_, true)));
}

// Adds the entry at once if the prompt is already known, or later, into the open menu, when the
// hub reports it. The entry goes in front of the given action, so a late one still lands in the
// same place.
void MainWindow::_offer_prompt(QMenu* menu, QAction* before, const QString& pid)
{
    const QString path = board() ? board()->pic_path(pid) : QString();
    if (path.isEmpty())
        return;
    // Captured by value because the lambda may run long after this method has returned.
    const auto offer = [this, menu, before, pid] {
        auto* use = new QAction(tr("Use its prompt"), menu);
        use->setToolTip(tr("Put the prompt written into this picture's file into the open scene's prompt"));
        connect(use, &QAction::triggered, this, [this, pid] { use_prompt(pid); });
        menu->insertAction(before, use);
    };
    // A result that is there but empty means the file was read and holds no prompt: no entry, and
    // no waiting either.
    if (const std::optional<PicturePrompt> prompt = prompts_->get(path)) {
        if (!prompt->empty())
            offer();
        return;
    }
    // This object stands for the wait and belongs to the menu. When the menu is deleted, the
    // object goes too and the connection with it, so the handler can't touch a menu or an action
    // that is gone.
    auto* waiting = new QObject(menu);
    connect(prompts_, &PromptHub::ready, waiting, [this, waiting, path, offer](const QString& done) {
        // The hub announces every picture it finishes, not just this one, so other paths are
        // passed over and the wait goes on.
        if (done != path)
            return;
        const std::optional<PicturePrompt> prompt = prompts_->get(path);
        if (prompt && !prompt->empty())
            offer();
        // Ends the wait after the first answer for this path, whether it held a prompt or not; a
        // second announcement would otherwise add the entry twice.
        waiting->deleteLater();
    });
}

void MainWindow::find_missing_dialog()
{
    if (!board())
        return;
    // Asked before the folder dialog, so nobody picks a folder for a search with nothing to find.
    if (board()->missing_pictures().isEmpty()) {
        statusBar()->showMessage(tr("No picture of this board is missing"), 6000);
        return;
    }
    // Without a remembered folder the dialog starts one level above the board: for a board in /a/b
    // that is /a, as absolutePath() drops the last part.
    const QString start = settings_->value(QStringLiteral("last_pic_dir")).toString();
    const QString folder = dialogs().folder(this, tr("Find missing pictures..."),
                                            start.isEmpty() ? QFileInfo(board()->folder).absolutePath() : start);
    if (folder.isEmpty())
        return;
    settings_->setValue(QStringLiteral("last_pic_dir"), folder);
    // A search of a large folder tree takes a while: it runs on a thread of
    // its own over a copy of the board (shared storage, so free to take),
    // while a window-modal progress box keeps the board from changing and
    // offers to stop.
    RelinkPlan plan;
    // The flag is set by the window's thread and read by the search, so it has to be atomic. It
    // and the plan are declared outside the block because the thread writes to or reads from them
    // until it ends.
    std::atomic_bool stop{false};
    {
        const Board copy(board()->folder, board()->data);
        // The range 0 to 0 gives a busy bar without a percentage, as the length of the search
        // isn't known.
        QProgressDialog progress(tr("Looking for missing pictures in %1...").arg(folder),
                                 tr("Stop"), 0, 0, this);
        progress.setWindowTitle(tr("Find missing pictures"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(400);
        connect(&progress, &QProgressDialog::canceled, this, [&stop] { stop = true; });
        QEventLoop loop;
        // The lambda refers to plan, copy, folder and stop by reference; that holds only because
        // this block isn't left before the thread has finished.
        std::unique_ptr<QThread> search(QThread::create([&] { plan = copy.find_missing(folder, &stop); }));
        // The signal comes from the search thread and is queued for the loop. A search that ends
        // before exec() starts is therefore not missed: the quit waits in the queue.
        connect(search.get(), &QThread::finished, &loop, &QEventLoop::quit);
        search->start();
        loop.exec();
        // finished is emitted just before the thread really ends, so the wait is needed before the
        // thread object is destroyed.
        search->wait();
    }
    // A stopped search may have seen only part of the tree, so its plan is dropped whole and not
    // applied in part.
    if (plan.stopped) {
        statusBar()->showMessage(tr("Stopped looking for missing pictures; nothing changed"), 6000);
        return;
    }
    // The thread only planned; the live board is changed here, back on the window's thread.
    const int found = board()->relink(plan);
    // Counts only doubts with candidates. Of three doubts, one of which lists nothing but files of
    // another size, two count as a choice for the user.
    const auto choices = std::count_if(plan.doubts.begin(), plan.doubts.end(),
                                       [](const RelinkDoubt& d) { return !d.candidates.isEmpty(); });
    // The icons made for the old paths are of no use; the grids ask for the
    // new paths as they repaint, so what is on screen loads at once.
    after_change(tr("Found %1 of %2 missing picture(s)").arg(found).arg(plan.missing));
    if (!plan.not_found.isEmpty() || !plan.unreadable.isEmpty()) {
        QStringList details;
        if (!plan.not_found.isEmpty())
            details << tr("Still missing:");
        // What the search saw of a picture it left alone goes under it, so
        // the user can choose where a name alone could not.
        auto doubt = plan.doubts.begin();
        // Walks both lists in one pass, which needs plan.doubts in the same order as
        // plan.not_found. With a, b, c not found and a doubt for b, a is listed alone, b gets its
        // files and c is again alone.
        for (const QString& path : plan.not_found) {
            details << path;
            if (doubt == plan.doubts.end() || doubt->path != path)
                continue;
            for (const QString& candidate : doubt->candidates)
                details << tr("    could be: ") + candidate;
            for (const QString& other : doubt->other_size)
                details << tr("    same name, other size: ") + other;
            ++doubt;
        }
        if (!plan.unreadable.isEmpty()) {
            // The blank line separates the two lists and is left out when only unreadable folders
            // are reported.
            if (!details.isEmpty())
                details << QString();
            details << tr("Folders that could not be read:") << plan.unreadable;
        }
        dialogs().report(this, tr("Find missing pictures"),
                         tr("Found %1 of %2 missing picture(s) in %3.").arg(found).arg(plan.missing).arg(folder)
                             + LINE_BREAK
                             + (choices > 0 ? tr("%1 picture(s) could be more than one file, so none was chosen; "
                                                 "the files are listed under each. ")
                                                  .arg(choices)
                                            : QString())
                             + tr("The others stay as they are; their list is below."),
                         details.join(LINE_BREAK));
    }
}

void MainWindow::view_pictures(const QString& container, const QString& pid)
{
    if (!board())
        return;
    // The viewer gets names and paths, not ids: the board may change or go
    // while it is open, and what it shows stays as it was when it opened.
    Viewer::Items items;
    std::optional<int> start;
    // Ids without a record are skipped, so the start is counted in items and not in ids: for a, a
    // lost id and b, opening b starts at 1. If an id occurs twice, its first place wins.
    for (const QString& id : board()->container_ids(container)) {
        const Json* record = board()->pic(id);
        if (!record)
            continue;
        if (id == pid && !start)
            start = static_cast<int>(items.size());
        items.emplace_back(name_of(*record), board()->pic_path(id));
    }
    // The pictures went (a menu entry chosen after a change, say): nothing to show.
    if (items.empty())
        return;
    // Held by a guarded pointer: should the window go while the dialog runs,
    // the dialog goes with it and is not deleted twice.
    QPointer<Viewer> viewer = new Viewer(this, hub_, prompts_, std::move(items), start.value_or(0));
    viewer->exec();
    delete viewer;
}

// The one place where a grid is wired to the window. Grids only ask, through signals that match
// these methods' arguments; the board is changed by the window.
PicGrid* MainWindow::_new_grid(const QString& container, QSize icon, const QString& empty_text, bool click_adds)
{
    auto* grid = new PicGrid(this, container, icon, empty_text, click_adds);
    connect(grid, &PicGrid::dropped, this, &MainWindow::handle_drop);
    connect(grid, &PicGrid::remove_asked, this, &MainWindow::remove_pics);
    connect(grid, &PicGrid::add_asked, this, &MainWindow::add_library_pic_to_scene);
    connect(grid, &PicGrid::view_asked, this, &MainWindow::view_pictures);
    connect(grid, &PicGrid::menu_asked, this, &MainWindow::_fill_picture_menu);
    return grid;
}

// Entries about one picture use pid, the one the menu was opened on; copying paths, sending and
// removing use pids, the whole selection. An empty pid means empty space was clicked, where adding
// is all there is to do.
void MainWindow::_fill_picture_menu(QMenu* menu, const QString& container, const QString& pid, const QStringList& pids)
{
    // Everything is taken now: the board and the grid may change before an
    // entry is chosen.
    if (pid.isEmpty()) {
        menu->addAction(tr("Add pictures..."), this, [this, container] { add_pictures_dialog(container); });
        menu->addAction(tr("Add a whole folder..."), this, [this, container] { add_folder_dialog(container); });
        return;
    }
    const Container place = Container::parse(container);
    menu->addAction(tr("View"), this, [this, container, pid] { view_pictures(container, pid); });
    menu->addAction(tr("Show in folder"), this, [this, pid] { reveal(pid); });
    menu->addAction(tr("Copy file path"), this, [this, pids] { copy_paths(pids); });
    menu->addAction(tr("Rename..."), this, [this, pid] { rename_pic(pid); });
    // The separator doubles as the marker the prompt entry is put in front of, even when the
    // prompt arrives after the rest of the menu is built.
    _offer_prompt(menu, menu->addSeparator(), pid);
    if (place.is("library"))
        menu->addAction(tr("Add to the open scene"), this,
                        [this, container, pid] { add_library_pic_to_scene(container, pid); });
    if (place.is("scene") || place.is("slot"))
        menu->addAction(tr("Make it the main picture"), this, [this, container, pid] { set_main(pid, container); });
    QMenu* send = menu->addMenu(tr("Send to library"));
    if (board()) {
        for (const auto& [key, title] : board()->categories()) {
            const QString target = Container::library(key);
            // The area the pictures are already in isn't offered as a target.
            if (target != container)
                send->addAction(title, this, [this, container, target, pids] { send_to(container, target, pids); });
        }
    }
    // The final true forces a move, so pictures sent back from a scene leave it, unlike those sent
    // to a library area above.
    if (!place.is("unsorted"))
        menu->addAction(tr("Send back to Unsorted"), this,
                        [this, container, pids] { send_to(container, Container::unsorted(), pids, true); });
    menu->addAction(tr("Used in..."), this, [this, pid] { show_where_used(pid); });
    _offer_find_missing(menu, pid);
    menu->addSeparator();
    menu->addAction(tr("Remove from here (file stays on disk)"), this,
                    [this, container, pids] { remove_pics(container, pids); });
}

void MainWindow::_fill_main_picture_menu(QMenu* menu, const QString& pid)
{
    if (pid.isEmpty()) {
        menu->addAction(tr("Choose a picture..."), this, [this] { choose_main_dialog(); });
        return;
    }
    // Built from the scene the main picture widget holds, so the viewer opens on the container the
    // click came from.
    const QString container = Container::main_picture(main_pic_->sid);
    menu->addAction(tr("View"), this, [this, container, pid] { view_pictures(container, pid); });
    menu->addAction(tr("Show in folder"), this, [this, pid] { reveal(pid); });
    menu->addAction(tr("Copy file path"), this, [this, pid] { copy_paths({pid}); });
    menu->addAction(tr("Replace..."), this, [this] { choose_main_dialog(); });
    _offer_prompt(menu, menu->addSeparator(), pid);
    _offer_find_missing(menu, pid);
    menu->addAction(tr("Move it down to the pictures"), this, [this] { clear_main(true); });
    menu->addAction(tr("Remove main picture (file stays on disk)"), this, [this] { clear_main(false); });
}

// Offered only when the picture has a path with no regular file behind it; a folder of that name
// counts as missing too. The search it starts covers all missing pictures of the board, not just
// this one.
void MainWindow::_offer_find_missing(QMenu* menu, const QString& pid)
{
    if (const QString path = board() ? board()->pic_path(pid) : QString(); !path.isEmpty() && !QFileInfo(path).isFile())
        menu->addAction(tr("Find missing pictures..."), this, [this] { find_missing_dialog(); });
}
