#pragma once

#include "platform/errors.h"

namespace lunveris {

/// A package download stopped because its cancellation token was cancelled.
class ReaderPackageDownloadCancelled : public Error {
public:
    ReaderPackageDownloadCancelled() : Error(QStringLiteral("The package download was cancelled.")) {}
};

} // namespace lunveris
