#pragma once

#include "platform/application_directory.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

namespace lunveris::test {

/// A resolver that names directory without creating it, for stores that must create their folder.
DirectoryResolver namingDirectoryResolver(QString directory);

/// Makes depth folders inside folder, each in the one before, by calls relative to their parent, so that
/// no path length limit stops it.
void makeNestedFolders(const QString &folder, int depth);

/// Makes, inside folder, a folder and a file in it whose names are the bytes FF FE: not valid text.
void makeEntriesNamedNotText(const QString &folder);

/// Makes a Unix domain socket entry at path (bound at a short temporary path and moved there, since a
/// socket's address is short); nothing listens on it afterwards.
void makeSocket(const QString &path);

/// A fixture with a fresh private folder per test, removed afterwards.
class TemporaryDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;

    /// The folder's cleaned absolute path.
    QString root() const { return _root; }
    /// root() joined with a relative path.
    QString path(const QString &relative) const;

    /// Writes bytes to a file below root(), creating parent folders.
    void writeFile(const QString &relative, const QByteArray &bytes) const;
    /// The bytes of a file below root(); fails the test when it cannot be read.
    QByteArray readFile(const QString &relative) const;
    bool exists(const QString &relative) const;

private:
    QTemporaryDir _directory;
    QString _root;
};

} // namespace lunveris::test
