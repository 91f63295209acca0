/*
 * Checks an installer's Authenticode signature for the signature-check script. On Windows the
 * runner starts Windows PowerShell at its absolute path in the system directory; elsewhere it runs
 * osslsigncode verify and rewrites its report into what the script would have written. The
 * osslsigncode route writes one combined PEM trust file into a private temporary folder, runs the
 * tool with it as both the signing and the time-stamp CA store, removes the folder whether or not
 * the run failed, and passes the output to authenticodeResultFromOsslsigncode. That function
 * splits the report into trimmed lines, scans them for verification, time-stamp and digest
 * markers, and takes the leaf subjects of the signer and the time stamper, splitting the signer's
 * distinguished name into attributes to find its CN and O.
 */
#include "platform/authenticode_runner.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/text.h"

#include <QDir>
#include <QList>
#include <QStringView>

#include <chrono>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lunveris {

namespace {

using namespace std::chrono_literals;

// Both runners pass this time limit and the output limit below to runProcess for each check.
constexpr auto signatureCheckTimeout = 120s;
constexpr qint64 maximumCheckOutputBytes = 1024 * 1024;
// The most that is read from one CA file, the system bundle included.
constexpr qint64 maximumCaFileBytes = 16 * 1024 * 1024;

/// The lines of osslsigncode's report, without their indentation and line ends.
QList<QByteArrayView> reportLines(QByteArrayView output)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    // The "<=" yields one line after the last line feed as well, so "a\nb\n" gives "a", "b" and an
    // empty line, and empty output gives one empty line.
    while (start <= output.size()) {
        qsizetype end = output.indexOf('\n', start);
        if (end < 0) {
            end = output.size();
        }
        lines.append(output.sliced(start, end - start).trimmed());
        start = end + 1;
    }
    return lines;
}

/// The "Subject:" of the leaf ("Signer #0", listed after the CAs of its chain) in the section that
/// starts with the line heading, if any, before the next heading.
std::optional<QByteArrayView> leafSubjectAfter(const QList<QByteArrayView> &lines, QByteArrayView heading)
{
    bool inSection = false;
    bool inLeaf = false;
    for (const QByteArrayView line : lines) {
        if (line == heading) {
            inSection = true;
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (line.startsWith("Signer #")) {
            // Every "Signer #" line switches the leaf state, so Subject lines under "Signer #1:"
            // and later CA entries are skipped until a "Signer #0:" line comes.
            inLeaf = line == "Signer #0:";
            continue;
        }
        if (inLeaf && line.startsWith("Subject:")) {
            // Eight characters is the length of "Subject:", which this drops before trimming the
            // rest.
            return line.sliced(8).trimmed();
        }
        // Signer details and separators belong to the section; any other heading ends it.
        if (!line.isEmpty() && line.endsWith(':') && !line.startsWith("Certificate expiration")) {
            return std::nullopt;
        }
    }
    // Reached when the heading never appears or its section ends without a Subject under "Signer
    // #0:".
    return std::nullopt;
}

/// bytes as UTF-8, or as Latin-1 where they are not UTF-8, as OpenSSL may print either.
QString textOf(QByteArrayView bytes)
{
    try {
        return decodeUtf8Strict(bytes);
    } catch (const FormatError &) {
        // Latin-1 maps each byte to one character, so this fallback cannot fail.
        return QString::fromLatin1(bytes);
    }
}

/// A one-line distinguished name as OpenSSL prints it ("/CN=x/O=y"), with its "\xHH" escapes of
/// non-ASCII bytes undone, as type and value pairs. A "/" starts a new attribute only where a type and
/// "=" follow it, so that a value may hold a "/".
QList<QPair<QString, QString>> attributesOf(QByteArrayView name)
{
    auto isTypeCharacter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
    };
    // True only when at least one type character follows the "/" at this position and then an "=".
    // In "/CN=a/b/O=y" the "/b" is followed by "/" rather than "=", so the CN value is "a/b".
    auto startsAttribute = [&](qsizetype at) {
        qsizetype index = at + 1;
        while (index < name.size() && isTypeCharacter(name[index])) {
            ++index;
        }
        return index > at + 1 && index < name.size() && name[index] == '=';
    };
    auto hexValue = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    QList<QPair<QString, QString>> attributes;
    qsizetype at = 0;
    // Each round ends at the end of the name or at a "/" that starts an attribute, so parsing
    // stops only at the end; a name that does not open with an attribute yields an empty list.
    while (at < name.size() && name[at] == '/' && startsAttribute(at)) {
        // startsAttribute has already checked that this "=" follows the type directly.
        const qsizetype equals = name.indexOf('=', at);
        qsizetype end = equals + 1;
        while (end < name.size() && !(name[end] == '/' && startsAttribute(end))) {
            ++end;
        }
        QByteArray value;
        for (qsizetype index = equals + 1; index < end; ++index) {
            // An escape counts only when all four characters lie before the value's end; an
            // incomplete one, such as a "\x4" at the end, is kept as plain characters.
            if (name[index] == '\\' && index + 3 < end && name[index + 1] == 'x' &&
                hexValue(name[index + 2]) >= 0 && hexValue(name[index + 3]) >= 0) {
                value.append(char(hexValue(name[index + 2]) * 16 + hexValue(name[index + 3])));
                index += 3;
                continue;
            }
            value.append(name[index]);
        }
        // The unescaped bytes of the value go through textOf together, so several escaped bytes
        // that form UTF-8 decode to their character.
        attributes.append({QString::fromLatin1(name.sliced(at + 1, equals - at - 1)), textOf(value)});
        at = end;
    }
    return attributes;
}

// The first attribute of that type wins; an absent type gives an empty string, which the summary
// writes as an empty field.
QString firstAttribute(const QList<QPair<QString, QString>> &attributes, QStringView type)
{
    for (const auto &[name, value] : attributes) {
        if (name == type) {
            return value;
        }
    }
    return {};
}

/// The system's trust store and the extra CA files in one PEM file inside directory.
QString writeTrustFile(const QString &directory, const QStringList &trustedCaFiles)
{
    QByteArray pem;
    const QString systemStore = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    // Debian generates the bundle as a regular file; a system without one trusts the extra files only.
    if (entryType(systemStore) == FileEntryType::file) {
        // The line feed after each file's bytes keeps a file without a final line end from running
        // into the next file's first line.
        pem += readFileBytes(systemStore, maximumCaFileBytes) + '\n';
    }
    for (const QString &file : trustedCaFiles) {
        pem += readFileBytes(file, maximumCaFileBytes) + '\n';
    }
    const QString path = joinPath(directory, QStringLiteral("trusted-ca-certificates.pem"));
    // The file lies in the caller's private folder, which runOsslsigncode removes after the run.
    writeFileFlushed(path, pem);
    return path;
}

QCoro::Task<ProcessResult> runOsslsigncode(QString osslsigncode, QStringList trustedCaFiles,
                                           QMap<QString, QString> environment)
{
    const QString installer = environment.value(QString::fromLatin1(installerPathVariable));
    // Checked before the temporary folder exists, so this failure leaves nothing behind.
    if (installer.isEmpty()) {
        throw IoError(QStringLiteral("The signature check names no installer."));
    }
    const QString temporaryRoot = QDir::tempPath();
    const QString directory =
        createPrivateTemporaryDirectory(temporaryRoot, authenticodeTrustFolderPrefix.toString());
    std::optional<ProcessResult> result;
    std::exception_ptr failure;
    // Everything after the folder's creation runs in here and a failure is only captured, so the
    // removal below runs before the failure is rethrown.
    try {
        const QString trust = writeTrustFile(directory, trustedCaFiles);
        QCoro::Task<ProcessResult> running =
            runProcess(osslsigncode,
                       {QStringLiteral("verify"), QStringLiteral("-in"), installer, QStringLiteral("-CAfile"),
                        trust, QStringLiteral("-TSA-CAfile"), trust},
                       {}, signatureCheckTimeout, maximumCheckOutputBytes);
        const ProcessResult verified = co_await std::move(running);
        // osslsigncode's own exit code becomes part of the answer, so a failed verification is a
        // result here, not a thrown error.
        result = authenticodeResultFromOsslsigncode(verified.exitCode, verified.standardOutput);
    } catch (...) {
        failure = std::current_exception();
    }
    removeTreeInsideRoot(temporaryRoot, directory);
    if (failure) {
        std::rethrow_exception(failure);
    }
    // result is set on every path that captured no failure.
    co_return std::move(*result);
}

QStringList configuredCodeSigningCaFiles()
{
    const QString path = QStringLiteral(LUNVERIS_CODE_SIGNING_CA_CERTIFICATES);
    // An empty build setting means no extra CA files, so only the system bundle is trusted.
    return path.isEmpty() ? QStringList() : QStringList{path};
}

} // namespace

ProcessResult authenticodeResultFromOsslsigncode(int exitCode, QByteArrayView output)
{
    const QList<QByteArrayView> lines = reportLines(output);
    bool timestamped = false;
    bool verified = false;
    bool failed = false;
    bool mismatch = false;
    // The flags collect over all lines, so a marker counts wherever it appears in the report.
    for (const QByteArrayView line : lines) {
        timestamped = timestamped || line.startsWith("Timestamp time:");
        verified = verified || line == "Signature verification: ok";
        failed = failed || line.startsWith("Signature verification: failed") || line == "Failed";
        mismatch = mismatch || line.endsWith("MISMATCH!!!");
    }
    const std::optional<QByteArrayView> signer = leafSubjectAfter(lines, "Signer's certificate:");
    // osslsigncode stops before the signer when the file's digest is wrong; PowerShell reports that as
    // a status, with the signer it still reads.
    if (!signer && !mismatch) {
        return {1, QByteArrayLiteral("missing_signer")};
    }
    if (!timestamped && !mismatch) {
        return {1, QByteArrayLiteral("missing_timestamp")};
    }
    // Valid needs exit code 0, an ok line and no failure line at once; otherwise a digest mismatch
    // gives HashMismatch and anything else NotTrusted. A mismatch without a signer still reaches
    // here, with empty common_name and organization.
    const QString status = exitCode == 0 && verified && !failed ? QStringLiteral("Valid")
                           : mismatch                           ? QStringLiteral("HashMismatch")
                                                                : QStringLiteral("NotTrusted");
    const QList<QPair<QString, QString>> subject =
        signer ? attributesOf(*signer) : QList<QPair<QString, QString>>();
    const std::optional<QByteArrayView> stamper = leafSubjectAfter(lines, "Timestamp verified using:");
    // The time stamper's subject stays one text: it is not split into attributes and its escapes
    // are not undone.
    const QString timestampSubject = stamper ? textOf(*stamper) : QString();
    const JsonObject summary{
        {QStringLiteral("status"), status},
        {QStringLiteral("common_name"), firstAttribute(subject, u"CN")},
        {QStringLiteral("organization"), firstAttribute(subject, u"O")},
        {QStringLiteral("timestamp_subject"), timestampSubject},
    };
    return {0, writeJson(summary)};
}

ProcessRunner osslsigncodeAuthenticodeRunner(QString osslsigncode, QStringList trustedCaFiles)
{
    // The program and arguments the caller names are ignored; only the environment is used, for
    // the installer's path.
    return [osslsigncode = std::move(osslsigncode), trustedCaFiles = std::move(trustedCaFiles)](
               QString, QStringList, QMap<QString, QString> environment) {
        return runOsslsigncode(osslsigncode, trustedCaFiles, std::move(environment));
    };
}

ProcessRunner authenticodeSignatureRunner()
{
#ifdef Q_OS_WIN
    return [](QString program, QStringList arguments, QMap<QString, QString> environment) {
        // Never a powershell.exe found through the search path or the working folder.
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        // GetSystemDirectoryW returns zero on failure and the needed size when the buffer is too
        // small, hence both checks.
        if (length == 0 || length >= MAX_PATH) {
            throw IoError(QStringLiteral("The system directory is unavailable."));
        }
        // program is appended as given, so "powershell.exe" runs from the WindowsPowerShell\v1.0
        // folder under the system directory.
        const QString absolute = QString::fromWCharArray(system, int(length)) +
                                 QStringLiteral("\\WindowsPowerShell\\v1.0\\") + program;
        return runProcess(absolute, std::move(arguments), std::move(environment), signatureCheckTimeout,
                          maximumCheckOutputBytes);
    };
#else
    return osslsigncodeAuthenticodeRunner(QStringLiteral("/usr/bin/osslsigncode"),
                                          configuredCodeSigningCaFiles());
#endif
}

} // namespace lunveris
