/*
 * Runs command-line tools as the peers that benchmarks compare against. Every helper starts
 * QProcess with standard output discarded and counts a run as good only on a normal exit with
 * status 0. installWithStandardTools chains such runs in a fixed order, downloading, hashing,
 * extracting, flushing and hashing again, and returns false at the first step that fails.
 */
#include "support/peer_process.h"

#include "platform/file_system.h"

#include <QDir>
#include <QProcess>

#include <memory>
#include <vector>

namespace lunveris::bench {

// Fractional milliseconds through a double duration: 1500 microseconds gives 1.5.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool runPeer(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A timeout of -1 waits without limit; a program that cannot start makes waitForFinished
    // return false.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool installWithStandardTools(const QStringList &addresses, const QString &caCertificate,
                              const QString &folder)
{
    // --fail makes curl exit nonzero on a server error, so a failed download fails the run instead
    // of saving an error page.
    QStringList curl{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"),
                     QStringLiteral("--cacert"), caCertificate};
    QStringList copies;
    for (qsizetype index = 0; index < addresses.size(); ++index) {
        copies.append(joinPath(folder, QStringLiteral("tools-%1.lunverisbook").arg(index)));
        // One curl call fetches every address; each --output pairs with the address after it, so
        // address 2 lands in tools-2.lunverisbook.
        curl << QStringLiteral("--output") << copies.last() << addresses.at(index);
    }
    if (!runPeer(QStringLiteral("curl"), curl) || !runPeer(QStringLiteral("sha256sum"), copies)) {
        return false;
    }
    QStringList extracted;
    QStringList folders;
    // Each archive goes into its own tools-i folder, so files from different archives cannot
    // overwrite each other.
    for (qsizetype index = 0; index < copies.size(); ++index) {
        const QString target = joinPath(folder, QStringLiteral("tools-%1").arg(index));
        if (!runPeer(QStringLiteral("unzip"),
                     {QStringLiteral("-q"), QStringLiteral("-d"), target, copies.at(index)})) {
            return false;
        }
        folders.append(target);
        for (const FileEntry &entry : listRecursively(target)) {
            (entry.type == FileEntryType::file ? extracted : folders).append(entry.path);
        }
    }
    // sync gets files and folders alike, while the last sha256sum gets only files, because it
    // cannot hash a folder.
    return runPeer(QStringLiteral("sync"), extracted + folders) &&
           runPeer(QStringLiteral("sha256sum"), extracted);
}

bool runPeersTogether(const QString &program, const QList<QStringList> &argumentLists)
{
    // Every process starts before any is waited on, so they run at the same time.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &arguments : argumentLists) {
        auto process = std::make_unique<QProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, arguments);
        processes.push_back(std::move(process));
    }
    bool ran = true;
    for (const auto &process : processes) {
        // ran stays on the right of &&, so each process is still waited for after an earlier one
        // failed.
        ran = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit &&
              process->exitCode() == 0 && ran;
    }
    return ran;
}

} // namespace lunveris::bench
