#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace lunveris {

/// How a program that was run to its end ended.
struct ProcessResult {
    int exitCode = 0;
    QByteArray standardOutput;

    bool operator==(const ProcessResult &) const = default;
};

/// Runs a program with arguments in the reader's environment plus environment, and completes with its
/// exit code and standard output; injectable, so tests can script what the program says.
using ProcessRunner = std::function<QCoro::Task<ProcessResult>(QString program, QStringList arguments,
                                                               QMap<QString, QString> environment)>;

/// Runs program (an absolute path, or a name looked up in PATH) with arguments in the reader's
/// environment plus environment, waiting for it on the event loop; its standard error is discarded.
/// An IoError when it cannot start, crashes, writes more than maximumOutputBytes or runs longer than
/// timeout (it is then killed).
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      QMap<QString, QString> environment, std::chrono::milliseconds timeout,
                                      qint64 maximumOutputBytes);

} // namespace lunveris
