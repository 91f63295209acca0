#pragma once

#include <QCoroTask>
#include <QString>

namespace lunveris {

/// Checks that a downloaded installer is signed by the vendor.
class ReaderInstallerAuthenticityVerifier {
public:
    virtual ~ReaderInstallerAuthenticityVerifier() = default;

    /// Completes for an authentic installer at file (an absolute path) and fails otherwise.
    virtual QCoro::Task<void> verify(QString file) = 0;
};

} // namespace lunveris
