/*
 * Tests the bookmark list model against the reading fixture. It checks where a stored marker opens
 * without asking, which cross-version recovery it gets when its anchor points into an older
 * edition, how confirming a choice rewrites the marker, and how editing and loading behave. Most
 * tests install newer English or German packages into a real library, store a marker anchored in
 * the older edition, then build a BookmarkListModel from the installed publications and the
 * catalog work. Recovery runs in stages: openTargetFor gives nothing,
 * validatedCrossVersionRecoveryFor evaluates, and the assessment and confirm methods work from
 * that result. Comparing the marker file byte for byte shows when nothing was written.
 */
#include "reading/bookmark_list_model.h"

#include "platform/file_system.h"
#include "publications/library_test_fixture.h"
#include "publications/publication_library.h"
#include "publications/publication_security_event.h"
#include "reading/canonical_cross_version_recovery_evaluator.h"
#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/fixtures/reading_fixtures.h"
#include "reading/study_marker_store.h"
#include "support/json_object_edits.h"
#include "support/manual_gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
namespace fixture = test::readingFixture;
using fixture::Passage;

const QString english = u"en"_s;
const QString german = u"de"_s;

/// An older passage whose newer successors the tombstone lists against document order.
const QString reversedSplit = u"00000000-0000-4000-8000-000000000299"_s;

// The older English fixture, with one extra realized passage under the reversedSplit id whose text
// is "Reverse split old.".
test::IdentityPublicationBuilder olderBuilder()
{
    return fixture::olderEnglishBuilder().realize({reversedSplit}, {{{}, u"Reverse split old."_s}});
}

// Adds a tombstone saying that reversedSplit was split into splitY and then splitX, which is the
// reverse of their document order. The splitInDocumentOrder row still expects the candidates back
// in document order, "Split ex." before "Split why.".
test::IdentityPublicationBuilder newerBuilder(test::IdentityPublicationBuilder builder)
{
    return builder.tombstone(u"passage"_s, reversedSplit,
                             {fixture::id(Passage::splitY), fixture::id(Passage::splitX)}, u"split_into"_s);
}

/// The anchor of text in a chapter of source, taken as a marker there would take it.
CanonicalReadingAnchor anchorAt(const Publication &source, const QString &chapterId, const QString &text)
{
    // Resolves the offset of text in the chapter, using the source's first available language. If
    // resolution fails, it records a test failure and returns a default anchor so the caller can
    // go on.
    const QString language = source.availableLanguages().front().languageCode;
    const CanonicalReadingAnchorResolver resolver(chapterId, language, source);
    const std::optional<CanonicalReadingAnchor> anchor =
        resolver.resolve(fixture::offsetOf(source, chapterId, text));
    EXPECT_TRUE(anchor.has_value()) << text.toStdString();
    return anchor.value_or(CanonicalReadingAnchor{});
}

// A green marker in the English book placed at text, whose creation time equals its update time.
// When anchored is true, the canonical anchor fields are filled from the anchor resolved in
// source, so the marker refers to that edition.
StudyMarker markerAt(const QString &id, const Publication &source, const QString &chapterId,
                     const QString &text, bool anchored = true)
{
    StudyMarker marker;
    marker.id = id;
    marker.bookId = fixture::englishBookId;
    marker.languageCode = source.availableLanguages().front().languageCode;
    marker.chapterId = chapterId;
    marker.color = u"green"_s;
    marker.title = u"Title of "_s + id;
    marker.contentAnchor = text;
    marker.characterOffset = fixture::offsetOf(source, chapterId, text);
    marker.scrollFraction = 0.25;
    marker.createdAt = UtcInstant::fromCivil(2026, 1, 2, 3, 4, 5);
    marker.updatedAt = marker.createdAt;
    if (anchored) {
        // Assigning through the base-class reference replaces only the canonical anchor part, and
        // keeps the fields set above.
        static_cast<CanonicalAnchorFields &>(marker) =
            CanonicalAnchorFields::from(anchorAt(source, chapterId, text));
    }
    return marker;
}

/// The packages of the fixture installed into a real library, with a catalog work that names them.
class BookmarkListModelTest : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The store resolves its folder to the test library's application directory, so
        // markerFile() reads the file the store writes.
        _store = std::make_shared<StudyMarkerStore>(fixedDirectoryResolver(applicationDirectory()));
    }

    void TearDown() override
    {
        // Queued marker writes are awaited before the base class tears down.
        test::runTask(_store->waitForPendingWrites());
        LibraryTest::TearDown();
    }

    /// Installs the fixture edition at version; replaces an installed one of the same book id.
    PublicationModel installEdition(const test::IdentityPublicationBuilder &builder, const QString &bookId,
                                    const QString &language, const QString &version)
    {
        // The package is built from the builder's document with no figures and no cover, and gets
        // a locale derived from the language. Any folder already at the book id is removed first,
        // so the library then loads only the new version. The returned catalog entry is what
        // workModel() lists for it.
        test::PackageDescription description;
        description.bookId = bookId;
        description.publicationId = bookId;
        description.workId = fixture::workId;
        description.languageCode = language;
        description.locale = language == english ? u"en-GB"_s : u"de-DE"_s;
        description.publicationVersion = version;
        description.publicationDocument = test::withNoFigures(builder.document().toObject());
        description.coverPng.reset();
        description.figures.clear();
        const QString folder = libraryPath(bookId);
        if (entryType(folder) == FileEntryType::directory) {
            QDir(folder).removeRecursively();
        }
        QDir().mkpath(libraryDirectory());
        const test::BuiltPackage package = test::buildPackage(description, test::libraryPublisher());
        const PublicationModel entry = test::catalogPublicationFor(description, package);
        test::writeInstalledPublication(libraryDirectory(), description, test::libraryPublisher(), entry);
        return entry;
    }

    void installNewerEnglish(const QString &version = fixture::newerVersion)
    {
        // Drops the existing English catalog entry before adding the new one, so a reinstall such
        // as version "2.1" leaves exactly one English entry.
        _catalogEntries.removeIf(
            [](const PublicationModel &entry) { return entry.publicationId == fixture::englishBookId; });
        _catalogEntries.append(installEdition(newerBuilder(fixture::newerEnglishBuilder()),
                                              fixture::englishBookId, english, version));
    }

    void installNewerGerman()
    {
        _catalogEntries.append(installEdition(newerBuilder(fixture::newerGermanBuilder()),
                                              fixture::germanBookId, german, fixture::newerVersion));
    }

    // The work lists only the catalog entries added by the install helpers above, in the order
    // they were installed.
    WorkModel workModel() const
    {
        WorkModel work;
        work.workId = fixture::workId;
        work.canonicalTitle = u"The Book"_s;
        work.publications = _catalogEntries;
        return work;
    }

    QList<Publication> loaded() { return test::runTask(library().load()); }

    // Reloads the library into _installed and returns a reference into that list, which stays
    // valid until the next call to installed() or model(). If the book is missing, the evidence
    // file of each security event the library took is added to the failure report.
    const Publication &installed(const QString &bookId)
    {
        _installed = loaded();
        for (const Publication &publication : _installed) {
            if (publication.bookId() == bookId) {
                return publication;
            }
        }
        ADD_FAILURE() << "not installed: " << bookId.toStdString();
        for (const PublicationSecurityEvent &event : library().takeSecurityEvents()) {
            QFile evidence(event.evidencePath);
            evidence.open(QIODevice::ReadOnly);
            ADD_FAILURE() << evidence.readAll().toStdString();
        }
        return _installed.front();
    }

    /// A model as the list of a reader showing bookId, with every installed edition of the work.
    BookmarkListModel model(const QString &bookId, bool withWorkModel = true)
    {
        // A copy of the shown publication is taken before the call reloads _installed. The work
        // model is attached unless withWorkModel is false, which the noWorkModel row uses.
        const Publication shown = installed(bookId);
        BookmarkListModel::Inputs inputs{
            shown, fixture::englishBookId, _installed, std::nullopt, &library(), _store, _clock};
        if (withWorkModel) {
            inputs.workModel = workModel();
        }
        return BookmarkListModel(std::move(inputs));
    }

    ReaderMarker stored(const StudyMarker &marker)
    {
        // Creates the marker in the store and returns the list's view of what the store saved.
        return ReaderMarker::fromStudyMarker(test::runTask(_store->create(marker)));
    }

    // The marker file's raw bytes, or empty when no file exists yet. Tests compare this before and
    // after a call to show that nothing was written.
    QByteArray markerFile() const
    {
        QFile file(path(u"app/study_markers.json"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<StudyMarkerStore> _store;
    QList<PublicationModel> _catalogEntries;
    QList<Publication> _installed;
};

// A label is "Label " followed by the code, for example "Label en", so tests can tell the source
// and target labels apart.
const BookmarkListModel::LanguageLabel labels = [](const QString &code) { return u"Label "_s + code; };

// ----- where a marker opens without asking

enum class AnchorFrom { none, older, installed, installedOtherOffset, installedUnresolvable };

// One row of the open-target table. The anchor field says where the canonical anchor comes from:
// none leaves the marker legacy; older resolves it in the older edition; installed resolves it in
// the recorded newer build; installedOtherOffset does the same but also sets the stored offset to
// 0; installedUnresolvable swaps in a realization id that the edition lacks.
struct OpenTargetRow {
    const char *name;
    QString chapterId;
    QString text;
    AnchorFrom anchor;
    /// The installed edition has no recorded catalog version and hash.
    bool unrecorded = false;
    /// Where it opens: the chapter and the text its offset lies at; no chapter for nothing.
    QString expectedChapterId;
    QString expectedText;
    /// The ribbon is the marker's own (its stored place), else a new one at the destination's start.
    bool storedPlace = true;
};

class BookmarkListOpenTargetTest : public testing::TestWithParam<OpenTargetRow> {};

TEST_P(BookmarkListOpenTargetTest, OpensWhereTheTableSays)
{
    const OpenTargetRow &row = GetParam();
    // An unrecorded row builds the newer edition without a catalog version and hash.
    const Publication newer = row.unrecorded
                                  ? fixture::newerEnglishBuilder().publication(std::nullopt, std::nullopt)
                                  : fixture::newerEnglish();
    const Publication &older = fixture::olderEnglish();
    // Whether the marker's offset is measured in the newer edition; none and older rows measure it
    // in the older one.
    const bool inNewer = row.anchor != AnchorFrom::older && row.anchor != AnchorFrom::none;
    StudyMarker marker;
    marker.id = u"m"_s;
    marker.bookId = fixture::englishBookId;
    marker.languageCode = english;
    marker.chapterId = row.chapterId;
    marker.color = u"blue"_s;
    const Publication &source = inNewer ? newer : older;
    // A row without text uses offset 3 in a chapter that is named only by its id.
    marker.characterOffset = row.text.isEmpty() ? 3 : fixture::offsetOf(source, row.chapterId, row.text);
    if (row.anchor != AnchorFrom::none) {
        // Anchors meant for the newer edition always come from its recorded build, even in
        // unrecorded rows.
        const Publication &anchorSource = row.anchor == AnchorFrom::older ? older : fixture::newerEnglish();
        CanonicalReadingAnchor anchor = anchorAt(anchorSource, row.chapterId, row.text);
        if (row.anchor == AnchorFrom::installedUnresolvable) {
            anchor.realizationId = u"00000000-0000-4000-8000-999999999999"_s;
        }
        static_cast<CanonicalAnchorFields &>(marker) = CanonicalAnchorFields::from(anchor);
    }
    if (row.anchor == AnchorFrom::installedOtherOffset) {
        marker.characterOffset = 0;
    }
    const ReaderMarker listed = ReaderMarker::fromStudyMarker(marker);
    // The model gets only the newer edition, with no library, store or clock, so openTargetFor
    // must decide from the marker and this publication alone.
    const BookmarkListModel model(BookmarkListModel::Inputs{
        newer, fixture::englishBookId, {newer}, std::nullopt, nullptr, nullptr, nullptr});

    const std::optional<MarkerOpenTarget> target = model.openTargetFor(listed);

    // An empty expected chapter means the marker has no automatic target.
    if (row.expectedChapterId.isEmpty()) {
        EXPECT_FALSE(target.has_value());
        return;
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->publication.bookId(), newer.bookId());
    EXPECT_EQ(target->chapter.chapterId(), row.expectedChapterId);
    EXPECT_EQ(target->languageCode, english);
    // At the stored place, the ribbon is exactly the marker's own ribbon.
    if (row.storedPlace) {
        EXPECT_EQ(target->ribbon, listed.toReadingRibbon());
        return;
    }
    // Otherwise the ribbon is new, set at the start of the destination text. Its scroll fraction
    // is that offset over the chapter length; for example, offset 120 in a 480-character chapter
    // gives 0.25. It carries the newer edition's version, hash and work id, and no content anchor.
    const qint64 start = fixture::offsetOf(newer, row.expectedChapterId, row.expectedText);
    const qint64 length =
        newer.chapterForId(row.expectedChapterId)->contentForLanguage(english)->content().size();
    EXPECT_EQ(target->ribbon.key, fixture::englishBookId);
    EXPECT_EQ(target->ribbon.chapterId, row.expectedChapterId);
    EXPECT_EQ(target->ribbon.characterOffset, start);
    EXPECT_DOUBLE_EQ(target->ribbon.scrollFraction, static_cast<double>(start) / length);
    EXPECT_FALSE(target->ribbon.contentAnchor.has_value());
    EXPECT_EQ(target->ribbon.relativeOffsetWithinRealization, 0);
    EXPECT_EQ(target->ribbon.publicationVersion, fixture::newerVersion);
    EXPECT_EQ(target->ribbon.publicationContentHash, fixture::newerHash);
    EXPECT_EQ(target->ribbon.workId, fixture::workId);
}

const QString ch1 = fixture::chapterOne;
const QString ch2 = fixture::chapterTwo;

// Anchors already in the installed build open at the stored place, even with a conflicting offset
// or an unresolvable realization. A legacy marker opens if its chapter exists. An older anchor
// against an edition with no recorded version opens at the stored place. Older anchors that follow
// the same identity, an alias or an exact successor move to the new text's start, and may change
// chapter. A split or a deletion gives no target.
INSTANTIATE_TEST_SUITE_P(
    Rows, BookmarkListOpenTargetTest,
    testing::Values(
        OpenTargetRow{"exactMatch", ch2, u"Split ex."_s, AnchorFrom::installed, false, ch2, {}, true},
        OpenTargetRow{
            "conflict", ch2, u"Split ex."_s, AnchorFrom::installedOtherOffset, false, ch2, {}, true},
        OpenTargetRow{"legacyWithContent", ch2, {}, AnchorFrom::none, false, ch2, {}, true},
        OpenTargetRow{"legacyWithoutChapter", u"ch-9"_s, {}, AnchorFrom::none, false, {}, {}, true},
        OpenTargetRow{"installedStampUnresolvable",
                      ch2,
                      u"Split ex."_s,
                      AnchorFrom::installedUnresolvable,
                      false,
                      ch2,
                      {},
                      true},
        OpenTargetRow{"unrecordedPublication", ch2, u"Split old."_s, AnchorFrom::older, true, ch2, {}, true},
        OpenTargetRow{"automaticSameIdentityMovesChapter", ch2, u"Relocated passage."_s, AnchorFrom::older,
                      false, ch1, u"Relocated passage."_s, false},
        OpenTargetRow{"automaticAlias", ch2, u"Alias old."_s, AnchorFrom::older, false, ch2, u"Alias new."_s,
                      false},
        OpenTargetRow{"automaticExactSuccessor", ch2, u"Successor old."_s, AnchorFrom::older, false, ch2,
                      u"Successor new."_s, false},
        OpenTargetRow{"splitNeedsAChoice", ch2, u"Split old."_s, AnchorFrom::older, false, {}, {}, true},
        OpenTargetRow{"deletedNeedsAPage", ch2, u"Deleted old."_s, AnchorFrom::older, false, {}, {}, true}),
    [](const testing::TestParamInfo<OpenTargetRow> &info) { return std::string(info.param.name); });

TEST_F(BookmarkListModelTest, AnAutomaticMoveWritesNothing)
{
    installNewerEnglish();
    // The marker is anchored in the older edition, at a passage that the newer edition reaches
    // through an alias.
    const ReaderMarker marker = stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Alias old."_s));
    const QByteArray before = markerFile();
    const std::optional<MarkerOpenTarget> target = model(fixture::englishBookId).openTargetFor(marker);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->ribbon.characterOffset, fixture::offsetOf(target->publication, ch2, u"Alias new."_s));
    // Pending writes are awaited first, so that a write started by openTargetFor would appear in
    // the file.
    test::runTask(_store->waitForPendingWrites());
    EXPECT_EQ(markerFile(), before);
}

// ----- which recovery a marker gets, over installed editions

enum class Expect {
    // The last four values follow the order of the choice assessment's variant alternatives: value
    // minus 3 gives the variant index, so languageTransition is 0 and merge is 3.
    nothing,
    readOnlyDeleted,
    readOnlyUnavailable,
    languageTransition,
    semanticRewrite,
    split,
    merge
};

// One row of the recovery table. The candidates list the destination texts in the order the page
// shows them.
struct RecoveryRow {
    const char *name;
    QString chapterId;
    QString text;
    Expect expect;
    /// The destinations' texts in the page's order.
    QStringList candidates;
    /// Only the German edition is installed and read.
    bool germanOnly = false;
    bool withWorkModel = true;
};

class BookmarkListRecoveryTest : public BookmarkListModelTest,
                                 public testing::WithParamInterface<RecoveryRow> {};

TEST_P(BookmarkListRecoveryTest, OffersWhatTheTableSays)
{
    const RecoveryRow &row = GetParam();
    // With germanOnly, only the newer German edition is installed and read, so recovery must cross
    // languages.
    if (row.germanOnly) {
        installNewerGerman();
    } else {
        installNewerEnglish();
    }
    // Built from olderBuilder(), so this older edition also has the reversedSplit passage, and it
    // carries the older version and hash.
    const Publication older = olderBuilder().publication(fixture::olderVersion, fixture::olderHash);
    const ReaderMarker marker = stored(markerAt(u"m"_s, older, row.chapterId, row.text));
    const BookmarkListModel listModel =
        model(row.germanOnly ? fixture::germanBookId : fixture::englishBookId, row.withWorkModel);
    // An older anchor that needs a choice or a page has no automatic target, so the recovery path
    // is the one under test.
    ASSERT_FALSE(listModel.openTargetFor(marker).has_value());

    const std::optional<ValidatedCrossVersionRecovery> recovery =
        test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
    // An expectation of nothing passes either when no recovery is validated, or, further down,
    // when no choice is offered.
    if (row.expect == Expect::nothing && !recovery) {
        return;
    }
    ASSERT_TRUE(recovery.has_value());
    // The read-only states produce a page carrying the marker's chapter, excerpt and title, and
    // never a choice.
    if (row.expect == Expect::readOnlyDeleted || row.expect == Expect::readOnlyUnavailable) {
        const auto assessment = test::runTask(listModel.readOnlyRecoveryAssessmentFor(marker, *recovery));
        ASSERT_TRUE(assessment.has_value());
        EXPECT_EQ(assessment->viewData.state, row.expect == Expect::readOnlyDeleted
                                                  ? StudyMarkerReadOnlyRecoveryState::deleted
                                                  : StudyMarkerReadOnlyRecoveryState::unavailable);
        EXPECT_EQ(assessment->viewData.chapterId, row.chapterId);
        EXPECT_EQ(assessment->viewData.excerpt, row.text);
        EXPECT_EQ(assessment->viewData.title, marker.title);
        EXPECT_FALSE(listModel.choiceAssessmentFor(marker, *recovery, labels).has_value());
        return;
    }
    const std::optional<StudyMarkerChoiceAssessment> choice =
        listModel.choiceAssessmentFor(marker, *recovery, labels);
    if (row.expect == Expect::nothing) {
        EXPECT_FALSE(choice.has_value());
        return;
    }
    ASSERT_TRUE(choice.has_value());
    // For example, split (5) must be variant index 2.
    EXPECT_EQ(static_cast<int>(choice->index()), static_cast<int>(row.expect) - 3);
    QStringList excerpts;
    MergeStudyMarkerRecoveryViewData original;
    // A merge has a single candidate, and its view data is itself the original. The other kinds
    // list their candidates and keep the original separately, with exactly one view entry per
    // candidate.
    std::visit(
        [&](const auto &assessment) {
            using T = std::decay_t<decltype(assessment)>;
            EXPECT_EQ(assessment.markerId, u"m"_s);
            EXPECT_EQ(assessment.sourceEvidence.characterOffset, marker.characterOffset);
            EXPECT_EQ(assessment.sourceEvidence.anchor.publicationVersion, fixture::olderVersion);
            if constexpr (std::is_same_v<T, MergeRecoveryAssessment>) {
                excerpts.append(assessment.viewData.candidateExcerpt);
                original = assessment.viewData;
            } else {
                for (const MergeStudyMarkerRecoveryViewData &entry : assessment.viewData.candidates) {
                    excerpts.append(entry.candidateExcerpt);
                }
                original = assessment.viewData.original;
                ASSERT_EQ(assessment.candidates.size(), assessment.viewData.candidates.size());
            }
        },
        *choice);
    EXPECT_EQ(excerpts, row.candidates);
    EXPECT_EQ(original.title, marker.title);
    EXPECT_EQ(original.originalChapterId, row.chapterId);
    EXPECT_EQ(original.originalExcerpt, row.text);
    // A language transition labels the English source and the German target through the given
    // label function.
    if (const auto *transition = std::get_if<LanguageTransitionRecoveryAssessment>(&*choice)) {
        EXPECT_EQ(transition->targetLanguageCode, german);
        EXPECT_EQ(transition->viewData.sourceLanguageLabel, u"Label en"_s);
        EXPECT_EQ(transition->viewData.targetLanguageLabel, u"Label de"_s);
        EXPECT_EQ(transition->viewData.original.originalLanguageLabel, u"Label en"_s);
        EXPECT_EQ(transition->viewData.candidates.front().candidateLanguageLabel, u"Label de"_s);
        EXPECT_EQ(transition->viewData.candidates.front().candidateLanguageCode, german);
    }
}

// splitWithOneCandidate offers no choice. noWorkModel has the split text but no catalog work, and
// so also gets nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, BookmarkListRecoveryTest,
    testing::Values(
        RecoveryRow{"split", ch2, u"Split old."_s, Expect::split, {u"Split ex."_s, u"Split why."_s}},
        RecoveryRow{"splitInDocumentOrder",
                    ch2,
                    u"Reverse split old."_s,
                    Expect::split,
                    {u"Split ex."_s, u"Split why."_s}},
        RecoveryRow{"splitWithOneCandidate", ch2, u"Half split old."_s, Expect::nothing, {}},
        RecoveryRow{"merge", ch2, u"Merged old."_s, Expect::merge, {u"Merged new."_s}},
        RecoveryRow{"semanticRewrite",
                    ch2,
                    u"Rewrite old."_s,
                    Expect::semanticRewrite,
                    {u"Rewrite first."_s, u"Rewrite second."_s}},
        RecoveryRow{"languageTransition",
                    ch2,
                    u"Relocated passage."_s,
                    Expect::languageTransition,
                    {u"Verlegter Abschnitt."_s},
                    true},
        RecoveryRow{"deleted", ch2, u"Deleted old."_s, Expect::readOnlyDeleted, {}},
        RecoveryRow{"unavailable", ch2, u"Vanished old."_s, Expect::readOnlyUnavailable, {}},
        RecoveryRow{"noWorkModel", ch2, u"Split old."_s, Expect::nothing, {}, false, false}),
    [](const testing::TestParamInfo<RecoveryRow> &info) { return std::string(info.param.name); });

TEST_F(BookmarkListModelTest, TheSameVersionWithAnotherHashIsUnavailable)
{
    installNewerEnglish();
    // Version "2.0" as installed, but the hash of another build of it.
    const ReaderMarker listed = stored(markerAt(u"m"_s, fixture::newerEnglish(), ch2, u"Split ex."_s));
    // The marker is anchored in the recorded newer build, whose hash differs from the package the
    // library installed under the same version.
    const BookmarkListModel listModel = model(fixture::englishBookId);
    // Another build under the installed version number is never followed, not even to the stored place.
    EXPECT_FALSE(listModel.openTargetFor(listed).has_value());
    // Recovery still evaluates, and it reports unavailable instead of offering a move.
    const auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(listed));
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->result.state(), CanonicalCrossVersionRecoveryState::unavailable);
}

// A version padded with spaces and an upper-cased hash still count as the installed package's
// evidence. Only a genuinely different hash is counted as different evidence.
TEST_F(BookmarkListModelTest, VersionsAndHashesCompareAsTheLibraryNormalisesThem)
{
    installNewerEnglish();
    const Publication &publication = installed(fixture::englishBookId);
    CanonicalReadingAnchor anchor = anchorAt(fixture::olderEnglish(), ch2, u"Split old."_s);
    anchor.publicationVersion = u" "_s + *publication.catalogVersion() + u" "_s;
    anchor.publicationContentHash = publication.catalogFileHash()->toUpper();
    EXPECT_FALSE(BookmarkListModel::hasDifferentPackageEvidence(anchor, publication));
    anchor.publicationContentHash = fixture::olderHash;
    EXPECT_TRUE(BookmarkListModel::hasDifferentPackageEvidence(anchor, publication));
}

// The real recovery offers one German candidate. Replacing it with that candidate plus an English
// one, taken from evaluating the German anchor against the newer English edition, while keeping
// the languageTransition relation, makes both the transition assessment and the choice assessment
// decline.
TEST_F(BookmarkListModelTest, CandidatesInMixedLanguagesMakeNoLanguageTransition)
{
    installNewerGerman();
    const ReaderMarker marker =
        stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Relocated passage."_s));
    const BookmarkListModel listModel = model(fixture::germanBookId);
    auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
    ASSERT_TRUE(recovery.has_value());
    ASSERT_TRUE(listModel.languageTransitionAssessmentFor(marker, *recovery, labels).has_value());
    // A candidate in English beside the German one.
    const CanonicalCrossVersionRecoveryResult englishResult =
        CanonicalCrossVersionRecoveryEvaluator().evaluate(
            {anchorAt(fixture::newerGerman(), ch1, u"Verlegter Abschnitt."_s), german,
             fixture::newerEnglish(), english});
    ASSERT_EQ(englishResult.candidates().size(), 1);
    recovery->result = CanonicalCrossVersionRecoveryResult::choiceRequired(
        {recovery->result.candidates().front(), englishResult.candidates().front()},
        CanonicalCrossVersionRecoveryRelation::languageTransition);
    EXPECT_FALSE(listModel.languageTransitionAssessmentFor(marker, *recovery, labels).has_value());
    EXPECT_FALSE(listModel.choiceAssessmentFor(marker, *recovery, labels).has_value());
}

TEST_F(BookmarkListModelTest, AMarkerMovedBeforeShowsItsOriginOnTheReadOnlyPage)
{
    installNewerEnglish();
    const Publication &older = fixture::olderEnglish();
    // The marker first stands at "Vanished old." and is then confirmed over to "Deleted old."
    // through a split re-anchoring.
    const StudyMarker first = markerAt(u"m"_s, older, ch2, u"Vanished old."_s);
    test::runTask(_store->create(first));
    const StudyMarker there = markerAt(u"m"_s, older, ch2, u"Deleted old."_s);
    test::runTask(_store->confirmSplitReanchoring(u"m"_s, *StudyMarkerLocationEvidence::fromMarker(first),
                                                  *StudyMarkerLocationEvidence::fromMarker(there),
                                                  UtcInstant::fromCivil(2026, 2, 1)));
    const ReaderMarker marker = ReaderMarker::fromStudyMarker(*test::runTask(_store->getById(u"m"_s)));
    ASSERT_EQ(marker.contentAnchor, u"Deleted old."_s);
    const BookmarkListModel listModel = model(fixture::englishBookId);
    const auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
    ASSERT_TRUE(recovery.has_value());
    // Its current place has been deleted, yet the read-only page quotes the excerpt of where the
    // marker first stood.
    ASSERT_EQ(recovery->result.state(), CanonicalCrossVersionRecoveryState::deleted);
    const auto assessment = test::runTask(listModel.readOnlyRecoveryAssessmentFor(marker, *recovery));
    ASSERT_TRUE(assessment.has_value());
    EXPECT_EQ(assessment->viewData.excerpt, u"Vanished old."_s);
    EXPECT_EQ(assessment->viewData.state, StudyMarkerReadOnlyRecoveryState::deleted);
}

// ----- confirmations

class BookmarkListConfirmationTest : public BookmarkListModelTest {
protected:
    // Runs validated recovery and then the split assessment for the marker; both are expected to
    // exist.
    SplitRecoveryAssessment splitAssessment(const BookmarkListModel &listModel, const ReaderMarker &marker)
    {
        const auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
        EXPECT_TRUE(recovery.has_value());
        const auto assessment = listModel.splitAssessmentFor(marker, *recovery);
        EXPECT_TRUE(assessment.has_value());
        return *assessment;
    }
};

TEST_F(BookmarkListConfirmationTest, ChoosingTheSecondPartMovesTheMarkerThereAndOpensItAtItsStart)
{
    installNewerEnglish();
    const ReaderMarker marker = stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Split old."_s));
    const BookmarkListModel listModel = model(fixture::englishBookId);
    const SplitRecoveryAssessment assessment = splitAssessment(listModel, marker);

    // Index 1 picks the second part, "Split why.", which is the splitY passage.
    EXPECT_TRUE(test::runTask(listModel.confirmSplitRecovery(assessment, 1)));

    const std::optional<StudyMarker> moved = test::runTask(_store->getById(u"m"_s));
    ASSERT_TRUE(moved.has_value());
    const Publication &newer = installed(fixture::englishBookId);
    const qint64 start = fixture::offsetOf(newer, ch2, u"Split why."_s);
    // The moved marker sits at the start of its passage and is stamped with the newer version, a
    // participant-confirmed split resolution, and its original creation time.
    EXPECT_EQ(moved->characterOffset, start);
    EXPECT_EQ(moved->passageId, fixture::id(Passage::splitY));
    EXPECT_EQ(moved->relativeOffsetWithinRealization, 0);
    EXPECT_EQ(moved->publicationVersion, newer.catalogVersion());
    ASSERT_TRUE(moved->resolution.has_value());
    EXPECT_EQ(moved->resolution->relation, u"split"_s);
    EXPECT_EQ(moved->resolution->authority, u"participantConfirmed"_s);
    EXPECT_EQ(moved->createdAt, marker.createdAt);

    // After the move, the model opens the marker at its new place.
    const std::optional<MarkerOpenTarget> target = test::runTask(listModel.openTargetAfterMove(u"m"_s));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->chapter.chapterId(), ch2);
    EXPECT_EQ(target->ribbon.characterOffset, start);
}

TEST_F(BookmarkListConfirmationTest, AnotherVersionInstalledBeforeTheConfirmationGivesFalse)
{
    installNewerEnglish();
    const ReaderMarker marker = stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Split old."_s));
    const BookmarkListModel listModel = model(fixture::englishBookId);
    const SplitRecoveryAssessment assessment = splitAssessment(listModel, marker);
    const QByteArray before = markerFile();

    // Installing version "2.1" after the assessment was made makes that assessment stale.
    installNewerEnglish(u"2.1"_s);

    EXPECT_FALSE(test::runTask(listModel.confirmSplitRecovery(assessment, 0)));
    EXPECT_EQ(markerFile(), before);
}

TEST_F(BookmarkListConfirmationTest, AMarkerMovedMeanwhileGivesFalse)
{
    installNewerEnglish();
    const ReaderMarker marker = stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Split old."_s));
    const BookmarkListModel listModel = model(fixture::englishBookId);
    const SplitRecoveryAssessment assessment = splitAssessment(listModel, marker);
    // The first confirmation moves the marker, so a second one on the same assessment no longer
    // matches the marker's place.
    ASSERT_TRUE(test::runTask(listModel.confirmSplitRecovery(assessment, 0)));
    const QByteArray before = markerFile();

    EXPECT_FALSE(test::runTask(listModel.confirmSplitRecovery(assessment, 1)));
    EXPECT_EQ(markerFile(), before);
}

struct ConfirmRow {
    const char *name;
    QString text;
    int index;
    bool written;
    QString destination;
};

class BookmarkListConfirmRowTest : public BookmarkListModelTest,
                                   public testing::WithParamInterface<ConfirmRow> {};

// Picks the confirm call for each kind of assessment; a merge takes no index. A written marker
// must lose its content anchor and sit at the destination, while one that is not written keeps its
// text.
TEST_P(BookmarkListConfirmRowTest, WritesOnlyAValidChoice)
{
    const ConfirmRow &row = GetParam();
    installNewerEnglish();
    const ReaderMarker marker = stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, row.text));
    const BookmarkListModel listModel = model(fixture::englishBookId);
    const auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
    ASSERT_TRUE(recovery.has_value());
    const auto choice = listModel.choiceAssessmentFor(marker, *recovery, labels);
    ASSERT_TRUE(choice.has_value());
    const bool written = test::runTask(std::visit(
        [&](const auto &assessment) -> QCoro::Task<bool> {
            using T = std::decay_t<decltype(assessment)>;
            if constexpr (std::is_same_v<T, MergeRecoveryAssessment>) {
                return listModel.confirmMergeRecovery(assessment);
            } else if constexpr (std::is_same_v<T, SplitRecoveryAssessment>) {
                return listModel.confirmSplitRecovery(assessment, row.index);
            } else if constexpr (std::is_same_v<T, SemanticRewriteRecoveryAssessment>) {
                return listModel.confirmSemanticRewriteRecovery(assessment, row.index);
            } else {
                return listModel.confirmLanguageTransitionRecovery(assessment, row.index);
            }
        },
        *choice));
    EXPECT_EQ(written, row.written);
    const StudyMarker now = *test::runTask(_store->getById(u"m"_s));
    EXPECT_EQ(now.contentAnchor, row.written ? std::nullopt : std::optional(row.text));
    if (row.written) {
        EXPECT_EQ(now.characterOffset,
                  fixture::offsetOf(installed(fixture::englishBookId), ch2, row.destination));
    }
}

// With two split parts, index 2 and index -1 are both rejected and write nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, BookmarkListConfirmRowTest,
    testing::Values(ConfirmRow{"merge", u"Merged old."_s, 0, true, u"Merged new."_s},
                    ConfirmRow{"rewriteSecond", u"Rewrite old."_s, 1, true, u"Rewrite second."_s},
                    ConfirmRow{"splitIndexBeyond", u"Split old."_s, 2, false, {}},
                    ConfirmRow{"splitNegativeIndex", u"Split old."_s, -1, false, {}}),
    [](const testing::TestParamInfo<ConfirmRow> &info) { return std::string(info.param.name); });

TEST_F(BookmarkListModelTest, ALanguageTransitionMovesTheMarkerIntoTheReadingLanguage)
{
    installNewerGerman();
    const ReaderMarker marker =
        stored(markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Relocated passage."_s));
    const BookmarkListModel listModel = model(fixture::germanBookId);
    const auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
    ASSERT_TRUE(recovery.has_value());
    const auto assessment = listModel.languageTransitionAssessmentFor(marker, *recovery, labels);
    ASSERT_TRUE(assessment.has_value());
    // Index 0 picks the single German candidate.
    EXPECT_TRUE(test::runTask(listModel.confirmLanguageTransitionRecovery(*assessment, 0)));
    const StudyMarker moved = *test::runTask(_store->getById(u"m"_s));
    // The marker moves into German and into chapter one, and records a languageTransition
    // resolution. Its open target is then the German book.
    EXPECT_EQ(moved.languageCode, german);
    EXPECT_EQ(moved.chapterId, ch1);
    EXPECT_EQ(moved.resolution->relation, u"languageTransition"_s);
    const auto target = test::runTask(listModel.openTargetAfterMove(u"m"_s));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->publication.bookId(), fixture::germanBookId);
    EXPECT_EQ(target->languageCode, german);
}

// Guards the passages of a chapter that opens with a legacy cover block: identity ranges count the raw
// text, the candidate and the text shown count without the block, so a literal comparison offered none.
TEST_F(BookmarkListModelTest, APassageAfterACoverBlockHasItsPresentation)
{
    installNewerEnglish();
    const ReaderMarker marker =
        stored(markerAt(u"m"_s, fixture::newerGerman(), ch1, u"Verlegter Abschnitt."_s));
    const BookmarkListModel listModel = model(fixture::englishBookId);
    const auto recovery = test::runTask(listModel.validatedCrossVersionRecoveryFor(marker));
    ASSERT_TRUE(recovery.has_value());
    const auto assessment = listModel.languageTransitionAssessmentFor(marker, *recovery, labels);
    ASSERT_TRUE(assessment.has_value());
    ASSERT_EQ(assessment->viewData.candidates.size(), 1);
    EXPECT_EQ(assessment->viewData.candidates.front().candidateExcerpt, u"Relocated passage."_s);
    // The candidate's chapter title is expected to equal the chapter id ch1.
    EXPECT_EQ(assessment->viewData.candidates.front().candidateChapterTitle, ch1);
    EXPECT_EQ(assessment->targetLanguageCode, english);
}

// ----- the edit

TEST_F(BookmarkListModelTest, AnEditKeepsPlaceCreationImportanceAndTagsAndTakesTheTextsUntrimmed)
{
    installNewerEnglish();
    StudyMarker original = markerAt(u"m"_s, fixture::olderEnglish(), ch2, u"Split old."_s);
    original.importance = 3;
    original.tags = {u"exam"_s, u"river"_s};
    const ReaderMarker marker = stored(original);
    // The clock is set after the marker is stored, so only the edit takes this time.
    _clock->set(UtcInstant::fromCivil(2026, 5, 6, 7, 8, 9));
    const BookmarkListModel listModel = model(fixture::englishBookId);
    // A title of two spaces is kept untrimmed, and an empty note becomes no note. The colour
    // changes; importance, tags and creation time come from the stored marker, and the update time
    // comes from the clock.
    const StudyMarker edited = listModel.editedMarker(marker, u"  "_s, QString(), u"purple"_s,
                                                      test::runTask(_store->getById(u"m"_s)));
    EXPECT_EQ(edited.title, u"  "_s);
    EXPECT_FALSE(edited.note.has_value());
    EXPECT_EQ(edited.color, u"purple"_s);
    EXPECT_EQ(edited.importance, 3);
    EXPECT_EQ(edited.tags, original.tags);
    EXPECT_EQ(edited.createdAt, original.createdAt);
    EXPECT_EQ(edited.updatedAt, UtcInstant::fromCivil(2026, 5, 6, 7, 8, 9));
    const StudyMarker saved = test::runTask(_store->update(edited));
    // Saving the edit leaves the offset and the anchor's older version as they were.
    EXPECT_EQ(saved.characterOffset, original.characterOffset);
    EXPECT_EQ(saved.publicationVersion, fixture::olderVersion) << "an edit never re-stamps the anchor";
    // A null title becomes no title, even when no stored marker is passed.
    EXPECT_EQ(listModel.editedMarker(marker, QString(), u"n"_s, u"red"_s, std::nullopt).title, std::nullopt);
}

// Guards a marker the reader has just queued: the list read the file beside the write queue and missed it.
TEST_F(BookmarkListModelTest, LoadingWaitsForTheQueuedWrites)
{
    installNewerEnglish();
    // The third resolution of the folder is the second marker's write: it waits until the gate opens.
    auto gate = std::make_shared<test::ManualGate>();
    auto calls = std::make_shared<int>(0);
    const QString directory = applicationDirectory();
    // Each store operation resolves its folder through this lambda, and calls are counted across
    // operations.
    _store = std::make_shared<StudyMarkerStore>([gate, calls, directory]() -> QCoro::Task<QString> {
        if (++*calls == 3) {
            co_await *gate;
        }
        co_return directory;
    });
    test::runTask(_store->create(markerAt(u"first"_s, fixture::olderEnglish(), ch2, u"Split old."_s)));
    // The second creation is only queued here; it is not run yet.
    auto creation = _store->create(markerAt(u"fresh"_s, fixture::olderEnglish(), ch2, u"Merged old."_s));
    // The gate opens 20 ms later from the event loop. loadMarkers must wait for the queued write
    // to return both markers, with "fresh" last.
    QTimer::singleShot(20, [gate] { gate->open(); });
    const QList<ReaderMarker> markers = test::runTask(model(fixture::englishBookId).loadMarkers());
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers.back().id, u"fresh"_s);
    // The queued creation is run to completion before the test ends.
    test::runTask(std::move(creation));
}

} // namespace
} // namespace lunveris
