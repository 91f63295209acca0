/*
 * Resolves the program to an executable file and starts it with a merged environment and null
 * standard input and error. A readyRead handler collects its standard output while the coroutine
 * awaits start and then finish. The handler and the coroutine share the output buffer and the
 * tooLong flag. Once output passes the limit the handler kills the process, and the coroutine then
 * reports too much output rather than a crash.
 */
#include "platform/process_runner.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <memory>

namespace lunveris {

QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments,
                                      QMap<QString, QString> environment, std::chrono::milliseconds timeout,
                                      qint64 maximumOutputBytes)
{
    // QProcess reports a program that cannot start only through a signal its start wait does not hear.
    const QString executable =
        QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    // An empty result means the name was not found in PATH; a directory or other non-file path is
    // refused here as well.
    if (executable.isEmpty() || entryType(executable) != FileEntryType::file) {
        throw IoError(QStringLiteral("The program could not be started."));
    }
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    // Entries in environment override system variables of the same name.
    for (auto entry = environment.cbegin(); entry != environment.cend(); ++entry) {
        processEnvironment.insert(entry.key(), entry.value());
    }
    process->setProcessEnvironment(processEnvironment);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    QByteArray output;
    bool tooLong = false;
    // Read as it arrives, so that a chatty program neither fills memory nor blocks on a full pipe.
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [&, raw = process.get()] {
                         output += raw->readAllStandardOutput();
                         // tooLong keeps kill to a single call when more data arrives before the
                         // process ends.
                         if (output.size() > maximumOutputBytes && !tooLong) {
                             tooLong = true;
                             raw->kill();
                         }
                     });
    const bool started = co_await qCoro(*process).start(executable, arguments, QIODevice::ReadOnly, timeout);
    if (!started) {
        throw IoError(QStringLiteral("The program could not be started."));
    }
    // The timeout applies separately to starting and to finishing, so the whole run can take up to
    // twice timeout.
    const bool finished = co_await qCoro(*process).waitForFinished(timeout);
    if (!finished) {
        process->kill();
        // Gives the killed process up to one second to end before the QProcess is destroyed.
        process->waitForFinished(1000);
        throw IoError(QStringLiteral("The program did not finish in time."));
    }
    // Picks up output that arrived after the last readyRead signal, so the size check is repeated
    // for it.
    output += process->readAllStandardOutput();
    if (tooLong || output.size() > maximumOutputBytes) {
        throw IoError(QStringLiteral("The program wrote too much output."));
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        throw IoError(QStringLiteral("The program crashed."));
    }
    co_return ProcessResult{process->exitCode(), output};
}

} // namespace lunveris
