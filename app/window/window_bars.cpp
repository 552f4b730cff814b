// The scene and part bars over the open scene, the Cards toggle and "+ part".

#include "window/mainwindow.h"
#include "window/smallparts.h"

#include "widgets/picgrid.h"
#include "widgets/scenestrip.h"
#include "widgets/subscenes.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

void MainWindow::_clear_row(QLayout* row)
{
    while (QLayoutItem* item = row->takeAt(0)) {
        // Later, not now: the button whose click led here is still in its handler.
        if (QWidget* widget = item->widget())
            let_go(widget);
        delete item;
    }
}

void let_go(QWidget* widget)
{
    if (auto* grid = qobject_cast<PicGrid*>(widget)) {
        grid->retire();
        return;
    }
    widget->hide();
    widget->deleteLater();
}

QString MainWindow::bar_text(const QString& sid, bool long_label) const
{
    const SceneLocation where = board()->locate(sid);
    return where ? _bar_text_at(*where.scene, where.path, long_label) : QString();
}

QString MainWindow::_bar_text_at(const Json& scene, const QList<int>& path, bool long_label)
{
    const QString label = Board::label_at(path);
    QString text = (long_label || path.size() == 1) ? tr("Scene ") + label : label;
    const QString title = title_of(scene).trimmed();
    if (!title.isEmpty())
        text += QStringLiteral("  ") + (title.size() <= 18 ? title : title.left(16) + QStringLiteral("..."));
    return text;
}

PartButton* MainWindow::_bar_button(const QString& sid, const QString& text, const QString& tip)
{
    auto* button = new PartButton(this, sid);
    connect(button, &QToolButton::clicked, this, [this, sid] { select_scene(sid); });
    connect(button, &PartButton::dropped, this, &MainWindow::handle_drop);
    connect(button, &PartButton::menu_asked, this, &MainWindow::scene_menu);
    button->setText(text);
    button->setChecked(sid == current_);
    button->setToolTip(tip);
    return button;
}

QString MainWindow::_bar_tip(const QString& tip, const Json* scene) const
{
    const QString lasts = scene ? _lasts(*scene) : QString();
    return tip + (lasts.isEmpty() ? QString() : LINE_BREAK + lasts) + LINE_BREAK
           + tr("Drop pictures straight onto this button to file them here.");
}

QString MainWindow::_scene_tip(const QString& sid) const
{
    const SceneLocation where = board() ? board()->locate(sid) : SceneLocation{};
    return where ? _bar_tip(Board::name_at(*where.scene, where.path, true), where.scene) : QString();
}

QToolButton* MainWindow::_bar_add_button(const QString& text, const QString& tip, const std::function<void()>& handler)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setObjectName(QStringLiteral("partAdd"));
    button->setToolTip(tip);
    connect(button, &QToolButton::clicked, this, [handler] { handler(); });
    return button;
}

QLabel* MainWindow::_bar_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("barLabel"));
    return label;
}

void MainWindow::build_parts_bar()
{
    _clear_row(parts_layout_);
    part_buttons_.clear();
    const SceneLocation open = board() && !current_.isEmpty() ? board()->locate(current_) : SceneLocation{};
    if (!open) {
        scene_strip_->set_entries({});
        bar_scenes_ = Json();
        bar_entries_.clear();
        bars_->hide();
        return;
    }
    bars_->show();
    // A board has thousands of numbered scenes. A scene record that is the
    // very one the row was built from, at the same place, says what its entry
    // says: only the others are worded again.
    const Json& scenes = *board()->scenes();
    // Typing renames a button without a new row: then the row is compared.
    if (bar_typed_ || !same_storage(scenes, bar_scenes_)) {
        const Json& before = std::as_const(bar_scenes_);
        std::vector<SceneStrip::Entry> entries(scenes.size());
        std::vector<SceneStrip::Entry> row;
        row.reserve(scenes.size());
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            const Json& scene = scenes[i];
            if (!scene.is_object())
                continue;
            if (before.is_array() && i < before.size() && i < bar_entries_.size() && same_storage(scene, before[i])
                && !bar_entries_[i].sid.isEmpty()) {
                entries[i] = bar_entries_[i];
            } else {
                entries[i] = {id_of(scene), _bar_text_at(scene, QList<int>{static_cast<int>(i)})};
            }
            row.push_back(entries[i]);
        }
        scene_strip_->set_entries(std::move(row));
        bar_scenes_ = scenes;
        bar_entries_ = std::move(entries);
        bar_typed_ = false;
    }
    const QString top_id = id_of(scenes[static_cast<std::size_t>(open.path.first())]);
    scene_strip_->set_checked(top_id);

    QList<int> anchor_path = open.path;
    if (open.parent)
        anchor_path.removeLast();
    const Json& anchor = open.parent ? *open.parent : *open.scene;
    const QString anchor_id = id_of(anchor);
    const QString anchor_name = Board::name_at(anchor, anchor_path, true);
    parts_layout_->addWidget(_bar_label(tr("PARTS OF %1").arg(anchor_name.toUpper())));
    const auto add_part_button = [&](const Json& scene, const QList<int>& path, bool long_form) {
        const QString sid = id_of(scene);
        PartButton* button =
            _bar_button(sid, _bar_text_at(scene, path, long_form), _bar_tip(Board::name_at(scene, path, true), &scene));
        parts_layout_->addWidget(button);
        part_buttons_[sid] = button;
    };
    add_part_button(anchor, anchor_path, anchor_path.size() == 1);
    if (const Json* children = children_of(anchor); children && children->is_array())
        for (std::size_t i = 0; i < children->size(); ++i)
            if ((*children)[i].is_object())
                add_part_button((*children)[i], QList<int>(anchor_path) << static_cast<int>(i), false);
    parts_layout_->addWidget(_bar_add_button(tr("+ part"), tr("Add another part to %1").arg(anchor_name),
                                            [this] { add_part(); }));
    parts_layout_->addStretch();
    auto* cards = new QToolButton;
    cards->setText(tr("Cards"));
    cards->setObjectName(QStringLiteral("part"));
    cards->setCheckable(true);
    cards->setChecked(cards_wanted_);
    cards->setToolTip(tr("Show or hide the sub-scene cards. Hiding them gives the picture rows the whole space."));
    connect(cards, &QToolButton::toggled, this, [this](bool on) { show_cards(on); });
    parts_layout_->addWidget(cards);
    cards_button_ = cards;
    _chain_focus();
}

void MainWindow::show_cards(bool on)
{
    cards_wanted_ = on;
    _show_cards_box();
    settings_->setValue(QStringLiteral("show_cards"), on);
    if (cards_button_ && cards_button_->isChecked() != on) {
        const QSignalBlocker block(cards_button_);
        cards_button_->setChecked(on);
    }
}

// The cards' pane shows when the user wants the cards and the open scene has
// parts to show: a hidden pane gives its height to the picture rows, where a
// pane with only its cards hidden would keep it as an empty band.
void MainWindow::_show_cards_box()
{
    const bool show = cards_wanted_ && !strip_->isHidden();
    if (show == !subs_box_->isHidden())
        return;
    // The pane asks for no height of its own, so coming back it gets the
    // heights the panes had when it went.
    if (!show) {
        cards_sizes_ = center_split_->sizes();
        subs_box_->hide();
        // All of its height goes to the rows; the main picture and the texts
        // keep theirs.
        if (cards_sizes_.size() == 3)
            center_split_->setSizes({cards_sizes_[0], 0, cards_sizes_[1] + cards_sizes_[2]});
        return;
    }
    subs_box_->show();
    if (cards_sizes_.size() == center_split_->count() && cards_sizes_[1] > 0)
        // After the splitter has taken in the pane's return, which would
        // otherwise size it afresh.
        QTimer::singleShot(0, center_split_, [this, sizes = cards_sizes_] {
            if (!subs_box_->isHidden())
                center_split_->setSizes(sizes);
        });
}

void MainWindow::add_part(const QString& given)
{
    if (!board())
        return;
    QString anchor = given;
    if (anchor.isEmpty()) {
        if (current_.isEmpty())
            return;
        const Json* found = board()->parts_of(current_).first;
        if (!found)
            return;
        anchor = id_of(*found);
    }
    if (!board()->scene(anchor))
        return;
    const QString sid = board()->add_subscene(anchor, true);
    if (sid.isEmpty()) {
        _too_deep(anchor);
        return;
    }
    _set_open_scene(sid);
    after_change(tr("Added %1").arg(board()->display_name(sid, true)));
    QTimer::singleShot(0, this, [this, sid] { select_scene(sid); });
}

