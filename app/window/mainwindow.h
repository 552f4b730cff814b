#pragma once

// The one window and controller. It owns the open board, the thumbnail service,
// the settings and every widget. Widgets read the board through BoardView and
// ask for changes with their signals, which the window connects to its
// operations; they never change the board themselves. The operations below
// are the window's public face, for the program and its tests; its state and
// widgets are its own. One class, one .cpp per concern.

#include "model/board.h"
#include "session/boardsession.h"
#include "window/boardchange.h"
#include "widgets/boardview.h"
#include "widgets/scenestrip.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <vector>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class QLayout;
class QToolButton;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSettings;
class QSplitter;
class QTabWidget;
class QVBoxLayout;

class HelpDialog;
class LibraryTabBar;
class MainPicture;
class PartButton;
class PicGrid;
class SceneTree;
class QComboBox;
class SubsceneStrip;
class PromptHub;
class ThumbHub;
class PictureIcons;

// Picture grids by area key, in area order.
using Grids = std::vector<std::pair<QString, PicGrid*>>;

struct ElsewhereMerge;

class MainWindow : public QMainWindow, public BoardView
{
    Q_OBJECT

public:
    explicit MainWindow(const QString& board_folder = QString(), QSettings* settings = nullptr);
    ~MainWindow() override;

    // The open board; null while none is. Tests and the program's start-up
    // reach the model through it; the window's views follow a change to it
    // once it is announced with after_change.
    Board* board() const { return session_.board(); }
    PictureIcons* icons() const { return icons_; }
    // Another window of the program on this machine has the board open, and
    // the user chose to look without changing it: nothing is saved.
    bool is_read_only() const { return session_.read_only(); }
    // A change waits for the autosave.
    bool save_pending() const;

    // What the widgets may read.
    const Board* shown_board() const override { return session_.board(); }
    QString open_scene_id() const override { return current_; }
    QString duration_text(const QString& sid) const override;
    bool sound_ends_in(const QString& sid) const override { return !sid.isEmpty() && sid == sound_end_sid_; }
    bool is_collapsed(const QString& sid) const override { return collapsed_.contains(sid); }
    ThumbHub* thumbs() const override { return hub_; }
    PromptHub* picture_prompts() const override { return prompts_; }
    QIcon icon_for(const QString& path, QSize size, qreal dpr = 1.0) override;
    QIcon placeholder(QSize size, const QString& kind, qreal dpr = 1.0) override;
    QMimeData* make_mime(const QString& source, const QStringList& ids) override;
    bool can_accept(const QMimeData* data) const override;

    // Board lifecycle (window_lifecycle.cpp).
    // True when the folder's board is the open one afterwards.
    bool open_board(const QString& folder);
    void new_board();
    void open_board_dialog();
    void schedule_save();
    // Writes the board now; false (with the message in the status bar) when the
    // disk refused, and then the reason is in `save_error_`.
    bool save_now();
    // The desktop session or a signal ends the program: saves without asking,
    // and when that fails writes the board beside it (or into the per-user
    // folder) as board.json.unsaved-<stamp>, noted in the error log; then
    // closes the window.
    void shutdown();
    // The session manager asks for the work to be saved before it ends.
    void save_for_session_end();
    // Merges a copy of this board (a sync service's conflict file, a copy
    // Plotmere kept beside board.json) into it as one undo step, against the
    // earlier version kept nearest to the copy, or adding only without one.
    // False, with a message, when the file holds no board to merge.
    bool merge_copy(const QString& file);
    void merge_copy_dialog();
    void undo();
    void redo();

    // The guide (window_lifecycle.cpp).
    void show_help(int topic = 0);
    // The centre column's pane sizes when none were saved: 36, 17 and 47 per
    // cent of its height, taken as at least 420.
    static QList<int> split_sizes(int height);

    // The road every change ends on (window_sceneview.cpp): announces the
    // change once, and the Undo and Redo actions, the autosave and the views
    // follow from board_changed. Then the open scene's view.
    void after_change(const QString& message = QString());
    void refresh_all();
    void refresh_scene();
    void build_scene_rows();
    void open_scene(const QString& sid);
    void select_scene(const QString& sid);
    void focus_title();

    // The library panel (window_library.cpp).
    void build_library_tabs();
    void refresh_library();
    void add_category();
    void rename_category(const QString& key);
    void remove_category(const QString& key);

    // The navigation bars and cards (window_bars.cpp).
    void show_cards(bool on);
    void build_parts_bar();
    // The text of a scene's button in the bars: its label and the start of
    // its title; the long form says "Scene".
    QString bar_text(const QString& sid, bool long_label = false) const;
    void add_part(const QString& sid = QString());

    // Scene commands (window_scenes.cpp).
    void add_scene();
    void add_subscene(bool inside = false);
    void move_scene(int delta);
    void scene_menu(const QString& sid, const QPoint& global_pos);
    QMenu* scene_menu_for(const QString& sid);
    void rename_scene(const QString& sid);
    void delete_scene(const QString& sid = QString());

    // Picture commands (window_pictures.cpp).
    void add_pictures_dialog(const QString& container);
    void add_folder_dialog(const QString& container);
    void choose_main_dialog();
    void add_library_pic_to_scene(const QString& container, const QString& pid);
    void send_to(const QString& source, const QString& target, const QStringList& pids, bool force_move = false);
    void remove_pics(const QString& container, const QStringList& pids);
    void set_main(const QString& pid, const QString& source = QString());
    void clear_main(bool keep = true);
    void rename_pic(const QString& pid);
    void reveal(const QString& pid);
    void copy_paths(const QStringList& pids);
    void show_where_used(const QString& pid);
    void view_pictures(const QString& container, const QString& pid);
    // Asks for a folder and re-points every missing picture found under it,
    // as one undo step; the pictures not found are listed.
    void find_missing_dialog();
    // Puts the prompt written into a picture's file into the open scene's
    // prompt, as one undo step.
    void use_prompt(const QString& pid);

    // Hand-off (window_handoff.cpp).
    void copy_prompt();
    void copy_prompt_block();
    void copy_scene_files();
    void export_pack();
    // Plays the board as a film from the open scene, in a window of its own.
    void play();
    // Writes the whole board as a table (CSV or Markdown) into a file the
    // user picks, in the board's "exports" folder by default.
    void export_shot_list();

    // The film handed on (window_film.cpp).
    // Opens the animatic export's dialog; it writes the video off this thread.
    void export_animatic();
    // Writes the film as an MLT project, an EDL or an OpenTimelineIO file,
    // with slates beside it for the shots without a picture.
    void export_timeline_dialog();
    // The storyboard sheets' dialog, with its preview; `print` goes on to
    // Qt's print dialog at once.
    void storyboard_sheets(bool print = false);
    // Names the board's sound track (asking for a file when `path` is empty),
    // after checking that it plays, as one undo step.
    void choose_sound_track(const QString& path = QString());
    void remove_sound_track();
    // Scales the shots' durations to the sound track's length, as one undo step.
    void fit_to_sound_track();

    // Drag and drop (window_drops.cpp, window_download.cpp).
    QString container_title(const QString& container) const;
    int handle_drop(const QMimeData* data, const QString& target, const QString& before_pid = QString(),
                    bool copy = false);
    // Fetches a picture into the media folder and waits for it; the saved
    // file, or nothing (the status bar says why). Drops do not wait: they
    // start downloads that add the picture when it arrives.
    QString download(const QString& address);
    // Fetches a picture without waiting; `done` gets the saved file, or an
    // empty path and the reason. The window stays usable meanwhile.
    void fetch(const QString& address, std::function<void(const QString& path, const QString& why)> done);
    // Stops every download under way; what they wrote is removed.
    void stop_downloads();
    int downloads_running() const;

signals:
    // A change to the board, announced once.
    void board_changed(const BoardChange& change);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The widgets and actions, made once, a part of the window a step.
    void _build();
    void _build_toolbar();
    QWidget* _build_scene_panel();
    QWidget* _build_centre();
    QWidget* _build_library();
    QWidget* _build_unsorted();
    // Keys that reach each part of the window, and the Tab order.
    void _build_keys();
    static QIcon _app_icon();

    // Core state.
    QSettings* settings_ = nullptr;
    ThumbHub* hub_ = nullptr;
    // The prompts that generators wrote into the pictures, read off the
    // interface thread.
    PromptHub* prompts_ = nullptr;
    PictureIcons* icons_ = nullptr;
    // The open board, its lock and its saving.
    BoardSession session_;
    QString current_;
    // The one writer of the open scene: a run of typing ends with it.
    void _set_open_scene(const QString& sid);
    QSet<QString> collapsed_;

    // Widgets and actions made by _build.
    QAction* act_undo_ = nullptr;
    QAction* act_redo_ = nullptr;
    QAction* act_help_ = nullptr;
    SceneTree* tree_ = nullptr;
    QLabel* scene_label_ = nullptr;
    QLineEdit* title_edit_ = nullptr;
    QLineEdit* duration_edit_ = nullptr;
    QComboBox* unit_box_ = nullptr;
    QLabel* running_label_ = nullptr;
    // What the running time was counted from: the scene list (shared
    // storage), the board's timing and the unit.
    Json running_scenes_;
    QString running_key_;
    // Seconds and shots of each numbered scene record counted.
    std::vector<std::pair<double, int>> running_spans_;
    // The sound track's length, read once for each file named; and the shot
    // in which it ends when the film runs longer.
    QString sound_path_;
    std::optional<double> sound_length_;
    QString sound_end_sid_;
    QWidget* parts_host_ = nullptr;
    QHBoxLayout* scenes_layout_ = nullptr;
    QHBoxLayout* parts_layout_ = nullptr;
    QScrollArea* parts_bar_ = nullptr;
    // The rows of scenes and parts, shown while a scene is open.
    QWidget* bars_ = nullptr;
    QSplitter* center_split_ = nullptr;
    MainPicture* main_pic_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPlainTextEdit* prompt_ = nullptr;
    QWidget* subs_box_ = nullptr;
    QLabel* sub_heading_ = nullptr;
    SubsceneStrip* strip_ = nullptr;
    PicGrid* scene_grid_ = nullptr;
    QLabel* other_heading_ = nullptr;
    Grids slot_grids_;
    QWidget* rows_host_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    QScrollArea* rows_scroll_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    Grids lib_grids_;
    PicGrid* tray_grid_ = nullptr;
    QSplitter* hsplit_ = nullptr;
    QSplitter* vsplit_ = nullptr;

    QPointer<HelpDialog> help_;
    bool split_done_ = false;
    // The Cards button's choice; the pane also hides for a scene without parts.
    bool cards_wanted_ = true;
    // The centre column's pane heights when the cards' pane last went away.
    QList<int> cards_sizes_;
    void _show_cards_box();
    // Tab runs through the window in reading order, also through the rows
    // and buttons that rebuilding made (window_layout.cpp).
    void _chain_focus();

    // Saving, and the board's life in this window.
    QString save_error_;
    // Before the open board is let go: true when it was saved, or when the
    // user chose to go on without the changes that could not be saved.
    bool _may_let_go(const QString& question);
    // The board's folder went away while it was open: offers to save the
    // board in a folder the user picks. True when it was saved there.
    bool _save_elsewhere();
    bool asked_elsewhere_ = false;
    // board.json was written by someone else; this board went beside it as
    // `ours`. Merges the two, or asks which version is to be the board when
    // the other holds none; true once one is. Unless `wait`, the file is
    // read and merged off the window's thread, and the merge lands later.
    bool _settle_conflict(const QString& ours, bool wait = true);
    // Asks which version is to be the board; true once one is.
    bool _choose_version(const QString& ours);
    // Merges the version someone else wrote into this window's board, when
    // board.json holds a board; false when it does not, and nothing changed.
    bool _merge_elsewhere(const QString& ours, bool wait);
    // Takes the outcome of a merge made from `job`'s copy of the board into
    // the board as it is now; without `wait` the merge is saved by the
    // autosave, and `ours` goes once that save is done.
    bool _land_merge(const std::shared_ptr<ElsewhereMerge>& job, const QString& ours, bool wait);
    // Waits for the merge under way and lands it, saved; `newer` is a copy
    // of this window's board set beside board.json since it began.
    bool _land_pending(const QString& newer);
    // Forgets the merge under way, for the board being let go.
    void _drop_pending_merge();
    // After a save: the copy of this window's board kept beside board.json
    // until its merge was written goes.
    void _merge_saved();
    // Merges what was done to the board since `before` (the board a merge
    // began from) onto `merged`, keeping both texts of a field both changed;
    // false when nothing was done since.
    bool _merge_on_top(Json& merged, const Json& before);
    // While a merge waits on the list of its conflicts, or on its thread.
    bool merging_ = false;
    // The merge under way on merge_pool_, and this window's board that went
    // beside board.json when it began.
    std::shared_ptr<ElsewhereMerge> elsewhere_;
    QString elsewhere_ours_;
    // This window's board as it was beside board.json, kept until the merge
    // that holds it is saved.
    QString merged_ours_;
    std::unique_ptr<QThreadPool> merge_pool_;
    // Keeps the version the board and board.json last agreed on in the
    // per-user folder, for merging a copy of the board after this window.
    void _keep_agreed();
    // Writes the board where it cannot be lost when saving failed; the file's
    // name, or empty when even that failed.
    QString _keep_unsaved();
    bool ending_ = false;
    // Takes how a save ended: says it, and asks what the user wants done
    // when it failed; true when the board is saved (or needs no saving)
    // afterwards.
    bool _settle_save(const SaveResult& result, bool wait = true);
    bool same_board_again_ = false;
    // Opens without saving the board that is open now.
    bool _open_board(const QString& folder);
    // Takes the lock beside the board; asks when another window holds it.
    void _take_lock();
    void _maybe_show_help();

    // Icons on screen renewed when their thumbnails arrive.
    void _renew_icons(const QSet<QString>& paths);
    std::vector<PicGrid*> _all_grids() const;

    // The change road.
    void _announce(const BoardChange& change);
    // The views catch up with a change, on the next turn of the event loop,
    // so no widget is rebuilt while the handler that made it still runs;
    // changes that come meanwhile are taken together.
    void _follow_change(const BoardChange& change);
    void _refresh_queued();
    void _refresh(const BoardChange& change);
    void _update_undo_actions();
    bool refresh_pending_ = false;
    BoardChange pending_change_;
    // The document as the last announcement left it (shared storage, free to
    // hold): what the next announcement is compared with.
    Json announced_;
    quint64 announced_state_ = 0;

    // Typing in the open scene's fields.
    void _on_title(const QString& text);
    // Takes the duration typed for the open scene, or says why not.
    void _on_duration();
    // Shows the open scene's duration in the chosen unit.
    void _show_duration();
    // Counts the board's running time again when the scenes changed.
    void _show_running_time();
    // A sound file dropped on this button becomes the board's sound track.
    void _take_sound_drops(QWidget* play_button);
    void _show_text(QPlainTextEdit* box, const QString& what, const QString& text);
    static QString _too_long_text(const QString& what, qsizetype size);
    QString _save_dropped_image(const QMimeData* data, QString& why);
    struct Download;
    std::vector<std::shared_ptr<Download>> downloads_;
    QPushButton* stop_downloads_ = nullptr;
    void _download_ended(const std::shared_ptr<Download>& job);
    static void _abandon_download(const std::shared_ptr<Download>& job);
    void _show_downloads();
    void _on_notes();
    void _on_prompt();
    void _on_text(const QString& field, void (Board::*store)(const QString&, const QString&), const QString& text);

    // The navigation bars.
    SceneStrip* scene_strip_ = nullptr;
    std::map<QString, PartButton*> part_buttons_;
    // The scene list the scenes row was worded from (sharing its records) and
    // the entry of each record, by index; an empty id for what is no scene.
    Json bar_scenes_;
    std::vector<SceneStrip::Entry> bar_entries_;
    bool bar_typed_ = false;
    QPointer<QToolButton> cards_button_;
    void _clear_row(QLayout* row);
    static QString _bar_text_at(const Json& scene, const QList<int>& path, bool long_label = false);
    // A button of the bars; tip is its whole tooltip.
    PartButton* _bar_button(const QString& sid, const QString& text, const QString& tip);
    QString _bar_tip(const QString& tip, const Json* scene = nullptr) const;
    // The whole tooltip of a scene's button in the scenes row.
    QString _scene_tip(const QString& sid) const;
    // "Lasts 2.5s", in the unit chosen, for a scene record.
    QString _lasts(const Json& scene) const;
    QToolButton* _bar_add_button(const QString& text, const QString& tip, const std::function<void()>& handler);
    QLabel* _bar_label(const QString& text);
    // Says why a part could not be added to a scene that exists.
    void _too_deep(const QString& sid);

    // Adds "Use its prompt" to a picture's menu, in front of `before`, when
    // the picture's file holds a prompt; while the file is still being read,
    // the entry joins the open menu once it turns out to hold one.
    void _offer_prompt(QMenu* menu, QAction* before, const QString& pid);
    // "Find missing pictures..." on a picture whose file is gone.
    void _offer_find_missing(QMenu* menu, const QString& pid);
    // A picture grid whose requests (drops, menus, clicks, Delete) go to the
    // picture commands.
    PicGrid* _new_grid(const QString& container, QSize icon, const QString& empty_text = QString(),
                       bool click_adds = false);
    // The entries of the context menus that the widgets ask for.
    void _fill_picture_menu(QMenu* menu, const QString& container, const QString& pid, const QStringList& pids);
    void _fill_main_picture_menu(QMenu* menu, const QString& pid);
    static QString _library_empty_text(const QString& title);
    void _fill_area_menu(QMenu* menu, const QString& key);
    void _fill_scene_list_menu(QMenu* menu, const QString& sid);
};
