#pragma once

// Small file-system steps that the board needs and Qt does not offer in one call:
// copying with the file times kept, renaming over an existing file in one step,
// forcing written data and folder entries to the disk, and a backup that a crash
// at any moment leaves whole. Failures throw BoardFileError, whose message says
// in words what the system refused (a full disk, a read-only disk, ...).

#include <QString>

#include <system_error>

// What a system error code means for the user, in a few plain words.
QString fault_text(const std::error_code& ec);

// Copies src to dst, replacing dst, and gives dst the modification time of src.
// The copy is always writable by its owner, whatever the mode of src.
void copy_with_times(const QString& src, const QString& dst);
// Renames src over dst in one step; dst is replaced when it exists. The new
// folder entry is forced to the disk.
void replace_file(const QString& src, const QString& dst);
// Writes bytes to path, replacing what it held, and forces them to the disk.
void write_synced(const QString& path, const QByteArray& bytes);
// Forces the entries of a folder (renames, new files) to the disk.
void sync_folder(const QString& folder);
// Copies `file` to a new file named `base`, or `base-2`, `base-3`... when that
// name is taken, so that nothing already set aside is ever replaced. Returns the
// name used.
QString set_aside(const QString& file, const QString& base);
// Replaces dst with a copy of src through a synced temporary file and a rename,
// so that dst is never half-written: the backup at each save, and a restore
// from the backup.
void copy_over(const QString& src, const QString& dst);
// Writes bytes, forced to the disk, to a new file named `base`, or `base-2`,
// `base-3`... when that name is taken. Returns the name used.
QString write_new(const QString& base, const QByteArray& bytes);
// Makes every write_synced take `ms` longer, as a slow disk, an antivirus scan
// or a network drive would. For benchmarks only; 0 (the default) is off.
void set_write_delay(int ms);
// Local time as yyyyMMdd_HHmmss, used for set-aside and export folder names.
QString local_stamp();
