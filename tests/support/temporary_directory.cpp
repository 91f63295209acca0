#include "support/temporary_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lunveris::test {

namespace {

QCoro::Task<QString> nameDirectory(QString directory)
{
    co_return directory;
}

} // namespace

DirectoryResolver namingDirectoryResolver(QString directory)
{
    return [directory = std::move(directory)] { return nameDirectory(directory); };
}

void TemporaryDirectoryTest::SetUp()
{
    ASSERT_TRUE(_directory.isValid());
    _root = QDir::cleanPath(QFileInfo(_directory.path()).canonicalFilePath());
}

QString TemporaryDirectoryTest::path(const QString &relative) const
{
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
    return QFileInfo(path(relative)).exists() || QFileInfo(path(relative)).isSymLink();
}

} // namespace lunveris::test
