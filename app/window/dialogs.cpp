/*
 * Keeps one shared set of question and notice functions, filled at first with the usual Qt
 * dialogs, and lets it be swapped for a while. in_use() holds the set, dialogs() hands it out
 * read-only, and a DialogsOverride changes that same object in place, so a reference taken earlier
 * from dialogs() sees the replaced answers too. with_suffix asks through the set as well, so an
 * override can answer its question.
 */
#include "window/dialogs.h"

#include "window/mergedialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>

namespace {

Dialogs& in_use()
{
    // Built on the first call. The lambdas fill the members of Dialogs by position: warn and
    // inform have the same signature, so swapping them would still compile.
    static Dialogs instance{
        [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::warning(parent, title, text); },
        [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::information(parent, title, text); },
        [](QWidget* parent, const QString& title, const QString& text) {
            return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        },
        [](QWidget* parent, const QString& title, const QString& label, const QString& initial) -> std::optional<QString> {
            // Tells a cancelled input from an accepted empty line, which comes back as an empty
            // string and not as nullopt.
            bool ok = false;
            const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
            if (!ok)
                return std::nullopt;
            return value;
        },
        [](QWidget* parent, const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(parent, title, start);
        },
        [](QWidget* parent, const QString& title, const QString& start, const QString& filter) {
            return QFileDialog::getOpenFileNames(parent, title, start, filter);
        },
        [](QWidget* parent, const QString& title, const QString& start, const QString& filters) {
            QString chosen;
            const QString file = QFileDialog::getSaveFileName(parent, title, start, filters, &chosen);
            return std::make_pair(file, chosen);
        },
        [](QWidget* parent, const QString& title, const QString& text, const QString& details) {
            QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
            box.setTextInteractionFlags(Qt::TextSelectableByMouse);
            // The details box is plain text that can be selected and copied.
            box.setDetailedText(details);
            box.exec();
        },
        [](QWidget* parent, const QString& title, QPrinter* printer, int pages) {
            QPrintDialog chooser(printer, parent);
            chooser.setWindowTitle(title);
            chooser.setMinMax(1, pages);
            return chooser.exec() == QDialog::Accepted;
        },
        [](QWidget* parent, const std::vector<MergeConflict>& conflicts) { return ask_merge_choices(parent, conflicts); },
    };
    return instance;
}

} // namespace

const Dialogs& dialogs()
{
    return in_use();
}

// Copies the whole set, including what an outer override put in, so nested overrides must end in
// reverse order.
DialogsOverride::DialogsOverride()
    : saved_(in_use())
{
}

DialogsOverride::~DialogsOverride()
{
    in_use() = std::move(saved_);
}

Dialogs* DialogsOverride::operator->()
{
    return &in_use();
}

Dialogs& DialogsOverride::operator*()
{
    return in_use();
}

QString with_suffix(QWidget* parent, const QString& title, const QString& chosen, const QString& suffix)
{
    // An empty path is a cancelled chooser and must not turn into a bare ".mp4". With that suffix
    // "film.MP4" stays as it is, while "film.avi" becomes "film.avi.mp4".
    if (chosen.isEmpty() || chosen.endsWith(suffix, Qt::CaseInsensitive))
        return chosen;
    const QString file = chosen + suffix;
    if (QFileInfo::exists(file)
        && !dialogs().ask(parent, title,
                          QCoreApplication::translate("Dialogs", "%1 already exists. Replace it?")
                              .arg(QDir::toNativeSeparators(file))))
        return QString();
    return file;
}
