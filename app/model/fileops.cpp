#include "model/fileops.h"

#include "model/board.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
    throw BoardFileError(QCoreApplication::translate("FileOps", "%1: %2").arg(what, fault_text(ec)));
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

#ifdef Q_OS_WIN
void sync_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || _commit(file.handle()) != 0)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot force %1 to the disk: %2").arg(path, file.errorString()));
}
#endif

#ifndef Q_OS_WIN
// A file made here and nowhere else: O_EXCL fails on any name that exists,
// and O_NOFOLLOW on a link, so a name planted in a board folder that came
// from elsewhere (a link to a file outside it) can never be written through.
int create_new(const QString& path)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of `size` bytes; false with errno set otherwise (ENOSPC when the
// system took nothing more).
bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a file for reading only when it is a regular file: a pipe named like
// a board would hold the reader forever, and a device would never end.
int open_regular(const QString& path, struct stat& info)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    const bool stated = ::fstat(fd, &info) == 0;
    const int cause = !stated ? errno : EINVAL;
    if (!stated || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

// Fills the new file `fd` (at `path`) with a copy of `src` and its time, and
// forces it to the disk. On failure `path` is removed and the error thrown.
void fill_copy(int fd, const QString& path, const QString& src)
{
    const QString what = QCoreApplication::translate("FileOps", "Cannot copy %1 to %2").arg(src, path);
    struct stat info
    {
    };
    const int in = open_regular(src, info);
    std::error_code ec;
    if (in < 0) {
        ec = last_error();
    } else {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ec = last_error();
                break;
            }
            if (n == 0)
                break;
            if (!write_all(fd, buffer.data(), static_cast<std::size_t>(n))) {
                ec = last_error();
                break;
            }
        }
        ::close(in);
    }
    if (!ec) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(fd, times) != 0 || !sync_fd(fd))
            ec = last_error();
    }
    if (::close(fd) != 0 && !ec && errno != EINTR)
        ec = last_error();
    if (ec) {
        ::unlink(QFile::encodeName(path).constData());
        fail(what, ec);
    }
}

// Fills the new file `fd` (at `path`) with `bytes` and forces them to the
// disk. On failure `path` is removed, so that a full disk keeps no cut copy,
// and the error thrown.
void fill_bytes(int fd, const QString& path, const QByteArray& bytes)
{
    std::error_code ec;
    if (!write_all(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) || !sync_fd(fd))
        ec = last_error();
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !ec && errno != EINTR)
        ec = last_error();
    if (ec) {
        ::unlink(QFile::encodeName(path).constData());
        fail(QCoreApplication::translate("FileOps", "Cannot write %1").arg(path), ec);
    }
}

// A name beside `base` that no one else can have chosen.
QString random_name(const QString& base)
{
    return QStringLiteral("%1-%2").arg(base).arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Creates a new file named `base`, or `base-2`, `base-3`... when that name is
// taken; returns its descriptor and sets `name`.
int create_numbered(const QString& base, QString& name)
{
    for (int n = 1;; ++n) {
        name = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        const int fd = create_new(name);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}
#endif

} // namespace

QString fault_text(const std::error_code& ec)
{
    const std::error_condition condition = ec.default_error_condition();
    if (condition == std::errc::no_space_on_device)
        return QCoreApplication::translate("FileOps", "the disk is full");
#ifdef EDQUOT
    if (ec.value() == EDQUOT && condition.category() == std::generic_category())
        return QCoreApplication::translate("FileOps", "the disk quota of this user is used up");
#endif
    if (condition == std::errc::read_only_file_system)
        return QCoreApplication::translate("FileOps", "the disk is read-only");
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return QCoreApplication::translate("FileOps", "permission denied (this user may not change it)");
    if (condition == std::errc::no_such_file_or_directory)
        return QCoreApplication::translate("FileOps", "it does not exist (was the folder moved, renamed or deleted?)");
    if (condition == std::errc::file_too_large)
        return QCoreApplication::translate("FileOps", "the file is too large for this disk");
    if (condition == std::errc::io_error)
        return QCoreApplication::translate("FileOps", "the disk reported a read or write error");
    if (condition == std::errc::is_a_directory)
        return QCoreApplication::translate("FileOps", "a folder is in the way");
    if (condition == std::errc::file_exists)
        return QCoreApplication::translate("FileOps", "something of that name is in the way");
    return QString::fromLocal8Bit(ec.message().c_str());
}

void copy_with_times(const QString& src, const QString& dst)
{
#ifndef Q_OS_WIN
    // Through a new file of a name of its own, renamed over dst: a link at
    // dst (a folder received from elsewhere) is replaced, never written
    // through.
    const QString fresh = random_name(dst + QStringLiteral(".tmp"));
    const int fd = create_new(fresh);
    if (fd < 0)
        fail(QCoreApplication::translate("FileOps", "Cannot copy %1 to %2").arg(src, dst), last_error());
    fill_copy(fd, fresh, src);
    std::error_code ec;
    fs::rename(to_fs(fresh), to_fs(dst), ec);
    if (ec) {
        QFile::remove(fresh);
        fail(QCoreApplication::translate("FileOps", "Cannot copy %1 to %2").arg(src, dst), ec);
    }
#else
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
        fail(QCoreApplication::translate("FileOps", "Cannot copy %1 to %2").arg(src, dst), ec);
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec)
        fail(QCoreApplication::translate("FileOps", "Cannot make %1 writable").arg(dst), ec);
    const auto when = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, when, ec);
    if (ec)
        fail(QCoreApplication::translate("FileOps", "Cannot keep the file time of %1").arg(dst), ec);
#endif
}

void replace_file(const QString& src, const QString& dst)
{
    std::error_code ec;
    fs::rename(to_fs(src), to_fs(dst), ec);
    if (ec)
        fail(QCoreApplication::translate("FileOps", "Cannot rename %1 to %2").arg(src, dst), ec);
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
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot write %1: %2").arg(path, file.errorString()));
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const bool synced = written && _commit(file.handle()) == 0;
    const QString error = file.errorString();
    file.close();
    if (!written)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot write %1: %2").arg(path, error));
    if (!synced)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot force %1 to the disk").arg(path));
#else
    // Plain system calls rather than QFile: its buffered writes lose the
    // system's reason (a full disk read "Unknown error"), and that reason is
    // what the user needs to hear. What was at the path goes first (a link
    // is removed, not followed), and the file is made anew.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        fail(QCoreApplication::translate("FileOps", "Cannot write %1").arg(path), last_error());
    const int fd = create_new(path);
    if (fd < 0)
        fail(QCoreApplication::translate("FileOps", "Cannot write %1").arg(path), last_error());
    fill_bytes(fd, path, bytes);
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
        fail(QCoreApplication::translate("FileOps", "Cannot force the folder %1 to the disk").arg(folder), ec);
#else
    Q_UNUSED(folder);
#endif
}

QString set_aside(const QString& file, const QString& base)
{
#ifndef Q_OS_WIN
    QString name;
    const int fd = create_numbered(base, name);
    if (fd < 0)
        fail(QCoreApplication::translate("FileOps", "Cannot copy %1 to %2").arg(file, name), last_error());
    fill_copy(fd, name, file);
    sync_folder(QFileInfo(name).absolutePath());
    return name;
#else
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        std::error_code ec;
        // Without overwrite_existing, a name that is taken fails instead of
        // being replaced, even when two openings race for it.
        fs::copy_file(to_fs(file), to_fs(name), fs::copy_options::none, ec);
        if (ec == std::errc::file_exists)
            continue;
        if (ec)
            fail(QCoreApplication::translate("FileOps", "Cannot copy %1 to %2").arg(file, name), ec);
        sync_file(name);
        sync_folder(QFileInfo(name).absolutePath());
        return name;
    }
#endif
}

QString write_new(const QString& base, const QByteArray& bytes)
{
#ifndef Q_OS_WIN
    QString name;
    const int fd = create_numbered(base, name);
    if (fd < 0)
        fail(QCoreApplication::translate("FileOps", "Cannot write %1").arg(name), last_error());
    fill_bytes(fd, name, bytes);
    sync_folder(QFileInfo(name).absolutePath());
    return name;
#else
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    write_synced(name, bytes);
    sync_folder(QFileInfo(name).absolutePath());
    return name;
#endif
}

void copy_over(const QString& src, const QString& dst)
{
    // A copy, not a second name for the same file: an editor or a sync client
    // that rewrites board.json in place would change a hard-linked backup
    // along with it. copy_with_times goes through a file of its own name and
    // forces it to the disk before renaming it over dst.
#ifndef Q_OS_WIN
    copy_with_times(src, dst);
    sync_folder(QFileInfo(dst).absolutePath());
#else
    const QString fresh = dst + QStringLiteral(".tmp");
    copy_with_times(src, fresh);
    sync_file(fresh);
    replace_file(fresh, dst);
#endif
}

QByteArray read_regular(const QString& path, qint64 limit)
{
#ifndef Q_OS_WIN
    struct stat info
    {
    };
    const int fd = open_regular(path, info);
    if (fd < 0) {
        if (errno == EINVAL)
            throw BoardFileError(
                QCoreApplication::translate("FileOps", "Cannot read %1: it is not a file but %2")
                    .arg(path, QFileInfo(path).isDir() ? QCoreApplication::translate("FileOps", "a folder")
                                                       : QCoreApplication::translate("FileOps", "a pipe, a socket or a device")));
        fail(QCoreApplication::translate("FileOps", "Cannot read %1").arg(path), last_error());
    }
    if (info.st_size > limit) {
        ::close(fd);
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: it is %2 MB, more than the %3 MB a board file can be")
                                 .arg(path)
                                 .arg(static_cast<qint64>(info.st_size) >> 20)
                                 .arg(limit >> 20));
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::error_code ec = last_error();
            ::close(fd);
            fail(QCoreApplication::translate("FileOps", "Cannot read %1").arg(path), ec);
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + n > limit) {
            ::close(fd);
            throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: it grew past the %2 MB a board file can be")
                                     .arg(path)
                                     .arg(limit >> 20));
        }
        bytes.append(buffer.data(), static_cast<qsizetype>(n));
    }
    ::close(fd);
    return bytes;
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: it is not a file").arg(path));
    if (info.size() > limit)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: it is %2 MB, more than the %3 MB a board file can be")
                                 .arg(path)
                                 .arg(info.size() >> 20)
                                 .arg(limit >> 20));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: %2").arg(path, file.errorString()));
    if (bytes.size() > limit)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot read %1: it grew past the %2 MB a board file can be")
                                 .arg(path)
                                 .arg(limit >> 20));
    return bytes;
#endif
}

QString local_stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

StagedFile::StagedFile(const QString& target, QIODevice::OpenMode mode) : target_(QFileInfo(target).absoluteFilePath())
{
    const QFileInfo info(target_);
    file_.setFileName(info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part")
            .arg(info.fileName())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
    if (!file_.open(mode | QIODevice::NewOnly))
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot write %1: %2.")
                                 .arg(QDir::toNativeSeparators(target_), file_.errorString()));
}

StagedFile::~StagedFile()
{
    if (!committed_) {
        file_.close();
        file_.remove();
    }
}

void StagedFile::commit()
{
    if (!file_.flush() || file_.error() != QFileDevice::NoError)
        throw BoardFileError(QCoreApplication::translate("FileOps", "Cannot write %1: %2.")
                                 .arg(QDir::toNativeSeparators(target_), file_.errorString()));
#ifndef Q_OS_WIN
    if (::fsync(file_.handle()) != 0)
        throw BoardFileError(
            QCoreApplication::translate("FileOps", "Cannot force %1 to the disk.").arg(QDir::toNativeSeparators(target_)));
#endif
    file_.close();
    replace_file(file_.fileName(), target_);
    committed_ = true;
}
