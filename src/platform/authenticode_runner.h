#pragma once

#include "platform/process_runner.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lunveris {

/// The environment variable through which the signature check is told which installer to read.
inline constexpr const char *installerPathVariable = "LUNVERIS_INSTALLER_PATH";
/// The prefix of the private folder in the system's temporary location that holds the trust store of
/// one signature check while it runs.
inline constexpr QStringView authenticodeTrustFolderPrefix = u"lunveris-trust-";

/// The runner of this platform for the installer's signature check, which is asked to run
/// "powershell.exe" with the check's script and the installer in installerPathVariable.
///
/// On Windows it runs Windows PowerShell at its absolute path in the system directory. Elsewhere no
/// PowerShell reads Authenticode: it runs osslsigncode's verify instead, against the system's trust
/// store plus the code-signing CA certificates of the build setting LUNVERIS_CODE_SIGNING_CA_CERTIFICATES
/// (filled only in demo and test builds), and answers with what the script would have written.
ProcessRunner authenticodeSignatureRunner();

/// The osslsigncode form: osslsigncode at its absolute path, trusting the system's store and the PEM
/// files of trustedCaFiles, for code signing and time stamping alike. It ignores the program and
/// arguments it is given; an IoError when the installer's variable is missing or osslsigncode cannot run.
ProcessRunner osslsigncodeAuthenticodeRunner(QString osslsigncode, QStringList trustedCaFiles);

/// What the script writes, made from the exit code and the output of osslsigncode verify: exit code 1
/// with "missing_signer" or "missing_timestamp" when the signature has no signer or no time stamp;
/// otherwise exit code 0 and one compact JSON object of "status" ("Valid" only when osslsigncode
/// verified the whole signature, "HashMismatch" when the file was changed, else "NotTrusted"),
/// "common_name" and "organization" (the signer's first CN and O, or empty) and "timestamp_subject".
ProcessResult authenticodeResultFromOsslsigncode(int exitCode, QByteArrayView output);

} // namespace lunveris
