/*
 * Checks the demo's English Lantern Keeper edition against its newer version, row by row. For each
 * row, a marker on a passage of the current version is resolved to a canonical anchor. It is then
 * recovered in the newer version, and the state, relation and candidate start offsets are compared
 * with the row. A second parameterized test checks that the README's go-to percentage lands on the
 * same passage as the row's text. Both publications are built in memory from the demo documents
 * without figures and given package metadata with differing versions and hashes. A last test pins
 * a sentence of the newer version that another test reads.
 */
#include "demo_packages.h"
#include "demo_works.h"

#include "platform/json_writer.h"
#include "publications/publication_loader.h"
#include "reading/canonical_cross_version_recovery_evaluator.h"
#include "reading/canonical_reading_anchor_resolver.h"
#include "reading/publication_chapter_reader_commands.h"
#include "reading/reading_ribbon.h"
#include "support/json_object_edits.h"

#include <gtest/gtest.h>

#include <QDir>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using Relation = CanonicalCrossVersionRecoveryRelation;
using State = CanonicalCrossVersionRecoveryState;

/// The English edition of The Lantern Keeper at its current version, or at its newer one.
Publication lanternKeeperInEnglish(bool newer)
{
    // The first demo work and its first edition; the function's callers rely on this being the
    // English one.
    const demo::DemoWork &work = demo::demoWorks().first();
    demo::DemoEdition edition = work.editions.first();
    // For the newer version, the update's version, chapters and retirements replace the edition's
    // own. The update is then cleared, so the document describes the newer version as its current
    // one.
    if (newer) {
        edition.version = edition.update->version;
        edition.chapters = edition.update->chapters;
        edition.retirements = edition.update->retirements;
        edition.update.reset();
    }
    const QList<Publication> loaded = PublicationLoader::loadDocument(
        writeJson(test::withNoFigures(demo::demoPublicationDocument(work, edition))), QDir::tempPath());
    PublicationPackageMetadata metadata;
    metadata.catalogVersion = edition.version;
    // A 64-character text, the length of a hex SHA-256. It differs between the two versions, so
    // they do not share a package hash.
    metadata.catalogFileHash = QString(64, newer ? u'b' : u'a');
    return loaded.front().withPackageMetadata(metadata);
}

qint64 offsetIn(const Publication &publication, const QString &chapterId, const QString &text)
{
    // indexOf returns −1 when the text is absent, which the callers' ASSERT_GE or the expected
    // offsets then expose.
    return publication.chapterForId(chapterId)->contentForLanguage(u"en")->content().indexOf(text);
}

// One scenario of the recovery; name becomes the suffix of the test's name.
struct UpdateRow {
    const char *name;
    QString chapterId;
    /// Where the marker stands in the current version.
    QString text;
    State state;
    Relation relation;
    /// Where the newer version's destinations begin, in the evaluator's order.
    QStringList destinations;
    /// The percentage of the chapter that the README's "Go to" names for a marker on this passage.
    double readmePercentage;
};

class DemoEditionUpdateTest : public testing::TestWithParam<UpdateRow> {};

// The newer catalog's update exercises every recovery the study marker list offers.
TEST_P(DemoEditionUpdateTest, APassageOfTheCurrentVersionGoesWhereTheNewerOneSays)
{
    const UpdateRow &row = GetParam();
    const Publication current = lanternKeeperInEnglish(false);
    const Publication newer = lanternKeeperInEnglish(true);
    // The marker stands where the row's text begins in the current chapter.
    const qint64 offset = offsetIn(current, row.chapterId, row.text);
    ASSERT_GE(offset, 0);
    const std::optional<CanonicalReadingAnchor> anchor =
        CanonicalReadingAnchorResolver(row.chapterId, u"en"_s, current).resolve(offset);
    ASSERT_TRUE(anchor.has_value());

    const CanonicalCrossVersionRecoveryResult result =
        CanonicalCrossVersionRecoveryEvaluator().evaluate({*anchor, u"en"_s, newer, u"en"_s});

    EXPECT_EQ(result.state(), row.state);
    EXPECT_EQ(result.relation(), row.relation);
    QList<qint64> starts;
    // The chosen candidate comes first, then the alternatives, in the evaluator's order. For the
    // split row this gives two starts: "Every evening" and "Then she lit".
    if (result.candidate()) {
        starts.append(result.candidate()->startOffset());
    }
    for (const CanonicalCrossVersionRecoveryCandidate &candidate : result.candidates()) {
        starts.append(candidate.startOffset());
    }
    QList<qint64> expected;
    for (const QString &destination : row.destinations) {
        expected.append(offsetIn(newer, row.chapterId, destination));
    }
    EXPECT_EQ(starts, expected);
}

// Every chapter of the demo fitted on one screen, so that a marker could only be added at its start, on the
// title, which anchors nothing: the road of the README was not reachable.
TEST_P(DemoEditionUpdateTest, AMarkerAtTheReadmesGoToPercentageLiesOnThePassage)
{
    const UpdateRow &row = GetParam();
    const Publication current = lanternKeeperInEnglish(false);
    const CanonicalReadingAnchorResolver resolver(row.chapterId, u"en"_s, current);
    // The ribbon the Go to command would produce at the README's percentage of the chapter in the
    // current version.
    const std::optional<ReadingRibbon> goTo = PublicationChapterReaderCommands::goToRibbon(
        *current.chapterForId(row.chapterId), u"en"_s, current.bookId(), row.readmePercentage);
    ASSERT_TRUE(goTo.has_value());
    // The view stands at a whole pixel of its range, laid out for its window: some twenty code units either
    // side still mark the same passage.
    for (const qint64 slack : {-20, 0, 20}) {
        const std::optional<CanonicalReadingAnchor> placed = resolver.resolve(goTo->characterOffset + slack);
        ASSERT_TRUE(placed.has_value()) << slack;
        // Only passage ids are compared, because the offsets themselves differ with the slack.
        EXPECT_EQ(placed->passageId, resolver.resolve(offsetIn(current, row.chapterId, row.text))->passageId);
    }
}

// Six rows cover split, unchanged, both halves of a merge, alias and rewrite. Both merged rows
// expect the single merged passage that begins "Her brother".
INSTANTIATE_TEST_SUITE_P(Rows, DemoEditionUpdateTest,
                         testing::Values(UpdateRow{"split",
                                                   u"ch-1"_s,
                                                   u"Every evening"_s,
                                                   State::choiceRequired,
                                                   Relation::split,
                                                   {u"Every evening"_s, u"Then she lit"_s},
                                                   46},
                                         UpdateRow{"unchanged",
                                                   u"ch-1"_s,
                                                   u"The fishermen"_s,
                                                   State::resolved,
                                                   Relation::sameIdentity,
                                                   {u"The fishermen"_s},
                                                   49},
                                         UpdateRow{"mergedFirst",
                                                   u"ch-1"_s,
                                                   u"Her brother"_s,
                                                   State::choiceRequired,
                                                   Relation::merge,
                                                   {u"Her brother"_s},
                                                   52},
                                         UpdateRow{"mergedSecond",
                                                   u"ch-1"_s,
                                                   u"Her mother sold"_s,
                                                   State::choiceRequired,
                                                   Relation::merge,
                                                   {u"Her brother"_s},
                                                   57},
                                         UpdateRow{"alias",
                                                   u"ch-2"_s,
                                                   u"One autumn night"_s,
                                                   State::resolved,
                                                   Relation::alias,
                                                   {u"One autumn night"_s},
                                                   48},
                                         UpdateRow{"rewrite",
                                                   u"ch-2"_s,
                                                   u"Mara lit them again"_s,
                                                   State::choiceRequired,
                                                   Relation::semanticRewrite,
                                                   {u"Mara lit them again"_s},
                                                   54}),
                         [](const testing::TestParamInfo<UpdateRow> &info) {
                             // Row names become parameter names, so they must be unique and made
                             // of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST(DemoEditionUpdate, KeepsThePassageTheHomesUpdateTestReads)
{
    const QString text =
        lanternKeeperInEnglish(true).chapterForId(u"ch-2")->contentForLanguage(u"en")->content();
    // Guards the sentence another update test searches for in chapter ch-2 of the newer version.
    EXPECT_TRUE(text.contains(u"sheltering each match inside her coat"_s));
}

} // namespace
} // namespace lunveris
