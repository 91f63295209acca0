#pragma once

#include "platform/errors.h"

#include <QString>

#include <optional>

namespace lunveris {

/// The one failure of the vendor's account API: the HTTP status of the answer that failed (none for a
/// failure found locally) and a detail code, the server's "detail" text or a local code such as
/// "network_unavailable". Its message is its text form.
class ReaderApiException : public Error {
public:
    ReaderApiException(std::optional<int> statusCode, QString detail);

    const std::optional<int> &statusCode() const noexcept { return _statusCode; }
    const QString &detail() const noexcept { return _detail; }
    /// 423 with "account_closed": the account has been closed.
    bool isClosedAccount() const noexcept;

    /// "ReaderApiException(" + the status or null + ", " + the detail + ")".
    static QString textOf(const std::optional<int> &statusCode, const QString &detail);

private:
    std::optional<int> _statusCode;
    QString _detail;
};

} // namespace lunveris
