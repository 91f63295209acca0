// lunveris-demo-vendor: the local vendor server that tools/run starts beside the reader.
//
//   lunveris-demo-vendor [--data FOLDER] [--port PORT] [--prepare]
//
// Generates its data folder on first use (FOLDER, by default the build's LUNVERIS_DEMO_VENDOR_DATA),
// then serves the release manifest with a runtime policy signed just now, the catalog of the demo works,
// the account API with the demo accounts (whose credentials it prints) and the signed demo packages, on
// https://localhost:PORT (8443 by default), until it is interrupted. With --prepare it only generates the
// folder and prints its paths, so that a build can ship the trust registries and trust the CA before the
// server runs.
//
// A reader build that talks to it names, as build settings, LUNVERIS_VENDOR_HOST=localhost,
// LUNVERIS_VENDOR_PORT=PORT, LUNVERIS_POLICY_TRUST_REGISTRY=FOLDER/reader-policy-trust.v1.json,
// LUNVERIS_PUBLICATION_TRUST_REGISTRY=FOLDER/publication-trust.v1.json and
// LUNVERIS_EXTRA_CA_CERTIFICATES=FOLDER/ca-certificate.pem, as tools/run does.

#include "demo_account_api.h"
#include "demo_accounts.h"
#include "demo_catalog_route.h"
#include "demo_packages.h"
#include "demo_publisher.h"
#include "demo_release.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <exception>

namespace {

int run(const QCommandLineParser &arguments)
{
    using namespace lunveris::demo;
    QTextStream out(stdout);
    const QString folder = arguments.isSet(QStringLiteral("data")) ? arguments.value(QStringLiteral("data"))
                                                                   : DemoVendorData::defaultFolder();
    DemoVendorData data = DemoVendorData::prepare(folder);
    const DemoPublisher publisher = DemoPublisher::prepare(data);
    out << "Data folder: " << data.folder() << "\n"
        << "CA certificate: " << data.caCertificatePath() << "\n"
        << "Policy trust registry: " << data.policyTrustRegistryPath() << "\n"
        << "Publication trust registry: " << publisher.trustRegistryPath() << "\n";
    if (arguments.isSet(QStringLiteral("prepare"))) {
        return 0;
    }
    bool validPort = false;
    const uint port = arguments.value(QStringLiteral("port")).toUInt(&validPort);
    if (!validPort || port == 0 || port > 65535) {
        out << "Invalid port.\n";
        return 2;
    }

    // Waited for with sigwait below, so they are blocked before the server's threads start.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QList<DemoPackage> packages = prepareDemoPackages(data, publisher);
    QList<DemoAccount> accounts = prepareDemoAccounts(data);
    DemoVendorServer server(std::move(data));
    serveRelease(server, DemoRelease::build(server.data().policySigner(), DemoReleaseOptions{}));
    DemoCatalogRoute catalog(server);
    const DemoAccountApi accountApi(server, std::move(accounts), std::move(packages));
    accountApi.listPackagesIn(catalog);
    server.start(static_cast<quint16>(port));
    out << "Serving on " << server.origin().toString() << " (Ctrl+C stops)\n"
        << "Demo accounts (e-mail address, password):\n";
    for (const DemoAccount &account : accountApi.accounts()) {
        out << "  " << account.email << "  " << account.password << (account.closed ? "  (closed)" : "")
            << "\n";
    }
    out.flush();

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lunveris-demo-vendor"));
    QCommandLineParser arguments;
    arguments.setApplicationDescription(QStringLiteral("The local vendor server of Lunveris Reader."));
    arguments.addHelpOption();
    arguments.addOption({QStringLiteral("data"), QStringLiteral("Data folder to use or generate."),
                         QStringLiteral("folder")});
    arguments.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 to serve on."),
                         QStringLiteral("port"), QStringLiteral("8443")});
    arguments.addOption({QStringLiteral("prepare"), QStringLiteral("Only generate the data folder.")});
    arguments.process(application);
    try {
        return run(arguments);
    } catch (const std::exception &error) {
        QTextStream(stderr) << "lunveris-demo-vendor: " << error.what() << "\n";
        return 1;
    }
}
