// Downloads one generated installer of 100 MB (as many megabytes as the first argument gives) from the local
// vendor server over HTTPS as the reader's update client does (the trusted fetch, the streamed SHA-256 and
// the file written into a private folder of the temporary directory, the size and digest checked, the file
// renamed to its final name), with the signature check and the launch as no-ops, and, from the same server
// in the same run, times `curl` fetching the same file plus `sha256sum` of it: receiving the bytes and
// hashing them once is the least a download can do. Prints the times and the ratio; the goal is an
// installer download within 1.5x of the two peers together.

#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/http_client.h"
#include "platform/sha256_hasher.h"
#include "support/peer_process.h"
#include "support/random_bytes.h"
#include "support/run_task.h"
#include "support/size_argument.h"
#include "updates/cancellation_token.h"
#include "updates/reader_installer_authenticity_verifier.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_update_service.h"
#include "updates/windows_installer_launcher.h"

#include "demo_installer.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using SteadyClock = std::chrono::steady_clock;

constexpr int repetitions = 3;
constexpr qint64 defaultMegabytes = 100;
constexpr qsizetype megabyte = 1000 * 1000;

/// Accepts every installer: the benchmark times the download, not osslsigncode.
class AcceptingVerifier final : public ReaderInstallerAuthenticityVerifier {
public:
    QCoro::Task<void> verify(QString) override { co_return; }
};

/// Starts nothing.
class IdleLauncher final : public WindowsInstallerLauncher {
public:
    QCoro::Task<void> launch(QString) override { co_return; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const qint64 megabytes =
        bench::sizeArgument(argc, argv, 1, "megabytes of installer", defaultMegabytes, 2000);
    std::mt19937_64 random(20261216);
    const QByteArray installer = bench::randomBytes(random, megabytes * megabyte);
    const QString version = u"1.1.25.3"_s;
    const QString filename = u"LunverisReader-%1-windows-x64-setup.exe"_s.arg(version);

    demo::DemoVendorData data = demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder());
    const QString caCertificate = data.caCertificatePath();
    demo::DemoVendorServer server(std::move(data));
    demo::serveInstaller(server, version, installer);
    server.start();
    const QUrl installerAddress = server.url(demo::demoInstallerPath(version));
    // The release names the vendor's address without a port, as in production; the client fetches its path
    // from the build's endpoint, here the local server's port.
    const ReaderReleaseManifest release = ReaderReleaseManifest::fromPolicy(
        QUrl(u"https://localhost"_s + demo::demoInstallerPath(version)), filename,
        encodeLowerHex(sha256(installer)), installer.size(), version);

    const QString folder = createPrivateTemporaryDirectory(QString(), u"lunveris-bench-"_s);
    ReaderUpdateService client(
        defaultHttpClientFactory(), std::make_shared<IdleLauncher>(), std::make_shared<AcceptingVerifier>(),
        [folder] { return folder; }, ReaderVendorEndpoint{u"localhost"_s, server.port()});
    ReaderUpdateCallbacks callbacks;
    callbacks.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };
    bool downloaded = true;
    std::vector<double> times;
    for (int repetition = 0; repetition < repetitions && downloaded; ++repetition) {
        const SteadyClock::time_point start = SteadyClock::now();
        QString file;
        try {
            file = test::runTask(client.downloadAndLaunch(release, CancellationToken(), callbacks),
                                 std::chrono::minutes(5));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "the download failed: %s\n", error.what());
            downloaded = false;
        }
        times.push_back(bench::millisecondsSince(start));
        // The installer's private folder is removed outside the timing.
        if (downloaded) {
            removeTreeInsideRoot(folder, QFileInfo(file).path());
        }
    }
    const double ours = *std::min_element(times.begin(), times.end());

    const QString copy = joinPath(folder, u"curl-setup.exe"_s);
    bool peersRan = true;
    std::vector<double> peerTimes;
    for (int repetition = 0; repetition < repetitions && peersRan; ++repetition) {
        const SteadyClock::time_point start = SteadyClock::now();
        peersRan =
            bench::runPeer(u"curl"_s, {u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--cacert"_s,
                                       caCertificate, u"--output"_s, copy, installerAddress.toString()}) &&
            bench::runPeer(u"sha256sum"_s, {copy});
        peerTimes.push_back(bench::millisecondsSince(start));
        if (entryType(copy) != FileEntryType::missing) {
            removeFile(copy);
        }
    }
    const double peers = *std::min_element(peerTimes.begin(), peerTimes.end());
    server.stop();
    removeTreeInsideRoot(QDir::tempPath(), folder);
    if (!downloaded || !peersRan) {
        std::fprintf(stderr,
                     downloaded ? "curl or sha256sum failed\n" : "the installer was not downloaded\n");
        return 1;
    }

    const double ratio = ours / peers;
    std::printf(
        "installer of %.2f MB: download and check %8.2f ms   curl plus sha256sum %8.2f ms   ratio %.2f\n",
        double(installer.size()) / 1e6, ours, peers, ratio);
    std::printf("goal (within 1.5x of curl plus sha256sum): %s\n", ratio <= 1.5 ? "met" : "missed");
    return 0;
}
