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

} // namespace lunveris::bench
