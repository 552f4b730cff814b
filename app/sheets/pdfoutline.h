#pragma once

// What QPdfWriter cannot put in a PDF: an outline (the bookmarks a reader
// shows beside the pages) and the author in the document's information.
// They are added as an incremental update, the way PDF editors save: the
// new objects, a cross-reference section for them and a trailer pointing
// back to the writer's own, appended after its last byte. Nothing the writer
// wrote is touched.

#include <QString>

#include <vector>

class QFile;

struct PdfBookmark
{
    QString title;
    // 0-based page the bookmark opens, and how far down it, in points from
    // the page's top.
    int page = 0;
    double top = 0;
    // Shown folded under this one.
    std::vector<PdfBookmark> children;
};

// Appends the outline and the author (when not empty) to the complete PDF in
// file, open for reading and writing. The PDF must have a classic
// cross-reference table, as QPdfWriter writes. Throws BoardFileError with a
// sentence when the file is not such a PDF, or has fewer pages than a
// bookmark names, or when the disk refuses the bytes.
void append_pdf_outline(QFile& file, const std::vector<PdfBookmark>& bookmarks, const QString& author);
