/*
 * Reads back just enough of a finished PDF to add bookmark objects and an author behind its last
 * byte. PdfReader follows the cross-reference tables from the newest to the first, then finds the
 * catalog, the page tree and the document information by searching their text, not by a full
 * parse. append_pdf_outline numbers the new objects, builds their bytes in memory with absolute
 * file offsets, and writes them in one go at the end. A refusal on the way therefore leaves the
 * file's bytes as they were. Both work on one QFile, so the write seeks to the old end first.
 */
#include "sheets/pdfoutline.h"

#include "model/board.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <functional>
#include <set>

namespace {

// Callers pass a fragment marked with QT_TRANSLATE_NOOP; it is translated here, before it goes
// into the sentence.
[[noreturn]] void refuse(const char* why)
{
    throw BoardFileError(QCoreApplication::translate("Sheets", "The bookmarks could not be added to the PDF: %1.")
                             .arg(QCoreApplication::translate("Sheets", why)));
}

class PdfReader
{
public:
    explicit PdfReader(QFile& file) : file_(file)
    {
        const qint64 size = file_.size();
        const qint64 tail_at = std::max<qint64>(0, size - 2048);
        const QByteArray tail = read_at(tail_at, size - tail_at);
        const qsizetype mark = tail.lastIndexOf("startxref");
        if (mark < 0)
            refuse(QT_TRANSLATE_NOOP("Sheets", "it has no cross-reference table"));
        bool ok = false;
        // The 9 skips the word startxref itself. The offset is the first line after it, so 5120
        // followed by the end mark gives 5120.
        xref_ = tail.mid(mark + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || xref_ <= 0 || xref_ >= size)
            refuse(QT_TRANSLATE_NOOP("Sheets", "its cross-reference table is out of place"));
        // Each section back to the first; an object's newest entry wins.
        std::set<qint64> seen;
        // number_after gives 0 when a trailer has no /Prev, which ends the loop. The set ends it
        // too when the chain leads back to a section already read.
        for (qint64 at = xref_; at > 0 && seen.insert(at).second;) {
            const QByteArray trailer = read_section(at);
            if (trailer_.isEmpty())
                trailer_ = trailer;
            at = number_after(trailer, "/Prev");
        }
        size_ = number_after(trailer_, "/Size");
        root_ = number_after(trailer_, "/Root");
        info_ = number_after(trailer_, "/Info");
        if (size_ <= 0 || root_ <= 0)
            refuse(QT_TRANSLATE_NOOP("Sheets", "its trailer names no catalog"));
        // Kept as written, key and brackets included, so that the new trailer can repeat it.
        const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("/ID\\s*\\[[^\\]]*\\]"))
                                               .match(QString::fromLatin1(trailer_));
        if (id.hasMatch())
            id_ = id.captured(0).toLatin1();
    }

    qint64 xref() const { return xref_; }
    qint64 size() const { return size_; }
    qint64 root() const { return root_; }
    qint64 info() const { return info_; }
    QByteArray id() const { return id_; }

    // The object's text between "obj" and "endobj".
    QByteArray object(qint64 number)
    {
        const auto where = offsets_.find(number);
        if (where == offsets_.end())
            refuse(QT_TRANSLATE_NOOP("Sheets", "an object it names is missing"));
        // Read in growing pieces: the objects looked at are small, and a
        // board of many pages has one for each. The end is looked for after
        // a dictionary's close, since a text string may hold any bytes.
        constexpr qint64 MOST = 1 << 20;
        // Pieces of 4096 bytes, then 8192 and so on up to 1 MiB. The search gives up sooner when a
        // piece has already reached the file's end.
        for (qint64 length = 4096;; length *= 2) {
            const QByteArray text = read_at(*where, std::min(length, file_.size() - *where));
            const qsizetype begin = text.indexOf("obj");
            // The 3 takes in the closing brackets and the newline, the 2 below an array's bracket
            // and its newline; trimmed() then drops the newline.
            qsizetype end = text.indexOf(">>\nendobj");
            if (end >= 0)
                end += 3;
            else
                end = text.indexOf("]\nendobj") >= 0 ? text.indexOf("]\nendobj") + 2 : -1;
            if (begin >= 0 && end > begin)
                return text.mid(begin + 3, end - begin - 3).trimmed();
            if (length >= MOST || length >= file_.size() - *where)
                refuse(QT_TRANSLATE_NOOP("Sheets", "an object it names cannot be read"));
        }
    }

    // The page objects in reading order, and each one's height in points.
    void pages(qint64 number, std::vector<std::pair<qint64, double>>& out, int depth = 0)
    {
        // visited_ catches a tree that leads back to one of its own nodes, and the depth bounds
        // the recursion. visited_ is not cleared, so a reader can walk a tree only once.
        if (depth > 32 || !visited_.insert(number).second)
            refuse(QT_TRANSLATE_NOOP("Sheets", "its pages are nested too deep"));
        const QByteArray text = object(number);
        static const QRegularExpression tree(QStringLiteral("/Type\\s*/Pages\\b"));
        static const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
        static const QRegularExpression reference(QStringLiteral("(\\d+)\\s+\\d+\\s+R"));
        static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
        const QString dict = QString::fromLatin1(text);
        if (tree.match(dict).hasMatch()) {
            const QString list = kids.match(dict).captured(1);
            for (auto it = reference.globalMatch(list); it.hasNext();)
                pages(it.next().captured(1).toLongLong(), out, depth + 1);
            return;
        }
        const QRegularExpressionMatch media = box.match(dict);
        // A box of 0 0 595 842 gives a height of 842. A page without a /MediaBox of its own gets
        // 0, which append_pdf_outline takes as a height it does not know.
        out.emplace_back(number, media.hasMatch() ? media.captured(4).toDouble() - media.captured(2).toDouble() : 0.0);
    }

    // The whole number after the first place the key appears, or 0 when the key or the digits are
    // missing. For a reference such as "/Root 12 0 R" that is the object number, 12.
    static qint64 number_after(const QByteArray& text, const char* key)
    {
        const qsizetype at = text.indexOf(key);
        if (at < 0)
            return 0;
        const QByteArray rest = text.mid(at + qstrlen(key)).trimmed();
        qsizetype end = 0;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9')
            ++end;
        return rest.left(end).toLongLong();
    }

private:
    QByteArray read_at(qint64 at, qint64 length)
    {
        if (!file_.seek(at))
            refuse(QT_TRANSLATE_NOOP("Sheets", "it cannot be read back"));
        return file_.read(length);
    }

    // Reads one cross-reference section at `at` and gives its trailer.
    QByteArray read_section(qint64 at)
    {
        if (!file_.seek(at) || file_.readLine().trimmed() != "xref")
            refuse(QT_TRANSLATE_NOOP("Sheets", "its cross-reference table is not a classic one"));
        // Subsections follow one another until the trailer line. At the file's end readLine gives
        // nothing, which fails the header check, so the loop cannot run on.
        for (;;) {
            const QByteArray line = file_.readLine().trimmed();
            if (line.startsWith("trailer")) {
                QByteArray trailer = line + file_.read(4096);
                if (const qsizetype end = trailer.indexOf("startxref"); end >= 0)
                    trailer.truncate(end);
                return trailer;
            }
            const QList<QByteArray> head = line.split(' ');
            bool first_ok = false;
            bool count_ok = false;
            const qint64 first = head.value(0).toLongLong(&first_ok);
            const qint64 count = head.value(1).toLongLong(&count_ok);
            if (head.size() != 2 || !first_ok || !count_ok || count < 0 || count > 100'000'000)
                refuse(QT_TRANSLATE_NOOP("Sheets", "its cross-reference table cannot be read"));
            for (qint64 i = 0; i < count; ++i) {
                const QByteArray entry = file_.readLine();
                if (entry.size() < 18)
                    refuse(QT_TRANSLATE_NOOP("Sheets", "its cross-reference table is cut short"));
                // An entry is ten digits of offset, a space, five of generation, a space, and then
                // the type at index 17, where n means in use. Sections are read newest first, so
                // an offset already there is the newer one and stays.
                if (entry[17] == 'n' && !offsets_.contains(first + i))
                    offsets_.insert(first + i, entry.left(10).toLongLong());
            }
        }
    }

    QFile& file_;
    // From an object's number to the byte offset in its newest entry marked as in use.
    QMap<qint64, qint64> offsets_;
    std::set<qint64> visited_;
    QByteArray trailer_;
    QByteArray id_;
    qint64 xref_ = 0;
    qint64 size_ = 0;
    qint64 root_ = 0;
    qint64 info_ = 0;
};

// A text string any reader shows as written: UTF-16 with its byte order mark.
QByteArray text_string(const QString& text)
{
    // Each UTF-16 unit becomes four hex digits, so the letter A adds 0041, and brackets or
    // backslashes in a title need no escaping. A character outside the basic plane is written as
    // its two surrogates.
    QByteArray bytes("<FEFF");
    for (const QChar c : text)
        bytes += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return bytes + '>';
}

// A dictionary with entries put in front of its own.
QByteArray with_entries(const QByteArray& dict, const QByteArray& entries)
{
    if (!dict.startsWith("<<") || !dict.endsWith(">>"))
        refuse(QT_TRANSLATE_NOOP("Sheets", "its catalog is not a dictionary"));
    return "<<\n" + entries + dict.mid(2);
}

// A bookmark with the object number it will have. mark points into the caller's vector, which must
// stay alive and unchanged while the tree is used.
struct Numbered
{
    const PdfBookmark* mark = nullptr;
    qint64 number = 0;
    std::vector<Numbered> children;
};

// Hands out the numbers depth first, before any object is written, because an item names siblings
// and children that come after it. Starting from 11, a scene with two parts and then a second
// scene get 11, 12, 13 and 14, and next is left at 15.
std::vector<Numbered> numbered(const std::vector<PdfBookmark>& marks, qint64& next)
{
    std::vector<Numbered> out;
    for (const PdfBookmark& mark : marks) {
        Numbered item;
        item.mark = &mark;
        item.number = next++;
        item.children = numbered(mark.children, next);
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace

void append_pdf_outline(QFile& file, const std::vector<PdfBookmark>& bookmarks, const QString& author)
{
    if (bookmarks.empty() && author.trimmed().isEmpty())
        return;
    if (!file.flush())
        refuse(QT_TRANSLATE_NOOP("Sheets", "it cannot be read back"));
    PdfReader pdf(file);
    std::vector<std::pair<qint64, double>> pages;
    pdf.pages(PdfReader::number_after(pdf.object(pdf.root()), "/Pages"), pages);

    // Offsets count from the file's start, so each is the old size plus what out holds before the
    // object. The leading newline keeps the first object off the writer's last line.
    const qint64 base = file.size();
    QByteArray out("\n");
    QMap<qint64, qint64> written;
    // The offset is noted before the body is added, so it points at the object's own number. A
    // number the PDF already uses replaces that object for readers, since the newest section wins.
    auto put = [&](qint64 number, const QByteArray& body) {
        written.insert(number, base + out.size());
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };

    qint64 next = pdf.size();
    qint64 outline_root = 0;
    if (!bookmarks.empty()) {
        outline_root = next++;
        const std::vector<Numbered> tree = numbered(bookmarks, next);
        const std::function<void(const std::vector<Numbered>&, qint64)> items = [&](const std::vector<Numbered>& level,
                                                                                     qint64 parent) {
            for (std::size_t i = 0; i < level.size(); ++i) {
                const Numbered& item = level[i];
                const PdfBookmark& mark = *item.mark;
                if (mark.page < 0 || mark.page >= static_cast<int>(pages.size()))
                    refuse(QT_TRANSLATE_NOOP("Sheets", "a bookmark names a page the PDF does not have"));
                const auto& [page, height] = pages[static_cast<std::size_t>(mark.page)];
                QByteArray body = "<<\n/Title " + text_string(mark.title) + "\n/Parent " + QByteArray::number(parent) + " 0 R\n";
                if (i > 0)
                    body += "/Prev " + QByteArray::number(level[i - 1].number) + " 0 R\n";
                if (i + 1 < level.size())
                    body += "/Next " + QByteArray::number(level[i + 1].number) + " 0 R\n";
                if (!item.children.empty())
                    // Folded: a negative count.
                    body += "/First " + QByteArray::number(item.children.front().number) + " 0 R\n/Last "
                            + QByteArray::number(item.children.back().number) + " 0 R\n/Count -"
                            + QByteArray::number(static_cast<qint64>(item.children.size())) + "\n";
                // A PDF measures upwards from the bottom, mark.top downwards: on a page 842 high,
                // a top of 100 becomes 742.00. The nulls leave the reader's left edge and zoom as
                // they are. Without a known height the whole page is shown.
                body += "/Dest [" + QByteArray::number(page) + " 0 R "
                        + (height > 0 ? "/XYZ null " + QByteArray::number(std::max(0.0, height - mark.top), 'f', 2) + " null"
                                      : QByteArray("/Fit"))
                        + "]\n>>";
                put(item.number, body);
                items(item.children, item.number);
            }
        };
        // This count is positive and covers the top level alone, since the children below it start
        // folded.
        put(outline_root, "<<\n/Type /Outlines\n/First " + QByteArray::number(tree.front().number) + " 0 R\n/Last "
                              + QByteArray::number(tree.back().number) + " 0 R\n/Count "
                              + QByteArray::number(static_cast<qint64>(tree.size())) + "\n>>");
        items(tree, outline_root);
        put(pdf.root(), with_entries(pdf.object(pdf.root()), "/Outlines " + QByteArray::number(outline_root)
                                                                 + " 0 R\n/PageMode /UseOutlines\n"));
    }
    // The new trailer takes the old one's place, so an information object the PDF already has must
    // be named in it even when no author is added.
    qint64 info = pdf.info();
    if (!author.trimmed().isEmpty()) {
        const QByteArray entry = "/Author " + text_string(author.trimmed()) + "\n";
        if (info > 0) {
            put(info, with_entries(pdf.object(info), entry));
        } else {
            info = next++;
            put(info, "<<\n" + entry + ">>");
        }
    }

    const qint64 xref = base + out.size();
    out += "xref\n";
    // Runs of consecutive numbers, each a subsection.
    for (auto it = written.cbegin(); it != written.cend();) {
        // written is sorted by number: objects 1, 4, 11, 12 and 13 make the subsections "1 1", "4
        // 1" and "11 3".
        auto end = it;
        qint64 count = 0;
        while (end != written.cend() && end.key() == it.key() + count) {
            ++end;
            ++count;
        }
        out += QByteArray::number(it.key()) + ' ' + QByteArray::number(count) + '\n';
        // An entry has to be exactly 20 bytes, since readers find it by its position: ten digits,
        // then a tail of ten characters that counts the space before the newline.
        for (; it != end; ++it)
            out += QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n/Root " + QByteArray::number(pdf.root()) + " 0 R\n";
    if (info > 0)
        out += "/Info " + QByteArray::number(info) + " 0 R\n";
    if (!pdf.id().isEmpty())
        out += pdf.id() + '\n';
    // /Prev leads to the table the writer left, through which the unchanged objects are still
    // found.
    out += "/Prev " + QByteArray::number(pdf.xref()) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    if (!file.seek(base) || file.write(out) != out.size() || !file.flush())
        throw BoardFileError(QCoreApplication::translate("Sheets", "The bookmarks could not be added to the PDF: %1.")
                                 .arg(file.errorString()));
}
