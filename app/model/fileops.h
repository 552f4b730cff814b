#pragma once

// Small file-system steps that the board needs and Qt does not offer in one call:
// copying with the file times kept, renaming over an existing file in one step,
// forcing written data and folder entries to the disk, and a backup that a crash
// at any moment leaves whole. Failures throw BoardFileError, whose message says
// in words what the system refused (a full disk, a read-only disk, ...).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <system_error>

// What a system error code means for the user, in a few plain words.
QString fault_text(const std::error_code& ec);

// Copies src to dst, replacing dst, and gives dst the modification time of src.
// The copy is always writable by its owner, whatever the mode of src. It is
// made under a name of its own and renamed over dst, so a link at dst is
// replaced, never written through, and a failed copy leaves nothing.
void copy_with_times(const QString& src, const QString& dst);
// Renames src over dst in one step; dst is replaced when it exists. The new
// folder entry is forced to the disk.
void replace_file(const QString& src, const QString& dst);
// Writes bytes to a new file at path, forced to the disk; whatever was at path
// is removed first (a link, not its target). A failed write leaves no file.
void write_synced(const QString& path, const QByteArray& bytes);
// Forces the entries of a folder (renames, new files) to the disk.
void sync_folder(const QString& folder);
// Copies `file` to a new file named `base`, or `base-2`, `base-3`... when that
// name is taken (by anything, a link too), so that nothing already set aside is
// ever replaced and nothing outside is written through. Returns the name used;
// a failed copy leaves no file.
QString set_aside(const QString& file, const QString& base);
// Replaces dst with a copy of src through a synced temporary file and a rename,
// so that dst is never half-written: the backup at each save, and a restore
// from the backup.
void copy_over(const QString& src, const QString& dst);
// Writes bytes, forced to the disk, to a new file named `base`, or `base-2`,
// `base-3`... when that name is taken. Returns the name used; a failed write
// (a full disk) leaves no cut copy.
QString write_new(const QString& base, const QByteArray& bytes);
// Makes every write_synced take `ms` longer, as a slow disk, an antivirus scan
// or a network drive would. For benchmarks only; 0 (the default) is off.
void set_write_delay(int ms);
// The bytes of a regular file of at most `limit` bytes. Anything else (a pipe,
// a device, a folder, a larger file) is refused before a byte is read, with a
// BoardFileError that says what it is.
QByteArray read_regular(const QString& path, qint64 limit);
// A file made under a new name of its own beside `target` (opened with
// O_EXCL, so nothing planted there is written through) and renamed over
// target only by commit(): an export that fails, is stopped or throws leaves
// nothing under target, and the part it wrote is removed.
class StagedFile
{
public:
    // Throws BoardFileError with a sentence when the file cannot be made.
    explicit StagedFile(const QString& target, QIODevice::OpenMode mode = QIODevice::WriteOnly);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    QFile& file() { return file_; }
    // Flushes, forces the bytes to the disk and renames them over target.
    // Throws BoardFileError with a sentence when the disk refuses.
    void commit();

private:
    QString target_;
    QFile file_;
    bool committed_ = false;
};

// Local time as yyyyMMdd_HHmmss, used for set-aside and export folder names.
QString local_stamp();
