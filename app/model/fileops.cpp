#include "model/fileops.h"

#include "model/board.h"

#include <QDateTime>
#include <QFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path to_fs(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString reason(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

} // namespace

void copy_with_times(const QString& src, const QString& dst)
{
    std::error_code ec;
    const fs::path from = to_fs(src);
    const fs::path to = to_fs(dst);
    // A read-only source (a board copied from a read-only medium) must not
    // make a copy that the next copy cannot replace.
    if (fs::exists(to, ec))
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw BoardFileError(QStringLiteral("Cannot copy %1 to %2: %3").arg(src, dst, reason(ec)));
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec)
        throw BoardFileError(QStringLiteral("Cannot make %1 writable: %2").arg(dst, reason(ec)));
    const auto when = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, when, ec);
    if (ec)
        throw BoardFileError(QStringLiteral("Cannot keep the file time of %1: %2").arg(dst, reason(ec)));
}

void replace_file(const QString& src, const QString& dst)
{
    std::error_code ec;
    fs::rename(to_fs(src), to_fs(dst), ec);
    if (ec)
        throw BoardFileError(QStringLiteral("Cannot rename %1 to %2: %3").arg(src, dst, reason(ec)));
}

void write_synced(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw BoardFileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const bool written = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_WIN
    const bool synced = written && _commit(file.handle()) == 0;
#else
    const bool synced = written && ::fsync(file.handle()) == 0;
#endif
    const QString error = file.errorString();
    file.close();
    if (!written)
        throw BoardFileError(QStringLiteral("Cannot write %1: %2").arg(path, error));
    if (!synced)
        throw BoardFileError(QStringLiteral("Cannot force %1 to the disk").arg(path));
}

QString local_stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}
