/*
 * Tests PublicationPackageValidator on packages that the test builder makes from a
 * PackageDescription and signs with one generated publisher key, which the validator's trust
 * registry lists. Each case tampers with the description through a PackageTamper before building.
 * A tamper can edit the publication or metadata JSON, the content files, the full ZIP entry list
 * or the finished archive bytes. The test then compares the FormatError message, or for passing
 * packages checks that the extracted files also load with PublicationLoader. A second group
 * extracts a package into a folder and checks validateInstalledDirectory, with TMPDIR pointed at a
 * folder of the test so that any write there is seen. The reject suites list their cases in the
 * order the validator applies its rules.
 */
#include "publications/publication_package_validator.h"

#include "package-tools/package_builder.h"
#include "package-tools/zip_patch.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "platform/zip_central_directory.h"
#include "platform/zip_reader.h"
#include "publications/fixtures/publication_fixtures.h"
#include "publications/publication_loader.h"
#include "publications/publication_package_signature_verifier.h"
#include "support/failure_of.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::PackageDescription;

using PackageTamper = std::function<void(PackageDescription &)>;

// Entry names that the reject cases resize or remove, in the full entry list that holds the
// manifest and the signature.
const QString validatorManifestName = u"package-manifest.v1.json"_s;
const QString validatorSignatureName = u"package-signature.v1.json"_s;

// Built on the first call and kept for the process, so every package in these tests is signed by
// the one key that validator() lists in its registry.
const test::PublisherKey &validatorPublisher()
{
    static const test::PublisherKey key = test::PublisherKey::generate(u"publisher-2026"_s);
    return key;
}

// Lower-case hex of the SHA-256, the form that figure asset paths and digests take in the
// publication document.
QString digestOf(const QByteArray &bytes)
{
    return encodeLowerHex(sha256(bytes));
}

class PackageValidatorTest : public test::TemporaryDirectoryTest {
protected:
    // A new validator for each call. Its signature verifier gets a callback that completes at once
    // with a registry holding only the test publisher's key. The limits stay default unless a test
    // passes tighter ones.
    PublicationPackageValidator validator(ZipReadLimits limits = {}) const
    {
        // Captured by value in the callback, so the verifier can still call it after this function
        // has returned.
        const QByteArray registry =
            test::trustRegistryJson({{validatorPublisher().keyId, validatorPublisher().publicKey}});
        return PublicationPackageValidator(std::make_shared<PublicationPackageSignatureVerifier>(
                                               [registry] { return completedTask(registry); }),
                                           limits);
    }

    // The file's extension is what RefusesOtherExtensions varies, so the name is a parameter; the
    // result is the full path below the test's folder.
    QString writePackage(const QByteArray &archive, const QString &name = u"package.lunverisbook"_s) const
    {
        writeFile(name, archive);
        return path(name);
    }

    // Runs validation to its end, and any exception reaches the calling test, so only packages
    // that must pass go through here.
    ValidatedPublicationPackage validate(const PackageDescription &description) const
    {
        return test::runTask(validator().validate(
            writePackage(test::buildPackage(description, validatorPublisher()).archive)));
    }

    // Gives the FormatError message of a failed validation, or "(no failure)" when the package
    // passes, as the limit test expects for its roomy limits.
    QString failure(const PackageDescription &description, ZipReadLimits limits = {}) const
    {
        const QString file = writePackage(test::buildPackage(description, validatorPublisher()).archive);
        return test::failureOf<FormatError>(validator(limits).validate(file));
    }

    // The archive's entries as files below folder, the way an installation extracts them.
    void extract(const QByteArray &archive, const QString &folder) const
    {
        // Default limits, so extracting a fixture never trips the tighter limits that a test gives
        // the validator. Each raw entry name, read as UTF-8, is joined to folder.
        ZipReader reader(archive, ZipReadLimits{});
        for (qsizetype index = 0; index < reader.entries().size(); ++index) {
            writeFile(folder + u'/' + QString::fromUtf8(reader.entries()[index].rawName),
                      *reader.readContent(index));
        }
    }
};

// The archive and what installing it and loading it again gives, for a package that must pass.
TEST_F(PackageValidatorTest, GivesThePackagesIdentity)
{
    // Every identity field gets a value other than the builder's default, so the comparison shows
    // that each one is carried into the result.
    PackageDescription description;
    description.bookId = u"book.fr"_s;
    description.publicationId = u"work.fr"_s;
    description.workId = u"work"_s;
    description.languageCode = u"fr"_s;
    description.locale = u"fr-CA"_s;
    description.publicationVersion = u"4.12"_s;
    const test::BuiltPackage built = test::buildPackage(description, validatorPublisher());

    const ValidatedPublicationPackage package =
        test::runTask(validator().validate(writePackage(built.archive)));
    // Fields in declaration order: book id, package schema 2 (the builder's default, which
    // schemaOne lowers), publication version, the built identity, the publisher key id, the
    // archive digest, then publication, work and language ids.
    EXPECT_EQ(package, (ValidatedPublicationPackage{u"book.fr"_s, 2, u"4.12"_s, built.packageIdentity,
                                                    u"publisher-2026"_s, built.archiveSha256, u"work.fr"_s,
                                                    u"work"_s, u"fr"_s}));
}

TEST_F(PackageValidatorTest, RefusesOtherExtensions)
{
    const QByteArray archive = test::buildPackage(PackageDescription{}, validatorPublisher()).archive;
    // None of these names ends in the package suffix, including the one that has it in the middle
    // followed by ".zip".
    for (const QString &name : {u"package.zip"_s, u"package.lunverisbook.zip"_s, u"package"_s}) {
        EXPECT_EQ(test::failureOf<FormatError>(validator().validate(writePackage(archive, name))),
                  u"Unsupported publication package extension."_s)
            << name.toStdString();
    }
    // The suffix is matched without regard to case: the same bytes under an upper-case name pass
    // and give the builder's default book id.
    EXPECT_EQ(test::runTask(validator().validate(writePackage(archive, u"PACKAGE.LunverisBook"_s))).bookId,
              u"sample.book"_s);
}

TEST_F(PackageValidatorTest, BytesThatAreNoArchiveAreUnsigned)
{
    // Bytes with no ZIP directory hold no signature entry, so they fail as unsigned rather than as
    // a damaged archive; an empty file does the same.
    EXPECT_EQ(test::failureOf<FormatError>(validator().validate(writePackage("not an archive at all"))),
              u"Unsigned publication package."_s);
    EXPECT_EQ(test::failureOf<FormatError>(validator().validate(writePackage(QByteArray()))),
              u"Unsigned publication package."_s);
}

TEST_F(PackageValidatorTest, FileSystemErrorsPassThrough)
{
    // A missing file is a FileSystemError, not a FormatError, so callers can tell an I/O failure
    // from a bad package.
    EXPECT_THROW(test::runTask(validator().validate(path(u"missing.lunverisbook"_s))), FileSystemError);
}

// A small download could otherwise make the validator inflate gigabytes before the signature is checked.
TEST_F(PackageValidatorTest, RefusesEntriesBeyondTheLimits)
{
    PackageDescription description;
    // 4000 bytes of 'f' deflate to very little, so only the limits on inflated sizes can catch
    // this figure.
    description.figures.front().bytes = QByteArray(4000, 'f');
    // The 4000-byte figure exceeds a first value of 3000. With {10000, 4500} the figure fits the
    // first value, and it is the second value that fails. {10000, 100000} leaves room for both.
    EXPECT_EQ(failure(description, ZipReadLimits{3000, 100000}), u"Package entry cannot be read."_s);
    EXPECT_EQ(failure(description, ZipReadLimits{10000, 4500}), u"Package entry cannot be read."_s);
    EXPECT_EQ(failure(description, ZipReadLimits{10000, 100000}), u"(no failure)"_s);
    // The file itself may not be far larger than the entries it may hold.
    description.figures.front().bytes = QByteArray(40000, 'f');
    // Stored, so the file holds all 40000 figure bytes, twice the second value of 20000, while the
    // entry fits the first value of 100000.
    description.compression = ZipCompression::stored;
    EXPECT_EQ(failure(description, ZipReadLimits{100000, 20000}), u"Package entry cannot be read."_s);
}

// One ordering of two faults in a large stored package, with the message that must win.
struct UnpackOrderCase {
    const char *name;
    /// The entry made a link, and the entry whose data is damaged (counted from the end when negative).
    const char *link;
    int damaged;
    // The expected FormatError message, compared as UTF-8.
    const char *failure;
};

class PackageValidatorUnpackOrderTest : public PackageValidatorTest,
                                        public ::testing::WithParamInterface<UnpackOrderCase> {};

// Large packages are inflated on several workers, yet the first failure in archive order decides, as if
// each entry had been read right after its rules.
TEST_P(PackageValidatorUnpackOrderTest, TheFirstFailureInArchiveOrderDecides)
{
    const UnpackOrderCase &order = GetParam();
    PackageDescription description;
    // Stored, so that damage to the data always shows in the entry's CRC.
    description.compression = ZipCompression::stored;
    // Eight stored figures of 1 << 20 bytes each (1 MiB), filled with 'a' to 'h', at content
    // offsets 10 to 17 with ids big-0 to big-7.
    for (int index = 0; index < 8; ++index) {
        description.figures.append(test::PackageFigure{QByteArray(1 << 20, char('a' + index)), u"png"_s,
                                                       10 + index, u"big-"_s + QString::number(index)});
    }
    const QString link = QString::fromUtf8(order.link);
    description.editEntries = [link](QList<ZipWriterEntry> &entries) {
        // 0120777 carries the Unix symbolic-link file type, so the named entry reads as a link.
        test::entryNamed(entries, link).unixMode = 0120777;
    };
    const int damaged = order.damaged;
    description.editArchive = [damaged](QByteArray &archive) {
        // The count is read from the finished archive, so a negative index counts back from the
        // real number of entries: with N entries, -3 damages entry N - 3.
        const qsizetype count = readZipCentralDirectory(archive)->size();
        test::corruptZipEntryData(archive, damaged < 0 ? count + damaged : damaged);
    };
    EXPECT_EQ(failure(description), QString::fromUtf8(order.failure));
}

// In the first two cases the link is on the signature entry, which stands after the damaged
// figure, so the read failure wins. In the third the link is on metadata.json, ahead of the
// damaged figure, so the link message wins.
INSTANTIATE_TEST_SUITE_P(
    Orders, PackageValidatorUnpackOrderTest,
    ::testing::Values(UnpackOrderCase{"DamagedFirstFigureBeforeALink", "package-signature.v1.json", 2,
                                      "Package entry cannot be read."},
                      UnpackOrderCase{"DamagedLastFigureBeforeALink", "package-signature.v1.json", -3,
                                      "Package entry cannot be read."},
                      UnpackOrderCase{"LinkBeforeADamagedLastFigure", "metadata.json", -3,
                                      "Symbolic links are not allowed."}),
    [](const ::testing::TestParamInfo<UnpackOrderCase> &info) { return std::string(info.param.name); });

TEST_F(PackageValidatorTest, ValidatesConcurrently)
{
    // Both tasks come from one validator and are made before either runs to its end. They are run
    // in reverse order, and each must give its own book id.
    const PublicationPackageValidator shared = validator();
    PackageDescription other;
    other.bookId = u"other.book"_s;
    writeFile(u"one.lunverisbook"_s, test::buildPackage(PackageDescription{}, validatorPublisher()).archive);
    writeFile(u"two.lunverisbook"_s, test::buildPackage(other, validatorPublisher()).archive);
    QCoro::Task<ValidatedPublicationPackage> first = shared.validate(path(u"one.lunverisbook"_s));
    QCoro::Task<ValidatedPublicationPackage> second = shared.validate(path(u"two.lunverisbook"_s));
    EXPECT_EQ(test::runTask(std::move(second)).bookId, u"other.book"_s);
    EXPECT_EQ(test::runTask(std::move(first)).bookId, u"sample.book"_s);
}

// ---------------------------------------------------------------------------------------------------------
// Tampering helpers.

JsonObject objectAt(const JsonObject &root, const QString &path)
{
    // Reads a value by slash-separated path, where numeric parts index arrays, and takes it as an
    // object.
    return test::valueAt(root, path).toObject();
}

// Sets the description's single publication hook. A later tamper that sets the same hook replaces
// it, so two publication edits combined with both() keep only the second.
PackageTamper onPublication(std::function<void(JsonObject &)> edit)
{
    return [edit](PackageDescription &description) { description.editPublication = edit; };
}

// The path and value are copied into the edit. withValue gives a new value that replaces the whole
// document.
PackageTamper setInPublication(const QString &path, JsonValue value)
{
    return onPublication([path, value](JsonObject &document) {
        document = test::withValue(document, path, value).toObject();
    });
}

// Like setInPublication, but the value at path is taken out instead of replaced.
PackageTamper removeFromPublication(const QString &path)
{
    return onPublication(
        [path](JsonObject &document) { document = test::withoutValue(document, path).toObject(); });
}

// The metadata counterpart of onPublication, with the same one-hook rule.
PackageTamper onMetadata(std::function<void(JsonObject &)> edit)
{
    return [edit](PackageDescription &description) { description.editMetadata = edit; };
}

PackageTamper setInMetadata(const QString &path, JsonValue value)
{
    return onMetadata([path, value](JsonObject &metadata) {
        metadata = test::withValue(metadata, path, value).toObject();
    });
}

PackageTamper removeFromMetadata(const QString &path)
{
    return onMetadata(
        [path](JsonObject &metadata) { metadata = test::withoutValue(metadata, path).toObject(); });
}

// Content-file edits happen before the package is signed. publication.json is first in the list,
// metadata.json second and the figure file last, as the Missing* and FigureFileMissing cases rely
// on.
PackageTamper onContentFiles(std::function<void(QList<ZipWriterEntry> &)> edit)
{
    return [edit](PackageDescription &description) { description.editContentFiles = edit; };
}

// This hook sees every ZIP entry, the manifest and signature included. Entries added here are
// absent from the signed manifest, which is why UnlistedEntry fails as an incomplete manifest.
PackageTamper onZipEntries(std::function<void(QList<ZipWriterEntry> &)> edit)
{
    return [edit](PackageDescription &description) { description.editEntries = edit; };
}

// Runs on the finished archive bytes, so it can make what no writer entry can: a bad CRC, name
// bytes that are not UTF-8, or a second end record.
PackageTamper onArchive(std::function<void(QByteArray &)> edit)
{
    return [edit](PackageDescription &description) { description.editArchive = edit; };
}

// Applies first and then second to the same description; where both set one hook, second's edit is
// what the builder sees.
PackageTamper both(PackageTamper first, PackageTamper second)
{
    return [first, second](PackageDescription &description) {
        first(description);
        second(description);
    };
}

// The new content is still signed, so it reaches the document checks rather than failing on a
// digest.
PackageTamper setContentFile(const QString &name, QByteArray content)
{
    return onContentFiles(
        [name, content](auto &entries) { test::entryNamed(entries, name).content = content; });
}

// Inserts into the full entry list after the manifest is made; every use here inserts at position
// 3.
PackageTamper addEntry(qsizetype position, ZipWriterEntry entry)
{
    return onZipEntries([position, entry](auto &entries) { entries.insert(position, entry); });
}

// The metadata then holds no integrity list, so changed or renamed files escape the digest checks,
// and content_version is not compared with the content.
PackageTamper withoutIntegrity()
{
    return [](PackageDescription &description) { description.withIntegrity = false; };
}

// Package schema 1, which lets figure lists be left out and figure files go unnamed by any
// placement.
PackageTamper schemaOne()
{
    return [](PackageDescription &description) { description.schemaVersion = 1; };
}

// The first language of the first chapter of the first publication, as a slash-separated path into
// the publication document.
const QString firstLanguage = u"publications/0/chapters/0/languages/0"_s;
const QString firstBlock = firstLanguage + u"/blocks/0"_s;
const QString firstFigure = firstLanguage + u"/figures/0"_s;

// Text blocks at offsets 0 and 5 of lengths 5 and 3 in "Hello wor..." (they touch).
PackageTamper blocks(JsonArray list)
{
    // The text has 27 characters. The figure moves to offset 0 so that it stays inside this
    // shorter text.
    return both(
        [](PackageDescription &description) {
            description.firstChapterText = u"Hello world, and more text."_s;
            description.figures.front().contentOffset = 0;
        },
        setInPublication(firstLanguage + u"/blocks"_s, std::move(list)));
}

// A null level, which is the default, leaves heading_level out of the block.
JsonObject block(qint64 offset, const QString &text, JsonValue level = nullptr)
{
    JsonObject object{{u"content_offset"_s, offset}, {u"text"_s, text}};
    if (!level.isNull()) {
        object.insert(u"heading_level"_s, level);
    }
    return object;
}

// Writes one key of the first placement in the first chapter's figure list.
PackageTamper setInFigure(const QString &key, JsonValue value)
{
    return setInPublication(firstFigure + u'/' + key, std::move(value));
}

// The integrity list with change applied to its element at index.
PackageTamper onIntegrityFile(int index, std::function<void(JsonObject &)> change)
{
    // Reads the element, lets change edit the copy, then writes it back to the same path. Index 0
    // lists publication.json and index 1 the cover.
    return onMetadata([index, change](JsonObject &metadata) {
        const QString path = u"integrity/files/"_s + QString::number(index);
        JsonObject file = objectAt(metadata, path);
        change(file);
        metadata = test::withValue(metadata, path, file).toObject();
    });
}

PackageTamper setInIntegrityFile(int index, const QString &key, JsonValue value)
{
    return onIntegrityFile(index, [key, value](JsonObject &file) { file.insert(key, value); });
}

const QByteArray otherImage = "another image";

// A figure whose placement names the digest of otherImage while the file holds the usual bytes: the
// package rules only compare names with digests, the reader compares the file.
PackageTamper figureFileOfOtherDigest()
{
    // Without integrity, so the renamed file is not caught by the integrity list.
    return both(withoutIntegrity(), [](PackageDescription &description) {
        const QString assetPath = description.figures.front().assetPath();
        const QString otherPath = u"figures/"_s + digestOf(otherImage) + u".png"_s;
        // Both asset_path and sha256 name otherImage's digest, so the name and the digest agree
        // with each other.
        description.editPublication = [otherPath](JsonObject &document) {
            document = test::withValue(document, firstFigure + u"/asset_path"_s, otherPath).toObject();
            document = test::withValue(document, firstFigure + u"/sha256"_s, digestOf(otherImage)).toObject();
        };
        // The figure file takes the new name but keeps the original figure's bytes.
        description.editContentFiles = [assetPath, otherPath](auto &entries) {
            test::entryNamed(entries, assetPath).name = otherPath;
        };
    });
}

// ---------------------------------------------------------------------------------------------------------
// Packages that pass: each also loads, extracted, with the publication reader.

struct ValidCase {
    const char *name;
    PackageTamper tamper;
};

class PackageValidatorAcceptTest : public PackageValidatorTest,
                                   public testing::WithParamInterface<ValidCase> {};

// Each package must pass the validator, keep the builder's archive digest, and give the same book
// id when its extracted publication.json is loaded.
TEST_P(PackageValidatorAcceptTest, PassesAndLoads)
{
    PackageDescription description;
    // The tamper edits a default description, and the package is built only afterwards.
    GetParam().tamper(description);
    const test::BuiltPackage built = test::buildPackage(description, validatorPublisher());
    const ValidatedPublicationPackage package =
        test::runTask(validator().validate(writePackage(built.archive)));
    EXPECT_EQ(package.packageSha256, built.archiveSha256);

    extract(built.archive, u"installed"_s);
    const QList<Publication> publications =
        test::runTask(PublicationLoader().load(path(u"installed/publication.json"_s)));
    EXPECT_EQ(publications.front().bookId(), package.bookId);
}

// Cases that pass, each changing one thing the rules allow.
INSTANTIATE_TEST_SUITE_P(
    Valid, PackageValidatorAcceptTest,
    testing::Values(
        ValidCase{"Default", [](PackageDescription &) {}},
        ValidCase{"Stored",
                  [](PackageDescription &description) { description.compression = ZipCompression::stored; }},
        // Repacked by bsdtar or by Info-ZIP writing to a pipe: data descriptors after every entry.
        ValidCase{"StreamedDeflated",
                  onArchive([](QByteArray &archive) { archive = test::asStreamedZip(archive); })},
        ValidCase{"StreamedStored", both(
                                        [](PackageDescription &description) {
                                            description.compression = ZipCompression::stored;
                                        },
                                        onArchive([](QByteArray &archive) {
                                            archive = test::asStreamedZip(archive);
                                        }))},
        ValidCase{"WithoutCover", [](PackageDescription &description) { description.coverPng.reset(); }},
        ValidCase{"WithoutFigures", [](PackageDescription &description) { description.figures.clear(); }},
        ValidCase{"SchemaOneWithoutFigureLists",
                  both(schemaOne(),
                       both([](PackageDescription &description) { description.figures.clear(); },
                            removeFromPublication(u"publications/0/chapters/1/languages/0/figures"_s)))},
        // Schema 1 allows figure files that no placement names.
        ValidCase{"SchemaOneWithUnreferencedFigure",
                  both(schemaOne(), setInPublication(firstLanguage + u"/figures"_s, JsonArray{}))},
        ValidCase{"WithoutIntegrityAnyContentVersion",
                  both(withoutIntegrity(), setInMetadata(u"content_version"_s, u"v1"_s))},
        ValidCase{"ContentVersionInUpperCase", onMetadata([](JsonObject &metadata) {
                      metadata.insert(u"content_version"_s,
                                      metadata.value(u"content_version")->toString().toUpper());
                  })},
        ValidCase{"IntegrityDigestInUpperCase",
                  onIntegrityFile(1,
                                  [](JsonObject &file) {
                                      file.insert(u"sha256"_s, file.value(u"sha256")->toString().toUpper());
                                  })},
        ValidCase{"WithoutLocale", removeFromMetadata(u"locale"_s)},
        ValidCase{"NullLocale", setInMetadata(u"locale"_s, nullptr)},
        ValidCase{"TouchingBlocks", blocks({block(0, u"Hello"_s, 1), block(5, u" wo"_s)})},
        ValidCase{"BlockWithNullLevel", blocks({block(0, u"Hello"_s), block(6, u"world"_s, nullptr)})},
        ValidCase{"TwoFiguresAtOneOffset",
                  [](PackageDescription &description) {
                      description.figures.append(test::PackageFigure{"second", u"webp"_s, 12, u"fig-2"_s});
                  }},
        // Block and figure offsets count in the text without the legacy cover block.
        ValidCase{"LegacyCoverBlock",
                  [](PackageDescription &description) {
                      description.firstChapterText = u"Copyright \u00A9 House\n\nHeading\nShort."_s;
                      description.figures.front().contentOffset = 14;
                  }},
        ValidCase{"ContentIdentity", both(schemaOne(),
                                          [](PackageDescription &description) {
                                              description.bookId = u"pub-en"_s;
                                              description.figures.clear();
                                              description.publicationDocument =
                                                  test::fixture::identityDocument(2).toObject();
                                          })}),
    [](const testing::TestParamInfo<ValidCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------------
// Packages that fail, in the order of the rules.

struct RejectCase {
    const char *name;
    PackageTamper tamper;
    const char *message;
};

class PackageValidatorRejectTest : public PackageValidatorTest,
                                   public testing::WithParamInterface<RejectCase> {};

// The message must match exactly, so the first rule the package breaks must be the one the case
// aims at.
TEST_P(PackageValidatorRejectTest, FailsWithItsMessage)
{
    PackageDescription description;
    GetParam().tamper(description);
    EXPECT_EQ(failure(description), QString::fromUtf8(GetParam().message));
}

std::string rejectName(const testing::TestParamInfo<RejectCase> &info)
{
    return info.param.name;
}

// Central-directory names: entry 3 is the cover, entry 4 the figure.
PackageTamper duplicateOfCover(const QString &extraName)
{
    return both(addEntry(3, ZipWriterEntry{extraName, "another cover"}),
                onArchive([](QByteArray &archive) { test::giveZipEntryTheNameOf(archive, 3, 2); }));
}

// The entry's content becomes that many spaces, which deflate to almost nothing.
PackageTamper resizeEntry(const QString &name, qint64 size)
{
    return onZipEntries(
        [name, size](auto &entries) { test::entryNamed(entries, name).content = QByteArray(size, ' '); });
}

// Archive-level rules, met before any document is parsed.
INSTANTIATE_TEST_SUITE_P(
    Archive, PackageValidatorRejectTest,
    testing::Values(
        RejectCase{"DuplicateDirectoryName", duplicateOfCover(u"cover.jpg"_s), "Duplicate package entry."},
        RejectCase{"InvalidUtf8Name",
                   onArchive([](QByteArray &archive) { test::renameZipEntry(archive, 2, "cover.p\xFFg"); }),
                   "Invalid UTF-8 text."},
        RejectCase{"SecondEndRecord", onArchive([](QByteArray &archive) {
                       test::setZipArchiveComment(archive,
                                                  QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
                   }),
                   "Invalid ZIP directory."},
        RejectCase{"FolderEntry", addEntry(3, ZipWriterEntry{u"figures/"_s, {}, 040755}),
                   "Unsafe or unexpected package entry."},
        RejectCase{"FolderModeOnAFileName", onZipEntries([](auto &entries) {
                       test::entryNamed(entries, u"cover.png").unixMode = 040755;
                   }),
                   "Unsafe or unexpected package entry."},
        RejectCase{"UpperCaseFigureExtension",
                   addEntry(3, ZipWriterEntry{u"figures/"_s + QString(64, u'a') + u".PNG"_s, "x"}),
                   "Unsafe or unexpected package entry."},
        RejectCase{"UnknownName", addEntry(3, ZipWriterEntry{u"notes.txt"_s, "x"}),
                   "Unsafe or unexpected package entry."},
        RejectCase{"ParentReference", addEntry(3, ZipWriterEntry{u"../publication.json"_s, "x"}),
                   "Unsafe or unexpected package entry."},
        RejectCase{"AbsoluteName", addEntry(3, ZipWriterEntry{u"/cover.png"_s, "x"}),
                   "Unsafe or unexpected package entry."},
        RejectCase{"BackslashName", addEntry(3, ZipWriterEntry{u"figures\\cover.png"_s, "x"}),
                   "Unsafe or unexpected package entry."},
        RejectCase{"SymbolicLink", onZipEntries([](auto &entries) {
                       test::entryNamed(entries, u"cover.png").unixMode = 0120777;
                   }),
                   "Symbolic links are not allowed."},
        // Every entry is a regular file: special files made on Unix are refused like any unexpected entry.
        RejectCase{"Fifo", onZipEntries([](auto &entries) {
                       test::entryNamed(entries, u"cover.png").unixMode = 010644;
                   }),
                   "Unsafe or unexpected package entry."},
        RejectCase{"CharacterDevice", onZipEntries([](auto &entries) {
                       test::entryNamed(entries, u"cover.png").unixMode = 020644;
                   }),
                   "Unsafe or unexpected package entry."},
        RejectCase{"BlockDevice", onZipEntries([](auto &entries) {
                       test::entryNamed(entries, u"cover.png").unixMode = 060644;
                   }),
                   "Unsafe or unexpected package entry."},
        RejectCase{"Socket", onZipEntries([](auto &entries) {
                       test::entryNamed(entries, u"cover.png").unixMode = 0140644;
                   }),
                   "Unsafe or unexpected package entry."},
        // Refused before they are inflated: parsed unsigned, they could exhaust the memory.
        RejectCase{"ManifestOverItsLimit", resizeEntry(validatorManifestName, (qint64(16) << 20) + 1),
                   "Package entry cannot be read."},
        RejectCase{"SignatureOverItsLimit", resizeEntry(validatorSignatureName, (qint64(16) << 20) + 1),
                   "Package entry cannot be read."},
        RejectCase{"ManifestAtItsLimit", resizeEntry(validatorManifestName, qint64(16) << 20),
                   "Invalid package-manifest.v1.json."},
        RejectCase{"DamagedEntry",
                   onArchive([](QByteArray &archive) { test::corruptZipEntryData(archive, 2); }),
                   "Package entry cannot be read."},
        // The signature is checked before metadata.json is read.
        RejectCase{"Unsigned",
                   both(setContentFile(u"metadata.json"_s, "not json"), onZipEntries([](auto &entries) {
                            entries.removeIf([](const ZipWriterEntry &entry) {
                                return entry.name == validatorSignatureName;
                            });
                        })),
                   "Unsigned publication package."},
        RejectCase{"UnlistedEntry", addEntry(3, ZipWriterEntry{u"cover.webp"_s, "x"}),
                   "Incomplete signed package manifest."}),
    rejectName);

// Rules on the two JSON documents and the identity they state.
INSTANTIATE_TEST_SUITE_P(
    Documents, PackageValidatorRejectTest,
    testing::Values(RejectCase{"MissingPublication",
                               onContentFiles([](auto &entries) { entries.removeFirst(); }),
                               "Missing publication.json."},
                    RejectCase{"MissingMetadata", onContentFiles([](auto &entries) { entries.removeAt(1); }),
                               "Missing metadata.json."},
                    RejectCase{"PublicationNotAnObject", setContentFile(u"publication.json"_s, "[]"),
                               "Invalid publication.json."},
                    RejectCase{"PublicationWithByteOrderMark",
                               setContentFile(u"publication.json"_s, "\xEF\xBB\xBF{\"read_only\":true}"),
                               "Invalid publication.json."},
                    RejectCase{"MetadataNotUtf8",
                               setContentFile(u"metadata.json"_s, "{\"book_id\":\"\xC0\xAF\"}"),
                               "Invalid metadata.json."},
                    RejectCase{"BookIdMissing", removeFromMetadata(u"book_id"_s), "Missing book_id."},
                    RejectCase{"BookIdBlank", setInMetadata(u"book_id"_s, u" \u00A0"_s), "Missing book_id."},
                    RejectCase{"SchemaThree", setInMetadata(u"package_schema_version"_s, 3),
                               "Unsupported package schema."},
                    RejectCase{"SchemaDecimal", setInMetadata(u"package_schema_version"_s, 2.0),
                               "Unsupported package schema."},
                    RejectCase{"SchemaText", setInMetadata(u"package_schema_version"_s, u"2"_s),
                               "Unsupported package schema."},
                    RejectCase{"ContentVersionMissing", removeFromMetadata(u"content_version"_s),
                               "Missing content_version."},
                    RejectCase{"OtherBookId", setInPublication(u"publications/0/book_id"_s, u"other.book"_s),
                               "Package and publication identity mismatch."},
                    RejectCase{"TwoPublications", onPublication([](JsonObject &document) {
                                   document = test::withValue(document, u"publications/1"_s,
                                                              test::valueAt(document, u"publications/0"_s))
                                                  .toObject();
                               }),
                               "Package and publication identity mismatch."}),
    rejectName);

// Rules on the integrity list in metadata.json.
INSTANTIATE_TEST_SUITE_P(
    Integrity, PackageValidatorRejectTest,
    testing::Values(RejectCase{"NotAnObject", setInMetadata(u"integrity"_s, JsonArray{}),
                               "Invalid package integrity manifest."},
                    RejectCase{"OtherAlgorithm", setInMetadata(u"integrity/algorithm"_s, u"sha256"_s),
                               "Invalid package integrity manifest."},
                    RejectCase{"FilesNotAList", setInMetadata(u"integrity/files"_s, JsonObject{}),
                               "Invalid package integrity manifest."},
                    RejectCase{"FileNotAnObject",
                               setInMetadata(u"integrity/files/0"_s, u"publication.json"_s),
                               "Invalid package integrity entry."},
                    RejectCase{"PathMissing",
                               onIntegrityFile(0, [](JsonObject &file) { file.remove(u"path"); }),
                               "Missing path."},
                    RejectCase{"DigestBlank", setInIntegrityFile(0, u"sha256"_s, u"  "_s), "Missing sha256."},
                    RejectCase{"ListsMetadata", setInIntegrityFile(1, u"path"_s, u"metadata.json"_s),
                               "Package integrity validation failed."},
                    RejectCase{"ListsAFileTwice", setInIntegrityFile(1, u"path"_s, u"publication.json"_s),
                               "Package integrity validation failed."},
                    RejectCase{"ListsAMissingFile", setInIntegrityFile(1, u"path"_s, u"cover.jpg"_s),
                               "Package integrity validation failed."},
                    RejectCase{"WrongSize", setInIntegrityFile(1, u"file_size"_s, 1),
                               "Package integrity validation failed."},
                    RejectCase{"SizeAsText", setInIntegrityFile(1, u"file_size"_s, u"11"_s),
                               "Package integrity validation failed."},
                    RejectCase{"WrongDigest", setInIntegrityFile(1, u"sha256"_s, QString(64, u'b')),
                               "Package integrity validation failed."},
                    RejectCase{"OmitsTheCover", onMetadata([](JsonObject &metadata) {
                                   metadata = test::withoutValue(metadata, u"integrity/files/1"_s).toObject();
                               }),
                               "Incomplete package integrity manifest."},
                    RejectCase{"OtherContentVersion", setInMetadata(u"content_version"_s, QString(64, u'c')),
                               "Package content identity mismatch."}),
    rejectName);

// Rules on the publication document's blocks, figures and identity.
INSTANTIATE_TEST_SUITE_P(
    Publication, PackageValidatorRejectTest,
    testing::Values(
        RejectCase{"BlocksNotAList", setInPublication(firstLanguage + u"/blocks"_s, JsonObject{}),
                   "Invalid publication text blocks."},
        RejectCase{"BlocksWithoutText",
                   both(setInPublication(firstLanguage + u"/content"_s, 5), withoutIntegrity()),
                   "Invalid publication text blocks."},
        RejectCase{"OverlappingBlocks", blocks({block(0, u"Hello"_s), block(4, u"o w"_s)}),
                   "Invalid publication text block."},
        RejectCase{"NegativeBlockOffset", blocks({block(-1, u"Hello"_s)}), "Invalid publication text block."},
        RejectCase{"BlockTextElsewhere", blocks({block(1, u"Hello"_s)}), "Invalid publication text block."},
        RejectCase{"BlockPastTheEnd", blocks({block(26, u".."_s)}), "Invalid publication text block."},
        // A block that repeats the raw text of a chapter that opens with a cover notice would fail every
        // load.
        RejectCase{"BlockOnTheCoverBlock",
                   both(blocks({block(0, u"Copyright"_s)}),
                        [](PackageDescription &description) {
                            description.firstChapterText =
                                u"Copyright \u00A9 House\n\nHello world, and more."_s;
                        }),
                   "Invalid publication text block."},
        RejectCase{"BlockAtHugeOffset", blocks({block(std::numeric_limits<qint64>::max(), u"x"_s)}),
                   "Invalid publication text block."},
        RejectCase{"BlankBlockText", blocks({block(5, u" "_s)}), "Invalid publication text block."},
        RejectCase{"HeadingLevelZero", blocks({block(0, u"Hello"_s, 0)}), "Invalid publication text block."},
        RejectCase{"HeadingLevelTen", blocks({block(0, u"Hello"_s, 10)}), "Invalid publication text block."},
        RejectCase{"HeadingLevelDecimal", blocks({block(0, u"Hello"_s, 1.0)}),
                   "Invalid publication text block."},
        RejectCase{"ChapterWithoutLanguages", removeFromPublication(u"publications/0/chapters/1/languages"_s),
                   "Invalid publication figures."},
        RejectCase{"SchemaTwoWithoutFigureList",
                   removeFromPublication(u"publications/0/chapters/1/languages/0/figures"_s),
                   "Invalid publication figures."},
        RejectCase{"SchemaOneFiguresNotAList",
                   both(schemaOne(),
                        setInPublication(u"publications/0/chapters/1/languages/0/figures"_s, JsonObject{})),
                   "Invalid publication figures."},
        RejectCase{"FigureNotAnObject", setInPublication(firstFigure, u"fig"_s),
                   "Invalid publication figure."},
        RejectCase{"FigureDigestUpperCase", onPublication([](JsonObject &document) {
                       const QString digest = test::valueAt(document, firstFigure + u"/sha256"_s).toString();
                       document =
                           test::withValue(document, firstFigure + u"/sha256"_s, digest.toUpper()).toObject();
                   }),
                   "Invalid publication figure."},
        RejectCase{"FigureAssetPathNotAFigureName", setInFigure(u"asset_path"_s, u"cover.png"_s),
                   "Invalid publication figure."},
        RejectCase{"FigureDigestNotInItsPath", setInFigure(u"sha256"_s, QString(64, u'd')),
                   "Invalid publication figure."},
        RejectCase{"FigureStableIdTwice",
                   [](PackageDescription &description) {
                       // The second figure takes the first figure's stable id, while its own id
                       // stays fig-2.
                       description.figures.append(test::PackageFigure{"second", u"png"_s, 13, u"fig-2"_s});
                       description.editPublication = [](JsonObject &document) {
                           document = test::withValue(document, firstLanguage + u"/figures/1/stable_id"_s,
                                                      u"stable-fig-1"_s)
                                          .toObject();
                       };
                   },
                   "Invalid publication figure."},
        RejectCase{"FigureOffsetPastTheText", setInFigure(u"content_offset"_s, 38),
                   "Invalid publication figure."},
        RejectCase{"FigureOffsetDecimal", setInFigure(u"content_offset"_s, 1.0),
                   "Invalid publication figure."},
        RejectCase{"FigureFileMissing",
                   both(withoutIntegrity(), onContentFiles([](auto &entries) { entries.removeLast(); })),
                   "Invalid publication figure."},
        RejectCase{"UnreferencedFigure", setInPublication(firstLanguage + u"/figures"_s, JsonArray{}),
                   "Unreferenced publication figure asset."},
        RejectCase{"LocaleEmpty", setInMetadata(u"locale"_s, u""_s), "Invalid locale."},
        RejectCase{"PublicationIdNotText", setInMetadata(u"publication_id"_s, 5), "Invalid publication_id."},
        RejectCase{"PublicationIdMissing", removeFromMetadata(u"publication_id"_s),
                   "Signed package identity mismatch."},
        RejectCase{"WorkIdNull", setInMetadata(u"work_id"_s, nullptr), "Signed package identity mismatch."},
        RejectCase{"OtherLanguage", setInMetadata(u"language_code"_s, u"de"_s),
                   "Signed package identity mismatch."},
        RejectCase{"OtherLocale", setInMetadata(u"locale"_s, u"en-US"_s),
                   "Signed package identity mismatch."},
        RejectCase{"SchemaOtherThanSigned", both(schemaOne(), setInMetadata(u"package_schema_version"_s, 2)),
                   "Signed package identity mismatch."},
        RejectCase{"SecondAvailableLanguage",
                   setInPublication(u"publications/0/available_languages/1"_s,
                                    JsonObject{{u"language_code"_s, u"de"_s}, {u"title"_s, u"Deutsch"_s}}),
                   "Package language identity mismatch."},
        RejectCase{"ChapterInOtherLanguage",
                   setInPublication(u"publications/0/chapters/1/languages/0/language_code"_s, u"de"_s),
                   "Package language identity mismatch."},
        RejectCase{
            "InvalidContentIdentity",
            both(schemaOne(),
                 [](PackageDescription &description) {
                     description.bookId = u"pub-en"_s;
                     description.figures.clear();
                     description.publicationDocument = test::fixture::identityDocument(2).toObject();
                     description.editPublication = [](JsonObject &document) {
                         document =
                             test::withValue(document, u"content_identity/contract_version"_s, 3).toObject();
                     };
                 }),
            "Projected content identity has an unsupported contract version."}),
    rejectName);

// Whatever the package rules leave to the publication reader fails here with the reader's message, so that
// no package is installed that every later library load would refuse.
INSTANTIATE_TEST_SUITE_P(
    Reader, PackageValidatorRejectTest,
    testing::Values(
        RejectCase{"FigurePastTheTextWithoutCoverBlock",
                   [](PackageDescription &description) {
                       // "Short." is 6 characters after the 19-character cover block, so offset 20
                       // is past it. In the raw text of 25 characters, 20 would still fit.
                       description.firstChapterText = u"Copyright \u00A9 House\n\nShort."_s;
                       description.figures.front().contentOffset = 20;
                   },
                   "Invalid publication figure placement."},
        RejectCase{"FigureFileOfOtherDigest", figureFileOfOtherDigest(),
                   "Publication figure asset is missing or corrupt: fig-1."},
        RejectCase{"FigureIdTwice",
                   [](PackageDescription &description) {
                       // The second figure takes the first one's id but a distinct stable id, so
                       // only the reader finds the clash.
                       description.figures.append(test::PackageFigure{"second", u"png"_s, 13, u"fig-1"_s});
                       description.editPublication = [](JsonObject &document) {
                           document = test::withValue(document, firstLanguage + u"/figures/1/stable_id"_s,
                                                      u"stable-fig-2"_s)
                                          .toObject();
                       };
                   },
                   "Invalid publication figure placement."},
        RejectCase{"FigureWithoutWidth", setInFigure(u"width_points"_s, 0),
                   "Invalid publication figure dimensions."},
        RejectCase{"NotReadOnly", setInPublication(u"read_only"_s, false),
                   "Publication artifact must be read-only."},
        RejectCase{"ChapterWithoutOrder", removeFromPublication(u"publications/0/chapters/1/order"_s),
                   "Expected an integer for \"order\"."}),
    rejectName);

// ---------------------------------------------------------------------------------------------------------
// Installed folders.

class InstalledDirectoryTest : public PackageValidatorTest {
protected:
    // Each test starts from the default package, extracted into book with a receipt beside it, as
    // an installation leaves it.
    void SetUp() override
    {
        PackageValidatorTest::SetUp();
        // The system's temporary location is a folder of this test, so that anything written there shows.
        _previousTemporary = qgetenv("TMPDIR");
        QDir().mkpath(path(u"tmp"_s));
        qputenv("TMPDIR", path(u"tmp"_s).toLocal8Bit());
        // Kept so that tests can compare the folder with the archive it came from.
        _built = test::buildPackage(PackageDescription{}, validatorPublisher());
        extract(_built.archive, u"book"_s);
        writeFile(u"book/installation-receipt.v1.json"_s, "{}");
    }

    void TearDown() override
    {
        // Restores TMPDIR before the base class tears down the test's folder.
        qputenv("TMPDIR", _previousTemporary);
        PackageValidatorTest::TearDown();
    }

    QString installedFailure() const
    {
        // Validates the installed folder and gives its FormatError message.
        return test::failureOf<FormatError>(validator().validateInstalledDirectory(path(u"book"_s)));
    }

    bool temporaryIsEmpty() const
    {
        // True when tmp holds no files or folders, which shows that validation wrote nothing to
        // the temporary location.
        return QDir(path(u"tmp"_s)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    test::BuiltPackage _built;

private:
    QByteArray _previousTemporary;
};

TEST_F(InstalledDirectoryTest, PassesLikeThePackageItCameFrom)
{
    const ValidatedPublicationPackage fromFile =
        test::runTask(validator().validate(writePackage(_built.archive)));
    ValidatedPublicationPackage installed =
        test::runTask(validator().validateInstalledDirectory(path(u"book"_s)));
    // Nothing is packed, so there is no package file to give a digest of.
    EXPECT_TRUE(installed.packageSha256.isEmpty());
    // With the digest copied over, every other field must equal the result of validating the
    // package file.
    installed.packageSha256 = fromFile.packageSha256;
    EXPECT_EQ(installed, fromFile);
    EXPECT_TRUE(temporaryIsEmpty());

    // The receipt is the library's to test.
    QFile::remove(path(u"book/installation-receipt.v1.json"_s));
    // The receipt may be there or not: either way the folder passes.
    EXPECT_EQ(test::runTask(validator().validateInstalledDirectory(path(u"book"_s))).bookId,
              u"sample.book"_s);
}

TEST_F(InstalledDirectoryTest, RefusesAnExtraFile)
{
    // One extra regular file is enough to refuse the folder.
    writeFile(u"book/notes.txt"_s, "x");
    EXPECT_EQ(installedFailure(), u"Invalid installed publication contents."_s);
    EXPECT_TRUE(temporaryIsEmpty());
}

struct InstalledSpecialEntryCase {
    const char *name;
    /// Where the entry is made, below the installed folder.
    const char *relative;
    bool socket;
};

class InstalledDirectorySpecialEntryTest : public InstalledDirectoryTest,
                                           public ::testing::WithParamInterface<InstalledSpecialEntryCase> {};

// Regression: a pipe or socket added to a book was passed over, so the folder stayed installed where an
// extra regular file made it invalid. Opening the pipe would wait for a writer; the check must not.
TEST_P(InstalledDirectorySpecialEntryTest, RefusesItWithoutOpeningIt)
{
    // The entry goes below book, at the top or among the figures.
    const QString entry = path(u"book/"_s + QString::fromUtf8(GetParam().relative));
    if (GetParam().socket) {
        test::makeSocket(entry);
    } else {
        // Mode 0600, so only the missing writer would make opening it block.
        ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    }
    EXPECT_EQ(installedFailure(), u"Invalid installed publication contents."_s);
    // After the check the entry is still a special entry, so the validator neither replaced nor
    // removed it.
    EXPECT_EQ(entryType(entry), FileEntryType::other);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, InstalledDirectorySpecialEntryTest,
    ::testing::Values(InstalledSpecialEntryCase{"PipeAtTheTop", "notes", false},
                      InstalledSpecialEntryCase{"PipeAmongTheFigures", "figures/pipe.png", false},
                      InstalledSpecialEntryCase{"SocketAtTheTop", "socket", true},
                      InstalledSpecialEntryCase{"SocketAmongTheFigures", "figures/socket", true}),
    [](const ::testing::TestParamInfo<InstalledSpecialEntryCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(InstalledDirectoryTest, RefusesAMissingFile)
{
    // A file listed in the manifest but missing from the folder.
    QFile::remove(path(u"book/cover.png"_s));
    EXPECT_EQ(installedFailure(), u"Invalid installed publication contents."_s);
}

TEST_F(InstalledDirectoryTest, RefusesAReceiptBelowTheTopLevel)
{
    // A receipt is allowed only at the top of the folder; anywhere else it is an extra file.
    writeFile(u"book/figures/installation-receipt.v1.json"_s, "{}");
    EXPECT_EQ(installedFailure(), u"Invalid installed publication contents."_s);
}

TEST_F(InstalledDirectoryTest, RefusesAChangedFile)
{
    writeFile(u"book/cover.png"_s, "changed cover");
    // The file's bytes no longer match the signed manifest. Nothing is written to the temporary
    // location even on failure.
    EXPECT_EQ(installedFailure(), u"Signed package file mismatch."_s);
    EXPECT_TRUE(temporaryIsEmpty());
}

TEST_F(InstalledDirectoryTest, RefusesSymbolicLinksAnywhere)
{
    // The link points to a real file of the package and sits among the figures, yet any link is
    // refused.
    ASSERT_TRUE(QFile::link(path(u"book/cover.png"_s), path(u"book/figures/link.png"_s)));
    EXPECT_EQ(installedFailure(), u"Symbolic links are not allowed."_s);
}

// A backslash is an ordinary character of a file name here, and never part of a safe entry name.
TEST_F(InstalledDirectoryTest, RefusesBackslashesInNames)
{
    // On Unix this is one file in book whose name holds a backslash, not a file inside figures.
    writeFile(u"book/figures\\x.png"_s, "x");
    EXPECT_EQ(installedFailure(), u"Unsafe installed package entry."_s);
}

TEST_F(InstalledDirectoryTest, RefusesAManifestWithoutAFileList)
{
    // A files value that is an object, not a list, fails as an invalid manifest, as does a
    // document that is a list.
    writeFile(u"book/package-manifest.v1.json"_s, "{\"files\":{}}");
    EXPECT_EQ(installedFailure(), u"Invalid installed publication manifest."_s);
    writeFile(u"book/package-manifest.v1.json"_s, "[]");
    EXPECT_EQ(installedFailure(), u"Invalid installed publication manifest."_s);
    // Its JSON errors are its own.
    writeFile(u"book/package-manifest.v1.json"_s, "{");
    // A manifest cut off after its first brace gives the JSON reader's own message.
    EXPECT_EQ(installedFailure(), u"Unexpected end of JSON text."_s);
}

// Without a manifest the folder is packed in the reader's usual order and fails as unsigned.
TEST_F(InstalledDirectoryTest, AFolderWithoutManifestIsUnsigned)
{
    // Removing the manifest leaves the signature without its document, so the folder fails as an
    // unsigned package would.
    QFile::remove(path(u"book/package-manifest.v1.json"_s));
    EXPECT_EQ(installedFailure(), u"Unsigned publication package."_s);
    EXPECT_TRUE(temporaryIsEmpty());
}

TEST_F(InstalledDirectoryTest, FilesBeyondTheLimitsCannotBeRead)
{
    // A first value of 10 bytes, which every file of the package exceeds.
    EXPECT_EQ(test::failureOf<FormatError>(
                  validator(ZipReadLimits{10, 100000}).validateInstalledDirectory(path(u"book"_s))),
              u"Package entry cannot be read."_s);
}

// One ordering of a file that is too large and a link, with the message that must win.
struct InstalledOrderCase {
    const char *name;
    /// A file made larger than an entry may be, and where a link stands, both relative to the folder.
    const char *largeFile;
    const char *link;
    const char *failure;
};

class InstalledDirectoryOrderTest : public InstalledDirectoryTest,
                                    public ::testing::WithParamInterface<InstalledOrderCase> {};

// The files are read on several workers, yet the folder fails as if each had been read where the listing
// (sorted by name, each folder before its contents) found it: the first failure in that order decides.
TEST_P(InstalledDirectoryOrderTest, TheFirstFailureInListingOrderDecides)
{
    const InstalledOrderCase &order = GetParam();
    // 200000 bytes, over the first value of 100000 but far under the second value of 1 << 30.
    writeFile(u"book/"_s + QString::fromUtf8(order.largeFile), QByteArray(200000, 'x'));
    // The link points to the package's cover and stands at the given place below book.
    ASSERT_TRUE(QFile::link(path(u"book/cover.png"_s), path(u"book/"_s + QString::fromUtf8(order.link))));
    EXPECT_EQ(test::failureOf<FormatError>(
                  validator(ZipReadLimits{100000, 1 << 30}).validateInstalledDirectory(path(u"book"_s))),
              QString::fromUtf8(order.failure));
}

// Sorted by name, cover.png and publication.json come before zz-link.png. aa-link.png comes before
// publication.json, and so does the figures folder with its contents.
INSTANTIATE_TEST_SUITE_P(
    Orders, InstalledDirectoryOrderTest,
    ::testing::Values(InstalledOrderCase{"LargeFirstFileBeforeALink", "cover.png", "zz-link.png",
                                         "Package entry cannot be read."},
                      InstalledOrderCase{"LargeLastFileBeforeALink", "publication.json", "zz-link.png",
                                         "Package entry cannot be read."},
                      InstalledOrderCase{"LinkBeforeALargeFile", "publication.json", "aa-link.png",
                                         "Symbolic links are not allowed."},
                      InstalledOrderCase{"LinkInAFolderBeforeALargeFile", "publication.json",
                                         "figures/aa-link.png", "Symbolic links are not allowed."}),
    [](const ::testing::TestParamInfo<InstalledOrderCase> &info) { return std::string(info.param.name); });

// A full or unusable temporary location once failed the validation of every installed folder, and the
// copies it held outlived interrupted runs: nothing is written there any more.
TEST_F(InstalledDirectoryTest, NeedsNoTemporaryLocation)
{
    // TMPDIR names a regular file, where no folder can be made. Validation must pass anyway, and
    // TearDown restores the variable.
    writeFile(u"not-a-folder"_s, "x");
    qputenv("TMPDIR", path(u"not-a-folder"_s).toLocal8Bit());
    EXPECT_EQ(test::runTask(validator().validateInstalledDirectory(path(u"book"_s))).bookId,
              u"sample.book"_s);
}

// A case name and how to make the installed folder partly unreadable.
struct UnreadableFolderCase {
    const char *name;
    std::function<void(const QString &folder)> arrange;
};

class InstalledDirectoryUnreadableTest : public InstalledDirectoryTest,
                                         public ::testing::WithParamInterface<UnreadableFolderCase> {};

// A folder the reader cannot see in full once ended every library load with a file-system error; it
// now fails as an invalid folder does, so that the library quarantines it and goes on.
TEST_P(InstalledDirectoryUnreadableTest, FailsAsAFolderThatCannotBeRead)
{
    GetParam().arrange(path(u"book"_s));
    // GTEST_SKIP inside the arrange callback returns only from the callback, so the test body has
    // to check for a skip and stop itself.
    if (IsSkipped()) {
        return;
    }
    EXPECT_EQ(installedFailure(), u"Installed publication cannot be read."_s);
}

// 17 nested levels below book are refused, while 15 below figures, one level down, still pass.
INSTANTIATE_TEST_SUITE_P(
    Folders, InstalledDirectoryUnreadableTest,
    ::testing::Values(
        UnreadableFolderCase{"EntryNamedNotText",
                             [](const QString &folder) { test::makeEntriesNamedNotText(folder); }},
        UnreadableFolderCase{"FoldersNestedDeeperThanAnyPackage",
                             [](const QString &folder) { test::makeNestedFolders(folder, 17); }},
        UnreadableFolderCase{"ThreeThousandNestedFolders",
                             [](const QString &folder) { test::makeNestedFolders(folder, 3000); }},
        UnreadableFolderCase{"FileWithoutReadPermission",
                             [](const QString &folder) {
                                 // The superuser reads files whatever their permissions, so the
                                 // case could not fail as meant.
                                 if (::geteuid() == 0) {
                                     GTEST_SKIP() << "permissions do not bind the superuser";
                                 }
                                 // Clears every permission bit of the cover, so the file cannot be
                                 // opened for reading.
                                 QFile(joinPath(folder, u"cover.png"_s)).setPermissions({});
                             }}),
    [](const ::testing::TestParamInfo<UnreadableFolderCase> &info) { return std::string(info.param.name); });

// Folders nested as deep as a package's own still pass: only the depth no package makes is refused.
TEST_F(InstalledDirectoryTest, AnEmptyFolderNestedLikeAPackageIsPassedOver)
{
    // The nested folders are empty, so they add no file the manifest would have to list.
    test::makeNestedFolders(path(u"book/figures"_s), 15);
    EXPECT_EQ(test::runTask(validator().validateInstalledDirectory(path(u"book"_s))).bookId,
              u"sample.book"_s);
}

TEST_F(PackageValidatorTest, LeftOverValidationFoldersOfEarlierRunsAreRemovedByTheirPrefixOnly)
{
    // The validator is not called here, so tmp is made directly under the test's folder.
    const QString temporary = path(u"tmp"_s);
    // Two folders with the validation prefix, one with nested contents, are expected to be removed
    // whole.
    writeFile(u"tmp/lunveris-installed-package-validation-Ab12Cd/installed.lunverisbook"_s, "copy");
    writeFile(u"tmp/lunveris-installed-package-validation-Ef34Gh/nested/file"_s, "copy");
    writeFile(u"tmp/lunveris-other-folder/file"_s, "kept");
    // A file and a link that share the prefix are not folders of the validator, so they are kept,
    // as is a folder with another name.
    writeFile(u"tmp/lunveris-installed-package-validation-file"_s, "a file, not a folder");
    writeFile(u"outside/file"_s, "kept");
    // The link points outside tmp: removing it or following it would reach files that are not the
    // validator's.
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"tmp/lunveris-installed-package-validation-link"_s)));

    // Runs on tmp directly, without any validation run before it.
    PublicationPackageValidator::removeLeftOverTemporaryFolders(temporary);

    QStringList names;
    for (const FileEntry &entry : listChildren(temporary)) {
        names.append(entry.name);
    }
    // Only the two prefixed folders are gone; the other three entries remain.
    EXPECT_EQ(names,
              (QStringList{u"lunveris-installed-package-validation-file"_s,
                           u"lunveris-installed-package-validation-link"_s, u"lunveris-other-folder"_s}));
    // The link's target and its contents are untouched.
    EXPECT_TRUE(exists(u"outside/file"_s));
    // A temporary location that cannot be listed is no reason to stop.
    PublicationPackageValidator::removeLeftOverTemporaryFolders(path(u"missing"_s));
}

} // namespace
} // namespace lunveris
