/*
 * Tests the platform file-system layer, which handles entries without following symbolic links. It
 * covers path joining and root containment on cleaned paths, entry types, listings, deletion
 * confined below a managed root, and removal of special entries. It also covers renames that never
 * replace a target, flushed writes that only create new regular files, size-limited reads, and
 * reads confined below a root. Most tests work in a fresh temporary folder from
 * TemporaryDirectoryTest and build links, pipes and names that are not text with POSIX calls. They
 * then compare the exact error message and check that entries outside the target are unchanged.
 */
#include "platform/file_system.h"

#include "support/failure_of.h"
#include "support/temporary_directory.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lunveris {
namespace {

#ifdef Q_OS_WIN
// Only the letter-case rows of the containment tables read this; they expect a match where paths
// ignore case.
constexpr bool caseInsensitivePaths = true;
#else
constexpr bool caseInsensitivePaths = false;
#endif

// The link gets destination as its text, which need not exist, so the same helper makes broken
// links. A failed ASSERT inside this helper ends only the helper, not the calling test.
void makeLink(const QString &destination, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);
}

void makePipe(const QString &path)
{
    // A named pipe is an entry that is neither a file nor a folder. A blocking open of one waits
    // for its other end, so a test using one would hang if the code opened it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

void makeDirectory(const QString &path)
{
    // mkpath creates any missing parents and succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(path));
}

std::string typeName(FileEntryType type)
{
    switch (type) {
    case FileEntryType::file:
        return "file";
    case FileEntryType::directory:
        return "directory";
    case FileEntryType::link:
        return "link";
    case FileEntryType::other:
        return "other";
    case FileEntryType::missing:
        return "missing";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// "relative/path: type" per entry, so that a failed comparison prints readably.
std::vector<std::string> describe(const QList<FileEntry> &entries, const QString &root)
{
    std::vector<std::string> lines;
    for (const FileEntry &entry : entries) {
        // Every entry's name must be the last segment of its path.
        EXPECT_EQ(entry.name, entry.path.section(QLatin1Char('/'), -1));
        // Paths are made relative to root, so the expectations hold whatever the temporary folder
        // is called.
        lines.push_back(QDir(root).relativeFilePath(entry.path).toStdString() + ": " + typeName(entry.type));
    }
    return lines;
}

// Returns the message of a Failure, or of a type derived from it, thrown by action, and "<no
// failure>" when action returns. Any other exception escapes and fails the test.
template <typename Failure> std::string messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Failure &failure) {
        return failure.message().toStdString();
    }
    return "<no failure>";
}

// Paths and names --------------------------------------------------------------------------------------

TEST(JoinPathTest, JoinsWithOneSeparator)
{
    const QString separator = QDir::separator();
    // joinPath uses the native separator between parts.
    EXPECT_EQ(joinPath(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a") + separator + "b");
    EXPECT_EQ(
        joinPath(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d.json")),
        QStringLiteral("a") + separator + "b" + separator + "c" + separator + "d.json");
    // A separator already ending the base is not doubled, and "/" as the base gives "/b".
    EXPECT_EQ(joinPath(QStringLiteral("a") + separator, QStringLiteral("b")),
              QStringLiteral("a") + separator + "b");
    EXPECT_EQ(joinPath(QStringLiteral("/"), QStringLiteral("b")), QStringLiteral("/b"));
    // An empty base must not turn a relative name into an absolute one.
    EXPECT_EQ(joinPath(QString(), QStringLiteral("b")), QStringLiteral("b"));
}

// One containment row: whether path counts as strictly inside root.
struct ContainmentCase {
    const char *name;
    QString root;
    QString path;
    bool inside;
};

// gtest prints only the row's name for a failing case.
void PrintTo(const ContainmentCase &row, std::ostream *out)
{
    *out << row.name;
}

class ContainmentTest : public ::testing::TestWithParam<ContainmentCase> {};

TEST_P(ContainmentTest, ComparesCleanedAbsolutePaths)
{
    EXPECT_EQ(isPathInsideRoot(GetParam().root, GetParam().path), GetParam().inside);
}

// The checks clean and compare path text, so this root need not exist.
const QString managedRoot = QStringLiteral("/srv/reader/Library");

// A root is never inside itself, however it is written. "Library2" begins with the text "Library"
// yet is a sibling, so the comparison is by whole segments. ".." segments are resolved first, so
// "a/../book" stays inside and "../Library2" escapes. An empty root or path is never inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainmentTest,
    ::testing::Values(
        ContainmentCase{"Child", managedRoot, managedRoot + "/book", true},
        ContainmentCase{"Grandchild", managedRoot, managedRoot + "/book/figures/a.png", true},
        ContainmentCase{"HiddenChild", managedRoot, managedRoot + "/.quarantine", true},
        ContainmentCase{"ChildWithTrailingSeparator", managedRoot, managedRoot + "/book/", true},
        ContainmentCase{"RootWithTrailingSeparator", managedRoot + "/", managedRoot + "/book", true},
        ContainmentCase{"DotSegment", managedRoot, managedRoot + "/./book", true},
        ContainmentCase{"DoubledSeparator", managedRoot, managedRoot + "//book", true},
        ContainmentCase{"DetourThatStaysInside", managedRoot, managedRoot + "/a/../book", true},
        ContainmentCase{"RootItself", managedRoot, managedRoot, false},
        ContainmentCase{"RootItselfWithTrailingSeparator", managedRoot, managedRoot + "/", false},
        ContainmentCase{"RootItselfThroughDotDot", managedRoot, managedRoot + "/book/..", false},
        ContainmentCase{"SiblingSharingThePrefix", managedRoot, QStringLiteral("/srv/reader/Library2/book"),
                        false},
        ContainmentCase{"SiblingNamedLikeTheRoot", managedRoot, QStringLiteral("/srv/reader/Library2"),
                        false},
        ContainmentCase{"ParentEscape", managedRoot, managedRoot + "/../secrets", false},
        ContainmentCase{"DeepEscape", managedRoot, managedRoot + "/a/b/../../../Library2/x", false},
        ContainmentCase{"EscapeAndReturnToSibling", managedRoot, managedRoot + "/../Library2", false},
        ContainmentCase{"Parent", managedRoot, QStringLiteral("/srv/reader"), false},
        ContainmentCase{"Unrelated", managedRoot, QStringLiteral("/etc/passwd"), false},
        ContainmentCase{"EmptyPath", managedRoot, QString(), false},
        ContainmentCase{"EmptyRoot", QString(), managedRoot + "/book", false},
        ContainmentCase{"OtherLetterCase", managedRoot, QStringLiteral("/srv/reader/library/book"),
                        caseInsensitivePaths},
        ContainmentCase{"FileSystemRoot", QStringLiteral("/"), QStringLiteral("/book"), true},
        ContainmentCase{"FileSystemRootItself", QStringLiteral("/"), QStringLiteral("/"), false}),
    [](const ::testing::TestParamInfo<ContainmentCase> &info) { return std::string(info.param.name); });

TEST(ContainmentRelativeTest, ResolvesRelativePathsAgainstTheWorkingFolder)
{
    // A relative path is taken against the working folder, so "book" lands inside it and "../book"
    // beside it.
    EXPECT_TRUE(isPathInsideRoot(QDir::currentPath(), QStringLiteral("book")));
    EXPECT_FALSE(isPathInsideRoot(QDir::currentPath(), QStringLiteral("../book")));
    // Both resolve to the same folder, which is not inside itself.
    EXPECT_FALSE(isPathInsideRoot(QStringLiteral("."), QStringLiteral(".")));
}

// below is the cleaned rest of the path after the root, or nullopt when the path is not strictly
// inside.
struct BelowRootCase {
    const char *name;
    QString path;
    std::optional<QString> below;
};

void PrintTo(const BelowRootCase &row, std::ostream *out)
{
    *out << row.name;
}

class PathBelowRootTest : public ::testing::TestWithParam<BelowRootCase> {};

TEST_P(PathBelowRootTest, GivesTheCleanedRestOnlyForAPathInside)
{
    EXPECT_EQ(pathBelowRoot(managedRoot, GetParam().path), GetParam().below);
}

// A detour, a doubled separator and a trailing separator are all cleaned away, so
// ".../a/..//book/" gives "book".
INSTANTIATE_TEST_SUITE_P(
    Cases, PathBelowRootTest,
    ::testing::Values(
        BelowRootCase{"Child", managedRoot + "/book", QStringLiteral("book")},
        BelowRootCase{"Grandchild", managedRoot + "/book/figures/a.png",
                      QStringLiteral("book/figures/a.png")},
        BelowRootCase{"DetourAndDoubledSeparator", managedRoot + "/a/..//book/", QStringLiteral("book")},
        BelowRootCase{"RootItself", managedRoot, std::nullopt},
        BelowRootCase{"SiblingSharingThePrefix", QStringLiteral("/srv/reader/Library2/book"), std::nullopt},
        BelowRootCase{"OtherLetterCase", QStringLiteral("/srv/reader/library/book"),
                      caseInsensitivePaths ? std::optional(QStringLiteral("book")) : std::nullopt}),
    [](const ::testing::TestParamInfo<BelowRootCase> &info) { return std::string(info.param.name); });

// Types and listings -----------------------------------------------------------------------------------

using FileSystemTest = test::TemporaryDirectoryTest;

TEST_F(FileSystemTest, EntryTypeNeverFollowsLinks)
{
    // Builds a file, a folder, a link to each, a link to nothing and a pipe.
    writeFile(QStringLiteral("file"), "x");
    makeDirectory(path(QStringLiteral("folder")));
    makeLink(path(QStringLiteral("file")), path(QStringLiteral("to-file")));
    makeLink(path(QStringLiteral("folder")), path(QStringLiteral("to-folder")));
    makeLink(path(QStringLiteral("nothing")), path(QStringLiteral("broken")));
    makePipe(path(QStringLiteral("pipe")));

    EXPECT_EQ(entryType(path(QStringLiteral("file"))), FileEntryType::file);
    EXPECT_EQ(entryType(path(QStringLiteral("folder"))), FileEntryType::directory);
    // A link is reported as a link whatever it points at, even a folder or nothing.
    EXPECT_EQ(entryType(path(QStringLiteral("to-file"))), FileEntryType::link);
    EXPECT_EQ(entryType(path(QStringLiteral("to-folder"))), FileEntryType::link);
    EXPECT_EQ(entryType(path(QStringLiteral("broken"))), FileEntryType::link);
    EXPECT_EQ(entryType(path(QStringLiteral("pipe"))), FileEntryType::other);
    EXPECT_EQ(entryType(path(QStringLiteral("nothing"))), FileEntryType::missing);
    // A path through a missing folder or through a file reads as missing rather than failing.
    EXPECT_EQ(entryType(path(QStringLiteral("nothing/below"))), FileEntryType::missing);
    EXPECT_EQ(entryType(path(QStringLiteral("file/below"))), FileEntryType::missing);
    // An empty path also reads as missing.
    EXPECT_EQ(entryType(QString()), FileEntryType::missing);
}

TEST_F(FileSystemTest, CreateDirectoriesMakesTheMissingFoldersAndKeepsExistingOnes)
{
    makeDirectory(path(QStringLiteral("folder")));
    writeFile(QStringLiteral("folder/kept"), "x");
    makeLink(path(QStringLiteral("folder")), path(QStringLiteral("to-folder")));

    createDirectories(path(QStringLiteral("folder/a/b")));
    // An existing folder is accepted as it is, and its file stays below it.
    createDirectories(path(QStringLiteral("folder")));
    // A link on the way to a new folder is followed: this call makes folder/c, which is checked
    // below.
    createDirectories(path(QStringLiteral("to-folder/c")));

    EXPECT_EQ(entryType(path(QStringLiteral("folder/a/b"))), FileEntryType::directory);
    EXPECT_EQ(entryType(path(QStringLiteral("folder/c"))), FileEntryType::directory);
    EXPECT_EQ(readFile(QStringLiteral("folder/kept")), QByteArray("x"));
}

TEST_F(FileSystemTest, CreateDirectoriesFailsOnAFileInTheWay)
{
    writeFile(QStringLiteral("file"), "x");
    // A file where a folder is needed stops the creation with this message.
    EXPECT_EQ(test::failureOf<FileSystemError>([&] { createDirectories(path(QStringLiteral("file/a"))); }),
              QStringLiteral("The folder cannot be created: a part of the path is not a folder."));
}

TEST_F(FileSystemTest, ListChildrenIncludesHiddenNamesAndBrokenLinks)
{
    writeFile(QStringLiteral("a.json"), "{}");
    writeFile(QStringLiteral(".hidden"), "x");
    writeFile(QStringLiteral("folder/inner.json"), "{}");
    makeLink(path(QStringLiteral("nothing")), path(QStringLiteral("broken")));
    makeLink(path(QStringLiteral("folder")), path(QStringLiteral("to-folder")));
    makePipe(path(QStringLiteral("pipe")));

    // The comparison is of an ordered vector, so the listing must come back in this name order.
    // Hidden names, a broken link and a pipe are all included.
    EXPECT_EQ(describe(listChildren(root()), root()),
              (std::vector<std::string>{".hidden: file", "a.json: file", "broken: link", "folder: directory",
                                        "pipe: other", "to-folder: link"}));
}

TEST_F(FileSystemTest, ListChildrenOfAnEmptyFolderIsEmpty)
{
    makeDirectory(path(QStringLiteral("empty")));
    // An empty folder gives an empty list, not an error.
    EXPECT_TRUE(listChildren(path(QStringLiteral("empty"))).isEmpty());
}

TEST_F(FileSystemTest, ListChildrenRefusesALinkedFolderAndMissingFolders)
{
    writeFile(QStringLiteral("folder/inner.json"), "{}");
    makeLink(path(QStringLiteral("folder")), path(QStringLiteral("to-folder")));

    // The link itself is the folder asked for, and it is refused rather than followed.
    EXPECT_EQ(messageOf<FileSystemError>([&] { listChildren(path(QStringLiteral("to-folder"))); }),
              "The folder cannot be listed: a symbolic link is in the way.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { listChildren(path(QStringLiteral("nothing"))); }),
              "The folder cannot be listed: the entry does not exist.");
    // A path that names a file is refused as not a folder.
    EXPECT_EQ(messageOf<FileSystemError>([&] { listChildren(path(QStringLiteral("folder/inner.json"))); }),
              "The folder cannot be listed: a part of the path is not a folder.");
}

TEST_F(FileSystemTest, ListChildrenRefusesNamesThatAreNotText)
{
    // A name with a byte that is not valid text, built as raw bytes and created with open(2).
    const QByteArray badName = QFile::encodeName(root()) + "/bad-\xff";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    // One such name makes the whole listing fail instead of being left out.
    EXPECT_EQ(messageOf<FileSystemError>([&] { listChildren(root()); }),
              "The folder cannot be listed: an entry name is not valid text.");
    ::unlink(badName.constData()); // QTemporaryDir cannot remove it
}

TEST_F(FileSystemTest, ListRecursivelyReportsLinkedFoldersWithoutEnteringThem)
{
    writeFile(QStringLiteral("outside/secret.json"), "{}");
    writeFile(QStringLiteral("tree/b/c.json"), "{}");
    writeFile(QStringLiteral("tree/.state"), "x");
    makeDirectory(path(QStringLiteral("tree/b/empty")));
    makeLink(path(QStringLiteral("outside")), path(QStringLiteral("tree/out")));
    makeLink(path(QStringLiteral("nothing")), path(QStringLiteral("tree/b/broken")));

    // Each folder's entries follow it before its next sibling, with names in order. The linked
    // folder "out" is listed as a link, and its contents (outside/secret.json) never appear.
    EXPECT_EQ(describe(listRecursively(path(QStringLiteral("tree"))), root()),
              (std::vector<std::string>{"tree/.state: file", "tree/b: directory", "tree/b/broken: link",
                                        "tree/b/c.json: file", "tree/b/empty: directory", "tree/out: link"}));
}

// Recursive deletion -----------------------------------------------------------------------------------

class RemoveTreeTest : public test::TemporaryDirectoryTest {
protected:
    // Each test gets an outside folder whose files must survive and an empty managed root.
    void SetUp() override
    {
        TemporaryDirectoryTest::SetUp();
        writeFile(QStringLiteral("outside/keep/data.json"), "outside");
        writeFile(QStringLiteral("outside/file.json"), "outside file");
        makeDirectory(managed());
    }
    // managed is the root given to the confined deletions, and their targets lie below it.
    QString managed() const { return path(QStringLiteral("managed")); }
    void expectOutsideIntact() const
    {
        EXPECT_EQ(readFile(QStringLiteral("outside/keep/data.json")), "outside");
        EXPECT_EQ(readFile(QStringLiteral("outside/file.json")), "outside file");
    }
};

TEST_F(RemoveTreeTest, DeletesANestedTreeWithHiddenEntries)
{
    writeFile(QStringLiteral("managed/item/publication.json"), "{}");
    writeFile(QStringLiteral("managed/item/.hidden"), "x");
    writeFile(QStringLiteral("managed/item/figures/.deep/a.png"), "png");
    makeDirectory(path(QStringLiteral("managed/item/empty")));
    writeFile(QStringLiteral("managed/other/keep.json"), "{}");

    // The target and everything below it are deleted, hidden names and empty folders included.
    removeTreeInsideRoot(managed(), path(QStringLiteral("managed/item")));

    EXPECT_EQ(entryType(path(QStringLiteral("managed/item"))), FileEntryType::missing);
    // A sibling of the target is untouched.
    EXPECT_EQ(readFile(QStringLiteral("managed/other/keep.json")), "{}");
}

TEST_F(RemoveTreeTest, DeletesLinksButNeverTheirDestinations)
{
    // Guards against a deletion that walks into a linked folder outside the managed root.
    writeFile(QStringLiteral("managed/item/publication.json"), "{}");
    makeLink(path(QStringLiteral("outside/keep")), path(QStringLiteral("managed/item/to-folder")));
    makeLink(path(QStringLiteral("outside/file.json")), path(QStringLiteral("managed/item/to-file")));
    makeLink(path(QStringLiteral("nothing")), path(QStringLiteral("managed/item/broken")));
    makeDirectory(path(QStringLiteral("managed/item/sub")));
    // A link one folder deeper than the target is also removed as a link.
    makeLink(path(QStringLiteral("outside/keep")), path(QStringLiteral("managed/item/sub/deeper-link")));

    removeTreeInsideRoot(managed(), path(QStringLiteral("managed/item")));

    EXPECT_EQ(entryType(path(QStringLiteral("managed/item"))), FileEntryType::missing);
    // The links are gone with the tree, but their destinations outside are not.
    expectOutsideIntact();
}

TEST_F(RemoveTreeTest, DeletesATargetThatIsALinkAsALink)
{
    makeLink(path(QStringLiteral("outside/keep")), path(QStringLiteral("managed/book")));

    // The target is itself a link, so only the link goes.
    removeTreeInsideRoot(managed(), path(QStringLiteral("managed/book")));

    EXPECT_EQ(entryType(path(QStringLiteral("managed/book"))), FileEntryType::missing);
    expectOutsideIntact();
}

TEST_F(RemoveTreeTest, DeletesAPlainFile)
{
    writeFile(QStringLiteral("managed/.download"), "partial");
    // A plain file target is deleted like a one-entry tree.
    removeTreeInsideRoot(managed(), path(QStringLiteral("managed/.download")));
    EXPECT_EQ(entryType(path(QStringLiteral("managed/.download"))), FileEntryType::missing);
}

TEST_F(RemoveTreeTest, LeavesAMissingTargetAlone)
{
    EXPECT_NO_THROW(removeTreeInsideRoot(managed(), path(QStringLiteral("managed/nothing"))));
    // A missing target, or one below a missing folder, is nothing to delete and raises no error.
    EXPECT_NO_THROW(removeTreeInsideRoot(managed(), path(QStringLiteral("managed/nothing/below"))));
    EXPECT_EQ(entryType(managed()), FileEntryType::directory);
}

TEST_F(RemoveTreeTest, RefusesATargetReachedThroughALinkBelowTheRoot)
{
    // A link below the root, on the way to the target, is refused, even though the target's path
    // text lies inside the root.
    makeLink(path(QStringLiteral("outside")), path(QStringLiteral("managed/via")));

    EXPECT_EQ(messageOf<FileSystemError>(
                  [&] { removeTreeInsideRoot(managed(), path(QStringLiteral("managed/via/keep"))); }),
              "The entry cannot be deleted: a symbolic link is in the way.");
    expectOutsideIntact();
}

TEST_F(RemoveTreeTest, RefusesARootThatIsALink)
{
    // A root that is itself a link is refused the same way.
    makeLink(path(QStringLiteral("outside")), path(QStringLiteral("linked-root")));

    EXPECT_EQ(messageOf<FileSystemError>([&] {
                  removeTreeInsideRoot(path(QStringLiteral("linked-root")),
                                       path(QStringLiteral("linked-root/keep")));
              }),
              "The entry cannot be deleted: a symbolic link is in the way.");
    expectOutsideIntact();
}

TEST_F(RemoveTreeTest, StopsAtAnEntryOfAnotherKind)
{
    writeFile(QStringLiteral("managed/item/a.json"), "{}");
    makePipe(path(QStringLiteral("managed/item/pipe")));

    // A pipe stops the deletion with its own error type and is left in place.
    EXPECT_EQ(messageOf<UnsupportedEntryError>(
                  [&] { removeTreeInsideRoot(managed(), path(QStringLiteral("managed/item"))); }),
              "The entry cannot be deleted: it is neither a file nor a folder.");
    EXPECT_EQ(entryType(path(QStringLiteral("managed/item/pipe"))), FileEntryType::other);
}

TEST_F(RemoveTreeTest, DeletesNamesThatAreNotText)
{
    makeDirectory(path(QStringLiteral("managed/item")));
    // A name that is not text, inside the target; the deletion must still remove it.
    const QByteArray badName = QFile::encodeName(path(QStringLiteral("managed/item"))) + "/bad-\xff";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    removeTreeInsideRoot(managed(), path(QStringLiteral("managed/item")));

    EXPECT_EQ(entryType(path(QStringLiteral("managed/item"))), FileEntryType::missing);
}

// Special entries and names that are not text ----------------------------------------------------------

/// One entry made inside a folder, what the two kinds of listing make of it, and what is left of it after
/// removeSpecialEntriesInsideRoot on the folder.
struct SpecialEntryCase {
    // Used as the test name.
    const char *name;
    /// Makes the entry; raw is its path as bytes, which need not be text, and root the test folder's path.
    std::function<void(const QString &root, const QByteArray &raw)> make;
    /// The raw name of the entry in the folder.
    QByteArray entry;
    /// How listChildren(..., UndecodableNames::skip) describes it, or "" when it is left out.
    const char *listed;
    /// Raw paths below the folder that exist after the removal, and those that are gone.
    std::vector<QByteArray> kept;
    std::vector<QByteArray> gone;
};

void PrintTo(const SpecialEntryCase &row, std::ostream *out)
{
    *out << row.name;
}

// lstat looks at the entry itself, so a link counts as existing whatever it points at, and the raw
// byte path reaches names that are not text.
bool existsRaw(const QByteArray &raw)
{
    struct stat status {};
    return ::lstat(raw.constData(), &status) == 0;
}

// These byte-path helpers let entries have names a QString path cannot carry; a failed system call
// records a fatal failure.
void makePipeRaw(const QByteArray &raw)
{
    ASSERT_EQ(::mkfifo(raw.constData(), 0600), 0);
}

void makeFileRaw(const QByteArray &raw)
{
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

void makeFolderRaw(const QByteArray &raw)
{
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
}

// Builds on RemoveTreeTest for the managed root and the outside folder; every entry is made inside
// managed/item.
class SpecialEntryTest : public RemoveTreeTest, public ::testing::WithParamInterface<SpecialEntryCase> {
protected:
    QString item() const { return path(QStringLiteral("managed/item")); }
    // Joins the encoded item path with raw bytes, so relative names need not be text.
    QByteArray raw(const QByteArray &relative) const { return QFile::encodeName(item()) + '/' + relative; }

    void SetUp() override
    {
        RemoveTreeTest::SetUp();
        makeDirectory(item());
        // A pipe outside for the link rows to point at; it must survive every test.
        makePipe(path(QStringLiteral("outside/pipe")));
        // make receives the temporary folder and the entry's raw path.
        GetParam().make(root(), raw(GetParam().entry));
    }
    void TearDown() override
    {
        // QTemporaryDir cannot remove names that are not text; the confined deletion can, once the special
        // entries are gone.
        removeSpecialEntriesInsideRoot(managed(), item());
        // Both calls also run after a test has already removed item. A missing target is quiet for
        // both, as the tests on missing targets show.
        removeTreeInsideRoot(managed(), item());
    }
};

TEST_P(SpecialEntryTest, ListingSkipsOnlyNamesThatAreNotText)
{
    // "" marks an entry whose name is not text.
    const std::string listed = GetParam().listed;
    const std::vector<std::string> expected =
        listed.empty() ? std::vector<std::string>{} : std::vector<std::string>{listed};
    EXPECT_EQ(describe(listChildren(item(), UndecodableNames::skip), root()), expected);
    if (listed.empty()) {
        // Without skip, that one name makes the listing fail.
        EXPECT_EQ(messageOf<FileSystemError>([&] { listChildren(item()); }),
                  "The folder cannot be listed: an entry name is not valid text.");
    } else {
        // Both modes describe a text name the same way.
        EXPECT_EQ(describe(listChildren(item(), UndecodableNames::fail), root()), expected);
    }
}

TEST_P(SpecialEntryTest, RemovingSpecialEntriesUnlinksOnlyThemAndFollowsNoLink)
{
    // Removes the pipes and sockets below item, also those inside its folders, and leaves files,
    // folders and links.
    removeSpecialEntriesInsideRoot(managed(), item());

    for (const QByteArray &relative : GetParam().kept) {
        EXPECT_TRUE(existsRaw(raw(relative))) << relative.toStdString();
    }
    for (const QByteArray &relative : GetParam().gone) {
        EXPECT_FALSE(existsRaw(raw(relative))) << relative.toStdString();
    }
    // item itself stays.
    EXPECT_EQ(entryType(item()), FileEntryType::directory);
    expectOutsideIntact();
    // The pipe outside, reachable through the link rows, is never removed.
    EXPECT_EQ(entryType(path(QStringLiteral("outside/pipe"))), FileEntryType::other);
    // What is left is for the confined deletion, which refuses nothing any more.
    removeTreeInsideRoot(managed(), item());
    EXPECT_EQ(entryType(item()), FileEntryType::missing);
}

// Pipes and sockets go, while files, folders and links stay, and links are neither followed nor
// removed. Special entries are also found inside a folder whose name is not text, including one
// whose own name is not text.
INSTANTIATE_TEST_SUITE_P(
    Entries, SpecialEntryTest,
    ::testing::Values(SpecialEntryCase{"Pipe",
                                       [](const auto &, const QByteArray &raw) { makePipeRaw(raw); },
                                       "pipe",
                                       "managed/item/pipe: other",
                                       {},
                                       {"pipe"}},
                      SpecialEntryCase{"Socket",
                                       [](const auto &, const QByteArray &raw) {
                                           test::makeSocket(QFile::decodeName(raw));
                                       },
                                       "socket",
                                       "managed/item/socket: other",
                                       {},
                                       {"socket"}},
                      SpecialEntryCase{"RegularFile",
                                       [](const auto &, const QByteArray &raw) { makeFileRaw(raw); },
                                       "file",
                                       "managed/item/file: file",
                                       {"file"},
                                       {}},
                      SpecialEntryCase{"FolderWithAPipeDeepInside",
                                       [](const auto &, const QByteArray &raw) {
                                           makeFolderRaw(raw);
                                           makeFolderRaw(raw + "/deep");
                                           makeFileRaw(raw + "/deep/a.png");
                                           makePipeRaw(raw + "/deep/pipe");
                                       },
                                       "folder",
                                       "managed/item/folder: directory",
                                       {"folder/deep", "folder/deep/a.png"},
                                       {"folder/deep/pipe"}},
                      // The pipe in the linked folder outside stays: the link is never followed.
                      SpecialEntryCase{"LinkToAFolderWithAPipe",
                                       [](const QString &root, const QByteArray &raw) {
                                           makeLink(root + QStringLiteral("/outside"),
                                                    QFile::decodeName(raw));
                                       },
                                       "out",
                                       "managed/item/out: link",
                                       {"out"},
                                       {}},
                      SpecialEntryCase{"LinkToAPipe",
                                       [](const QString &root, const QByteArray &raw) {
                                           makeLink(root + QStringLiteral("/outside/pipe"),
                                                    QFile::decodeName(raw));
                                       },
                                       "to-pipe",
                                       "managed/item/to-pipe: link",
                                       {"to-pipe"},
                                       {}},
                      SpecialEntryCase{"FileNamedNotText",
                                       [](const auto &, const QByteArray &raw) { makeFileRaw(raw); },
                                       "bad-\xff",
                                       "",
                                       {"bad-\xff"},
                                       {}},
                      // Special entries are found by their raw names, whatever their folder is called.
                      SpecialEntryCase{"PipeInAFolderNamedNotText",
                                       [](const auto &, const QByteArray &raw) {
                                           makeFolderRaw(raw);
                                           makePipeRaw(raw + "/pipe");
                                           makePipeRaw(raw + "/\xfe");
                                       },
                                       "bad-\xff",
                                       "",
                                       {"bad-\xff"},
                                       {"bad-\xff/pipe", "bad-\xff/\xfe"}}),
    [](const ::testing::TestParamInfo<SpecialEntryCase> &info) { return std::string(info.param.name); });

// Covers targets that are not plain folders: a link, a link on the way, a pipe, a missing path,
// and one outside the root.
TEST_F(RemoveTreeTest, RemovingSpecialEntriesLeavesATargetThatIsNoFolderAndRefusesOneOutsideTheRoot)
{
    makePipe(path(QStringLiteral("outside/pipe")));
    makePipe(path(QStringLiteral("managed/pipe")));
    makeLink(path(QStringLiteral("outside")), path(QStringLiteral("managed/linked")));

    // A link as the target, or on the way to it, is never followed.
    removeSpecialEntriesInsideRoot(managed(), path(QStringLiteral("managed/linked")));
    EXPECT_EQ(messageOf<FileSystemError>([&] {
                  removeSpecialEntriesInsideRoot(managed(), path(QStringLiteral("managed/linked/keep")));
              }),
              "The entry cannot be deleted: a symbolic link is in the way.");
    // The target itself is not one of the entries inside it.
    removeSpecialEntriesInsideRoot(managed(), path(QStringLiteral("managed/pipe")));
    // A target below a missing folder is quiet, like a missing one.
    removeSpecialEntriesInsideRoot(managed(), path(QStringLiteral("managed/missing/item")));
    EXPECT_EQ(messageOf<ContainmentError>(
                  [&] { removeSpecialEntriesInsideRoot(managed(), path(QStringLiteral("outside"))); }),
              "The deletion target is not inside its managed root.");

    EXPECT_EQ(entryType(path(QStringLiteral("outside/pipe"))), FileEntryType::other);
    // The pipe that was the target stays, since only entries inside the target are removed.
    EXPECT_EQ(entryType(path(QStringLiteral("managed/pipe"))), FileEntryType::other);
    EXPECT_EQ(entryType(path(QStringLiteral("managed/linked"))), FileEntryType::link);
    expectOutsideIntact();
}

struct EscapeCase {
    const char *name;
    const char *target; // relative to the test folder; the managed root is "managed"
};

void PrintTo(const EscapeCase &row, std::ostream *out)
{
    *out << row.name;
}

class RemoveTreeEscapeTest : public RemoveTreeTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(RemoveTreeEscapeTest, RefusesAndDeletesNothing)
{
    writeFile(QStringLiteral("managed/item/a.json"), "{}");
    writeFile(QStringLiteral("managed2/item/a.json"), "{}");

    // The target is appended as written, so its "..", "." and trailing "/" reach
    // removeTreeInsideRoot before any cleaning.
    EXPECT_EQ(messageOf<ContainmentError>(
                  [&] { removeTreeInsideRoot(managed(), path(QString()) + "/" + GetParam().target); }),
              "The deletion target is not inside its managed root.");
    expectOutsideIntact();
    // Both the refused target's tree and the prefix-sharing sibling are untouched.
    EXPECT_EQ(readFile(QStringLiteral("managed/item/a.json")), "{}");
    EXPECT_EQ(readFile(QStringLiteral("managed2/item/a.json")), "{}");
}

// Every row resolves to the root itself, to somewhere beside it, or to the test folder above it.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveTreeEscapeTest,
                         ::testing::Values(EscapeCase{"RootItself", "managed"},
                                           EscapeCase{"RootWithTrailingSeparator", "managed/"},
                                           EscapeCase{"RootThroughDotDot", "managed/item/.."},
                                           EscapeCase{"Sibling", "outside"},
                                           EscapeCase{"SiblingSharingThePrefix", "managed2/item"},
                                           EscapeCase{"DotDotEscape", "managed/../outside/keep"},
                                           EscapeCase{"DeepDotDotEscape", "managed/item/../../outside"},
                                           EscapeCase{"Parent", "."}),
                         [](const ::testing::TestParamInfo<EscapeCase> &info) {
                             return std::string(info.param.name);
                         });

// Renames ----------------------------------------------------------------------------------------------

using RenameFunction = void (*)(const QString &, const QString &);

// Both rename functions must meet the same expectations, so each RenameTest runs once per variant.
struct RenameVariant {
    const char *name;
    RenameFunction rename;
};

void PrintTo(const RenameVariant &variant, std::ostream *out)
{
    *out << variant.name;
}

const RenameVariant atomicRename{"Atomic", &renameWithoutReplacing};
// The fallback is reached through detail and called directly, under the same expectations.
const RenameVariant fallbackRename{"Fallback", &detail::renameWithoutReplacingFallback};

class RenameTest : public test::TemporaryDirectoryTest, public ::testing::WithParamInterface<RenameVariant> {
protected:
    // Paths are relative to the test folder.
    void rename(const QString &from, const QString &to) const { GetParam().rename(path(from), path(to)); }
};

TEST_P(RenameTest, MovesFilesFoldersAndLinks)
{
    writeFile(QStringLiteral("a.json"), "a");
    writeFile(QStringLiteral("folder/.inner"), "inner");
    writeFile(QStringLiteral("destination.json"), "destination");
    makeLink(path(QStringLiteral("destination.json")), path(QStringLiteral("link")));

    rename(QStringLiteral("a.json"), QStringLiteral("b.json"));
    rename(QStringLiteral("folder"), QStringLiteral("moved"));
    // Renaming a link moves the link itself; its destination keeps its name and contents.
    rename(QStringLiteral("link"), QStringLiteral("moved-link"));

    EXPECT_EQ(entryType(path(QStringLiteral("a.json"))), FileEntryType::missing);
    EXPECT_EQ(readFile(QStringLiteral("b.json")), "a");
    EXPECT_EQ(entryType(path(QStringLiteral("folder"))), FileEntryType::missing);
    EXPECT_EQ(readFile(QStringLiteral("moved/.inner")), "inner");
    EXPECT_EQ(entryType(path(QStringLiteral("link"))), FileEntryType::missing);
    EXPECT_EQ(entryType(path(QStringLiteral("moved-link"))), FileEntryType::link);
    EXPECT_EQ(readFile(QStringLiteral("destination.json")), "destination");
}

TEST_P(RenameTest, FailsForAMissingSource)
{
    // A missing source fails and creates nothing at the target.
    EXPECT_EQ(messageOf<FileSystemError>([&] { rename(QStringLiteral("nothing"), QStringLiteral("b")); }),
              "The entry cannot be renamed: the entry does not exist.");
    EXPECT_EQ(entryType(path(QStringLiteral("b"))), FileEntryType::missing);
}

TEST_P(RenameTest, FailsAcrossVolumesWithoutCopying)
{
    struct stat here {};
    struct stat shared {};
    // The test needs /dev/shm to exist, be writable and sit on a different device than the test
    // folder; otherwise there is no cross-volume rename to try.
    if (::stat(QFile::encodeName(root()).constData(), &here) != 0 || ::stat("/dev/shm", &shared) != 0 ||
        here.st_dev == shared.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable volume";
    }
    writeFile(QStringLiteral("a.json"), "a");
    // The process id keeps concurrent runs from sharing a name.
    const QString target = QStringLiteral("/dev/shm/lunveris-rename-test-%1").arg(::getpid());

    EXPECT_EQ(messageOf<FileSystemError>([&] { GetParam().rename(path(QStringLiteral("a.json")), target); }),
              "The entry cannot be renamed: source and target are on different volumes.");
    // There is no copy fallback: the source keeps its contents and nothing appears on the other
    // volume.
    EXPECT_EQ(readFile(QStringLiteral("a.json")), "a");
    EXPECT_EQ(entryType(target), FileEntryType::missing);
}

INSTANTIATE_TEST_SUITE_P(Variants, RenameTest, ::testing::Values(atomicRename, fallbackRename),
                         [](const ::testing::TestParamInfo<RenameVariant> &info) {
                             return std::string(info.param.name);
                         });

// What already stands at the rename target.
enum class Occupant { file, emptyFolder, folder, brokenLink };

// Combines 2 variants, a file or folder source, and 4 occupants into 16 cases.
class RenameOntoExistingTest
    : public test::TemporaryDirectoryTest,
      public ::testing::WithParamInterface<std::tuple<RenameVariant, bool, Occupant>> {};

// A plain rename(2) replaces an existing file and an empty folder without a word; neither may happen.
TEST_P(RenameOntoExistingTest, NeverReplacesTheTarget)
{
    // Named copies rather than a structured binding, which clang 14 cannot capture in a lambda.
    const RenameVariant variant = std::get<0>(GetParam());
    const bool sourceIsFolder = std::get<1>(GetParam());
    const Occupant occupant = std::get<2>(GetParam());
    if (sourceIsFolder) {
        writeFile(QStringLiteral("source/inner"), "source");
    } else {
        writeFile(QStringLiteral("source"), "source");
    }
    const QString target = path(QStringLiteral("target"));
    switch (occupant) {
    case Occupant::file:
        writeFile(QStringLiteral("target"), "target");
        break;
    case Occupant::emptyFolder:
        makeDirectory(target);
        break;
    case Occupant::folder:
        writeFile(QStringLiteral("target/inner"), "target");
        break;
    case Occupant::brokenLink:
        makeLink(path(QStringLiteral("nothing")), target);
        break;
    }
    // Recorded so the occupant can be checked unchanged after the refused rename.
    const FileEntryType before = entryType(target);

    EXPECT_EQ(messageOf<FileSystemError>([&] { variant.rename(path(QStringLiteral("source")), target); }),
              "The entry cannot be renamed: the target exists.");
    // The source must still hold its data.
    EXPECT_EQ(readFile(sourceIsFolder ? QStringLiteral("source/inner") : QStringLiteral("source")), "source");
    EXPECT_EQ(entryType(target), before);
    if (occupant == Occupant::file) {
        EXPECT_EQ(readFile(QStringLiteral("target")), "target");
    } else if (occupant == Occupant::folder) {
        EXPECT_EQ(readFile(QStringLiteral("target/inner")), "target");
    } else if (occupant == Occupant::emptyFolder) {
        // The empty folder stays empty, because nothing was moved into it.
        EXPECT_TRUE(listChildren(target).isEmpty());
    }
}

std::string
renameOntoExistingName(const ::testing::TestParamInfo<std::tuple<RenameVariant, bool, Occupant>> &info)
{
    // Indexed by the Occupant value, so this order must match the enum's declaration order.
    static const char *const occupants[] = {"File", "EmptyFolder", "Folder", "BrokenLink"};
    // Gives names such as "AtomicFolderOntoBrokenLink".
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "FolderOnto" : "FileOnto") +
           occupants[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameOntoExistingTest,
                         ::testing::Combine(::testing::Values(atomicRename, fallbackRename),
                                            ::testing::Bool(),
                                            ::testing::Values(Occupant::file, Occupant::emptyFolder,
                                                              Occupant::folder, Occupant::brokenLink)),
                         renameOntoExistingName);

// Writing, flushing, reading ---------------------------------------------------------------------------

TEST_F(FileSystemTest, WriteFileFlushedCreatesFiles)
{
    writeFileFlushed(path(QStringLiteral("a.json")), "short");
    // Empty content still creates the file.
    writeFileFlushed(path(QStringLiteral("empty.json")), QByteArray());

    EXPECT_EQ(readFile(QStringLiteral("a.json")), "short");
    EXPECT_EQ(entryType(path(QStringLiteral("empty.json"))), FileEntryType::file);
    EXPECT_EQ(readFile(QStringLiteral("empty.json")), QByteArray());
}

TEST_F(FileSystemTest, WriteFileFlushedNeverWritesThroughALink)
{
    writeFile(QStringLiteral("destination.json"), "keep");
    makeLink(path(QStringLiteral("destination.json")), path(QStringLiteral("link.json")));
    // A broken link to a name that does not exist yet; writing through it would create that name.
    makeLink(path(QStringLiteral("created-by-accident.json")), path(QStringLiteral("broken.json")));

    EXPECT_EQ(messageOf<FileSystemError>([&] { writeFileFlushed(path(QStringLiteral("link.json")), "new"); }),
              "The file cannot be written: a symbolic link is in the way.");
    EXPECT_EQ(
        messageOf<FileSystemError>([&] { writeFileFlushed(path(QStringLiteral("broken.json")), "new"); }),
        "The file cannot be written: a symbolic link is in the way.");
    EXPECT_EQ(readFile(QStringLiteral("destination.json")), "keep");
    // Neither link was written through.
    EXPECT_EQ(entryType(path(QStringLiteral("created-by-accident.json"))), FileEntryType::missing);
}

TEST_F(FileSystemTest, WriteFileFlushedRefusesOtherKindsWithoutWaiting)
{
    makeDirectory(path(QStringLiteral("folder")));
    // A blocking open of a pipe for writing waits for a reader, so the test only finishes if the
    // pipe is refused before being opened that way.
    makePipe(path(QStringLiteral("pipe")));

    EXPECT_EQ(messageOf<FileSystemError>([&] { writeFileFlushed(path(QStringLiteral("folder")), "x"); }),
              "The file cannot be written: the entry is a folder.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { writeFileFlushed(path(QStringLiteral("pipe")), "x"); }),
              "The file cannot be written: the entry is not a regular file.");
    // A missing parent folder is not created.
    EXPECT_EQ(
        messageOf<FileSystemError>([&] { writeFileFlushed(path(QStringLiteral("nothing/a.json")), "x"); }),
        "The file cannot be written: the entry does not exist.");
}

TEST_F(FileSystemTest, WriteFilesFlushedWritesEveryFileOfABatchLargerThanTheFilesOpenAtOnce)
{
    QList<FileToWrite> files;
    // 70 files, a batch the test name calls larger than the files open at once, plus one empty
    // file.
    for (int index = 0; index < 70; ++index) {
        files.append(FileToWrite{path(QStringLiteral("f-%1").arg(index)), QByteArray::number(index)});
    }
    files.append(FileToWrite{path(QStringLiteral("empty")), QByteArray()});

    writeFilesFlushed(files);
    // An empty batch writes nothing and does not fail.
    writeFilesFlushed({});

    for (int index = 0; index < 70; ++index) {
        EXPECT_EQ(readFile(QStringLiteral("f-%1").arg(index)), QByteArray::number(index));
    }
    EXPECT_EQ(readFile(QStringLiteral("empty")), QByteArray());
}

// The first file that cannot be written ends the batch with the error writeFileFlushed gives for it.
TEST_F(FileSystemTest, WriteFilesFlushedStopsAtTheFirstFileThatCannotBeWritten)
{
    writeFile(QStringLiteral("destination.json"), "keep");
    makeLink(path(QStringLiteral("destination.json")), path(QStringLiteral("link.json")));
    makeDirectory(path(QStringLiteral("folder")));
    // Each batch holds its own "before-" file, then the blocked path, then c.json.
    const auto batch = [&](const QString &blocked) {
        // Each batch its own first file: the files before a failure stay written.
        return QList<FileToWrite>{{path(QStringLiteral("before-") + blocked.section(u'/', -1)), "a"},
                                  {path(blocked), "blocked"},
                                  {path(QStringLiteral("c.json")), "c"}};
    };

    EXPECT_EQ(messageOf<FileSystemError>([&] { writeFilesFlushed(batch(QStringLiteral("link.json"))); }),
              "The file cannot be written: a symbolic link is in the way.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { writeFilesFlushed(batch(QStringLiteral("folder"))); }),
              "The file cannot be written: the entry is a folder.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { writeFilesFlushed(batch(QStringLiteral("nothing/b.json"))); }),
              "The file cannot be written: the entry does not exist.");
    EXPECT_EQ(readFile(QStringLiteral("destination.json")), "keep");
    // c.json follows the blocked file in every batch, so no batch reached it.
    EXPECT_EQ(entryType(path(QStringLiteral("c.json"))), FileEntryType::missing);
}

TEST_F(FileSystemTest, ReadFileInChunksHandsOnTheWholeFileInBoundedParts)
{
    writeFile(QStringLiteral("a.bin"), "0123456789");
    writeFile(QStringLiteral("empty.bin"), QByteArray());
    std::vector<QByteArray> parts;

    // 10 bytes in parts of at most 4 arrive as 4, 4 and 2 bytes.
    readFileInChunks(path(QStringLiteral("a.bin")), 4,
                     [&](QByteArrayView part) { parts.push_back(part.toByteArray()); });
    // An empty file calls the callback zero times, so parts keeps three entries.
    readFileInChunks(path(QStringLiteral("empty.bin")), 4,
                     [&](QByteArrayView part) { parts.push_back(part.toByteArray()); });

    EXPECT_EQ(parts, (std::vector<QByteArray>{"0123", "4567", "89"}));
    EXPECT_EQ(regularFileSize(path(QStringLiteral("a.bin"))), 10);
    EXPECT_EQ(regularFileSize(path(QStringLiteral("empty.bin"))), 0);
}

TEST_F(FileSystemTest, AnAppendingFileCreatesAppendsAndFlushes)
{
    AppendingFile file(path(QStringLiteral("a.bin")));
    file.append("first ");
    file.append("second");
    // finish ends the file, and any later append throws StateError.
    file.finish();

    EXPECT_EQ(readFile(QStringLiteral("a.bin")), "first second");
    EXPECT_THROW(file.append("more"), StateError);
}

TEST_F(FileSystemTest, AnAppendingFileNeverOpensThroughALinkOrAnotherKind)
{
    writeFile(QStringLiteral("destination.bin"), "keep");
    makeLink(path(QStringLiteral("destination.bin")), path(QStringLiteral("link.bin")));
    makePipe(path(QStringLiteral("pipe")));

    // Construction itself refuses a link or a pipe, before any append.
    EXPECT_EQ(messageOf<FileSystemError>([&] { AppendingFile(path(QStringLiteral("link.bin"))); }),
              "The file cannot be written: a symbolic link is in the way.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { AppendingFile(path(QStringLiteral("pipe"))); }),
              "The file cannot be written: the entry is not a regular file.");
    // Nothing was written through the link.
    EXPECT_EQ(readFile(QStringLiteral("destination.bin")), "keep");
}

// Creating a file where an entry exists -------------------------------------------------------------

enum class FileWriter { single, batch, appending };

// What stands at the path before the write.
enum class WriteOccupant { file, hardLink, link, brokenLink, folder, pipe };

// Combines the three writing functions with six occupants into 18 cases; write sends the same
// content through the chosen one.
class ExistingEntryTest : public test::TemporaryDirectoryTest,
                          public ::testing::WithParamInterface<std::tuple<FileWriter, WriteOccupant>> {
protected:
    void write(const QString &file) const
    {
        switch (std::get<0>(GetParam())) {
        case FileWriter::single:
            writeFileFlushed(file, "new");
            break;
        case FileWriter::batch:
            // The batch writes a fresh first.json before it meets the occupied path.
            writeFilesFlushed({{path(QStringLiteral("first.json")), "first"}, {file, "new"}});
            break;
        // Braces give appending its own scope inside the switch.
        case FileWriter::appending: {
            AppendingFile appending(file);
            appending.append("new");
            appending.finish();
            break;
        }
        }
    }
};

// Regression: an existing file was truncated and written, and with it every other name of its inode, such
// as a hard link planted where a temporary file is made.
TEST_P(ExistingEntryTest, RefusesTheWriteAndChangesNothing)
{
    const QString target = path(QStringLiteral("target.json"));
    writeFile(QStringLiteral("elsewhere.json"), "keep");
    const QByteArray elsewhere = QFile::encodeName(path(QStringLiteral("elsewhere.json")));
    std::string message;
    switch (std::get<1>(GetParam())) {
    case WriteOccupant::file:
        writeFile(QStringLiteral("target.json"), "keep");
        message = "The file cannot be written: the target exists.";
        break;
    case WriteOccupant::hardLink:
        // target becomes a second name for elsewhere.json's data, so writing into it would change
        // elsewhere.json too.
        ASSERT_EQ(::link(elsewhere.constData(), QFile::encodeName(target).constData()), 0);
        message = "The file cannot be written: the target exists.";
        break;
    case WriteOccupant::link:
        makeLink(path(QStringLiteral("elsewhere.json")), target);
        message = "The file cannot be written: a symbolic link is in the way.";
        break;
    case WriteOccupant::brokenLink:
        makeLink(path(QStringLiteral("created-by-accident.json")), target);
        message = "The file cannot be written: a symbolic link is in the way.";
        break;
    case WriteOccupant::folder:
        makeDirectory(target);
        message = "The file cannot be written: the entry is a folder.";
        break;
    case WriteOccupant::pipe:
        makePipe(target);
        message = "The file cannot be written: the entry is not a regular file.";
        break;
    }
    // Recorded to check that the occupant keeps its type.
    const FileEntryType before = entryType(target);

    try {
        write(target);
        ADD_FAILURE() << "no failure";
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.message().toStdString(), message);
        // The error carries the path that was refused.
        EXPECT_EQ(error.path(), target);
    }

    // Covers the hard link: the shared data is unchanged.
    EXPECT_EQ(readFile(QStringLiteral("elsewhere.json")), "keep");
    EXPECT_EQ(entryType(target), before);
    if (before == FileEntryType::file) {
        EXPECT_EQ(readFile(QStringLiteral("target.json")), "keep");
    }
    // Covers the broken link: its destination was never created.
    EXPECT_EQ(entryType(path(QStringLiteral("created-by-accident.json"))), FileEntryType::missing);
}

std::string existingEntryName(const ::testing::TestParamInfo<std::tuple<FileWriter, WriteOccupant>> &info)
{
    // Indexed by the enum values, so both orders must match their declarations.
    const char *writers[] = {"Single", "Batch", "Appending"};
    const char *occupants[] = {"File", "HardLink", "Link", "BrokenLink", "Folder", "Pipe"};
    return std::string(writers[int(std::get<0>(info.param))]) + occupants[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingEntryTest,
                         ::testing::Combine(::testing::Values(FileWriter::single, FileWriter::batch,
                                                              FileWriter::appending),
                                            ::testing::Values(WriteOccupant::file, WriteOccupant::hardLink,
                                                              WriteOccupant::link, WriteOccupant::brokenLink,
                                                              WriteOccupant::folder, WriteOccupant::pipe)),
                         existingEntryName);

TEST_F(FileSystemTest, ErrorsKeepThePathAndTheSystemError)
{
    try {
        writeFileFlushed(path(QStringLiteral("nothing/a.json")), "x");
        FAIL() << "no failure";
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.path(), path(QStringLiteral("nothing/a.json")));
        // systemError keeps the errno value, here ENOENT for the missing parent folder.
        EXPECT_EQ(error.systemError(), ENOENT);
    }
}

TEST_F(FileSystemTest, SyncDirectoryFlushesFoldersOnly)
{
    makeDirectory(path(QStringLiteral("folder")));
    makeLink(path(QStringLiteral("folder")), path(QStringLiteral("link")));

    // A real folder can be flushed, while a missing one or a link to a folder is refused.
    EXPECT_NO_THROW(syncDirectory(path(QStringLiteral("folder"))));
    EXPECT_EQ(messageOf<FileSystemError>([&] { syncDirectory(path(QStringLiteral("nothing"))); }),
              "The folder cannot be flushed: the entry does not exist.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { syncDirectory(path(QStringLiteral("link"))); }),
              "The folder cannot be flushed: a symbolic link is in the way.");
}

TEST_F(FileSystemTest, RemoveFileDeletesFilesAndLinksButNotFolders)
{
    writeFile(QStringLiteral("a.json"), "a");
    writeFile(QStringLiteral("folder/inner"), "inner");
    makeLink(path(QStringLiteral("folder")), path(QStringLiteral("link")));

    removeFile(path(QStringLiteral("a.json")));
    // Removing a link removes the link, not the folder it points at, whose file is checked below.
    removeFile(path(QStringLiteral("link")));

    EXPECT_EQ(entryType(path(QStringLiteral("a.json"))), FileEntryType::missing);
    EXPECT_EQ(entryType(path(QStringLiteral("link"))), FileEntryType::missing);
    EXPECT_EQ(messageOf<FileSystemError>([&] { removeFile(path(QStringLiteral("folder"))); }),
              "The entry cannot be deleted: the entry is a folder.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { removeFile(path(QStringLiteral("nothing"))); }),
              "The entry cannot be deleted: the entry does not exist.");
    EXPECT_EQ(readFile(QStringLiteral("folder/inner")), "inner");
}

TEST_F(FileSystemTest, RemoveEmptyDirectoryRefusesContentAndLinks)
{
    makeDirectory(path(QStringLiteral("empty")));
    writeFile(QStringLiteral("full/inner"), "inner");
    makeDirectory(path(QStringLiteral("destination")));
    makeLink(path(QStringLiteral("destination")), path(QStringLiteral("link")));

    // Only an empty folder is deleted; one with contents, or a link to a folder, is refused and
    // left.
    removeEmptyDirectory(path(QStringLiteral("empty")));

    EXPECT_EQ(entryType(path(QStringLiteral("empty"))), FileEntryType::missing);
    EXPECT_EQ(messageOf<FileSystemError>([&] { removeEmptyDirectory(path(QStringLiteral("full"))); }),
              "The folder cannot be deleted: the folder is not empty.");
    EXPECT_EQ(messageOf<FileSystemError>([&] { removeEmptyDirectory(path(QStringLiteral("link"))); }),
              "The folder cannot be deleted: a symbolic link is in the way.");
    EXPECT_EQ(entryType(path(QStringLiteral("link"))), FileEntryType::link);
    EXPECT_EQ(entryType(path(QStringLiteral("destination"))), FileEntryType::directory);
}

TEST_F(FileSystemTest, PrivateTemporaryDirectoriesAreNewAndOwnerOnly)
{
    // Two calls with the same prefix.
    const QString first = createPrivateTemporaryDirectory(root(), QStringLiteral("stage-"));
    const QString second = createPrivateTemporaryDirectory(root(), QStringLiteral("stage-"));

    EXPECT_NE(first, second);
    for (const QString &directory : {first, second}) {
        // Each folder is made inside the given parent, and its name starts with the prefix.
        EXPECT_TRUE(isPathInsideRoot(root(), directory));
        EXPECT_TRUE(directory.section(QLatin1Char('/'), -1).startsWith(QStringLiteral("stage-")));
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(directory).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // 07777 keeps the permission and special bits of st_mode and drops the type bits, so the
        // folder must be exactly owner-only.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }
}

TEST_F(FileSystemTest, PrivateTemporaryDirectoriesDefaultToTheSystemLocation)
{
    // Without arguments the folder is made in the system temporary location.
    const QString directory = createPrivateTemporaryDirectory();
    EXPECT_TRUE(isPathInsideRoot(QDir::tempPath(), directory));
    EXPECT_EQ(entryType(directory), FileEntryType::directory);
    // Removed again with the temporary location as root, so nothing is left behind.
    removeTreeInsideRoot(QDir::tempPath(), directory);
    EXPECT_EQ(entryType(directory), FileEntryType::missing);
}

TEST_F(FileSystemTest, PrivateTemporaryDirectoriesNeedAPlainPrefixAndAParent)
{
    // A prefix with a separator or ".." is refused before anything is made.
    EXPECT_EQ(messageOf<StateError>([&] { createPrivateTemporaryDirectory(root(), QStringLiteral("../x")); }),
              "A temporary folder prefix must be a plain name.");
    // A missing parent folder is reported, not created.
    EXPECT_EQ(
        messageOf<FileSystemError>([&] { createPrivateTemporaryDirectory(path(QStringLiteral("nothing"))); }),
        "The temporary folder cannot be created: the entry does not exist.");
}

TEST_F(FileSystemTest, ReadFileBytesReadsUpToTheLimit)
{
    writeFile(QStringLiteral("a.json"), "0123456789");
    writeFile(QStringLiteral("empty.json"), QByteArray());

    // The limit is inclusive: 10 bytes fit a limit of 10 but fail a limit of 9.
    EXPECT_EQ(readFileBytes(path(QStringLiteral("a.json")), 10), "0123456789");
    EXPECT_EQ(readFileBytes(path(QStringLiteral("a.json")), 1 << 20), "0123456789");
    // The largest qint64 limit must not overflow.
    EXPECT_EQ(readFileBytes(path(QStringLiteral("a.json")), std::numeric_limits<qint64>::max()),
              "0123456789");
    // An empty file fits a limit of 0.
    EXPECT_EQ(readFileBytes(path(QStringLiteral("empty.json")), 0), QByteArray());
    EXPECT_EQ(messageOf<FileTooLargeError>([&] { readFileBytes(path(QStringLiteral("a.json")), 9); }),
              "The file cannot be read: it is larger than its reader accepts.");
    // A negative limit is refused as a StateError, not as a file error.
    EXPECT_EQ(messageOf<StateError>([&] { readFileBytes(path(QStringLiteral("a.json")), -1); }),
              "A file read needs a size limit that is not negative.");
}

TEST_F(FileSystemTest, ReadFileBytesIfPresentTellsMissingFromBroken)
{
    writeFile(QStringLiteral("a.json"), "a");
    makeLink(path(QStringLiteral("nothing")), path(QStringLiteral("broken")));

    EXPECT_EQ(readFileBytesIfPresent(path(QStringLiteral("a.json")), 10), std::optional<QByteArray>("a"));
    // Only a missing entry gives nullopt; a broken link is an error, not an absence.
    EXPECT_EQ(readFileBytesIfPresent(path(QStringLiteral("nothing")), 10), std::nullopt);
    EXPECT_EQ(messageOf<FileSystemError>([&] { readFileBytesIfPresent(path(QStringLiteral("broken")), 10); }),
              "The file cannot be read: a symbolic link is in the way.");
}

struct UnreadableCase {
    const char *name;
    // make gets the path to read and the temporary folder.
    std::function<void(const QString &target, const QString &root)> make;
    const char *message;
};

void PrintTo(const UnreadableCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadFileFailureTest : public test::TemporaryDirectoryTest,
                            public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(ReadFileFailureTest, FailsWithoutReadingAnythingElse)
{
    writeFile(QStringLiteral("destination.json"), "destination");
    const QString target = path(QStringLiteral("target"));
    GetParam().make(target, root());

    // All three readers must refuse each case with the same message.
    EXPECT_EQ(messageOf<FileSystemError>([&] { readFileBytes(target, 1 << 20); }), GetParam().message);
    EXPECT_EQ(messageOf<FileSystemError>([&] { readFileInChunks(target, 4, [](QByteArrayView) {}); }),
              GetParam().message);
    EXPECT_EQ(messageOf<FileSystemError>([&] { regularFileSize(target); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileFailureTest,
    ::testing::Values(UnreadableCase{"Missing", [](const QString &, const QString &) {},
                                     "The file cannot be read: the entry does not exist."},
                      UnreadableCase{"LinkToAFile",
                                     [](const QString &target, const QString &root) {
                                         makeLink(root + "/destination.json", target);
                                     },
                                     "The file cannot be read: a symbolic link is in the way."},
                      UnreadableCase{"Folder",
                                     [](const QString &target, const QString &) { makeDirectory(target); },
                                     "The file cannot be read: the entry is a folder."},
                      UnreadableCase{"Pipe", [](const QString &target, const QString &) { makePipe(target); },
                                     "The file cannot be read: the entry is not a regular file."}),
    [](const ::testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

// Reading below a root ----------------------------------------------------------------------------------

TEST_F(FileSystemTest, ReadFileBytesInsideRootReadsAFileBelowTheRoot)
{
    writeFile(QStringLiteral("root/book/figures/a.png"), "0123456789");

    // readFileBytesInsideRoot(root, path, limit) reads path only when it lies inside root.
    EXPECT_EQ(readFileBytesInsideRoot(path(QStringLiteral("root")),
                                      path(QStringLiteral("root/book/figures/a.png")), 10),
              "0123456789");
    // A trailing separator on the root and a detour in the path are cleaned first.
    EXPECT_EQ(readFileBytesInsideRoot(path(QStringLiteral("root/")),
                                      path(QStringLiteral("root/book/../book/figures/a.png")), 10),
              "0123456789");
    EXPECT_EQ(messageOf<FileTooLargeError>([&] {
                  readFileBytesInsideRoot(path(QStringLiteral("root")),
                                          path(QStringLiteral("root/book/figures/a.png")), 9);
              }),
              "The file cannot be read: it is larger than its reader accepts.");
    EXPECT_EQ(messageOf<StateError>([&] {
                  readFileBytesInsideRoot(path(QStringLiteral("root")),
                                          path(QStringLiteral("root/book/figures/a.png")), -1);
              }),
              "A file read needs a size limit that is not negative.");
}

TEST_F(FileSystemTest, ReadFileBytesInsideRootRefusesPathsOutsideTheRoot)
{
    writeFile(QStringLiteral("root/a.png"), "inside");
    writeFile(QStringLiteral("root2/a.png"), "outside");

    // A sibling sharing the prefix, an escape through "..", and the root itself all count as
    // outside.
    for (const QString &outside :
         {path(QStringLiteral("root2/a.png")), path(QStringLiteral("root/../root2/a.png")),
          path(QStringLiteral("root"))}) {
        EXPECT_EQ(messageOf<ContainmentError>(
                      [&] { readFileBytesInsideRoot(path(QStringLiteral("root")), outside, 10); }),
                  "The file to read is not inside its root.")
            << outside.toStdString();
    }
}

// A root that is itself a link is refused with a file-system error.
TEST_F(FileSystemTest, ReadFileBytesInsideRootRefusesARootThatIsALink)
{
    writeFile(QStringLiteral("real/a.png"), "a");
    makeLink(path(QStringLiteral("real")), path(QStringLiteral("root")));

    EXPECT_EQ(messageOf<FileSystemError>([&] {
                  readFileBytesInsideRoot(path(QStringLiteral("root")), path(QStringLiteral("root/a.png")),
                                          10);
              }),
              "The file cannot be read: a symbolic link is in the way.");
}

struct InsideRootCase {
    const char *name;
    /// Makes what stands at root/book/figures/a.png (or on the way there); elsewhere holds a real copy.
    std::function<void(const QString &root)> make;
    // The FileSystemError message the read must end with.
    const char *message;
};

void PrintTo(const InsideRootCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadInsideRootFailureTest : public test::TemporaryDirectoryTest,
                                  public ::testing::WithParamInterface<InsideRootCase> {};

TEST_P(ReadInsideRootFailureTest, RefusesWithoutFollowingOrWaiting)
{
    // elsewhere mirrors the layout below root/book with a real file, so following any link would
    // find readable data and the read would succeed.
    writeFile(QStringLiteral("elsewhere/figures/a.png"), "never validated");
    makeDirectory(path(QStringLiteral("root")));
    // make gets the temporary folder, so the rows build their paths as root + "/root/...".
    GetParam().make(root());

    EXPECT_EQ(messageOf<FileSystemError>([&] {
                  readFileBytesInsideRoot(path(QStringLiteral("root")),
                                          path(QStringLiteral("root/book/figures/a.png")), 1 << 20);
              }),
              GetParam().message);
}

// A link counts at any level: the file itself, book, or figures. A file standing where a folder is
// needed, and a folder or pipe at the end, are refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInsideRootFailureTest,
    ::testing::Values(
        InsideRootCase{"Missing", [](const QString &) {},
                       "The file cannot be read: the entry does not exist."},
        InsideRootCase{"FileIsALink",
                       [](const QString &root) {
                           makeDirectory(root + "/root/book/figures");
                           makeLink(root + "/elsewhere/figures/a.png", root + "/root/book/figures/a.png");
                       },
                       "The file cannot be read: a symbolic link is in the way."},
        InsideRootCase{"PackageFolderIsALink",
                       [](const QString &root) { makeLink(root + "/elsewhere", root + "/root/book"); },
                       "The file cannot be read: a symbolic link is in the way."},
        InsideRootCase{"InnerFolderIsALink",
                       [](const QString &root) {
                           makeDirectory(root + "/root/book");
                           makeLink(root + "/elsewhere/figures", root + "/root/book/figures");
                       },
                       "The file cannot be read: a symbolic link is in the way."},
        InsideRootCase{"InnerFolderIsAFile",
                       [](const QString &root) {
                           makeDirectory(root + "/root/book");
                           // Opening WriteOnly creates an empty file named figures where a folder
                           // is expected; it closes when the lambda returns.
                           QFile file(root + "/root/book/figures");
                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                       },
                       "The file cannot be read: a part of the path is not a folder."},
        InsideRootCase{"Folder",
                       [](const QString &root) { makeDirectory(root + "/root/book/figures/a.png"); },
                       "The file cannot be read: the entry is a folder."},
        InsideRootCase{"Pipe",
                       [](const QString &root) {
                           makeDirectory(root + "/root/book/figures");
                           makePipe(root + "/root/book/figures/a.png");
                       },
                       "The file cannot be read: the entry is not a regular file."}),
    [](const ::testing::TestParamInfo<InsideRootCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
