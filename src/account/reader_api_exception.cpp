/*
 * Builds the account API's failure from an optional HTTP status and a detail code, and uses the
 * text form as the error message.
 */
#include "account/reader_api_exception.h"

namespace lunveris {

ReaderApiException::ReaderApiException(std::optional<int> statusCode, QString detail)
    : Error(textOf(statusCode, detail)), _statusCode(statusCode), _detail(std::move(detail))
{
}

bool ReaderApiException::isClosedAccount() const noexcept
{
    // Both parts must match: a 423 with any other detail is not a closed account.
    return _statusCode == 423 && _detail == u"account_closed";
}

QString ReaderApiException::textOf(const std::optional<int> &statusCode, const QString &detail)
{
    const QString status = statusCode ? QString::number(*statusCode) : QStringLiteral("null");
    return QStringLiteral("ReaderApiException(") + status + QStringLiteral(", ") + detail + u')';
}

} // namespace lunveris
