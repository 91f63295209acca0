/*
 * Tests PublicationLibraryHomeModel, which builds a home view from installed publications, the
 * catalog, an account snapshot, the synchronization stage, a security event count, reading
 * ribbons, recent publications, the work selection and per-publication download states. The view
 * holds status lines, work cards and recent cards. HomeFixture owns all those inputs and builds a
 * new model on each model() call, so a test changes a field and calls model() again to see the
 * effect. Its actions log calls as strings, and selectEdition writes into the fixture's selection,
 * so a choice made through one card appears in the next model built. Cards are compared through
 * summary(), one text per card.
 */
#include "publications/publication_library_home_model.h"

#include "publications/publication_work_selection.h"
#include "screens/library_home_fixtures.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <functional>
#include <ostream>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace test::home;
using Stage = ReaderPublicationDownloadStage;
using Failure = ReaderPublicationDownloadFailure;

// Shown both when signed out and when the account's work library is unavailable.
const QString noAccess = u"Your publications are available only with active access to your account."_s;

// Signed-in snapshot with the given entitled work ids; the work library is available unless
// another status is passed.
PublicationLibraryAccountSnapshot
signedIn(QStringList entitled, ReaderWorkLibraryStatus library = ReaderWorkLibraryStatus::available)
{
    return {ReaderAccountStatus::signedIn, library, std::move(entitled)};
}

// A download in progress. Rows show received/total as a percentage and a ratio, for example 1 of 8
// as "13%" and 0.13.
ReaderPublicationDownloadState downloading(qint64 received, qint64 total)
{
    ReaderPublicationDownloadState state;
    state.stage = Stage::downloading;
    state.receivedBytes = received;
    state.totalBytes = total;
    return state;
}

// A failed download of the given kind. Cards show their own text for authentication and
// entitlement failures, and "Download failed" for network and validation failures.
ReaderPublicationDownloadState failed(Failure failure)
{
    ReaderPublicationDownloadState state;
    state.stage = Stage::failed;
    state.failure = failure;
    return state;
}

/// Everything a home is built from, with recording actions.
struct HomeFixture {
    QList<Publication> publications;
    PublicationCatalog catalog = fixtureCatalog();
    // Default-constructed, which the first HomeCase shows as signed out.
    PublicationLibraryAccountSnapshot account;
    // With synchronizing false, the idle stage yields no synchronization message.
    ReaderLibrarySynchronizationStage stage = ReaderLibrarySynchronizationStage::idle;
    bool synchronizing = false;
    int securityEventCount = 0;
    // Starts with no saved ribbons and no recent publications.
    PublicationLibraryDashboard dashboard{ReadingRibbonSnapshot::empty(), {}};
    // selectEdition writes here, and the next model() call passes the updated selection.
    PublicationWorkSelection selection;
    // Download states keyed by publication id; an id that is absent reads as
    // ReaderPublicationDownloadState::idleState().
    QHash<QString, ReaderPublicationDownloadState> downloads;
    PublicationLibraryHomeActions actions;
    // Shipped localizations supply the English texts that the expected summaries spell out.
    std::unique_ptr<ReaderLocalizations> localizations = shippedLocalizations();
    // Action log in call order, such as "download lantern.en", "cancel salt.en" or "open
    // lantern.en at ch-2 in en".
    QStringList calls;

    HomeFixture()
    {
        // Row actions only record the publication id, so tests can check which edition a button
        // acted on.
        actions.downloadAndInstall = [this](const PublicationModel &model) {
            calls.append(u"download "_s + model.publicationId);
        };
        actions.cancelDownload = [this](const QString &id) { calls.append(u"cancel "_s + id); };
        // Forwards to the fixture's own selection, so selecting a row changes later models rather
        // than the one already built.
        actions.selectEdition = [this](const WorkModel &work, const QString &id) {
            selection.select(work, id);
        };
    }

    // Installs openPublication only for tests that continue reading from a card.
    void withOpener()
    {
        // Logs the book id, the ribbon's chapter or "nothing" when there is no ribbon, and the
        // language or "none" when none is given.
        actions.openPublication = [this](const Publication &publication,
                                         const std::optional<ReadingRibbon> &ribbon,
                                         const std::optional<QString> &language) {
            calls.append(u"open "_s + publication.bookId() + u" at "_s +
                         (ribbon ? ribbon->chapterId : u"nothing"_s) + u" in "_s +
                         language.value_or(u"none"_s));
        };
    }

    PublicationLibraryHomeModel model() const
    {
        // downloadState captures this, so a model must not be used after its fixture is gone.
        return PublicationLibraryHomeModel({
            .publications = publications,
            .catalog = catalog,
            .account = account,
            .synchronizationStage = stage,
            .synchronizing = synchronizing,
            .securityEventCount = securityEventCount,
            .dashboard = dashboard,
            .selection = selection,
            .downloadState =
                [this](const QString &id) {
                    return downloads.value(id, ReaderPublicationDownloadState::idleState());
                },
            .actions = actions,
            .textContext = localizations.get(),
        });
    }
};

// --- Every state of the home and of a card ---------------------------------------------------------

struct HomeCase {
    const char *name;
    // Alters a default fixture before the view is built.
    std::function<void(HomeFixture &)> arrange;
    /// The account library status line, or "" for none.
    QString accountMessage;
    /// One summary per card, in order.
    QStringList cards;
};

void PrintTo(const HomeCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class HomeStateTest : public testing::TestWithParam<HomeCase> {};

TEST_P(HomeStateTest, ShowsTheStatusAndTheCards)
{
    HomeFixture fixture;
    GetParam().arrange(fixture);
    const PublicationLibraryHomeView view = fixture.model().view();
    // A missing account message is compared as an empty QString, which matches the rows that
    // expect none.
    EXPECT_EQ(view.accountLibraryMessage ? view.accountLibraryMessage->text : QString(),
              GetParam().accountMessage);
    QStringList cards;
    for (const PublicationLibraryWorkCard &card : view.workCards) {
        cards.append(card.key + u": "_s + summary(card.content));
    }
    // Joined and converted to std::string, so a mismatch prints the whole text of every card.
    EXPECT_EQ(cards.join(u"\n\n"_s).toStdString(), GetParam().cards.join(u"\n\n"_s).toStdString());
}

// Summary layout: the card line with title and state, a chapter count, the state of the continue
// button, then one row per catalog language with "*" marking the selected one. Only the selected
// row shows the version, and it shows an action button only when there is something to do.
const QString installedLanternCard = u"lantern: The Lantern Keeper | Installed on this device\n"
                                     u"count: Chapters: 2\n"
                                     u"Continue reading (disabled)\n"
                                     u"* en English | Installed on this device | Version: 1.10\n"
                                     u"  de Deutsch | Available to download"_s;

// Signed out, loading or unavailable work libraries show no cards even when a publication is
// installed or works were entitled before. An entitled id that is missing from the catalog still
// gets a card, titled with the id itself.
INSTANTIATE_TEST_SUITE_P(
    PublicationLibraryHomeModel, HomeStateTest,
    testing::Values(
        HomeCase{"SignedOutShowsNoWorkEvenInstalledOnes",
                 [](HomeFixture &f) {
                     // Installed, but with the default signed-out account, so the card is still
                     // hidden.
                     f.publications = {
                         installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s)};
                 },
                 noAccess,
                 {}},
        HomeCase{"LoadingWorkLibraryOffersNothingFromEarlierIds",
                 [](HomeFixture &f) {
                     // Entitlements are listed, but the library is still loading, so no card is
                     // built from them.
                     f.account = signedIn({lantern, salt}, ReaderWorkLibraryStatus::loading);
                     f.publications = {
                         installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s)};
                 },
                 u"Loading your account library…"_s,
                 {}},
        HomeCase{"UnavailableWorkLibraryOffersNothingFromEarlierIds",
                 [](HomeFixture &f) { f.account = signedIn({salt}, ReaderWorkLibraryStatus::unavailable); },
                 noAccess,
                 {}},
        HomeCase{"NoEntitledWork",
                 [](HomeFixture &f) { f.account = signedIn({}); },
                 u"There are no works in your library yet."_s,
                 {}},
        HomeCase{"EntitledWithAnInstalledEdition",
                 [](HomeFixture &f) {
                     // The installed version matches the catalog's 1.10, so the selected row shows
                     // no action and continue stays disabled because no ribbon is saved.
                     f.account = signedIn({lantern});
                     f.publications = {
                         installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s)};
                 },
                 QString(),
                 {installedLanternCard}},
        HomeCase{"EntitledAndOnlyAvailable",
                 [](HomeFixture &f) { f.account = signedIn({salt}); },
                 QString(),
                 {u"salt: The Salt Road | Available to download\n"
                  u"* en English | Available to download | Version: 2.0 | [Download and install]\n"
                  u"  es Español | Available to download"_s}},
        HomeCase{"InstalledWithANewerCatalogVersion",
                 [](HomeFixture &f) {
                     // Installed 1.9 against catalog 1.10 marks both the card and the English row
                     // as updatable and offers [Update].
                     f.account = signedIn({lantern});
                     f.publications = {
                         installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.9"_s)};
                 },
                 QString(),
                 {u"lantern: The Lantern Keeper | Update available\n"
                  u"count: Chapters: 2\n"
                  u"Continue reading (disabled)\n"
                  u"* en English | Update available | Version: 1.10 | [Update]\n"
                  u"  de Deutsch | Available to download"_s}},
        HomeCase{"DownloadingOnTheSelectedAndAnotherRow",
                 [](HomeFixture &f) {
                     f.account = signedIn({salt});
                     // 1 of 8 bytes shows 13% and 0.13, and 1 of 2 shows 50% and 0.5. Only the
                     // selected row offers [Cancel], and the card line keeps its download state.
                     f.downloads.insert(u"salt.en"_s, downloading(1, 8));
                     f.downloads.insert(u"salt.es"_s, downloading(1, 2));
                 },
                 QString(),
                 {u"salt: The Salt Road | Available to download\n"
                  u"* en English | Downloading… 13% | Version: 2.0 | 0.13 | [Cancel]\n"
                  u"  es Español | Downloading… 50% | 0.5"_s}},
        HomeCase{"ValidatingShowsNoAction",
                 [](HomeFixture &f) {
                     f.account = signedIn({salt});
                     ReaderPublicationDownloadState state = downloading(8, 8);
                     // Validating replaces the percentage with "Verifying publication…", shows
                     // ratio 1 and offers no action.
                     state.stage = Stage::validating;
                     f.downloads.insert(u"salt.en"_s, state);
                 },
                 QString(),
                 {u"salt: The Salt Road | Available to download\n"
                  u"* en English | Verifying publication… | Version: 2.0 | 1\n"
                  u"  es Español | Available to download"_s}},
        HomeCase{"FailedDownloadsByKind",
                 [](HomeFixture &f) {
                     // The selected rows still offer [Download and install] after a failure, while
                     // the other rows show only the failure text.
                     f.account = signedIn({salt, lantern});
                     f.downloads.insert(u"salt.en"_s, failed(Failure::authentication));
                     f.downloads.insert(u"salt.es"_s, failed(Failure::entitlement));
                     f.downloads.insert(u"lantern.en"_s, failed(Failure::network));
                     f.downloads.insert(u"lantern.de"_s, failed(Failure::validation));
                 },
                 QString(),
                 {u"salt: The Salt Road | Available to download\n"
                  u"* en English | Your session has expired. Sign in again. | Version: 2.0 | [Download and "
                  u"install]\n"
                  u"  es Español | Your account does not include this publication."_s,
                  u"lantern: The Lantern Keeper | Available to download\n"
                  u"* en English | Download failed | Version: 1.10 | [Download and install]\n"
                  u"  de Deutsch | Download failed"_s}},
        HomeCase{"EntitledIdMissingFromTheCatalog",
                 [](HomeFixture &f) { f.account = signedIn({u"ghost"_s}); },
                 QString(),
                 {u"ghost: ghost | Available to download"_s}},
        HomeCase{"InstalledFirstInLibraryOrderThenEntitledInEntitlementOrder",
                 [](HomeFixture &f) {
                     // Installed works come first and the rest follow in entitlement order, so
                     // lantern precedes salt although salt is entitled first.
                     f.account = signedIn({salt, lantern});
                     // Installed under the work's legacy book id: the legacy publication stands for every
                     // language it is readable in.
                     f.publications = {
                         installedPublication(lanternLegacyId, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s)};
                 },
                 QString(),
                 {u"lantern: The Lantern Keeper | Installed on this device\n"
                  u"count: Chapters: 2\n"
                  u"Continue reading (disabled)\n"
                  u"* en English | Installed on this device | Version: 1.10\n"
                  u"  de Deutsch | Available to download"_s,
                  u"salt: The Salt Road | Available to download\n"
                  u"* en English | Available to download | Version: 2.0 | [Download and install]\n"
                  u"  es Español | Available to download"_s}}),
    [](const testing::TestParamInfo<HomeCase> &info) { return std::string(info.param.name); });

// --- Status lines ------------------------------------------------------------------------------------

struct SynchronizationCase {
    const char *name;
    // Stage and synchronizing are set together, as the model reads both.
    ReaderLibrarySynchronizationStage stage;
    bool synchronizing;
    std::optional<PublicationLibraryStatusMessage> expected;
};

void PrintTo(const SynchronizationCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class SynchronizationStatusTest : public testing::TestWithParam<SynchronizationCase> {};

TEST_P(SynchronizationStatusTest, FollowsTheStage)
{
    HomeFixture fixture;
    fixture.stage = GetParam().stage;
    fixture.synchronizing = GetParam().synchronizing;
    // The whole message must match: text, icon, colour and the boolean flag.
    EXPECT_EQ(fixture.model().synchronizationMessage(), GetParam().expected);
}

using Icon = PublicationLibraryStatusIcon;
using Colour = PublicationLibraryStatusColor;
using SyncStage = ReaderLibrarySynchronizationStage;

// Idle and signed out give no line. The four in-progress stages share the sync icon, the accent
// colour and a true flag, and differ only in text. Completed uses the check icon and the success
// colour. Unavailable keeps the sync icon with a false flag.
INSTANTIATE_TEST_SUITE_P(
    PublicationLibraryHomeModel, SynchronizationStatusTest,
    testing::Values(SynchronizationCase{"Idle", SyncStage::idle, false, std::nullopt},
                    SynchronizationCase{"SignedOut", SyncStage::signedOut, false, std::nullopt},
                    SynchronizationCase{"Started", SyncStage::started, true,
                                        PublicationLibraryStatusMessage{u"Syncing library…"_s, Icon::sync,
                                                                        Colour::accent, true}},
                    SynchronizationCase{"RefreshingAccount", SyncStage::refreshingAccountLibrary, true,
                                        PublicationLibraryStatusMessage{u"Refreshing your account library…"_s,
                                                                        Icon::sync, Colour::accent, true}},
                    SynchronizationCase{"RefreshingCatalog", SyncStage::refreshingCatalog, true,
                                        PublicationLibraryStatusMessage{u"Refreshing the catalog…"_s,
                                                                        Icon::sync, Colour::accent, true}},
                    SynchronizationCase{"Reconciling", SyncStage::reconciling, true,
                                        PublicationLibraryStatusMessage{u"Checking installed publications…"_s,
                                                                        Icon::sync, Colour::accent, true}},
                    SynchronizationCase{"Completed", SyncStage::completed, false,
                                        PublicationLibraryStatusMessage{u"Your library is up to date."_s,
                                                                        Icon::checkCircle, Colour::success,
                                                                        false}},
                    SynchronizationCase{"Unavailable", SyncStage::unavailable, false,
                                        PublicationLibraryStatusMessage{
                                            u"The library could not be synced. Try again later."_s,
                                            Icon::sync, Colour::accent, false}}),
    [](const testing::TestParamInfo<SynchronizationCase> &info) { return std::string(info.param.name); });

struct AccountCase {
    const char *name;
    PublicationLibraryAccountSnapshot account;
    std::optional<PublicationLibraryStatusMessage> expected;
};

void PrintTo(const AccountCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class AccountLibraryStatusTest : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountLibraryStatusTest, FollowsTheAccount)
{
    HomeFixture fixture;
    fixture.account = GetParam().account;
    EXPECT_EQ(fixture.model().accountLibraryMessage(), GetParam().expected);
}

// Shared by the SignedOut and Unavailable rows: cloud-off icon, muted colour and a false flag.
const PublicationLibraryStatusMessage noAccessMessage{noAccess, Icon::cloudOff, Colour::textMuted, false};

// Signed out gives the no-access line even with an available library and an entitled work. An
// account with entitled works, an idle library, a restoring account or an invalid session gives no
// account line.
INSTANTIATE_TEST_SUITE_P(
    PublicationLibraryHomeModel, AccountLibraryStatusTest,
    testing::Values(AccountCase{"SignedOut",
                                {ReaderAccountStatus::signedOut, ReaderWorkLibraryStatus::available, {salt}},
                                noAccessMessage},
                    AccountCase{"Loading", signedIn({salt}, ReaderWorkLibraryStatus::loading),
                                PublicationLibraryStatusMessage{u"Loading your account library…"_s,
                                                                Icon::sync, Colour::accent, true}},
                    AccountCase{"Unavailable", signedIn({salt}, ReaderWorkLibraryStatus::unavailable),
                                noAccessMessage},
                    AccountCase{"NoEntitledWork", signedIn({}),
                                PublicationLibraryStatusMessage{u"There are no works in your library yet."_s,
                                                                Icon::books, Colour::accent, false}},
                    AccountCase{"EntitledWorks", signedIn({salt}), std::nullopt},
                    AccountCase{"Idle", signedIn({}, ReaderWorkLibraryStatus::idle), std::nullopt},
                    AccountCase{"Restoring",
                                {ReaderAccountStatus::restoring, ReaderWorkLibraryStatus::idle, {}},
                                std::nullopt},
                    AccountCase{"SessionInvalid",
                                {ReaderAccountStatus::sessionInvalid, ReaderWorkLibraryStatus::available, {}},
                                std::nullopt}),
    [](const testing::TestParamInfo<AccountCase> &info) { return std::string(info.param.name); });

// Only the count changes, and the view is rebuilt after it: a count of 0 hides the banner and 1
// shows it.
TEST(PublicationLibraryHomeModel, SecurityEventsShowTheBanner)
{
    HomeFixture fixture;
    EXPECT_FALSE(fixture.model().view().showsSecurityBanner);
    fixture.securityEventCount = 1;
    EXPECT_TRUE(fixture.model().view().showsSecurityBanner);
}

// --- Reading position, selection and actions ---------------------------------------------------------

TEST(PublicationLibraryHomeModel, CardShowsTheRibbonOfTheSelectedLanguageUnderTheStateBookId)
{
    // The opener is needed so that onContinue below has something to log.
    HomeFixture fixture;
    fixture.withOpener();
    fixture.account = signedIn({lantern});
    fixture.publications = {
        installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s)};
    // Kept under the work's first legacy book id, which every edition shares.
    fixture.dashboard.ribbons =
        ReadingRibbonSnapshot::empty().withSaved(ribbon(lanternLegacyId, u"en"_s, u"ch-2"_s, 0.125));

    // The English ribbon saved under the legacy id is found for the lantern.en edition, so the
    // card shows the chapter title and progress instead of the chapter count, and continue is
    // enabled.
    const PublicationLibraryWorkCard card = fixture.model().view().workCards.value(0);
    EXPECT_EQ(summary(card.content), u"The Lantern Keeper | Installed on this device\n"
                                     u"chapter: The Lantern Keeper — Two\n"
                                     u"Reading progress: 0.125\n"
                                     u"Continue reading (enabled)\n"
                                     u"* en English | Installed on this device | Version: 1.10\n"
                                     u"  de Deutsch | Available to download"_s);
    // ASSERT stops the test before a missing cover publication is dereferenced.
    ASSERT_TRUE(card.coverPublication);
    EXPECT_EQ(card.coverPublication->bookId(), u"lantern.en"_s);
    EXPECT_EQ(card.coverLanguageCode, u"en"_s);
    // Opens the installed edition at the ribbon's chapter in the selected language.
    card.content.onContinue();
    EXPECT_EQ(fixture.calls, QStringList{u"open lantern.en at ch-2 in en"_s});
}

TEST(PublicationLibraryHomeModel, SelectingAnotherLanguageSwitchesTheCard)
{
    HomeFixture fixture;
    fixture.withOpener();
    fixture.account = signedIn({lantern});
    fixture.publications = {
        installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s),
        installedPublication(u"lantern.de"_s, u"de"_s, u"Die Laternenwärterin"_s, u"1.10"_s)};
    // The only saved ribbon is for English.
    fixture.dashboard.ribbons =
        ReadingRibbonSnapshot::empty().withSaved(ribbon(lanternLegacyId, u"en"_s, u"ch-1"_s, 0.5));

    PublicationLibraryWorkCard card = fixture.model().view().workCards.value(0);
    ASSERT_EQ(card.content.languageRows.size(), 2);
    // Selecting row 1 goes through actions.selectEdition into fixture.selection, so the card is
    // rebuilt from a new model to show German.
    card.content.languageRows[1].onSelect();

    card = fixture.model().view().workCards.value(0);
    EXPECT_EQ(summary(card.content), u"Die Laternenwärterin | Installed on this device\n"
                                     u"count: Chapters: 2\n"
                                     u"Continue reading (enabled)\n"
                                     u"  en English | Installed on this device\n"
                                     u"* de Deutsch | Installed on this device | Version: 1.10"_s);
    EXPECT_EQ(card.coverPublication->bookId(), u"lantern.de"_s);
    card.content.onContinue();
    // No ribbon is saved for German, so the German edition opens with no chapter.
    EXPECT_EQ(fixture.calls, QStringList{u"open lantern.de at nothing in de"_s});
}

TEST(PublicationLibraryHomeModel, RowActionsDownloadAndCancelTheirEdition)
{
    HomeFixture fixture;
    fixture.account = signedIn({salt, lantern});
    fixture.publications = {
        installedPublication(u"lantern.en"_s, u"en"_s, u"The Lantern Keeper"_s, u"1.9"_s)};
    // 0 of 10 bytes counts as downloading, which turns salt.en's row action into cancel.
    fixture.downloads.insert(u"salt.en"_s, downloading(0, 10));

    // Installed lantern comes first, so index 0 is lantern and index 1 is salt.
    const QList<PublicationLibraryWorkCard> cards = fixture.model().view().workCards;
    ASSERT_EQ(cards.size(), 2);
    cards[0].content.languageRows[0].onAction(); // lantern.en: update
    cards[1].content.languageRows[0].onAction(); // salt.en: cancel
    EXPECT_EQ(fixture.calls, (QStringList{u"download lantern.en"_s, u"cancel salt.en"_s}));
}

TEST(PublicationLibraryHomeModel, UnentitledInstalledEditionsAreNeitherSelectableNorDownloadable)
{
    HomeFixture fixture;
    fixture.account = signedIn({lantern});
    // The work comes from the account, but salt is installed without being entitled: not listed.
    fixture.publications = {installedPublication(u"salt.en"_s, u"en"_s, u"The Salt Road"_s, u"2.0"_s)};
    // salt is installed but not entitled, so only the entitled lantern gets a card.
    const PublicationLibraryHomeView view = fixture.model().view();
    ASSERT_EQ(view.workCards.size(), 1);
    EXPECT_EQ(view.workCards[0].key, lantern);
}

// --- Recent publications -----------------------------------------------------------------------------

// Guards the shelf of a user who has opened one book: it left out the book read last, so the shelf
// stayed empty and a second book pushed the first one read off it.
TEST(PublicationLibraryHomeModel, RecentCardsListTheBookReadLastFirstAndFollowLegacyIds)
{
    HomeFixture fixture;
    fixture.withOpener();
    fixture.account = signedIn({lantern, salt});
    fixture.publications = {
        installedPublication(u"lantern.de"_s, u"de"_s, u"Die Laternenwärterin"_s, u"1.10"_s),
        installedPublication(u"salt.en"_s, u"en"_s, u"The Salt Road"_s, u"2.0"_s)};
    fixture.dashboard.ribbons = ReadingRibbonSnapshot::empty()
                                    .withSaved(ribbon(lanternLegacyId, u"de"_s, u"ch-1"_s, 0.2))
                                    .withSaved(ribbon(u"salt.en"_s, u"en"_s, u"ch-1"_s, 0.4));
    // Every entry uses the same instant, so the expected order follows the list, with the first
    // entry read last.
    const UtcInstant now = UtcInstant::fromCivil(2026, 12, 1);
    fixture.dashboard.recentPublications = {{u"salt.en"_s, now}, {lanternLegacyId, now}, {u"unknown"_s, now}};

    // "unknown" matches no installed publication and is dropped, and the legacy id resolves to the
    // installed German edition.
    const QList<PublicationLibraryRecentCard> recent = fixture.model().recentCards();
    // salt.en was opened last; the legacy id stands for the work's installed German edition.
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[0].publication.bookId(), u"salt.en"_s);
    EXPECT_EQ(recent[0].languageCode, u"en"_s);
    EXPECT_EQ(recent[0].title, u"The Salt Road"_s);
    EXPECT_EQ(recent[1].publication.bookId(), u"lantern.de"_s);
    EXPECT_EQ(recent[1].languageCode, u"de"_s);
    EXPECT_EQ(recent[1].title, u"Die Laternenwärterin"_s);
    recent[1].onContinue();
    // A recent card opens its publication with no ribbon and no language, even though a German
    // ribbon is saved under the legacy id.
    EXPECT_EQ(fixture.calls, QStringList{u"open lantern.de at nothing in none"_s});
}

// Guards the start of the home against a catalog whose works name each other's editions as legacy book
// ids: looking up a recent entry followed the legacy ids without end and overflowed the stack.
TEST(PublicationLibraryHomeModel, LegacyIdsNamingEachOtherDoNotRecurse)
{
    HomeFixture fixture;
    PublicationModel first = edition(u"first"_s, u"en"_s, u"First"_s, u"1"_s);
    PublicationModel second = edition(u"second"_s, u"en"_s, u"Second"_s, u"1"_s);
    // Each work lists the other's edition id as its legacy book id, which forms a cycle of two.
    fixture.catalog =
        PublicationCatalog(UtcInstant::fromCivil(2025, 1, 1),
                           {WorkModel{u"first"_s, u"First"_s, {second.publicationId}, {first}},
                            WorkModel{u"second"_s, u"Second"_s, {first.publicationId}, {second}}});
    fixture.account = signedIn({u"first"_s, u"second"_s});
    fixture.dashboard.recentPublications = {{first.publicationId, UtcInstant::fromCivil(2026, 1, 1)}};

    // Nothing is installed, so the lookup must end with nullopt instead of following the cycle.
    EXPECT_EQ(fixture.model().publicationForId(first.publicationId), std::nullopt);
    // Building the whole view must also finish, with no recent card for the entry.
    EXPECT_TRUE(fixture.model().view().recentCards.isEmpty());
}

TEST(PublicationLibraryHomeModel, LegacyIdOfAnUninstalledEditionFindsNothing)
{
    HomeFixture fixture;
    fixture.account = signedIn({lantern});
    // With no edition of the work installed, the legacy id resolves to nothing.
    EXPECT_EQ(fixture.model().publicationForId(lanternLegacyId), std::nullopt);
}

} // namespace
} // namespace lunveris
