/*
 * Talks to the reader account service over HTTP: login, the current profile, logout, the work
 * library, and streaming a publication package into a file. Each public method resolves a relative
 * path against the base URI, which the constructor makes end in "/", and hands the shared client,
 * the timeout and the token to a coroutine in the anonymous namespace. The ordinary calls all go
 * through exchange, which turns a non-2xx status into a ReaderApiException with that status and
 * the body's "detail", a transport failure into "network_unavailable" and an oversized successful
 * body into "invalid_response". The download checks the request's identity, checks the response's
 * identity headers against it, then appends and hashes each chunk, leaving the announced and the
 * actual digest and size side by side in its result.
 */
#include "account/http_reader_account_api.h"

#include "account/reader_api_exception.h"
#include "account/reader_package_download_cancelled.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/http_client.h"
#include "platform/http_error.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/http_slow_body_guard.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/qt_timer_factory.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "updates/reader_vendor_endpoint.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// Texts given to ReaderApiException for failures found on this side, where there is no status (or,
// for the identity conflict, the status 409 set here).
const QString networkUnavailable = u"network_unavailable"_s;
const QString invalidResponse = u"invalid_response"_s;
const QString invalidWorkLibrary = u"invalid_work_library"_s;
const QString invalidPackageIdentity = u"invalid_package_identity"_s;
const QString invalidPackageResponse = u"invalid_package_response"_s;
const QString packageIdentityConflict = u"package_response_identity_conflict"_s;

// The only package schema this client asks for; the schema a response announces must equal it.
constexpr int packageSchema = 2;

// Built once on first use; a version starts with a lowercase letter or digit and goes on with
// those, "." or "-", so "1.2.0" passes and "V1" or "-1" do not.
const WholePattern &versionPattern()
{
    static const WholePattern pattern(u"[a-z0-9][a-z0-9.-]*"_s);
    return pattern;
}

// Any 2xx counts for the ordinary exchanges; the package download accepts 200 alone.
bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Looks at UTF-16 code units: C0 controls and DEL count, C1 controls (0x80 to 0x9F) do not.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar unit) { return unit.unicode() < 0x20 || unit.unicode() == 0x7F; });
}

/// The value of the Authorization header. A token with a control character would break the request
/// head apart, so none is ever sent (the login refuses such tokens before they are kept).
QByteArray bearer(const QString &accessToken)
{
    // A StateError rather than a ReaderApiException, since the fault lies in the token handed in,
    // not in any answer.
    if (hasControlCharacter(accessToken)) {
        throw StateError(u"Invalid access token."_s);
    }
    return QByteArrayLiteral("Bearer ") + accessToken.toUtf8();
}

/// encodeURIComponent: everything but letters, digits and "-_.!~*'()" percent-encoded as UTF-8.
QString encodeUriComponent(const QString &text)
{
    // toPercentEncoding already keeps letters, digits and "-._~"; the extra set adds "!*'()". The
    // output is ASCII, so fromLatin1 is exact: "a b/c" gives "a%20b%2Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

/// application/x-www-form-urlencoded: letters, digits and "*-._" kept, a space as "+", everything else
/// (a literal "+" included) percent-encoded as UTF-8. QUrlQuery would leave "+" as it is, which the
/// server reads as a space.
QString encodeFormValue(const QString &text)
{
    // Example: "a+b c" gives "a%2Bb+c", and "é" (UTF-8 C3 A9) gives "%C3%A9"; the high nibble
    // indexes the first digit, the low nibble the second.
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : text.toUtf8()) {
        const auto unit = static_cast<unsigned char>(byte);
        if ((unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9') ||
            unit == '*' || unit == '-' || unit == '.' || unit == '_') {
            encoded += QLatin1Char(static_cast<char>(unit));
        } else if (unit == ' ') {
            encoded += u'+';
        } else {
            encoded += u'%';
            encoded += QLatin1Char(hexDigits[unit >> 4]);
            encoded += QLatin1Char(hexDigits[unit & 0x0F]);
        }
    }
    return encoded;
}

/// Whether an id from outside can become one path segment: percent-encoding leaves "." and ".." as
/// dot segments, which address resolution would remove or climb with.
bool isPlainSegment(const QString &id)
{
    // Checked on the raw id, before encoding; a backslash is refused as well as "/".
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(u'\\');
}

QUrl resolve(const QUrl &base, const QString &encodedRelative)
{
    // StrictMode leaves a malformed reference invalid instead of repairing it. The relative part
    // has no leading "/", so "auth/login" on ".../api/commerce/" gives
    // ".../api/commerce/auth/login"; without the trailing "/" the segment "commerce" would be
    // replaced.
    return base.resolved(QUrl(encodedRelative, QUrl::StrictMode));
}

HttpTimeouts ordinaryTimeouts(std::chrono::milliseconds timeout)
{
    // The same value for all four limits; the download leaves the fourth unset instead.
    return HttpTimeouts{timeout, timeout, timeout, timeout};
}

/// The "detail" text of an error answer's body, or "" when the body is no JSON object with one.
QString detailOf(const QByteArray &body)
{
    // A body that does not parse, is no object or has no string "detail" gives "", so the
    // exception still carries its status.
    try {
        const JsonValue document = parseJson(body);
        if (document.isObject()) {
            if (const QString *detail = json::findString(document.toObject(), "detail"_L1)) {
                return *detail;
            }
        }
    } catch (const FormatError &) {
    }
    return QString();
}

/// An error answer's body, or nothing when it is longer than its cap; transfer failures pass on.
QCoro::Task<QByteArray> readErrorBody(HttpResponse &response)
{
    try {
        QCoro::Task<QByteArray> reading = response.readAll(HttpReaderAccountApi::maximumErrorBodyBytes);
        co_return co_await std::move(reading);
    } catch (const HttpBodyTooLargeError &) {
    }
    co_return QByteArray();
}

JsonObject objectOf(const QByteArray &body)
{
    // Anything but a JSON object, unparsable text included, is an invalid_response without status.
    try {
        const JsonValue document = parseJson(body);
        if (document.isObject()) {
            return document.toObject();
        }
    } catch (const FormatError &) {
    }
    throw ReaderApiException(std::nullopt, invalidResponse);
}

/// A member that must be a text that is not blank, trimmed.
QString requiredResponseText(const JsonObject &object, QLatin1StringView key)
{
    // Missing, non-text or blank members all fail the same way; the value kept is trimmed.
    const QString *text = json::findNonEmptyText(object, key);
    if (text == nullptr) {
        throw ReaderApiException(std::nullopt, invalidResponse);
    }
    return trimText(*text).toString();
}

/// One ordinary exchange: a successful answer's body (read only when wanted) or a ReaderApiException.
QCoro::Task<QByteArray> exchange(std::shared_ptr<HttpClient> client, HttpRequest request, bool wantsBody)
{
    // The status is kept and thrown after the try, so its ReaderApiException never meets the
    // handlers below, while a transfer failure during the error body's read still becomes
    // network_unavailable.
    std::optional<int> errorStatus;
    QByteArray body;
    try {
        QCoro::Task<HttpResponse> sending = client->send(std::move(request));
        HttpResponse response = co_await std::move(sending);
        if (isSuccess(response.status())) {
            // Without wantsBody a successful body is never read and the result is empty.
            if (wantsBody) {
                QCoro::Task<QByteArray> reading =
                    response.readAll(HttpReaderAccountApi::maximumResponseBytes);
                body = co_await std::move(reading);
            }
        } else {
            errorStatus = response.status();
            QCoro::Task<QByteArray> reading = readErrorBody(response);
            body = co_await std::move(reading);
        }
    } catch (const HttpBodyTooLargeError &) {
        // Only a successful answer gets here; an error answer's cap is handled while reading it.
        throw ReaderApiException(std::nullopt, invalidResponse);
    } catch (const HttpError &) {
        throw ReaderApiException(std::nullopt, networkUnavailable);
    }
    if (errorStatus) {
        // The detail may be "", when the error body was over its cap or had none.
        throw ReaderApiException(errorStatus, detailOf(body));
    }
    co_return body;
}

HttpRequest ordinaryRequest(QByteArray method, QUrl url, std::chrono::milliseconds timeout)
{
    // Ordinary calls follow redirects only within the same origin; the download sets a manual
    // policy.
    HttpRequest request(std::move(method), std::move(url), HttpRedirectPolicy::sameOrigin);
    request.setTimeouts(ordinaryTimeouts(timeout));
    request.addHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    return request;
}

QCoro::Task<ReaderLoginResult> loginWith(std::shared_ptr<HttpClient> client, QUrl url,
                                         std::chrono::milliseconds timeout, QString email, QString password)
{
    HttpRequest request = ordinaryRequest(QByteArrayLiteral("POST"), std::move(url), timeout);
    request.addHeader(QByteArrayLiteral("Content-Type"),
                      QByteArrayLiteral("application/json; charset=utf-8"));
    // Email and password go as given, untrimmed, in a JSON body.
    request.setBody(writeJson(JsonObject{{u"email"_s, email}, {u"password"_s, password}}));
    QCoro::Task<QByteArray> exchanging = exchange(std::move(client), std::move(request), true);
    const QByteArray body = co_await std::move(exchanging);
    // The token is trimmed and must not be blank; refusing control characters here means bearer()
    // cannot throw later for a token this login returned.
    QString token = requiredResponseText(objectOf(body), "access_token"_L1);
    if (hasControlCharacter(token)) {
        throw ReaderApiException(std::nullopt, invalidResponse);
    }
    co_return ReaderLoginResult{std::move(token)};
}

QCoro::Task<ReaderAccountProfile> currentAccountWith(std::shared_ptr<HttpClient> client, QUrl url,
                                                     std::chrono::milliseconds timeout, QString accessToken)
{
    HttpRequest request = ordinaryRequest(QByteArrayLiteral("GET"), std::move(url), timeout);
    request.addHeader(QByteArrayLiteral("Authorization"), bearer(accessToken));
    QCoro::Task<QByteArray> exchanging = exchange(std::move(client), std::move(request), true);
    const JsonObject account = objectOf(co_await std::move(exchanging));
    ReaderAccountProfile profile;
    profile.email = requiredResponseText(account, "user_email"_L1);
    // The first name is optional: missing or blank leaves the profile's default.
    if (const QString *firstName = json::findNonEmptyText(account, "first_name"_L1)) {
        profile.firstName = trimText(*firstName).toString();
    }
    profile.role = requiredResponseText(account, "role"_L1);
    // Whatever json::isTrue does not accept, a missing member among it, leaves emailVerified
    // false.
    profile.emailVerified = json::isTrue(account, "email_verified"_L1);
    co_return profile;
}

QCoro::Task<void> logoutWith(std::shared_ptr<HttpClient> client, QUrl url, std::chrono::milliseconds timeout,
                             QString accessToken)
{
    HttpRequest request = ordinaryRequest(QByteArrayLiteral("POST"), std::move(url), timeout);
    request.addHeader(QByteArrayLiteral("Authorization"), bearer(accessToken));
    // The successful body is not wanted, so nothing is read from it.
    QCoro::Task<QByteArray> exchanging = exchange(std::move(client), std::move(request), false);
    co_await std::move(exchanging);
}

QCoro::Task<QStringList> workLibraryWith(std::shared_ptr<HttpClient> client, QUrl url,
                                         std::chrono::milliseconds timeout, QString accessToken)
{
    HttpRequest request = ordinaryRequest(QByteArrayLiteral("GET"), std::move(url), timeout);
    request.addHeader(QByteArrayLiteral("Authorization"), bearer(accessToken));
    QCoro::Task<QByteArray> exchanging = exchange(std::move(client), std::move(request), true);
    const JsonObject library = objectOf(co_await std::move(exchanging));
    const JsonArray *works = json::findArray(library, "works"_L1);
    if (works == nullptr) {
        throw ReaderApiException(std::nullopt, invalidWorkLibrary);
    }
    // Every entry is checked first, so one non-object entry fails the whole library as
    // invalid_work_library; an object without a usable work_id instead fails as invalid_response
    // below.
    for (const JsonValue &work : *works) {
        if (!work.isObject()) {
            throw ReaderApiException(std::nullopt, invalidWorkLibrary);
        }
    }
    QStringList ids;
    for (const JsonValue &work : *works) {
        QString id = requiredResponseText(work.toObject(), "work_id"_L1);
        // Duplicates are dropped in first-seen order: ids "a", "b", "a" give "a", "b".
        if (!ids.contains(id)) {
            ids.append(std::move(id));
        }
    }
    co_return ids;
}

/// Receives the digest of the streamed body once it is complete.
class PackageDigestSink {
public:
    void deliver(QByteArray digest) { _digest = std::move(digest); }

    /// The digest; a StateError before it has been delivered.
    const QByteArray &value() const
    {
        if (!_digest) {
            throw StateError(u"Digest is unavailable."_s);
        }
        return *_digest;
    }

private:
    std::optional<QByteArray> _digest;
};

/// The trimmed, non-blank value of a header as text, or nothing.
std::optional<QString> headerText(const HttpResponse &response, QByteArrayView name)
{
    // A value that is not valid UTF-8, or blank after trimming, reads the same as a missing
    // header.
    const std::optional<QByteArray> value = response.header(name);
    if (!value) {
        return std::nullopt;
    }
    try {
        QString text = trimText(decodeUtf8Strict(*value)).toString();
        if (!text.isEmpty()) {
            return text;
        }
    } catch (const FormatError &) {
    }
    return std::nullopt;
}

/// A decimal integer greater than 0 that fits 64 bits, or nothing.
std::optional<qint64> positiveInteger(const QString &text)
{
    // Only ASCII digits count; leading zeros are allowed, so "007" gives 7, and "0" or "" give
    // nothing.
    qint64 value = 0;
    for (const QChar unit : text) {
        if (unit < u'0' || unit > u'9') {
            return std::nullopt;
        }
        const int digit = unit.unicode() - u'0';
        // The test keeps value * 10 + digit within the maximum: at 922337203685477580, digit 7
        // fits (the result is the maximum) and digit 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (text.isEmpty() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

/// The identity headers of a package response, read and checked in their fixed order.
ReaderPackageDownloadResult announcedPackage(const HttpResponse &response)
{
    const auto malformed = [] { return ReaderApiException(std::nullopt, invalidPackageResponse); };
    // The first missing header ends the reading, so the order decides which one a failure is due
    // to.
    const auto required = [&](QByteArrayView name) {
        std::optional<QString> value = headerText(response, name);
        if (!value) {
            throw malformed();
        }
        return std::move(*value);
    };
    ReaderPackageDownloadResult announced;
    announced.workId = required("x-lunveris-work-id");
    announced.publicationId = required("x-lunveris-publication-id");
    announced.languageCode = required("x-lunveris-language-code");
    announced.packageVersion = required("x-lunveris-publication-version");
    // Lowercased before the hex check, so an uppercase digest in the header is accepted.
    announced.responseSha256 = required("x-lunveris-package-sha256").toLower();
    const std::optional<qint64> size = positiveInteger(required("x-lunveris-package-size"));
    const std::optional<qint64> schema = positiveInteger(required("x-lunveris-package-schema"));
    if (!isLowerHexSha256(announced.responseSha256) || !size || !schema) {
        throw malformed();
    }
    // Content-Length is optional, but when present it must equal the announced size.
    if (const std::optional<qint64> length = response.contentLength(); length && *length != *size) {
        throw malformed();
    }
    announced.expectedSize = *size;
    // The announced schema is compared with the request before it is dropped for the fixed one.
    announced.packageSchema = *schema > std::numeric_limits<int>::max() ? 0 : static_cast<int>(*schema);
    return announced;
}

QCoro::Task<ReaderPackageDownloadResult> downloadWith(std::shared_ptr<HttpClient> client,
                                                      std::shared_ptr<TimerFactory> timers, QUrl base,
                                                      std::chrono::milliseconds timeout, QString accessToken,
                                                      ReaderPackageDownloadRequest request)
{
    ReaderPackageDownloadCancellationToken token = request.token;
    if (token.isCancelled()) {
        throw ReaderPackageDownloadCancelled();
    }
    // Version and digest are trimmed, the digest lowercased; the ids are checked raw and the
    // language code is not checked before encoding.
    const QString version = trimText(request.version).toString();
    const QString sha256 = trimText(request.sha256).toString().toLower();
    if (!versionPattern().matches(version) || !isLowerHexSha256(sha256) || !isPlainSegment(request.workId) ||
        !isPlainSegment(request.publicationId)) {
        throw ReaderApiException(std::nullopt, invalidPackageIdentity);
    }

    QUrl url = resolve(base, u"reader/works/"_s + encodeUriComponent(request.workId) + u"/publications/"_s +
                                 encodeUriComponent(request.publicationId) + u"/package"_s);
    // The query is built by hand with form encoding so that a "+" in a value arrives as "%2B";
    // StrictMode keeps the percent escapes as written.
    url.setQuery(u"language_code="_s + encodeFormValue(request.languageCode) + u"&package_schema="_s +
                     QString::number(packageSchema) + u"&package_version="_s + encodeFormValue(version) +
                     u"&package_sha256="_s + encodeFormValue(sha256),
                 QUrl::StrictMode);
    // The log line holds the path and query only; the token travels in the Authorization header.
    qDebug().noquote() << u"Reader package request: GET "_s + url.path(QUrl::FullyEncoded) + u'?' +
                              url.query(QUrl::FullyEncoded);

    // With manual redirects a redirect answer is not 200 and so ends below as a ReaderApiException
    // with its status.
    HttpRequest httpRequest = HttpRequest::get(url, HttpRedirectPolicy::manual);
    httpRequest.addHeader(QByteArrayLiteral("Authorization"), bearer(accessToken));
    // No limit for the body phase; the body's reading is watched by HttpSlowBodyGuard instead.
    httpRequest.setTimeouts(HttpTimeouts{timeout, timeout, timeout, std::nullopt});

    std::optional<HttpResponse> response;
    try {
        QCoro::Task<HttpResponse> sending = client->send(std::move(httpRequest));
        response.emplace(co_await std::move(sending));
    } catch (const HttpError &) {
        throw ReaderApiException(std::nullopt, networkUnavailable);
    }
    // A cancellation during sending is seen here, before any status is looked at.
    if (token.isCancelled()) {
        response->abort();
        throw ReaderPackageDownloadCancelled();
    }
    if (response->status() != 200) {
        QByteArray body;
        try {
            QCoro::Task<QByteArray> reading = readErrorBody(*response);
            body = co_await std::move(reading);
        } catch (const HttpError &) {
            throw ReaderApiException(std::nullopt, networkUnavailable);
        }
        throw ReaderApiException(response->status(), detailOf(body));
    }

    ReaderPackageDownloadResult result;
    try {
        // Any failure while reading the headers aborts the response before the exception goes on.
        result = announcedPackage(*response);
    } catch (...) {
        response->abort();
        throw;
    }
    // Version and digest are compared in their trimmed forms, the ids and the language code
    // exactly as requested; any difference is a 409 with the conflict code.
    if (result.workId != request.workId || result.publicationId != request.publicationId ||
        result.languageCode != request.languageCode || result.packageVersion != version ||
        result.responseSha256 != sha256 || result.packageSchema != packageSchema) {
        response->abort();
        throw ReaderApiException(409, packageIdentityConflict);
    }
    result.packageSchema = packageSchema;

    AppendingFile file(request.file);
    Sha256Hasher hasher;
    PackageDigestSink digest;
    qint64 received = 0;
    // The first report is 0 of the announced size, before any chunk arrives.
    if (request.onProgress) {
        request.onProgress(0, result.expectedSize);
    }
    // The response lives in this frame until the remover has run below, whatever the outcome.
    HttpResponse *const body = &*response;
    // A cancellation from elsewhere aborts the body, so a readChunk that is waiting ends instead
    // of hanging.
    const ReaderPackageDownloadCancellationToken::Remover removeCallback =
        token.onCancel([body] { body->abort(); });
    try {
        if (token.isCancelled()) {
            throw ReaderPackageDownloadCancelled();
        }
        HttpSlowBodyGuard guard(*body, *timers);
        while (true) {
            QCoro::Task<std::optional<QByteArray>> reading = guard.readChunk();
            const std::optional<QByteArray> chunk = co_await std::move(reading);
            // No chunk means the body has ended; a cancellation also stops the loop and is thrown
            // after it.
            if (!chunk || token.isCancelled()) {
                break;
            }
            received += chunk->size();
            hasher.update(*chunk);
            file.append(*chunk);
            if (request.onProgress) {
                request.onProgress(received, result.expectedSize);
            }
            // Example: announced 100, chunks of 60 and 50 give 110, so the loop stops and
            // actualSize 110 differs from expectedSize.
            if (received > result.expectedSize) {
                // More than announced: the rest is not wanted, and the count now fails the size check.
                body->abort();
                break;
            }
        }
        if (token.isCancelled()) {
            throw ReaderPackageDownloadCancelled();
        }
        // The digest is delivered before the file is finished; if finishing throws, the handler
        // below runs and the digest is never read.
        digest.deliver(hasher.finish());
        file.finish();
    } catch (...) {
        // The callback is removed before the abort. A cancellation outranks any other failure, an
        // HttpError becomes network_unavailable, and every other exception passes on unchanged.
        file.close();
        removeCallback();
        body->abort();
        if (token.isCancelled()) {
            throw ReaderPackageDownloadCancelled();
        }
        try {
            throw;
        } catch (const HttpError &) {
            throw ReaderApiException(std::nullopt, networkUnavailable);
        }
    }
    // On success the callback is removed and the response released; the body has already ended or
    // been cut off.
    removeCallback();
    body->abort();

    // Getting here means the try completed, so the digest was delivered and value() does not
    // throw.
    result.actualSha256 = encodeLowerHex(digest.value());
    // The actual size may exceed the announced one, as in the example above.
    result.actualSize = received;
    co_return result;
}

} // namespace

QUrl HttpReaderAccountApi::defaultBaseUri()
{
    return baseUriFor(readerVendorEndpoint());
}

QUrl HttpReaderAccountApi::baseUriFor(const ReaderVendorEndpoint &endpoint)
{
    // The commerce API lives under "/api/commerce/" on the vendor endpoint.
    return readerVendorUrl(endpoint, u"/api/commerce/");
}

// A missing client or timer factory is replaced by a default one; the client is shared so that
// running coroutines keep it alive.
HttpReaderAccountApi::HttpReaderAccountApi(QUrl baseUri, std::unique_ptr<HttpClient> client,
                                           std::chrono::milliseconds timeout,
                                           std::shared_ptr<TimerFactory> timers)
    : _baseUri(std::move(baseUri))
    , _timeout(timeout)
    , _client(client ? std::shared_ptr<HttpClient>(std::move(client)) : std::make_shared<HttpClient>())
    , _timers(timers ? std::move(timers) : std::make_shared<QtTimerFactory>())
{
    // Only an absolute URI with scheme and host is accepted.
    if (!_baseUri.isValid() || _baseUri.scheme().isEmpty() || _baseUri.host().isEmpty()) {
        throw ArgumentError(u"baseUri"_s, u"An absolute API URI is required."_s);
    }
    const QString path = _baseUri.path(QUrl::FullyEncoded);
    // The trailing "/" makes resolve append paths under the base instead of replacing its last
    // segment.
    if (!path.endsWith(u'/')) {
        _baseUri.setPath(path + u'/', QUrl::StrictMode);
    }
}

HttpReaderAccountApi::~HttpReaderAccountApi()
{
    // Closes the client even though coroutines may still hold it through their shared pointers.
    _client->close();
}

QCoro::Task<ReaderLoginResult> HttpReaderAccountApi::login(QString email, QString password)
{
    // Each call resolves its URL when it is made, from the base fixed at construction.
    return loginWith(_client, resolve(_baseUri, u"auth/login"_s), _timeout, std::move(email),
                     std::move(password));
}

QCoro::Task<ReaderAccountProfile> HttpReaderAccountApi::currentAccount(QString accessToken)
{
    return currentAccountWith(_client, resolve(_baseUri, u"auth/me"_s), _timeout, std::move(accessToken));
}

QCoro::Task<void> HttpReaderAccountApi::logout(QString accessToken)
{
    return logoutWith(_client, resolve(_baseUri, u"auth/logout"_s), _timeout, std::move(accessToken));
}

QCoro::Task<QStringList> HttpReaderAccountApi::workLibrary(QString accessToken)
{
    return workLibraryWith(_client, resolve(_baseUri, u"work-library"_s), _timeout, std::move(accessToken));
}

QCoro::Task<ReaderPackageDownloadResult>
HttpReaderAccountApi::downloadPublicationPackage(QString accessToken, ReaderPackageDownloadRequest request)
{
    return downloadWith(_client, _timers, _baseUri, _timeout, std::move(accessToken), std::move(request));
}

void HttpReaderAccountApi::dispose()
{
    // Closes the client just as the destructor does.
    _client->close();
}

} // namespace lunveris
