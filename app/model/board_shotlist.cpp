// The shot list: the whole board as one table for the people who shoot it.
// CSV is for spreadsheets, so it follows RFC 4180 to the letter and starts with
// a byte-order mark (without it, common spreadsheet programs read UTF-8 as a
// local code page and mangle accents). Markdown is for reading in a browser or
// a wiki: a heading per numbered scene and a table of the scene and its parts.

#include "model/board.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

struct ShotPicture
{
    QString name;
    QString path;
};

struct ShotRow
{
    int depth = 0;
    QString heading; // the long display name; only top-level scenes get a heading
    QString label;
    QString title;
    QString notes;
    QString prompt;
    QString main_name;
    QString main_path;
    bool main_missing = false;
    std::vector<ShotPicture> pictures;
};

QString text_of(const Json& record, const char* key)
{
    const Json* value = member(record, key);
    return value ? qs(*value) : QString();
}

// A path as the list writes it: relative to the list's own folder, so the
// list and its pictures can move together; absolute when there is no way
// from one to the other (another drive) or no folder to start from.
QString shown_path(const QString& path, const QString& relative_to)
{
    if (path.isEmpty() || relative_to.isEmpty())
        return QDir::toNativeSeparators(path);
    const QString relative = QDir(relative_to).relativeFilePath(path);
    return QDir::toNativeSeparators(QDir::isAbsolutePath(relative) ? path : relative);
}

QString csv_field(const QString& given, bool raw)
{
    QString text = given;
    // Spreadsheet programs run a cell that starts with one of these as a
    // formula: a note written as a list ("- wide shot") comes out as #NAME?,
    // and a crafted one can reach outside the sheet. A leading apostrophe is
    // the mark they all take for "this is text", and hide.
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (!raw && !text.isEmpty() && starts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Text inside a table cell, so that the page shows exactly the text: a "|"
// would end the cell and a line break the row, "<" would start an HTML tag
// that hides text such as <lora:name:0.8>, which prompts often hold, and the
// marks of emphasis, code, links and strike-through would turn a prompt's
// __wildcard__ into a bold "wildcard" that copies off the page as another
// prompt.
QString md_cell(const QString& text)
{
    static const QString escaped = QStringLiteral("\\|`*_[]~#!");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("<br>");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("<br>");
        } else if (escaped.contains(c)) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('&')) {
            out += QLatin1String("&amp;");
        } else {
            out += c;
        }
    }
    return out;
}

// A heading is one line: line breaks become spaces.
QString md_heading(const QString& text)
{
    QString line = md_cell(text);
    line.replace(QLatin1String("<br>"), QLatin1String(" "));
    return line;
}

// The address of a file for a link: relative to the page where there is a way
// from one to the other, a file address otherwise.
QString md_target(const QString& path, const QString& relative_to)
{
    const QString relative =
        QDir::fromNativeSeparators(relative_to.isEmpty() ? path : QDir(relative_to).relativeFilePath(path));
    return QDir::isAbsolutePath(relative) ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
                                          : QString::fromLatin1(QUrl::toPercentEncoding(relative, "/"));
}

QString md_image(const ShotRow& row, const QString& relative_to)
{
    if (row.main_path.isEmpty())
        return QString();
    const QString image = QStringLiteral("![%1](%2)").arg(md_cell(row.main_name), md_target(row.main_path, relative_to));
    return row.main_missing ? image + QStringLiteral(" (file missing)") : image;
}

QString md_pictures(const ShotRow& row, const QString& relative_to)
{
    QStringList links;
    for (const ShotPicture& picture : row.pictures)
        links << QStringLiteral("[%1](%2)").arg(md_cell(picture.name), md_target(picture.path, relative_to));
    return links.join(QLatin1String("<br>"));
}

} // namespace

QByteArray Board::shot_list(ShotListFormat format, const QString& relative_to, bool raw_cells) const
{
    std::vector<ShotRow> rows;
    _walk_paths([&](const Json& scene, const QList<int>& path) {
        ShotRow row;
        row.depth = static_cast<int>(path.size());
        if (row.depth == 1)
            row.heading = _name(scene, path, true);
        row.label = _label(path);
        row.title = text_of(scene, "title");
        row.notes = text_of(scene, "notes");
        row.prompt = text_of(scene, "prompt");
        const Json* main = member(scene, "main");
        if (main && main->is_string()) {
            const QString id = qs(*main);
            if (const Json* picture = pic(id)) {
                row.main_path = pic_path(id);
                row.main_name = text_of(*picture, "name");
                row.main_missing = !QFileInfo(row.main_path).isFile();
            }
        }
        for (const QString& id : _all_ids(scene, _slot_rows(scene)))
            if (const Json* picture = pic(id))
                row.pictures.push_back({text_of(*picture, "name"), pic_path(id)});
        rows.push_back(std::move(row));
    });

    QString out;
    if (format == ShotListFormat::Csv) {
        // RFC 4180 ends every record with CR LF, whatever the platform; a list
        // inside a cell goes one item a line.
        const QString crlf = QStringLiteral("\r\n");
        const auto cell = [raw_cells](const QString& text) { return csv_field(text, raw_cells); };
        out = QChar(0xFEFF)
              + QStringLiteral("Label,Title,Notes,Prompt,Main picture,Pictures,Main picture (full path),"
                               "Main picture missing,Picture names,Picture paths")
              + crlf;
        for (const ShotRow& row : rows) {
            QStringList names;
            QStringList paths;
            for (const ShotPicture& picture : row.pictures) {
                names << picture.name;
                paths << shown_path(picture.path, relative_to);
            }
            out += QStringList{cell(row.label),
                               cell(row.title),
                               cell(row.notes),
                               cell(row.prompt),
                               cell(shown_path(row.main_path, relative_to)),
                               QString::number(row.pictures.size()),
                               cell(QDir::toNativeSeparators(row.main_path)),
                               row.main_missing ? QStringLiteral("yes") : QString(),
                               cell(names.join(QLatin1Char('\n'))),
                               cell(paths.join(QLatin1Char('\n')))}
                       .join(QLatin1Char(','))
                   + crlf;
        }
        return out.toUtf8();
    }

    out = QStringLiteral("# ") + md_heading(name()) + QStringLiteral(" - shot list\n");
    for (const ShotRow& row : rows) {
        if (row.depth == 1) {
            out += QStringLiteral("\n## ") + md_heading(row.heading) + QStringLiteral("\n\n");
            out += QStringLiteral("| Label | Title | Main picture | Pictures | Picture files | Notes | Prompt |\n");
            out += QStringLiteral("|---|---|---|---:|---|---|---|\n");
        }
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |\n")
                   .arg(md_cell(row.label), md_cell(row.title), md_image(row, relative_to),
                        QString::number(row.pictures.size()), md_pictures(row, relative_to), md_cell(row.notes),
                        md_cell(row.prompt));
    }
    return out.toUtf8();
}

void Board::write_shot_list(const QString& file, ShotListFormat format, bool raw_cells) const
{
    const QFileInfo info(file);
    const QByteArray bytes = shot_list(format, info.absolutePath(), raw_cells);
    // Markdown is a text file with the platform's line breaks; CSV keeps the
    // CR LF that its standard asks for everywhere.
    const QIODevice::OpenMode mode = format == ShotListFormat::Markdown ? QIODevice::WriteOnly | QIODevice::Text
                                                                        : QIODevice::WriteOnly;
    // A pipe or a device named as the list is written into, as a shell's
    // redirection would: replacing it with a file would destroy it. Only a
    // regular file, or a new one, is written whole or not at all.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile out(file);
        if (!out.open(mode | QIODevice::Unbuffered) || out.write(bytes) != bytes.size())
            throw BoardFileError(QCoreApplication::translate("Board", "Cannot write %1: %2").arg(file, out.errorString()));
        return;
    }
    QSaveFile out(file);
    if (!out.open(mode) || out.write(bytes) != bytes.size() || !out.commit())
        throw BoardFileError(QCoreApplication::translate("Board", "Cannot write %1: %2").arg(file, out.errorString()));
}
