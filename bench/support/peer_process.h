#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace lunveris::bench {

/// Milliseconds from start until now, on the steady clock.
double millisecondsSince(std::chrono::steady_clock::time_point start);

/// Runs a peer program (curl, sha256sum...) to its end with its standard output discarded; true when it
/// exited normally with status 0.
bool runPeer(const QString &program, const QStringList &arguments);

/// The install path done by standard tools one after another, the honest peer of a download and
/// installation: `curl` fetching every address (trusting caCertificate) to a file of its own in folder,
/// `sha256sum` of those files, `unzip -d` of each into a folder of its own, `sync` of every extracted
/// file and folder, and `sha256sum` of every extracted file. Leaves what it made in folder; true when
/// every tool succeeded.
bool installWithStandardTools(const QStringList &addresses, const QString &caCertificate,
                              const QString &folder);

/// Runs one peer process per argument list, all at once, to their ends; true when each exited normally
/// with status 0.
bool runPeersTogether(const QString &program, const QList<QStringList> &argumentLists);

} // namespace lunveris::bench
