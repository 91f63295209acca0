/*
 * Filesystem helpers for tests: a resolver that only names a folder, builders made with POSIX
 * calls for awkward entries (very deep folders, names that are not valid text, a socket), and a
 * fixture that gives each test its own temporary folder, with path, read, write and existence
 * helpers relative to the folder's canonical root.
 */
#include "support/temporary_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTemporaryDir>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lunveris::test {

namespace {

QCoro::Task<QString> nameDirectory(QString directory)
{
    // Returns at once, so the resolver hands back a ready task with the given name and creates
    // nothing.
    co_return directory;
}

} // namespace

DirectoryResolver namingDirectoryResolver(QString directory)
{
    return [directory = std::move(directory)] { return nameDirectory(directory); };
}

void makeNestedFolders(const QString &folder, int depth)
{
    // Each level is made and opened relative to the descriptor of the one before, so no full path
    // is ever built; with depth 3 the result is folder/d/d/d.
    int parent = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(::mkdirat(parent, "d", 0700), 0);
        const int child = ::openat(parent, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(parent);
        ASSERT_GE(child, 0);
        parent = child;
    }
    ::close(parent);
}

void makeEntriesNamedNotText(const QString &folder)
{
    const QByteArray inner = QFile::encodeName(folder) + "/\xff\xfe";
    ASSERT_EQ(::mkdir(inner.constData(), 0700), 0);
    const int file = ::open((inner + "/\xff\xfe").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
}

void makeSocket(const QString &path)
{
    QTemporaryDir shortFolder(QDir::tempPath() + QStringLiteral("/s-XXXXXX"));
    ASSERT_TRUE(shortFolder.isValid());
    const QByteArray address = QFile::encodeName(shortFolder.filePath(QStringLiteral("s")));
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    // Strictly less, which leaves room for the terminating zero that the zero-initialized tail of
    // name supplies.
    ASSERT_LT(size_t(address.size()), sizeof(name.sun_path));
    std::memcpy(name.sun_path, address.constData(), size_t(address.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr *>(&name), sizeof(name));
    ::close(socket);
    ASSERT_EQ(bound, 0);
    ASSERT_EQ(::rename(address.constData(), QFile::encodeName(path).constData()), 0);
}

void TemporaryDirectoryTest::SetUp()
{
    ASSERT_TRUE(_directory.isValid());
    // The canonical path resolves symbolic links in the temporary location, so root() and the
    // paths built from it hold none.
    _root = QDir::cleanPath(QFileInfo(_directory.path()).canonicalFilePath());
}

QString TemporaryDirectoryTest::path(const QString &relative) const
{
    // cleanPath collapses ".." and doubled slashes: path("a/../b") gives root/b, and path("")
    // gives root itself.
    return QDir::cleanPath(_root + QLatin1Char('/') + relative);
}

void TemporaryDirectoryTest::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString target = path(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray TemporaryDirectoryTest::readFile(const QString &relative) const
{
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << relative.toStdString();
        return {};
    }
    return file.readAll();
}

bool TemporaryDirectoryTest::exists(const QString &relative) const
{
    // QFileInfo::exists follows links, so a dangling symbolic link would read as absent; the
    // isSymLink check counts it as present.
    return QFileInfo(path(relative)).exists() || QFileInfo(path(relative)).isSymLink();
}

} // namespace lunveris::test
