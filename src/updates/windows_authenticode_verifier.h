#pragma once

#include "platform/process_runner.h"
#include "updates/reader_installer_authenticity_verifier.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lunveris {

class AssetReader;

/// Checks an installer's Authenticode signature through Windows PowerShell against the signer that the
/// installer-signing asset names.
///
/// The asset's "authenticode" object must name "expected_signer_common_name" and
/// "expected_signer_organization" (non-empty text), a "timestamp_url" with a scheme and
/// "timestamp_digest_algorithm" "SHA256". The script reads the signature of the file named by
/// LUNVERIS_INSTALLER_PATH and writes its status, the signer's common name and organization and the
/// time stamp's subject; each must match exactly. StateErrors: "Installer authenticity cannot be
/// verified." (no such file), "Installer trust configuration is invalid.", "Installer signature
/// verification failed." (the script ended with another exit code than 0) and "Installer signer
/// identity does not match Lunveris."; the asset's and the output's JSON syntax errors pass on, and so
/// does a runner that cannot run.
class WindowsAuthenticodeVerifier final : public ReaderInstallerAuthenticityVerifier {
public:
    static constexpr const char *defaultTrustAssetPath = "releases/reader-artifact-signing.v1.json";

    WindowsAuthenticodeVerifier(std::shared_ptr<const AssetReader> assets, ProcessRunner runPowerShell,
                                QString trustAssetPath = QString::fromLatin1(defaultTrustAssetPath));

    QCoro::Task<void> verify(QString file) override;

    const QString &trustAssetPath() const { return _trustAssetPath; }

    /// The PowerShell script that reads the signature.
    static QString script();
    /// The arguments of powershell.exe: the script encoded as its UTF-16 little-endian bytes in Base64.
    static QStringList powerShellArguments();

private:
    std::shared_ptr<const AssetReader> _assets;
    ProcessRunner _runPowerShell;
    QString _trustAssetPath;
};

} // namespace lunveris
