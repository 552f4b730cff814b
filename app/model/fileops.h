#pragma once

// Small file-system steps that the board needs and Qt does not offer in one call:
// copying with the file times kept, renaming over an existing file in one step,
// and forcing written data to the disk. Failures throw BoardFileError.

#include <QString>

class QFile;

// Copies src to dst, replacing dst, and gives dst the modification time of src.
// The copy is always writable by its owner, whatever the mode of src.
void copy_with_times(const QString& src, const QString& dst);
// Renames src over dst in one step; dst is replaced when it exists.
void replace_file(const QString& src, const QString& dst);
// Writes bytes to path through an open QFile, flushes and forces them to disk.
void write_synced(const QString& path, const QByteArray& bytes);
// Local time as yyyyMMdd_HHmmss, used for set-aside and export folder names.
QString local_stamp();
