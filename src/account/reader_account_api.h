#pragma once

#include "account/reader_account_profile.h"
#include "account/reader_login_result.h"
#include "account/reader_package_download_request.h"
#include "account/reader_package_download_result.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace lunveris {

/// The vendor's account API as the account controller uses it. It keeps no account state: the access
/// token is handed in on every call. Every operation fails with ReaderApiException for what the server
/// or the network did; the package download also with ReaderPackageDownloadCancelled and file errors.
class ReaderAccountApi {
public:
    virtual ~ReaderAccountApi() = default;

    /// Signs in with an e-mail address and a password, both sent as given.
    virtual QCoro::Task<ReaderLoginResult> login(QString email, QString password) = 0;
    /// The account the token belongs to.
    virtual QCoro::Task<ReaderAccountProfile> currentAccount(QString accessToken) = 0;
    /// Ends the token's session on the server.
    virtual QCoro::Task<void> logout(QString accessToken) = 0;
    /// The ids of the works the account is entitled to, trimmed, in the server's order, each once.
    virtual QCoro::Task<QStringList> workLibrary(QString accessToken) = 0;
    /// Streams one publication package into request.file while hashing it.
    virtual QCoro::Task<ReaderPackageDownloadResult>
    downloadPublicationPackage(QString accessToken, ReaderPackageDownloadRequest request) = 0;

    /// Ends every running request and refuses later ones.
    virtual void dispose() = 0;
};

} // namespace lunveris
