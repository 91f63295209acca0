/*
 * Checks how PublicationWorkSelection picks one edition of a work. The tests show the order of
 * choice: an edition the reader selected, while it is still available; else the first available
 * edition whose language code equals the preferred one exactly; else the first available edition
 * in the work's list. select keeps one choice per work id, ignores editions that are withdrawn or
 * not in the work, and emits changed only when the stored choice changes. A work without any
 * available edition makes selectedFor throw StateError.
 */
#include "publications/publication_work_selection.h"

#include "platform/errors.h"
#include "publications/work_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

PublicationModel edition(const QString &id, const QString &language, PublicationStatus status)
{
    // A minimal edition of work w1 with the given id, language and status; its title repeats the
    // id.
    PublicationModel model;
    model.publicationId = id;
    model.workId = u"w1"_s;
    model.languageCode = language;
    model.title = id;
    model.version = u"1"_s;
    model.status = status;
    model.manifestVersion = 2;
    return model;
}

// A withdrawn German edition ahead of the available English, German and French ones.
WorkModel work()
{
    // The order matters: w1.de-old comes first so a choice that ignored status would return it,
    // and index 3 is w1.fr, which a later test withdraws.
    return WorkModel{u"w1"_s,
                     u"One"_s,
                     {},
                     {edition(u"w1.de-old"_s, u"de"_s, PublicationStatus::withdrawn),
                      edition(u"w1.en"_s, u"en"_s, PublicationStatus::available),
                      edition(u"w1.de"_s, u"de"_s, PublicationStatus::available),
                      edition(u"w1.fr"_s, u"fr"_s, PublicationStatus::available)}};
}

TEST(PublicationWorkSelectionTest, StartsWithTheFirstAvailableEdition)
{
    const PublicationWorkSelection selection;
    EXPECT_TRUE(selection.selections().isEmpty());
    // With nothing selected and no preferred language, the withdrawn first entry is skipped and
    // w1.en is taken.
    EXPECT_EQ(selection.selectedFor(work()).publicationId, u"w1.en"_s);
}

TEST(PublicationWorkSelectionTest, PrefersTheAvailableEditionInThePreferredLanguage)
{
    const PublicationWorkSelection selection;
    EXPECT_EQ(selection.selectedFor(work(), u"de"_s).publicationId, u"w1.de"_s);
    // Exactly that code.
    EXPECT_EQ(selection.selectedFor(work(), u"DE"_s).publicationId, u"w1.en"_s);
}

TEST(PublicationWorkSelectionTest, ASelectionOutranksThePreferredLanguageAndNotifiesOnce)
{
    PublicationWorkSelection selection;
    QSignalSpy changed(&selection, &PublicationWorkSelection::changed);

    selection.select(work(), u"w1.fr"_s);
    // The repeated select stores the same id, so changed fires only for the first call.
    selection.select(work(), u"w1.fr"_s);

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selection.selections().value(u"w1"_s), u"w1.fr"_s);
    EXPECT_EQ(selection.selectedFor(work(), u"de"_s).publicationId, u"w1.fr"_s);
}

TEST(PublicationWorkSelectionTest, IgnoresEditionsThatAreNotAvailable)
{
    PublicationWorkSelection selection;
    selection.select(work(), u"w1.de"_s);
    QSignalSpy changed(&selection, &PublicationWorkSelection::changed);

    selection.select(work(), u"w1.de-old"_s);
    // w9.en is no edition of w1, so it is ignored like the withdrawn one.
    selection.select(work(), u"w9.en"_s);

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(selection.selections().value(u"w1"_s), u"w1.de"_s);
}

TEST(PublicationWorkSelectionTest, FallsBackWhenTheSelectedEditionIsWithdrawn)
{
    PublicationWorkSelection selection;
    selection.select(work(), u"w1.fr"_s);
    WorkModel updated = work();
    // Index 3 is w1.fr; once it is withdrawn the stored choice no longer counts, and the preferred
    // language, then list order, decides.
    updated.publications[3].status = PublicationStatus::withdrawn;

    EXPECT_EQ(selection.selectedFor(updated, u"de"_s).publicationId, u"w1.de"_s);
    EXPECT_EQ(selection.selectedFor(updated).publicationId, u"w1.en"_s);
}

TEST(PublicationWorkSelectionTest, RefusesAWorkWithoutAvailableEditions)
{
    const PublicationWorkSelection selection;
    const WorkModel withdrawn{
        u"w2"_s, u"Two"_s, {}, {edition(u"w2.en"_s, u"en"_s, PublicationStatus::withdrawn)}};
    EXPECT_THROW(selection.selectedFor(withdrawn), StateError);
}

} // namespace
} // namespace lunveris
