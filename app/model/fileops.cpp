#include "model/fileops.h"

#include "model/board.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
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

std::atomic<int> write_delay_ms{0};

[[noreturn]] void fail(const QString& what, const std::error_code& ec)
{
    throw BoardFileError(QStringLiteral("%1: %2").arg(what, fault_text(ec)));
}

#ifndef Q_OS_WIN
std::error_code last_error()
{
    return std::error_code(errno, std::generic_category());
}

// Forces one open file to the disk; EINTR is retried.
bool sync_fd(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}
#endif

void sync_file(const QString& path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || _commit(file.handle()) != 0)
        throw BoardFileError(QStringLiteral("Cannot force %1 to the disk: %2").arg(path, file.errorString()));
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Cannot force %1 to the disk").arg(path), last_error());
    const bool synced = sync_fd(fd);
    const std::error_code ec = last_error();
    ::close(fd);
    if (!synced)
        fail(QStringLiteral("Cannot force %1 to the disk").arg(path), ec);
#endif
}

} // namespace

QString fault_text(const std::error_code& ec)
{
    const std::error_condition condition = ec.default_error_condition();
    if (condition == std::errc::no_space_on_device)
        return QStringLiteral("the disk is full");
#ifdef EDQUOT
    if (ec.value() == EDQUOT && condition.category() == std::generic_category())
        return QStringLiteral("the disk quota of this user is used up");
#endif
    if (condition == std::errc::read_only_file_system)
        return QStringLiteral("the disk is read-only");
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return QStringLiteral("permission denied (this user may not change it)");
    if (condition == std::errc::no_such_file_or_directory)
        return QStringLiteral("it does not exist (was the folder moved, renamed or deleted?)");
    if (condition == std::errc::file_too_large)
        return QStringLiteral("the file is too large for this disk");
    if (condition == std::errc::io_error)
        return QStringLiteral("the disk reported a read or write error");
    if (condition == std::errc::is_a_directory)
        return QStringLiteral("a folder is in the way");
    return QString::fromLocal8Bit(ec.message().c_str());
}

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
        fail(QStringLiteral("Cannot copy %1 to %2").arg(src, dst), ec);
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec)
        fail(QStringLiteral("Cannot make %1 writable").arg(dst), ec);
    const auto when = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, when, ec);
    if (ec)
        fail(QStringLiteral("Cannot keep the file time of %1").arg(dst), ec);
}

void replace_file(const QString& src, const QString& dst)
{
    std::error_code ec;
    fs::rename(to_fs(src), to_fs(dst), ec);
    if (ec)
        fail(QStringLiteral("Cannot rename %1 to %2").arg(src, dst), ec);
    sync_folder(QFileInfo(dst).absolutePath());
}

void set_write_delay(int ms)
{
    write_delay_ms = ms;
}

void write_synced(const QString& path, const QByteArray& bytes)
{
    if (const int delay = write_delay_ms.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw BoardFileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const bool synced = written && _commit(file.handle()) == 0;
    const QString error = file.errorString();
    file.close();
    if (!written)
        throw BoardFileError(QStringLiteral("Cannot write %1: %2").arg(path, error));
    if (!synced)
        throw BoardFileError(QStringLiteral("Cannot force %1 to the disk").arg(path));
#else
    // Plain system calls rather than QFile: its buffered writes lose the
    // system's reason (a full disk read "Unknown error"), and that reason is
    // what the user needs to hear.
    const QString what = QStringLiteral("Cannot write %1").arg(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(what, last_error());
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::error_code ec = n < 0 ? last_error() : std::make_error_code(std::errc::no_space_on_device);
            ::close(fd);
            fail(what, ec);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!sync_fd(fd)) {
        const std::error_code ec = last_error();
        ::close(fd);
        fail(what, ec);
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR)
        fail(what, last_error());
#endif
}

void sync_folder(const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder (EINVAL); their renames are as
    // durable as they get, so that is no failure.
    const bool synced = sync_fd(fd);
    const std::error_code ec = last_error();
    ::close(fd);
    if (!synced && ec != std::errc::invalid_argument && ec != std::errc::operation_not_supported)
        fail(QStringLiteral("Cannot force the folder %1 to the disk").arg(folder), ec);
#else
    Q_UNUSED(folder);
#endif
}

QString set_aside(const QString& file, const QString& base)
{
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        std::error_code ec;
        // Without overwrite_existing, a name that is taken fails instead of
        // being replaced, even when two openings race for it.
        fs::copy_file(to_fs(file), to_fs(name), fs::copy_options::none, ec);
        if (ec == std::errc::file_exists)
            continue;
        if (ec)
            fail(QStringLiteral("Cannot copy %1 to %2").arg(file, name), ec);
        sync_file(name);
        sync_folder(QFileInfo(name).absolutePath());
        return name;
    }
}

QString write_new(const QString& base, const QByteArray& bytes)
{
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    write_synced(name, bytes);
    sync_folder(QFileInfo(name).absolutePath());
    return name;
}

void copy_over(const QString& src, const QString& dst)
{
    // A copy, not a second name for the same file: an editor or a sync client
    // that rewrites board.json in place would change a hard-linked backup
    // along with it.
    const QString fresh = dst + QStringLiteral(".tmp");
    copy_with_times(src, fresh);
    sync_file(fresh);
    replace_file(fresh, dst);
}

QString local_stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}
