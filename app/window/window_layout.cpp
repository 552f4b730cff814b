// The window's widget tree, toolbar, status bar and icon.

#include "window/mainwindow.h"
#include "window/places.h"
#include "window/smallparts.h"

#include "model/container.h"

#include "appicon.h"
#include "theme.h"
#include "thumbs.h"
#include "widgets/librarytabbar.h"
#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/scenetree.h"
#include "widgets/subscenes.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QSettings>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("heading"));
    return label;
}

QLabel* hint(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("hint"));
    label->setWordWrap(true);
    return label;
}

QWidget* panel()
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("panel"));
    widget->setAttribute(Qt::WA_StyledBackground, true);
    return widget;
}

namespace {

QPushButton* button(const QString& text, const QString& tip = QString())
{
    auto* b = new QPushButton(text);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

namespace {

// The bar of scenes and parts without the scenes' own scroll bar.
constexpr int PARTS_BAR_HEIGHT = 68;

} // namespace

QScrollArea* clear_scroll()
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("clearScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The area only holds rows and buttons, which take the focus themselves.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

// A tab widget with a tab bar of its own, set before any tab is added
// (QTabWidget::setTabBar is protected).
class TabsWith : public QTabWidget
{
public:
    explicit TabsWith(QTabBar* bar) { setTabBar(bar); }
};

// Turns the mouse wheel into sideways scrolling on a scroll area that only
// scrolls sideways, like the navigation bars.
class WheelSideways : public QObject
{
public:
    explicit WheelSideways(QScrollArea* area) : QObject(area), area_(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        const int steps = delta.y() != 0 ? delta.y() : delta.x();
        QScrollBar* bar = area_->horizontalScrollBar();
        if (steps == 0 || bar->maximum() == 0)
            return QObject::eventFilter(watched, event);
        bar->setValue(bar->value() - steps * bar->singleStep() * 3 / 120);
        return true;
    }

private:
    QScrollArea* area_;
};

// Lets the window's own shortcuts through a text field that would otherwise
// keep them for its editing keys (Ctrl+E moves to the end of a line on some
// desktops). Keys the field has a meaning for that the user expects, such as
// its own Ctrl+Z, are not in the list and stay the field's.
class WindowKeys : public QObject
{
public:
    WindowKeys(QObject* parent, QList<QKeySequence> keys) : QObject(parent), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(key->keyCombination());
            if (keys_.contains(pressed))
                return true; // not taken by the field, so the shortcut fires
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QKeySequence> keys_;
};

// Puts the focus in a grid with a current picture, so that the arrow keys,
// Enter and the menu key work at once; the selection stays as it was.
void focus_grid(PicGrid* grid)
{
    grid->setFocus(Qt::ShortcutFocusReason);
    if (!grid->currentIndex().isValid() && grid->count() > 0)
        grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

// The widgets that take the focus with Tab, in reading order: the layouts'
// order, which is top to bottom and left to right, down through splitters,
// scroll areas and tab pages. A control is a stop of its own; what is inside
// it (a list's viewport, a field's scroll bars) is not walked.
void reading_order(QWidget* widget, QList<QWidget*>& out);

void reading_order(QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget())
            reading_order(child, out);
        else if (QLayout* inner = item->layout())
            reading_order(inner, out);
    }
}

void reading_order(QWidget* widget, QList<QWidget*>& out)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        // The tab widget passes the focus to its bar, so Qt counts it as a
        // stop: it goes right before the bar, where that is no second stop.
        out << tabs;
        reading_order(tabs->tabBar(), out);
        for (int i = 0; i < tabs->count(); ++i)
            reading_order(tabs->widget(i), out);
        return;
    }
    if (auto* split = qobject_cast<QSplitter*>(widget)) {
        for (int i = 0; i < split->count(); ++i)
            reading_order(split->widget(i), out);
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget()) {
        if (area->focusPolicy() & Qt::TabFocus)
            out << area;
        reading_order(area->widget(), out);
        return;
    }
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) {
        out << widget;
        return;
    }
    if (QLayout* layout = widget->layout())
        reading_order(layout, out);
}

QWidget* clear_host()
{
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("clearHost"));
    return host;
}

} // namespace

QIcon MainWindow::_app_icon()
{
    return QIcon(QPixmap::fromImage(draw_app_icon(64)));
}

void MainWindow::_build()
{
    setWindowTitle(QStringLiteral("Kestrune Plotmere"));
    setWindowIcon(_app_icon());
    // Roomy where the screen allows, and never larger than the screen's free
    // area (a 1366x768 laptop); a saved geometry replaces this later.
    QSize first(1680, 1000);
    if (const QScreen* shown_on = screen()) {
        const QRect free = shown_on->availableGeometry();
        // The frame the window manager adds is not known before showing:
        // leave room for a title bar and borders.
        first = first.boundedTo(QSize(free.width() - 16, free.height() - 48));
    }
    resize(first);

    _build_toolbar();
    QWidget* scene_panel = _build_scene_panel();
    QWidget* centre = _build_centre();
    QWidget* library = _build_library();
    QWidget* unsorted = _build_unsorted();

    // The splitters and the central widget.
    hsplit_ = new QSplitter(Qt::Horizontal);
    hsplit_->setObjectName(QStringLiteral("columnsSplit"));
    hsplit_->addWidget(scene_panel);
    hsplit_->addWidget(centre);
    hsplit_->addWidget(library);
    hsplit_->setStretchFactor(0, 0);
    hsplit_->setStretchFactor(1, 1);
    hsplit_->setStretchFactor(2, 0);
    hsplit_->setSizes({300, 960, 400});
    vsplit_ = new QSplitter(Qt::Vertical);
    vsplit_->setObjectName(QStringLiteral("traySplit"));
    vsplit_->addWidget(hsplit_);
    vsplit_->addWidget(unsorted);
    vsplit_->setStretchFactor(0, 1);
    vsplit_->setCollapsible(0, false);
    vsplit_->setCollapsible(1, false);
    vsplit_->setSizes({760, 230});
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(8, 2, 8, 2);
    outer->addWidget(vsplit_);
    setCentralWidget(root);

    _build_keys();
}

void MainWindow::_build_toolbar()
{
    // The toolbar.
    auto* bar = addToolBar(tr("Board"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto action = [this, bar](const QString& text, auto handler, const QString& shortcut = QString(),
                                    const QString& tip = QString()) {
        auto* a = new QAction(text, this);
        connect(a, &QAction::triggered, this, handler);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        if (!tip.isEmpty())
            a->setToolTip(tip);
        bar->addAction(a);
        return a;
    };
    action(tr("New board"), [this] { new_board(); }, QStringLiteral("Ctrl+Shift+N"),
           tr("Start a new board (one per episode works well)"));
    action(tr("Open board"), [this] { open_board_dialog(); }, QStringLiteral("Ctrl+O"));
    bar->addSeparator();
    act_undo_ = action(tr("Undo"), [this] { undo(); }, QStringLiteral("Ctrl+Z"));
    act_redo_ = action(tr("Redo"), [this] { redo(); }, QStringLiteral("Ctrl+Y"));
    // The buttons keep their short names; the actions' texts and tips say
    // which step they take back or again.
    act_undo_->setObjectName(QStringLiteral("undo"));
    act_redo_->setObjectName(QStringLiteral("redo"));
    act_undo_->setIconText(tr("Undo"));
    act_redo_->setIconText(tr("Redo"));
    // Everything that follows a change hangs on its one announcement.
    connect(this, &MainWindow::board_changed, this, &MainWindow::_update_undo_actions);
    connect(this, &MainWindow::board_changed, this, &MainWindow::schedule_save);
    connect(this, &MainWindow::board_changed, this, &MainWindow::_follow_change);
    bar->addSeparator();
    action(tr("Add pictures"), [this] { add_pictures_dialog(Container::unsorted()); }, QString(),
           tr("Add pictures to Unsorted"));
    action(tr("Export scene pack"), [this] { export_pack(); }, QStringLiteral("Ctrl+E"),
           tr("Copy the open scene's pictures and notes into a folder"));
    QAction* play_action = action(tr("Play"), [this] { play(); }, QStringLiteral("F5"),
                                  tr("Play the board as a film from the open scene (F5, or Space in the scene "
                                     "list). Drop a sound file here to play it under the film."));
    if (QWidget* play_button = bar->widgetForAction(play_action)) {
        play_button->setObjectName(QStringLiteral("playButton"));
        _take_sound_drops(play_button);
    }
    action(tr("Open board folder"), [this] {
        if (board())
            open_folder(board()->folder);
    });
    // Commands on the whole board that are not needed every minute.
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("boardMenu"));
    more->setText(tr("Board"));
    more->setToolTip(tr("More commands for the whole board"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* board_menu = new QMenu(more);
    board_menu->setObjectName(QStringLiteral("boardMenu"));
    board_menu->addAction(tr("Find missing pictures..."), this, [this] { find_missing_dialog(); })
        ->setToolTip(tr("Look for moved picture files in a folder and link them again"));
    board_menu->addAction(tr("Merge a copy of this board..."), this, [this] { merge_copy_dialog(); })
        ->setToolTip(tr("Bring in the changes of a copy of board.json that a sync service or another window kept "
                        "beside it"));
    board_menu->addAction(tr("Export shot list..."), this, [this] { export_shot_list(); })
        ->setToolTip(tr("Write every scene and part as a table: CSV for spreadsheets or Markdown"));
    board_menu->addSeparator();
    board_menu->addAction(tr("Export animatic video..."), this, [this] { export_animatic(); })
        ->setToolTip(tr("Make an MP4 video of the shots for their durations, with the sound track"));
    board_menu->addAction(tr("Export for an editing program..."), this, [this] { export_timeline_dialog(); })
        ->setToolTip(tr("Write the film as a timeline: an MLT project (Shotcut, Kdenlive), a CMX3600 EDL or an "
                        "OpenTimelineIO file"));
    board_menu->addSeparator();
    board_menu->addAction(tr("Export storyboard PDF..."), this, [this] { storyboard_sheets(false); })
        ->setToolTip(tr("Lay the shots out on pages with their notes, and write them as a PDF"));
    QAction* print_action = board_menu->addAction(tr("Print..."), this, [this] { storyboard_sheets(true); });
    print_action->setShortcut(QKeySequence::Print);
    print_action->setToolTip(tr("Print the storyboard sheets (Ctrl+P)"));
    // The menu's shortcut works while the menu is closed only as the window's.
    addAction(print_action);
    board_menu->addSeparator();
    board_menu->addAction(tr("Sound track..."), this, [this] { choose_sound_track(); })
        ->setToolTip(tr("Choose music, dialogue or a temp track to play under the film"));
    board_menu->addAction(tr("Fit durations to the sound track"), this, [this] { fit_to_sound_track(); })
        ->setToolTip(tr("Scale every shot's duration so that the film lasts as long as the sound track"));
    board_menu->addAction(tr("Remove sound track"), this, [this] { remove_sound_track(); });
    more->setMenu(board_menu);
    bar->addWidget(more);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    act_help_ = action(tr("Help"), [this] { show_help(0); }, QStringLiteral("F1"),
                      tr("How to use Plotmere (F1)"));
    if (QWidget* help_button = bar->widgetForAction(act_help_))
        help_button->setObjectName(QStringLiteral("helpButton"));
    auto* second_redo = new QAction(this);
    second_redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    connect(second_redo, &QAction::triggered, this, [this] { redo(); });
    addAction(second_redo);
}

QWidget* MainWindow::_build_scene_panel()
{
    // The scene panel.
    QWidget* scene_panel = panel();
    auto* left = new QVBoxLayout(scene_panel);
    left->setContentsMargins(10, 10, 10, 10);
    left->addWidget(heading(tr("SCENES")));
    running_label_ = new QLabel;
    running_label_->setObjectName(QStringLiteral("runningTime"));
    running_label_->setAccessibleName(tr("Running time"));
    left->addWidget(running_label_);
    tree_ = new SceneTree(this);
    connect(tree_, &SceneTree::scene_activated, this, &MainWindow::open_scene);
    connect(tree_, &SceneTree::collapsed_changed, this, [this](const QString& sid, bool folded) {
        if (folded)
            collapsed_.insert(sid);
        else
            collapsed_.remove(sid);
    });
    connect(tree_, &SceneTree::dropped, this, &MainWindow::handle_drop);
    connect(tree_, &SceneTree::menu_asked, this, &MainWindow::_fill_scene_list_menu);
    connect(tree_, &SceneTree::play_asked, this, &MainWindow::play);
    left->addWidget(tree_, 1);
    auto* row1 = new QHBoxLayout;
    auto* add_scene_button = button(tr("+ Scene"), tr("Adds the next scene with sub-scenes a to e"));
    add_scene_button->setObjectName(QStringLiteral("accent"));
    connect(add_scene_button, &QPushButton::clicked, this, [this] { add_scene(); });
    row1->addWidget(add_scene_button);
    auto* add_sub_button = button(tr("+ Sub-scene"), tr("Adds the next letter to the selected scene"));
    connect(add_sub_button, &QPushButton::clicked, this, [this] { add_subscene(false); });
    row1->addWidget(add_sub_button);
    left->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    auto* up = button(tr("Up"), tr("Move the selected scene up"));
    connect(up, &QPushButton::clicked, this, [this] { move_scene(-1); });
    auto* down = button(tr("Down"), tr("Move the selected scene down"));
    connect(down, &QPushButton::clicked, this, [this] { move_scene(1); });
    auto* remove = button(tr("Delete"), tr("Delete the selected scene (picture files stay on disk)"));
    connect(remove, &QPushButton::clicked, this, [this] { delete_scene(); });
    row2->addWidget(up);
    row2->addWidget(down);
    row2->addWidget(remove);
    left->addLayout(row2);
    left->addWidget(hint(tr("Drop pictures straight onto a scene in this list to file them there.")));
    return scene_panel;
}

QWidget* MainWindow::_build_centre()
{
    // The centre panel.
    QWidget* centre = panel();
    auto* middle = new QVBoxLayout(centre);
    // Spacing is kept tight: on a 1366x768 screen every pixel of height goes
    // to the rows, the notes and Unsorted.
    middle->setContentsMargins(12, 6, 12, 6);
    middle->setSpacing(4);
    auto* head = new QHBoxLayout;
    scene_label_ = new QLabel(tr("Scene"));
    scene_label_->setObjectName(QStringLiteral("sceneLabel"));
    head->addWidget(scene_label_);
    title_edit_ = new QLineEdit;
    title_edit_->setObjectName(QStringLiteral("title"));
    title_edit_->setPlaceholderText(tr("Name this scene (optional), e.g. Bridge, Crash site, Cave mouth"));
    title_edit_->setAccessibleName(tr("Scene title"));
    connect(title_edit_, &QLineEdit::textEdited, this, [this](const QString& text) { _on_title(text); });
    // Leaving the box ends the run of typing: typing there again is a new step.
    connect(title_edit_, &QLineEdit::editingFinished, this, [this] {
        if (board())
            board()->end_merge(QStringLiteral("title:") + current_);
    });
    head->addWidget(title_edit_, 1);
    duration_edit_ = new QLineEdit;
    duration_edit_->setObjectName(QStringLiteral("duration"));
    duration_edit_->setAccessibleName(tr("Shot duration"));
    duration_edit_->setFixedWidth(duration_edit_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00:00")) + 24);
    connect(duration_edit_, &QLineEdit::editingFinished, this, [this] { _on_duration(); });
    head->addWidget(duration_edit_);
    unit_box_ = new QComboBox;
    unit_box_->setObjectName(QStringLiteral("durationUnit"));
    unit_box_->setAccessibleName(tr("Duration unit"));
    unit_box_->addItem(tr("seconds"), QStringLiteral("seconds"));
    unit_box_->addItem(tr("frames"), QStringLiteral("frames"));
    unit_box_->addItem(tr("timecode"), QStringLiteral("timecode"));
    unit_box_->setCurrentIndex(std::max(0, unit_box_->findData(settings_->value(QStringLiteral("duration_unit")).toString())));
    connect(unit_box_, &QComboBox::currentIndexChanged, this, [this] {
        settings_->setValue(QStringLiteral("duration_unit"), unit_box_->currentData());
        _show_duration();
        _show_running_time();
        tree_->reword();
        // The bars' tooltips give durations too: worded again.
        bar_scenes_ = Json();
        build_parts_bar();
    });
    head->addWidget(unit_box_);
    middle->addLayout(head);

    // Two rows: the numbered scenes, which scroll themselves, and the parts
    // of the open scene in a scroll area of their own, so that a long row of
    // parts never makes the row of scenes wider than the window. The box
    // grows by the height of the scenes' scroll bar while it shows one.
    bars_ = new QWidget;
    bars_->setObjectName(QStringLiteral("clearHost"));
    bars_->setAccessibleName(tr("Scenes and parts"));
    bars_->setFixedHeight(PARTS_BAR_HEIGHT);
    auto* bars = new QVBoxLayout(bars_);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(3);
    auto* scenes_row = new QWidget;
    scenes_layout_ = new QHBoxLayout(scenes_row);
    scenes_layout_->setObjectName(QStringLiteral("scenesRow"));
    scenes_layout_->setContentsMargins(0, 0, 0, 0);
    scenes_layout_->setSpacing(4);
    scenes_layout_->addWidget(_bar_label(tr("SCENES")));
    // Hundreds of numbered scenes are no row of Tab stops: the keyboard
    // reaches them in the scene list.
    scene_strip_ = new SceneStrip(
        [this](const QString& sid, const QString& text, const QString& tip) {
            PartButton* button = _bar_button(sid, text, tip);
            button->setFocusPolicy(Qt::NoFocus);
            return button;
        },
        [this](const QString& sid) { return _scene_tip(sid); });
    scenes_layout_->addWidget(scene_strip_);
    connect(scene_strip_, &SceneStrip::scroller_toggled, this,
            [this] { bars_->setFixedHeight(PARTS_BAR_HEIGHT + scene_strip_->scroller_height()); });
    scenes_layout_->addWidget(_bar_add_button(tr("+ Scene"), tr("Add the next numbered scene with parts a to e"),
                                              [this] { add_scene(); }));
    scenes_layout_->addStretch();
    bars->addWidget(scenes_row);

    parts_bar_ = clear_scroll();
    parts_bar_->setAccessibleName(tr("Parts of the open scene"));
    parts_bar_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts_host_ = clear_host();
    auto* parts_row_box = new QVBoxLayout(parts_host_);
    parts_row_box->setContentsMargins(0, 0, 0, 0);
    auto* parts_row = new QWidget;
    parts_layout_ = new QHBoxLayout(parts_row);
    parts_layout_->setObjectName(QStringLiteral("partsRow"));
    parts_layout_->setContentsMargins(0, 0, 0, 0);
    parts_layout_->setSpacing(4);
    parts_row_box->addWidget(parts_row);
    parts_row_box->addStretch();
    parts_bar_->setWidget(parts_host_);
    parts_bar_->viewport()->installEventFilter(new WheelSideways(parts_bar_));
    bars->addWidget(parts_bar_, 1);
    middle->addWidget(bars_);

    center_split_ = new QSplitter(Qt::Vertical);
    center_split_->setObjectName(QStringLiteral("centreSplit"));
    center_split_->setChildrenCollapsible(true);
    center_split_->setHandleWidth(8);
    middle->addWidget(center_split_, 1);

    auto* top_box = new QWidget;
    auto* top = new QHBoxLayout(top_box);
    top->setContentsMargins(0, 0, 0, 0);
    main_pic_ = new MainPicture(this);
    connect(main_pic_, &MainPicture::dropped, this, &MainWindow::handle_drop);
    connect(main_pic_, &MainPicture::choose_asked, this, &MainWindow::choose_main_dialog);
    connect(main_pic_, &MainPicture::view_asked, this, &MainWindow::view_pictures);
    connect(main_pic_, &MainPicture::move_down_asked, this, [this] { clear_main(true); });
    connect(main_pic_, &MainPicture::menu_asked, this, &MainWindow::_fill_main_picture_menu);
    top->addWidget(main_pic_, 3);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(heading(tr("NOTES")));
    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setPlaceholderText(tr("What happens here: action, dialogue, camera, anything."));
    // Tab moves on to the next part of the window; a tab character in notes
    // is never what the user meant.
    notes_->setTabChangesFocus(true);
    // A few lines of notes stay in sight however small the window.
    notes_->setMinimumHeight(74);
    notes_->setAccessibleName(tr("Notes"));
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { _on_notes(); });
    texts->addWidget(notes_, 2);
    texts->addWidget(heading(tr("PROMPT FOR THE GENERATOR")));
    prompt_ = new QPlainTextEdit;
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setPlaceholderText(tr("The prompt you want to send to your image or video generator for this shot."));
    prompt_->setTabChangesFocus(true);
    prompt_->setMinimumHeight(56);
    prompt_->setAccessibleName(tr("Prompt for the generator"));
    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { _on_prompt(); });
    texts->addWidget(prompt_, 3);
    auto* copy_row = new QHBoxLayout;
    copy_row->addStretch();
    auto* copy_text = button(tr("Copy prompt"), tr("Copies just the prompt text"));
    connect(copy_text, &QPushButton::clicked, this, [this] { copy_prompt(); });
    auto* copy_block = button(tr("Copy prompt + pictures"),
                              tr("Copies the prompt, then this scene's pictures numbered at Image one, "
                                 "two, three with their file paths"));
    connect(copy_block, &QPushButton::clicked, this, [this] { copy_prompt_block(); });
    auto* copy_files = button(tr("Copy pictures"),
                              tr("Puts the picture files on the clipboard, so you can paste them into a "
                                 "folder or an upload box"));
    connect(copy_files, &QPushButton::clicked, this, [this] { copy_scene_files(); });
    copy_row->addWidget(copy_text);
    copy_row->addWidget(copy_block);
    copy_row->addWidget(copy_files);
    texts->addLayout(copy_row);
    top->addLayout(texts, 2);
    center_split_->addWidget(top_box);

    subs_box_ = new QWidget;
    subs_box_->setObjectName(QStringLiteral("cardsBox"));
    // Asks for no height of its own, so a small window does not grow for it:
    // the splitter gives it what is left, down to nothing.
    subs_box_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* subs = new QVBoxLayout(subs_box_);
    subs->setContentsMargins(0, 0, 0, 0);
    subs->setSpacing(3);
    sub_heading_ = heading(tr("SUB-SCENES"));
    subs->addWidget(sub_heading_);
    strip_ = new SubsceneStrip(this);
    connect(strip_, &SubsceneStrip::scene_activated, this, &MainWindow::select_scene);
    connect(strip_, &SubsceneStrip::add_part_asked, this, [this] { add_subscene(true); });
    connect(strip_, &SubsceneStrip::dropped, this, &MainWindow::handle_drop);
    // No minimum of its own: on a small screen the cards' pane is the first
    // to give way, then the main picture and the texts down to a few lines,
    // and the rows keep a line of pictures.
    subs->addWidget(strip_, 1);
    center_split_->addWidget(subs_box_);

    auto* pictures_box = new QWidget;
    auto* pictures = new QVBoxLayout(pictures_box);
    pictures->setContentsMargins(0, 0, 0, 0);
    pictures->setSpacing(3);
    auto* pictures_head = new QHBoxLayout;
    pictures_head->addWidget(heading(tr("PICTURES FOR THIS SCENE")));
    pictures_head->addStretch();
    auto* add_to_scene = button(tr("Add pictures..."));
    connect(add_to_scene, &QPushButton::clicked, this, [this] {
        if (!current_.isEmpty())
            add_pictures_dialog(Container::scene(current_));
    });
    pictures_head->addWidget(add_to_scene);
    pictures->addLayout(pictures_head);
    rows_scroll_ = clear_scroll();
    rows_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_host_ = clear_host();
    rows_layout_ = new QVBoxLayout(rows_host_);
    rows_layout_->setContentsMargins(0, 0, 6, 0);
    rows_layout_->setSpacing(4);
    rows_scroll_->setWidget(rows_host_);
    // One row of pictures (a row's grid is 116 high) stays in sight.
    rows_scroll_->setMinimumHeight(116);
    pictures->addWidget(rows_scroll_, 1);
    scene_grid_ = _new_grid(QString(), QSize(112, 68));
    scene_grid_->setObjectName(QStringLiteral("sceneGrid"));
    other_heading_ = heading(tr("ANYTHING ELSE"));
    center_split_->addWidget(pictures_box);
    center_split_->setCollapsible(0, false);
    center_split_->setCollapsible(2, false);
    center_split_->setStretchFactor(0, 3);
    center_split_->setStretchFactor(1, 0);
    center_split_->setStretchFactor(2, 6);
    center_split_->setSizes({330, 140, 520});
    return centre;
}

QWidget* MainWindow::_build_library()
{
    // The library panel.
    QWidget* library = panel();
    auto* right = new QVBoxLayout(library);
    right->setContentsMargins(10, 10, 10, 10);
    right->addWidget(heading(tr("LIBRARY")));
    auto* search_row = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(tr("Search the library"));
    search_->setAccessibleName(tr("Search the library"));
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh_library(); });
    search_row->addWidget(search_, 1);
    auto* add_area = button(tr("+ Area"), tr("Add another area to sort pictures into, for example "
                                             "Props, Creatures or Ships. Right-click an area to "
                                             "rename or remove it."));
    connect(add_area, &QPushButton::clicked, this, [this] { add_category(); });
    search_row->addWidget(add_area);
    right->addLayout(search_row);
    auto* tab_bar = new LibraryTabBar(this);
    connect(tab_bar, &LibraryTabBar::dropped, this, &MainWindow::handle_drop);
    connect(tab_bar, &LibraryTabBar::menu_asked, this, &MainWindow::_fill_area_menu);
    tabs_ = new TabsWith(tab_bar);
    tabs_->setObjectName(QStringLiteral("libraryTabs"));
    // Its scroll arrows are for the mouse: the arrow keys move along the tabs.
    for (QToolButton* arrow : tab_bar->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(true);
    tab_bar->setExpanding(true);
    tab_bar->setDrawBase(false);
    right->addWidget(tabs_, 1);
    right->addWidget(hint(tr("Click a picture to add it to the open scene. Double-click to view it big. "
                             "Drag it onto the main picture to use it as the background.")));
    return library;
}

QWidget* MainWindow::_build_unsorted()
{
    // The Unsorted panel.
    QWidget* unsorted = panel();
    auto* bottom = new QVBoxLayout(unsorted);
    bottom->setContentsMargins(10, 4, 10, 4);
    bottom->setSpacing(3);
    auto* tray_head = new QHBoxLayout;
    tray_head->addWidget(heading(tr("UNSORTED")));
    tray_head->addWidget(hint(tr("Drop all your pictures here, then drag each one to a scene, a sub-scene "
                                 "card, the main picture, or a library tab.")),
                         1);
    auto* tray_pictures = button(tr("Add pictures..."));
    connect(tray_pictures, &QPushButton::clicked, this, [this] { add_pictures_dialog(Container::unsorted()); });
    auto* tray_folder = button(tr("Add a folder..."));
    connect(tray_folder, &QPushButton::clicked, this, [this] { add_folder_dialog(Container::unsorted()); });
    tray_head->addWidget(tray_pictures);
    tray_head->addWidget(tray_folder);
    bottom->addLayout(tray_head);
    tray_grid_ = _new_grid(Container::unsorted(), QSize(120, 76),
                          tr("Drop all your pictures here (files or whole folders), then sort them."));
    tray_grid_->setAccessibleName(tr("Unsorted pictures"));
    tray_grid_->setObjectName(QStringLiteral("unsortedGrid"));
    // A line of pictures, with the grid's frame.
    tray_grid_->setMinimumHeight(tray_grid_->gridSize().height() + 4);
    bottom->addWidget(tray_grid_, 1);
    return unsorted;
}

void MainWindow::_build_keys()
{
    // Keys that put the focus in each part of the window, for a user without
    // a mouse (listed in the guide's keyboard topic).
    const auto focus_key = [this](const QString& keys, const QString& name, const std::function<void()>& go) {
        auto* a = new QAction(name, this);
        a->setShortcut(QKeySequence(keys));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, go);
        addAction(a);
        return a->shortcut();
    };
    QList<QKeySequence> window_keys;
    window_keys << focus_key(QStringLiteral("Ctrl+1"), tr("Go to the scene list"), [this] {
        tree_->setFocus(Qt::ShortcutFocusReason);
        if (!tree_->currentIndex().isValid() && tree_->model()->rowCount() > 0)
            tree_->setCurrentIndex(tree_->model()->index(0, 0));
    });
    window_keys << focus_key(QStringLiteral("Ctrl+2"), tr("Go to the open scene"),
                             [this] { title_edit_->setFocus(Qt::ShortcutFocusReason); });
    window_keys << focus_key(QStringLiteral("Ctrl+3"), tr("Go to the library"), [this] {
        if (auto* grid = qobject_cast<PicGrid*>(tabs_->currentWidget()))
            focus_grid(grid);
    });
    window_keys << focus_key(QStringLiteral("Ctrl+4"), tr("Go to Unsorted"), [this] { focus_grid(tray_grid_); });
    for (QAction* a : findChild<QToolBar*>()->actions())
        if (a != act_undo_ && a != act_redo_ && !a->shortcut().isEmpty())
            window_keys << a->shortcut();
    auto* keys = new WindowKeys(this, window_keys);
    for (QWidget* field : std::initializer_list<QWidget*>{title_edit_, search_, notes_, prompt_})
        field->installEventFilter(keys);

    _chain_focus();
    statusBar()->showMessage(tr("Ready"));
}

void MainWindow::_chain_focus()
{
    // Widgets made after the window (rows, part buttons, library tabs) would
    // otherwise come last in the Tab order, after Unsorted.
    if (!centralWidget())
        return;
    QList<QWidget*> order;
    reading_order(centralWidget(), order);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
