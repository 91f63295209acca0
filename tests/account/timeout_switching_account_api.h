#pragma once

#include "account/http_reader_account_api.h"

#include <QUrl>

#include <chrono>

namespace lunveris::test {

/// The account API over a vendor with a short time-out and a generous one, the test choosing which the
/// next calls take: one exchange then runs out of its time-out while those before and after it cannot,
/// however loaded the machine is.
class TimeoutSwitchingAccountApi final : public ReaderAccountApi {
public:
    static constexpr std::chrono::seconds generousTimeout{60};

    /// Starts with the generous time-out.
    TimeoutSwitchingAccountApi(const QUrl &baseUri, std::chrono::milliseconds shortTimeout)
        : _short(baseUri, nullptr, shortTimeout), _generous(baseUri, nullptr, generousTimeout)
    {
    }

    void useShortTimeout(bool shortTimeout) { _usesShort = shortTimeout; }

    QCoro::Task<ReaderLoginResult> login(QString email, QString password) override
    {
        return current().login(std::move(email), std::move(password));
    }
    QCoro::Task<ReaderAccountProfile> currentAccount(QString accessToken) override
    {
        return current().currentAccount(std::move(accessToken));
    }
    QCoro::Task<void> logout(QString accessToken) override
    {
        return current().logout(std::move(accessToken));
    }
    QCoro::Task<QStringList> workLibrary(QString accessToken) override
    {
        return current().workLibrary(std::move(accessToken));
    }
    QCoro::Task<ReaderPackageDownloadResult>
    downloadPublicationPackage(QString accessToken, ReaderPackageDownloadRequest request) override
    {
        return current().downloadPublicationPackage(std::move(accessToken), std::move(request));
    }
    void dispose() override
    {
        _short.dispose();
        _generous.dispose();
    }

private:
    HttpReaderAccountApi &current() { return _usesShort ? _short : _generous; }

    HttpReaderAccountApi _short;
    HttpReaderAccountApi _generous;
    bool _usesShort = false;
};

} // namespace lunveris::test
