/*
 * Asks in a modal table what each field changed on both sides should keep, with one row a conflict
 * and one combo box a row. The boxes are filled so that the first entry is the answer given when
 * nobody touches them, and their item data carries the MergeChoice that is read back once the
 * dialog has closed.
 */
#include "window/mergedialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Blocks until the dialog is closed. The result holds one choice per conflict in the same order,
// so choices[i] answers conflicts[i]; with no conflicts the dialog still opens, over an empty
// table, and the result is empty.
std::vector<MergeChoice> ask_merge_choices(QWidget* parent, const std::vector<MergeConflict>& conflicts)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("mergeDialog"));
    dialog.setWindowTitle(QDialog::tr("Changes made elsewhere"));
    auto* text = new QLabel(QDialog::tr("board.json was changed elsewhere while this window had changes of its own. "
                                        "Both are merged; these fields were changed on both sides. Choose what each "
                                        "keeps:"));
    text->setWordWrap(true);
    auto* table = new QTableWidget(static_cast<int>(conflicts.size()), 5);
    table->setObjectName(QStringLiteral("mergeConflicts"));
    table->setHorizontalHeaderLabels({QDialog::tr("Where"), QDialog::tr("Field"), QDialog::tr("This window"),
                                      QDialog::tr("Elsewhere"), QDialog::tr("Keep")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setWordWrap(false);
    std::vector<QComboBox*> keeps;
    for (int row = 0; row < static_cast<int>(conflicts.size()); ++row) {
        const MergeConflict& conflict = conflicts[static_cast<std::size_t>(row)];
        const QStringList cells{conflict.where, merge_field_name(conflict.key), conflict.ours, conflict.theirs};
        for (int column = 0; column < cells.size(); ++column) {
            // One line a row; the whole text is in the tooltip.
            auto* item = new QTableWidgetItem(QString(cells[column]).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            item->setToolTip(cells[column]);
            table->setItem(row, column, item);
        }
        auto* keep = new QComboBox;
        // A "parent" conflict gets a single entry in a disabled box: the row informs the user, and
        // its answer is Ours.
        if (conflict.key == "parent") {
            keep->addItem(QDialog::tr("Where this window put it"), static_cast<int>(MergeChoice::Ours));
            keep->setEnabled(false);
        } else {
            // Untouched, a marked conflict answers Both and an unmarked one Ours. The choice
            // travels as item data because an index means different things from row to row: index
            // 1 is Ours in a marked row but Theirs in an unmarked one.
            if (conflict.marked)
                keep->addItem(QDialog::tr("Both, marked"), static_cast<int>(MergeChoice::Both));
            keep->addItem(QDialog::tr("This window's"), static_cast<int>(MergeChoice::Ours));
            keep->addItem(QDialog::tr("Elsewhere's"), static_cast<int>(MergeChoice::Theirs));
        }
        table->setCellWidget(row, 4, keep);
        keeps.push_back(keep);
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeColumnsToContents();
    // Long texts would push the Keep column out of view: a column sized to 700 pixels is cut to
    // 260, one of 120 stays as it is.
    for (int column = 2; column <= 3; ++column)
        table->setColumnWidth(column, std::min(table->columnWidth(column), 260));
    auto* buttons = new QDialogButtonBox;
    QPushButton* merge = buttons->addButton(QDialog::tr("Merge"), QDialogButtonBox::AcceptRole);
    merge->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    dialog.resize(860, 420);
    // Closed without Merge, the list keeps what it shows: the merge is not
    // undone, and nothing of either side is lost.
    dialog.exec();
    std::vector<MergeChoice> choices;
    // The table owns the boxes and lives as long as the dialog, so these pointers still hold after
    // exec() returns.
    for (QComboBox* keep : keeps)
        choices.push_back(static_cast<MergeChoice>(keep->currentData().toInt()));
    return choices;
}
