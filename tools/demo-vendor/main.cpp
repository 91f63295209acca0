// lunveris-demo-vendor: the local vendor server that tools/run starts beside the reader.
//
//   lunveris-demo-vendor [--data FOLDER] [--port PORT] [--prepare]
//                        [--policy current|optional|mandatory|revoked] [--policy-validity SECONDS]
//                        [--offline] [--catalog current|newer] [--legacy-library LIBRARY]
//
// Generates its data folder on first use (FOLDER, by default the build's LUNVERIS_DEMO_VENDOR_DATA),
// then serves the release manifest with a runtime policy signed just now, whose sequence is its issue
// time in whole seconds (so each start's policy is newer than any a reader stored before), the catalog of
// the demo works, the account API with the demo accounts (whose credentials it prints; their sessions are
// kept in FOLDER/sessions.json, so a reader signed in at one run is still signed in at the next) and the
// signed demo packages, on https://localhost:PORT (8443 by default), until it is interrupted. With --prepare
// it only generates the folder and prints its paths, so that a build can ship the trust registries and trust
// the CA before the server runs.
//
// --policy puts a reader into each state of its runtime policy: "current" (the default) names the reader's
// own version as the latest, "optional" offers a newer one, "mandatory" requires it from now on, "revoked"
// withdraws the reader's version. --policy-validity shortens the policy's validity (14 days by default), and
// --offline answers the release manifest with 503, so that a reader whose stored policy has expired enters
// its offline grace period.
//
// --catalog newer serves the newer catalog from the start, which publishes a newer version of one demo
// edition (The Lantern Keeper in English, with a changed paragraph and a signed package of its own); sending
// the running vendor SIGUSR1 switches to it, so that a running reader sees the update after "Synchronise
// library" (the vendor prints the command). Like a real vendor it never takes that release back: FOLDER/
// published-catalog.json records it, and every later start serves the newer catalog whatever --catalog says.
//
// --legacy-library places, before serving and only when it is missing, a legacy installation of The
// Lantern Keeper under its legacy book id "the-lantern-keeper" in the reader library folder LIBRARY (what
// an older reader left there), so that the reader offers the migration to the work's current editions;
// tools/run --legacy names the library of build/run/data.
//
// Every policy but "current" offers 1.1.25.3 with the vendor's installer: a minimal Windows program signed
// and time-stamped with the code-signing identity in FOLDER/code-signing, served at
// /downloads/reader/1.1.25.3/LunverisReader-1.1.25.3-windows-x64-setup.exe, whose size and SHA-256 the policy
// and the manifest name.
//
// A reader build that talks to it names, as build settings, LUNVERIS_VENDOR_HOST=localhost,
// LUNVERIS_VENDOR_PORT=PORT, LUNVERIS_POLICY_TRUST_REGISTRY=FOLDER/reader-policy-trust.v1.json,
// LUNVERIS_PUBLICATION_TRUST_REGISTRY=FOLDER/publication-trust.v1.json,
// LUNVERIS_ARTIFACT_SIGNING_REGISTRY=FOLDER/code-signing/reader-artifact-signing.v1.json,
// LUNVERIS_CODE_SIGNING_CA_CERTIFICATES=FOLDER/code-signing/ca-certificate.pem and
// LUNVERIS_EXTRA_CA_CERTIFICATES=FOLDER/ca-certificate.pem, as tools/run does.

#include "demo_account_api.h"
#include "demo_accounts.h"
#include "demo_catalog_route.h"
#include "demo_installer.h"
#include "demo_legacy_installation.h"
#include "demo_packages.h"
#include "demo_publisher.h"
#include "demo_release.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"

#include "platform/hex.h"
#include "platform/sha256_hasher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <exception>
#include <optional>

namespace {

/// The release of --policy, or nothing for an unknown name.
std::optional<lunveris::demo::DemoReleaseOptions> releaseOptions(const QString &policy)
{
    using lunveris::demo::DemoReleaseOptions;
    DemoReleaseOptions options;
    // Every start's sequence is higher than the last one's, so a reader never takes it for a rollback.
    options.policySequence = options.issuedAt.microseconds() / 1'000'000;
    const QString newer = QStringLiteral("1.1.25.3");
    if (policy == u"current") {
        return options;
    }
    options.latestVersion = newer;
    if (policy == u"optional") {
        return options;
    }
    if (policy == u"mandatory") {
        options.classification = QStringLiteral("mandatory");
        options.enforceAfter = options.issuedAt;
        return options;
    }
    if (policy == u"revoked") {
        options.revokedVersions = {QStringLiteral("1.1.24.27")};
        return options;
    }
    return std::nullopt;
}

int run(const QCommandLineParser &arguments)
{
    using namespace lunveris::demo;
    QTextStream out(stdout);
    const QString folder = arguments.isSet(QStringLiteral("data")) ? arguments.value(QStringLiteral("data"))
                                                                   : DemoVendorData::defaultFolder();
    DemoVendorData data = DemoVendorData::prepare(folder);
    const DemoPublisher publisher = DemoPublisher::prepare(data);
    const DemoInstaller installer = DemoInstaller::prepare(data);
    out << "Data folder: " << data.folder() << "\n"
        << "CA certificate: " << data.caCertificatePath() << "\n"
        << "Policy trust registry: " << data.policyTrustRegistryPath() << "\n"
        << "Publication trust registry: " << publisher.trustRegistryPath() << "\n"
        << "Code-signing CA certificate: " << installer.caCertificatePath() << "\n"
        << "Artifact signing registry: " << installer.artifactSigningRegistryPath() << "\n";
    if (arguments.isSet(QStringLiteral("prepare"))) {
        return 0;
    }
    bool validPort = false;
    const uint port = arguments.value(QStringLiteral("port")).toUInt(&validPort);
    if (!validPort || port == 0 || port > 65535) {
        out << "Invalid port.\n";
        return 2;
    }
    std::optional<DemoReleaseOptions> release = releaseOptions(arguments.value(QStringLiteral("policy")));
    if (!release) {
        out << "Unknown policy: use current, optional, mandatory or revoked.\n";
        return 2;
    }
    // A newer release comes with its signed installer, whose real size and digest the policy names.
    QByteArray installerBytes;
    if (arguments.value(QStringLiteral("policy")) != u"current") {
        installerBytes = installer.installerBytes();
        release->installerSizeBytes = installerBytes.size();
        release->installerSha256 = lunveris::encodeLowerHex(lunveris::sha256(installerBytes));
    }
    if (arguments.isSet(QStringLiteral("policy-validity"))) {
        bool validValidity = false;
        const qint64 seconds = arguments.value(QStringLiteral("policy-validity")).toLongLong(&validValidity);
        // The reader accepts at most 31 days.
        if (!validValidity || seconds <= 0 || seconds > 2'678'400) {
            out << "Invalid policy validity: 1 to 2678400 seconds.\n";
            return 2;
        }
        release->validity = std::chrono::seconds(seconds);
    }

    // Waited for with sigwait below, so they are blocked before the server's threads start.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const QString catalogName = arguments.value(QStringLiteral("catalog"));
    if (catalogName != u"current" && catalogName != u"newer") {
        out << "Unknown catalog: use current or newer.\n";
        return 2;
    }
    if (arguments.isSet(QStringLiteral("legacy-library"))) {
        const QString library = arguments.value(QStringLiteral("legacy-library"));
        out << "Legacy installation: "
            << (placeDemoLegacyInstallation(publisher, library) ? "placed" : "already") << " in " << library
            << "/" << demoLegacyBookId.toString() << "\n";
    }
    QList<DemoPackage> packages = prepareDemoPackages(data, publisher);
    QList<DemoPackage> updatePackages = prepareDemoUpdatePackages(data, publisher);
    QList<DemoAccount> accounts = prepareDemoAccounts(data);
    DemoVendorServer server(std::move(data));
    serveRelease(server, DemoRelease::build(server.data().policySigner(), *release));
    if (!installerBytes.isEmpty()) {
        serveInstaller(server, release->latestVersion, installerBytes);
    }
    const bool offline = arguments.isSet(QStringLiteral("offline"));
    if (offline) {
        server.overrideNext(QByteArray(demoReleaseManifestPath),
                            DemoResponse::withBody(503, QByteArrayLiteral("Release manifest unavailable.\n")),
                            -1);
    }
    DemoCatalogRoute catalog(server);
    const QString publishedFile = server.data().folder() + QStringLiteral("/published-catalog.json");
    catalog.keepPublishedIn(publishedFile);
    if (catalogName == u"newer") {
        catalog.setBehaviour(DemoCatalogRoute::Behaviour::newer);
    }
    DemoAccountApi accountApi(server, std::move(accounts), std::move(packages), std::move(updatePackages));
    accountApi.keepSessionsIn(server.data().folder() + QStringLiteral("/sessions.json"));
    accountApi.listPackagesIn(catalog);
    server.start(static_cast<quint16>(port));
    out << "Serving on " << server.origin().toString() << " (Ctrl+C stops)\n"
        << "Runtime policy: " << arguments.value(QStringLiteral("policy")) << ", sequence "
        << release->policySequence << ", valid until " << (release->issuedAt + release->validity).toIso8601()
        << (offline ? " (not served: --offline)" : "") << "\n"
        << "Demo accounts (e-mail address, password):\n";
    for (const DemoAccount &account : accountApi.accounts()) {
        out << "  " << account.email << "  " << account.password << (account.closed ? "  (closed)" : "")
            << "\n";
    }
    if (catalog.newerPublished()) {
        out << "Catalog: newer, published for good (delete " << publishedFile << " and the reader's data to"
            << " start again from the current one)\n";
    } else {
        out << "Catalog: current (kill -USR1 " << QCoreApplication::applicationPid()
            << " publishes the newer one)\n";
    }
    out.flush();

    int received = 0;
    while (sigwait(&stopSignals, &received) == 0 && received == SIGUSR1) {
        catalog.setBehaviour(DemoCatalogRoute::Behaviour::newer);
        out << "Catalog: newer (an update of The Lantern Keeper in English)\n";
        out.flush();
    }
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The demo covers carry their titles, and drawing text needs a GUI application; a server shows no
    // window, so it runs on the offscreen platform whatever display the caller has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lunveris-demo-vendor"));
    QCommandLineParser arguments;
    arguments.setApplicationDescription(QStringLiteral("The local vendor server of Lunveris Reader."));
    arguments.addHelpOption();
    arguments.addOption({QStringLiteral("data"), QStringLiteral("Data folder to use or generate."),
                         QStringLiteral("folder")});
    arguments.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 to serve on."),
                         QStringLiteral("port"), QStringLiteral("8443")});
    arguments.addOption({QStringLiteral("prepare"), QStringLiteral("Only generate the data folder.")});
    arguments.addOption({QStringLiteral("policy"),
                         QStringLiteral("Runtime policy to serve: current, optional, mandatory or revoked."),
                         QStringLiteral("state"), QStringLiteral("current")});
    arguments.addOption({QStringLiteral("policy-validity"),
                         QStringLiteral("Seconds the runtime policy stays valid (default 14 days)."),
                         QStringLiteral("seconds")});
    arguments.addOption({QStringLiteral("offline"), QStringLiteral("Answer the release manifest with 503.")});
    arguments.addOption({QStringLiteral("catalog"),
                         QStringLiteral("Catalog to serve: current, or newer (an update of one edition)."),
                         QStringLiteral("name"), QStringLiteral("current")});
    arguments.addOption({QStringLiteral("legacy-library"),
                         QStringLiteral("Reader library folder to place a legacy installation in, when it is "
                                        "missing."),
                         QStringLiteral("folder")});
    arguments.process(application);
    try {
        return run(arguments);
    } catch (const std::exception &error) {
        QTextStream(stderr) << "lunveris-demo-vendor: " << error.what() << "\n";
        return 1;
    }
}
