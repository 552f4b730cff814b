/*
 * Looks up widgets, layouts and actions anew on each call through Qt's child search from the main
 * window, so a result reflects the window as it is at that moment. Most lookups go by object name
 * or type; the rest compare visible text or an accessible name. The layout lookups feed the button
 * searches, and the board's categories supply the keys that the area grids are paired with. A
 * lookup that matches nothing gives null or an empty list, so a test has to check before it
 * dereferences. The free functions below wrap a window in a short-lived finder and print the scene
 * list as indented lines.
 */
#pragma once

// The window's widgets and actions, found the way a user finds them: by their
// kind, their name or their text, never through the window's own members. So
// the window can be reshaped without rewriting the tests.

#include "help.h"
#include "model/container.h"
#include "widgets/mainpicture.h"
#include "widgets/picgrid.h"
#include "widgets/scenetree.h"
#include "widgets/subscenes.h"
#include "window/mainwindow.h"
#include "window/pictureicons.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

#include <map>
#include <memory>
#include <utility>
#include <vector>

// Holds nothing but a borrowed window pointer, so it is cheap to make and copy, and must not be
// used once the window is gone.
class WindowParts
{
public:
    explicit WindowParts(MainWindow* window) : w_(window) {}

    // Without a name, findChild takes the first child of the type at any depth, so this suits
    // types the window has one of.
    SceneTree* tree() const { return w_->findChild<SceneTree*>(); }
    SubsceneStrip* strip() const { return w_->findChild<SubsceneStrip*>(); }
    MainPicture* main_pic() const { return w_->findChild<MainPicture*>(); }
    QPlainTextEdit* notes() const { return w_->findChild<QPlainTextEdit*>(QStringLiteral("notes")); }
    QPlainTextEdit* prompt() const { return w_->findChild<QPlainTextEdit*>(QStringLiteral("prompt")); }
    QLineEdit* title_edit() const { return w_->findChild<QLineEdit*>(QStringLiteral("title")); }
    QLineEdit* search() const { return w_->findChild<QLineEdit*>(QStringLiteral("search")); }
    QLabel* scene_label() const { return w_->findChild<QLabel*>(QStringLiteral("sceneLabel")); }
    QLineEdit* duration() const { return w_->findChild<QLineEdit*>(QStringLiteral("duration")); }
    QComboBox* duration_unit() const { return w_->findChild<QComboBox*>(QStringLiteral("durationUnit")); }
    QLabel* running_time() const { return w_->findChild<QLabel*>(QStringLiteral("runningTime")); }
    QTabWidget* tabs() const { return w_->findChild<QTabWidget*>(QStringLiteral("libraryTabs")); }
    // Several grids share the type PicGrid, so the object name is what tells them apart.
    PicGrid* tray_grid() const { return w_->findChild<PicGrid*>(QStringLiteral("unsortedGrid")); }
    PicGrid* scene_grid() const { return w_->findChild<PicGrid*>(QStringLiteral("sceneGrid")); }
    QWidget* subs_box() const { return w_->findChild<QWidget*>(QStringLiteral("cardsBox")); }
    QSplitter* hsplit() const { return w_->findChild<QSplitter*>(QStringLiteral("columnsSplit")); }
    QSplitter* vsplit() const { return w_->findChild<QSplitter*>(QStringLiteral("traySplit")); }
    QSplitter* center_split() const { return w_->findChild<QSplitter*>(QStringLiteral("centreSplit")); }
    QHBoxLayout* scenes_layout() const { return w_->findChild<QHBoxLayout*>(QStringLiteral("scenesRow")); }
    QHBoxLayout* parts_layout() const { return w_->findChild<QHBoxLayout*>(QStringLiteral("partsRow")); }
    HelpDialog* help() const { return w_->findChild<HelpDialog*>(); }
    QAction* act_undo() const { return action(QStringLiteral("Undo")); }
    QAction* act_redo() const { return action(QStringLiteral("Redo")); }

    QScrollArea* parts_bar() const
    {
        for (QScrollArea* area : w_->findChildren<QScrollArea*>())
            if (area->accessibleName() == QStringLiteral("Parts of the open scene"))
                return area;
        return nullptr;
    }

    // Only the start is compared, so whatever the heading adds after it does not matter.
    QLabel* sub_heading() const
    {
        for (QLabel* label : w_->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("SUB-SCENES")))
                return label;
        return nullptr;
    }

    // A missing parts row gives an empty button list, and so null here too.
    QToolButton* cards_button() const
    {
        for (QToolButton* button : buttons_in(parts_layout()))
            if (button->text() == QStringLiteral("Cards"))
                return button;
        return nullptr;
    }

    // The part buttons of the parts row by scene id.
    std::map<QString, PartButton*> part_buttons() const
    {
        std::map<QString, PartButton*> out;
        // The row can hold plain tool buttons such as Cards; the cast drops them. If two part
        // buttons had the same scene id, the later one would win.
        for (QToolButton* button : buttons_in(parts_layout()))
            if (auto* part = qobject_cast<PartButton*>(button))
                out[part->sid] = part;
        return out;
    }

    // The area rows of the open scene, by area key, in area order.
    std::vector<std::pair<QString, PicGrid*>> slot_grids() const
    {
        std::vector<std::pair<QString, PicGrid*>> out;
        const QStringList keys = area_keys();
        std::vector<PicGrid*> live;
        // isHidden is true only for a grid that is itself hidden. One that is unseen because its
        // parent is not shown still counts, which keeps this usable on a window that was never
        // shown.
        for (PicGrid* grid : w_->findChildren<PicGrid*>(QStringLiteral("slotGrid")))
            if (!grid->isHidden())
                live.push_back(grid);
        // Keys and grids are paired by position, so this relies on findChildren giving the grids
        // in area order. With two keys and three live grids the third gets an empty key; keys
        // beyond the last grid are left out.
        for (std::size_t i = 0; i < live.size(); ++i)
            out.emplace_back(i < static_cast<std::size_t>(keys.size()) ? keys[static_cast<int>(i)] : QString(), live[i]);
        return out;
    }

    // The library's grids by area key, in tab order.
    std::vector<std::pair<QString, PicGrid*>> lib_grids() const
    {
        std::vector<std::pair<QString, PicGrid*>> out;
        QTabWidget* library = tabs();
        // The key comes from the page's own container text, not from the tab's position, and pages
        // that are not grids are skipped.
        for (int i = 0; library && i < library->count(); ++i)
            if (auto* grid = qobject_cast<PicGrid*>(library->widget(i)))
                out.emplace_back(Container::parse(grid->container()).key, grid);
        return out;
    }

    // An action of the window by the text its menu entry or button shows.
    QAction* action(const QString& text) const
    {
        // Unless set otherwise, Qt derives iconText from the text without its mnemonic mark and
        // trailing dots, so "Undo" also finds an action whose text is "&Undo". The first match
        // wins.
        for (QAction* found : w_->findChildren<QAction*>())
            if (found->text() == text || found->iconText() == text)
                return found;
        return nullptr;
    }

private:

    // Empty when the window has no board; slot_grids then gives its grids empty keys.
    QStringList area_keys() const
    {
        QStringList keys;
        if (const Board* board = w_->board())
            for (const auto& [key, title] : board->categories())
                keys << key;
        return keys;
    }

    static std::vector<QToolButton*> buttons_in(QLayout* row)
    {
        std::vector<QToolButton*> out;
        // Spacers and nested layouts have no widget, and the cast turns that null into a skip.
        for (int i = 0; row && i < row->count(); ++i)
            if (auto* button = qobject_cast<QToolButton*>(row->itemAt(i)->widget()))
                out.push_back(button);
        return out;
    }

    MainWindow* w_;
};

// What the scene list shows, one line per entry set in by two spaces a level:
// the entries' texts, or another role of theirs.
inline QStringList entries(const SceneTree* tree, int role = Qt::DisplayRole)
{
    QStringList lines;
    const QAbstractItemModel* model = tree->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        // An entry "Shot" at depth 2 becomes "Shot" after four spaces. Only the model's top-level
        // rows are read, so the nesting comes from the DEPTH role alone.
        lines << QString(index.data(SceneTree::DEPTH).toInt() * 2, QLatin1Char(' ')) + index.data(role).toString();
    }
    return lines;
}

// The overloads let a test pass the window however it holds it: by pointer, by reference or in its
// unique_ptr.
inline WindowParts ui(MainWindow* window) { return WindowParts(window); }
inline WindowParts ui(MainWindow& window) { return WindowParts(&window); }
inline WindowParts ui(const std::unique_ptr<MainWindow>& window) { return WindowParts(window.get()); }
