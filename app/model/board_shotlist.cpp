// The shot list: the whole board as one table for the people who shoot it.
// CSV is for spreadsheets, so it follows RFC 4180 to the letter and starts with
// a byte-order mark (without it, common spreadsheet programs read UTF-8 as a
// local code page and mangle accents). Markdown is for reading in a browser or
// a wiki: a heading per numbered scene and a table of the scene and its parts.

#include "model/board.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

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
    int count = 0;
};

QString text_of(const Json& record, const char* key)
{
    const Json* value = member(record, key);
    return value ? qs(*value) : QString();
}

QString csv_field(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Text inside a table cell: a "|" would end the cell and a line break the row,
// and "<" would start an HTML tag that hides text such as <lora:name:0.8>,
// which prompts often hold.
QString md_cell(const QString& text)
{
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
        } else if (c == QLatin1Char('|')) {
            out += QLatin1String("\\|");
        } else if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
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

QString md_image(const ShotRow& row, const QString& relative_to)
{
    if (row.main_path.isEmpty())
        return QString();
    QString alt = md_cell(row.main_name);
    alt.replace(QLatin1Char('['), QLatin1String("\\[")).replace(QLatin1Char(']'), QLatin1String("\\]"));
    const QString relative = QDir::fromNativeSeparators(
        relative_to.isEmpty() ? row.main_path : QDir(relative_to).relativeFilePath(row.main_path));
    // A picture on another drive has no relative path: it is linked as a file
    // address instead.
    const QString target = QDir::isAbsolutePath(relative)
                               ? QUrl::fromLocalFile(row.main_path).toString(QUrl::FullyEncoded)
                               : QString::fromLatin1(QUrl::toPercentEncoding(relative, "/"));
    return QStringLiteral("![%1](%2)").arg(alt, target);
}

} // namespace

QByteArray Board::shot_list(ShotListFormat format, const QString& relative_to) const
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
            }
        }
        row.count = count_of(scene);
        rows.push_back(std::move(row));
    });

    QString out;
    if (format == ShotListFormat::Csv) {
        // RFC 4180 ends every record with CR LF, whatever the platform.
        const QString crlf = QStringLiteral("\r\n");
        out = QChar(0xFEFF) + QStringLiteral("Label,Title,Notes,Prompt,Main picture,Pictures") + crlf;
        for (const ShotRow& row : rows) {
            out += QStringList{csv_field(row.label), csv_field(row.title), csv_field(row.notes),
                               csv_field(row.prompt), csv_field(row.main_path), QString::number(row.count)}
                       .join(QLatin1Char(','))
                   + crlf;
        }
        return out.toUtf8();
    }

    out = QStringLiteral("# ") + md_heading(name()) + QStringLiteral(" - shot list\n");
    for (const ShotRow& row : rows) {
        if (row.depth == 1) {
            out += QStringLiteral("\n## ") + md_heading(row.heading) + QStringLiteral("\n\n");
            out += QStringLiteral("| Label | Title | Main picture | Pictures | Notes | Prompt |\n");
            out += QStringLiteral("|---|---|---|---:|---|---|\n");
        }
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                   .arg(md_cell(row.label), md_cell(row.title), md_image(row, relative_to),
                        QString::number(row.count), md_cell(row.notes), md_cell(row.prompt));
    }
    return out.toUtf8();
}

void Board::write_shot_list(const QString& file, ShotListFormat format) const
{
    const QByteArray bytes = shot_list(format, QFileInfo(file).absolutePath());
    QSaveFile out(file);
    // Markdown is a text file with the platform's line breaks; CSV keeps the
    // CR LF that its standard asks for everywhere.
    const QIODevice::OpenMode mode = format == ShotListFormat::Markdown ? QIODevice::WriteOnly | QIODevice::Text
                                                                        : QIODevice::WriteOnly;
    if (!out.open(mode) || out.write(bytes) != bytes.size() || !out.commit())
        throw BoardFileError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
}
