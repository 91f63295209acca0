/*
 * Reads whether the Linux desktop asks to reduce motion by running gdbus against the settings
 * portal and then, unless the portal already said yes, gsettings for GNOME's enable-animations.
 * answerOf turns a nonzero exit or any thrown standard exception into nothing, and the two parsers
 * only read printed text. desktopAsksToReduce uses whatever runner it is given, and
 * readDesktopAsksToReduce binds the real one with a time-out and an output limit.
 */
#include "platform/desktop_motion_preference.h"

#include <QStringList>

#include <exception>

namespace lunveris::desktop_motion {

namespace {

// The output limit given to runProcess for each program.
constexpr qint64 maximumAnswerBytes = 4096;

QByteArrayView trimmedAnswer(QByteArrayView output)
{
    return output.trimmed();
}

/// The program's answer, or nothing when it could not give one.
QCoro::Task<std::optional<QByteArray>> answerOf(const ProcessRunner &run, QString program,
                                                QStringList arguments)
{
    try {
        // Both starting the program and awaiting it sit inside the try, so a failure from either
        // step becomes nothing.
        QCoro::Task<ProcessResult> running = run(std::move(program), std::move(arguments), {});
        const ProcessResult result = co_await std::move(running);
        if (result.exitCode != 0) {
            co_return std::nullopt;
        }
        co_return result.standardOutput;
    } catch (const std::exception &) {
        // A missing program, a time-out or a crash: the desktop says nothing.
        co_return std::nullopt;
    }
}

} // namespace

std::optional<bool> portalAsksToReduce(QByteArrayView gdbusOutput)
{
    // Read wraps the value twice ("(<<uint32 1>>,)"), ReadOne once ("(<uint32 1>,)").
    QByteArrayView answer = trimmedAnswer(gdbusOutput);
    if (!answer.startsWith("(") || !answer.endsWith(",)")) {
        return std::nullopt;
    }
    // Drops the outer "(" and ",)". For "(<<uint32 1>>,)" (15 bytes) this keeps 12 bytes,
    // "<<uint32 1>>", and the loop then strips both angle pairs to leave "uint32 1".
    answer = answer.sliced(1, answer.size() - 3);
    while (answer.startsWith("<") && answer.endsWith(">")) {
        answer = answer.sliced(1, answer.size() - 2);
    }
    constexpr QByteArrayView prefix = "uint32 ";
    if (!answer.startsWith(prefix)) {
        return std::nullopt;
    }
    const QByteArrayView digits = answer.sliced(prefix.size());
    // More than 10 digits cannot be a uint32. Values such as "0", "2" or "01" pass this check but
    // yield false.
    if (digits.isEmpty() || digits.size() > 10) {
        return std::nullopt;
    }
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
    }
    // Unknown values mean no preference.
    return digits == "1";
}

std::optional<bool> gnomeAsksToReduce(QByteArrayView gsettingsOutput)
{
    const QByteArrayView answer = trimmedAnswer(gsettingsOutput);
    // The key enables animations, so its "false" is the wish to reduce.
    if (answer == "false") {
        return true;
    }
    if (answer == "true") {
        return false;
    }
    return std::nullopt;
}

QCoro::Task<bool> desktopAsksToReduce(ProcessRunner run)
{
    QCoro::Task<std::optional<QByteArray>> askingPortal =
        answerOf(run, QStringLiteral("gdbus"),
                 {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                  QString::number(std::chrono::duration_cast<std::chrono::seconds>(programTimeout).count()),
                  QStringLiteral("--dest"), QStringLiteral("org.freedesktop.portal.Desktop"),
                  QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/portal/desktop"),
                  QStringLiteral("--method"), QStringLiteral("org.freedesktop.portal.Settings.Read"),
                  QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion")});
    // Only a definite yes from the portal ends the search. A portal answer of 0, an unreadable
    // answer or a failed call all fall through to gsettings.
    if (const std::optional<QByteArray> portal = co_await std::move(askingPortal);
        portal && portalAsksToReduce(*portal).value_or(false)) {
        co_return true;
    }
    QCoro::Task<std::optional<QByteArray>> askingGnome =
        answerOf(run, QStringLiteral("gsettings"),
                 {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                  QStringLiteral("enable-animations")});
    const std::optional<QByteArray> gnome = co_await std::move(askingGnome);
    // A failed or unreadable gsettings answer counts as no wish.
    co_return gnome &&gnomeAsksToReduce(*gnome).value_or(false);
}

QCoro::Task<bool> readDesktopAsksToReduce()
{
    return desktopAsksToReduce(
        [](QString program, QStringList arguments, QMap<QString, QString> environment) {
            return runProcess(std::move(program), std::move(arguments), std::move(environment),
                              programTimeout, maximumAnswerBytes);
        });
}

} // namespace lunveris::desktop_motion
