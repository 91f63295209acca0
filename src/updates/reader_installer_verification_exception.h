#pragma once

#include "platform/errors.h"

namespace lunveris {

/// A reader installer was refused: the release's data, the downloaded size or digest, or the
/// installer's signature did not pass.
class ReaderInstallerVerificationException : public Error {
public:
    ReaderInstallerVerificationException()
        : Error(QStringLiteral("The Reader installer could not be verified."))
    {
    }
};

} // namespace lunveris
