/*
 * Serves the demo vendor's account and package endpoints. The constructor registers routes on a
 * DemoVendorServer; every handler shares one State, first pausing in waitIfHeld and then
 * dispatching to login, account, logout, library, package or download responses. Sessions map
 * bearer tokens to an e-mail and an optional expiry under State's QMutex. Once keepSessionsIn
 * names a file, they are loaded from it and rewritten after each issue or logout. Tests control
 * timing with holdNext, heldCount and releaseHeld, which park server threads on a condition
 * variable under a separate std::mutex.
 */
#include "demo_account_api.h"

#include "demo_catalog_route.h"
#include "demo_vendor_server.h"

#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

#include <array>
#include <condition_variable>
#include <mutex>
#include <variant>

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

/// The longest a request is held; a test that forgets to release must not block the server's stop.
constexpr std::chrono::seconds longestHold{30};

// Error body with a single detail member and the given status.
DemoResponse problem(int status, const QString &detail)
{
    return DemoResponse::withBody(status, writeJson(JsonObject{{u"detail"_s, detail}}));
}

DemoResponse json(const JsonObject &object)
{
    return DemoResponse::withBody(200, writeJson(object));
}

// Unpadded URL-safe base64, the form used for each dot-separated token segment.
QString base64Url(const QByteArray &bytes)
{
    return encodeBase64(bytes, Base64Variant::urlSafeUnpadded);
}

/// The form-decoded members of a raw query: "+" is a space, then percent-decoding.
QHash<QString, QString> queryMembers(const QByteArray &query)
{
    // A pair without '=' gives its key an empty value. A repeated key keeps its last value,
    // because QHash::insert replaces. An empty query yields one member with an empty key.
    QHash<QString, QString> members;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const auto decode = [](QByteArray text) {
            // Plus signs become spaces before percent-decoding, so a+b%2B decodes to "a b+" and an
            // encoded plus survives.
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        members.insert(decode(pair.left(equals < 0 ? pair.size() : equals)),
                       equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return members;
}

} // namespace

// Held through a shared_ptr by the API and by every route handler, so it stays alive while the
// server still holds routes.
struct DemoAccountApi::State {
    QList<DemoAccount> accounts;
    QList<DemoPackage> packages;
    // Newer package versions, served only when a request names their exact version.
    QList<DemoPackage> updatePackages;

    struct Session {
        QString email;
        std::optional<UtcInstant> expiry;
    };

    // Guards sessions, sessionsFile and holds. It is mutable so the const authenticate can lock
    // it.
    mutable QMutex mutex;
    QHash<QString, Session> sessions; // token -> session
    QString sessionsFile;             // where the sessions outlive the process, when set

    /// Writes the sessions to sessionsFile; called with mutex held after every change.
    void saveSessions() const
    {
        // Without a file, sessions live only in memory.
        if (sessionsFile.isEmpty()) {
            return;
        }
        // Maps each token to its e-mail and its expiry in microseconds, or null when the session
        // never expires.
        JsonObject saved;
        for (auto session = sessions.cbegin(); session != sessions.cend(); ++session) {
            saved.insert(session.key(),
                         JsonObject{{u"email"_s, session->email},
                                    {u"exp"_s, session->expiry ? JsonValue(session->expiry->microseconds())
                                                               : JsonValue()}});
        }
        // QSaveFile writes a temporary file and replaces the target only on commit, so a reader
        // never sees a half-written file. A failure only logs a warning and keeps the in-memory
        // sessions.
        QSaveFile file(sessionsFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(writeJson(saved)) < 0 || !file.commit()) {
            qWarning("The demo vendor cannot keep its sessions in %s", qPrintable(sessionsFile));
        }
    }

    /// Reads the sessions a previous run kept; a missing or unreadable file keeps none.
    void loadSessions()
    {
        QFile file(sessionsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        // Loaded sessions replace any existing entry with the same token.
        try {
            const JsonObject saved = parseJson(file.readAll()).toObject();
            for (const JsonMember &member : saved) {
                const JsonObject &session = member.value.toObject();
                const JsonValue *email = session.value(u"email");
                const JsonValue *expiry = session.value(u"exp");
                // An entry without a string email is skipped. A non-integer exp loads as no
                // expiry.
                if (email == nullptr || !email->isString()) {
                    continue;
                }
                sessions.insert(member.key,
                                Session{email->toString(),
                                        expiry && expiry->isInteger()
                                            ? std::optional(UtcInstant::fromMicroseconds(expiry->toInteger()))
                                            : std::nullopt});
            }
        } catch (const std::exception &) {
            // Any parse error drops every session, including ones present before the load.
            sessions.clear();
        }
    }
    // How many upcoming requests on each path must still be held.
    QHash<QByteArray, int> holds; // path -> requests still to hold

    // Separate from mutex so waiting threads block only on this lock.
    std::mutex holdMutex;
    std::condition_variable holdReleased;
    // Number of threads waiting right now, as read by heldCount.
    int held = 0;
    // Generation counter bumped by releaseHeld. A waiter compares it with the value it saw, so a
    // spurious wakeup does not end the wait.
    quint64 releases = 0;

    // Linear search that returns the first account with that e-mail.
    const DemoAccount *accountOf(const QString &email) const
    {
        for (const DemoAccount &account : accounts) {
            if (account.email == email) {
                return &account;
            }
        }
        return nullptr;
    }

    const DemoPackage *packageOf(const QString &publicationId) const
    {
        for (const DemoPackage &package : packages) {
            if (package.publicationId == publicationId) {
                return &package;
            }
        }
        return nullptr;
    }

    /// The package of publicationId that a request for version names: its newer one when that is the
    /// version asked for, else the current one.
    const DemoPackage *packageFor(const QString &publicationId, const QString &version) const
    {
        // A missing package_version query member is an empty string, which matches no update
        // package and falls through to the current one.
        for (const DemoPackage &package : updatePackages) {
            if (package.publicationId == publicationId && package.version == version) {
                return &package;
            }
        }
        return packageOf(publicationId);
    }

    QString issue(const QString &email, std::optional<UtcInstant> expiry)
    {
        JsonObject claims{{u"sub"_s, email}};
        if (expiry) {
            // The claim is in whole seconds: 1,700,000,000,500,000 microseconds becomes
            // 1,700,000,000.
            claims.insert(u"exp"_s, expiry->microseconds() / 1'000'000);
        }
        // Eight 32-bit values give 32 random bytes: the first 12 form jti and the remaining 20
        // form the signature segment.
        std::array<quint32, 8> random{};
        QRandomGenerator::system()->fillRange(random.data(), static_cast<qsizetype>(random.size()));
        claims.insert(u"jti"_s, base64Url(QByteArray(reinterpret_cast<const char *>(random.data()), 12)));
        // The signature is random: the server knows its tokens, and the reader never checks one.
        const QString token = base64Url(writeJson(JsonObject{{u"alg"_s, u"HS256"_s}, {u"typ"_s, u"JWT"_s}})) +
                              u'.' + base64Url(writeJson(claims)) + u'.' +
                              base64Url(QByteArray(reinterpret_cast<const char *>(random.data()) + 12, 20));
        // Locks only around the map change and the save.
        QMutexLocker lock(&mutex);
        sessions.insert(token, Session{email, expiry});
        saveSessions();
        return token;
    }

    /// Blocks the server thread while the test holds path.
    void waitIfHeld(const QByteArray &path)
    {
        // The hold is claimed under holdMutex, so a release between the claim and the wait is not lost.
        std::unique_lock lock(holdMutex);
        {
            QMutexLocker holdsLock(&mutex);
            auto found = holds.find(path);
            if (found == holds.end() || *found == 0) {
                return;
            }
            // Each held request uses up one count from holdNext.
            --*found;
        }
        const quint64 release = releases;
        ++held;
        // Resumes on a release or after longestHold, whichever comes first.
        holdReleased.wait_for(lock, longestHold, [&] { return releases != release; });
        --held;
    }

    /// The account of the request's bearer token, or the 401 that answers it.
    std::variant<const DemoAccount *, DemoResponse> authenticate(const DemoRequest &request) const
    {
        const std::optional<QByteArray> header = request.header("Authorization");
        // The scheme prefix is matched case-sensitively, and its seven characters are skipped to
        // get the token.
        if (!header || !header->startsWith("Bearer ")) {
            return problem(401, u"not_authenticated"_s);
        }
        const QString token = QString::fromUtf8(header->mid(7));
        std::optional<Session> session;
        {
            QMutexLocker lock(&mutex);
            if (auto found = sessions.constFind(token); found != sessions.cend()) {
                // The session is copied out, so the lock is not held during the expiry and account
                // checks.
                session = *found;
            }
        }
        if (!session) {
            return problem(401, u"invalid_token"_s);
        }
        // A token is expired from its expiry instant onward, not just after it.
        if (session->expiry && !(UtcInstant::now() < *session->expiry)) {
            return problem(401, u"token_expired"_s);
        }
        const DemoAccount *account = accountOf(session->email);
        // A session whose e-mail no longer matches an account is answered like an unknown token.
        if (account == nullptr) {
            return problem(401, u"invalid_token"_s);
        }
        if (account->closed) {
            return problem(423, u"account_closed"_s);
        }
        return account;
    }

    DemoResponse login(const DemoRequest &request)
    {
        QString email;
        QString password;
        try {
            const JsonValue body = parseJson(request.body);
            const JsonValue *emailValue = body.isObject() ? body.toObject().value(u"email") : nullptr;
            const JsonValue *passwordValue = body.isObject() ? body.toObject().value(u"password") : nullptr;
            if (emailValue == nullptr || !emailValue->isString() || passwordValue == nullptr ||
                !passwordValue->isString()) {
                // Malformed JSON, a non-object body, and missing or non-string fields all give
                // 422.
                return problem(422, u"invalid_request"_s);
            }
            email = emailValue->toString();
            password = passwordValue->toString();
        } catch (const FormatError &) {
            return problem(422, u"invalid_request"_s);
        }
        const DemoAccount *account = accountOf(email);
        // An unknown e-mail and a wrong password get the same answer. A closed account is reported
        // only after the password matches.
        if (account == nullptr || account->password != password) {
            return problem(401, u"invalid_credentials"_s);
        }
        if (account->closed) {
            return problem(423, u"account_closed"_s);
        }
        const QString token = issue(account->email, UtcInstant::now() + tokenLifetime);
        return json(JsonObject{{u"access_token"_s, token}, {u"token_type"_s, u"bearer"_s}});
    }

    DemoResponse currentAccount(const DemoRequest &request) const
    {
        const auto authenticated = authenticate(request);
        if (const auto *response = std::get_if<DemoResponse>(&authenticated)) {
            return *response;
        }
        const DemoAccount &account = *std::get<const DemoAccount *>(authenticated);
        return json(JsonObject{
            {u"user_email"_s, account.email},
            {u"first_name"_s, account.firstName ? JsonValue(*account.firstName) : JsonValue(nullptr)},
            {u"role"_s, account.role},
            {u"email_verified"_s, account.emailVerified},
        });
    }

    DemoResponse logout(const DemoRequest &request)
    {
        const auto authenticated = authenticate(request);
        if (const auto *response = std::get_if<DemoResponse>(&authenticated)) {
            return *response;
        }
        // The header is present here, because authenticate succeeded.
        const QString token = QString::fromUtf8(request.header("Authorization")->mid(7));
        QMutexLocker lock(&mutex);
        // Ends only this token's session; other tokens for the same account stay valid.
        sessions.remove(token);
        saveSessions();
        return json(JsonObject{{u"signed_out"_s, true}});
    }

    DemoResponse workLibrary(const DemoRequest &request) const
    {
        const auto authenticated = authenticate(request);
        if (const auto *response = std::get_if<DemoResponse>(&authenticated)) {
            return *response;
        }
        JsonArray works;
        // Works are listed in the account's entitlement order.
        for (const QString &workId : std::get<const DemoAccount *>(authenticated)->entitledWorkIds) {
            works.append(JsonObject{{u"work_id"_s, workId}});
        }
        return json(JsonObject{{u"works"_s, works}});
    }

    DemoResponse packageRequest(const DemoPackage &current, const DemoRequest &request) const
    {
        const auto authenticated = authenticate(request);
        if (const auto *response = std::get_if<DemoResponse>(&authenticated)) {
            return *response;
        }
        // Entitlement is checked against the work of the package this route serves.
        if (!std::get<const DemoAccount *>(authenticated)->entitledWorkIds.contains(current.workId)) {
            return problem(403, u"work_not_entitled"_s);
        }
        const QHash<QString, QString> query = queryMembers(request.query);
        // Never null: current came from packages, so packageOf finds a package with its id. Asking
        // for an unknown version falls back to the current package, whose version then differs,
        // giving 409.
        const DemoPackage &package = *packageFor(current.publicationId, query.value(u"package_version"_s));
        // All four members must match the chosen package exactly, and the schema must be the
        // literal 2.
        if (query.value(u"language_code"_s) != package.languageCode ||
            query.value(u"package_schema"_s) != u"2" ||
            query.value(u"package_version"_s) != package.version ||
            query.value(u"package_sha256"_s) != package.sha256) {
            return problem(409, u"package_version_unavailable"_s);
        }
        return responseFor(package);
    }

    // The archive as a zip body, plus headers that repeat the package's identity, hash, decimal
    // size and schema.
    static DemoResponse responseFor(const DemoPackage &package)
    {
        DemoResponse response =
            DemoResponse::withBody(200, package.archive, QByteArrayLiteral("application/zip"));
        response.headers.append({QByteArrayLiteral("x-lunveris-work-id"), package.workId.toUtf8()});
        response.headers.append(
            {QByteArrayLiteral("x-lunveris-publication-id"), package.publicationId.toUtf8()});
        response.headers.append(
            {QByteArrayLiteral("x-lunveris-language-code"), package.languageCode.toUtf8()});
        response.headers.append(
            {QByteArrayLiteral("x-lunveris-publication-version"), package.version.toUtf8()});
        response.headers.append({QByteArrayLiteral("x-lunveris-package-sha256"), package.sha256.toLatin1()});
        response.headers.append(
            {QByteArrayLiteral("x-lunveris-package-size"), QByteArray::number(package.archive.size())});
        response.headers.append({QByteArrayLiteral("x-lunveris-package-schema"), QByteArrayLiteral("2")});
        return response;
    }
};

DemoAccountApi::DemoAccountApi(DemoVendorServer &server, QList<DemoAccount> accounts,
                               QList<DemoPackage> packages, QList<DemoPackage> updatePackages)
    : _state(std::make_shared<State>())
{
    _state->accounts = std::move(accounts);
    _state->packages = std::move(packages);
    _state->updatePackages = std::move(updatePackages);
    // Each handler holds the state, which outlives the API object while the server keeps its routes.
    const auto serve = [&server, state = _state](const char *method, QByteArray path, auto respond) {
        server.route(QByteArray(method), path, [state, path, respond](const DemoRequest &request) {
            // A held request waits before it reads or changes any state.
            state->waitIfHeld(path);
            return respond(*state, request);
        });
    };
    serve("POST", loginPath, [](State &state, const DemoRequest &request) { return state.login(request); });
    serve("GET", currentAccountPath,
          [](State &state, const DemoRequest &request) { return state.currentAccount(request); });
    serve("POST", logoutPath, [](State &state, const DemoRequest &request) { return state.logout(request); });
    serve("GET", workLibraryPath,
          [](State &state, const DemoRequest &request) { return state.workLibrary(request); });
    for (const DemoPackage &package : _state->packages) {
        // With duplicate publication ids, every route for that id serves the first such package.
        // The pointer stays valid because the list is never changed after construction.
        const DemoPackage *served = _state->packageOf(package.publicationId);
        serve("GET", packagePath(package.workId, package.publicationId),
              [served](State &state, const DemoRequest &request) {
                  return state.packageRequest(*served, request);
              });
        // Download routes need no token and check no query.
        serve("GET", downloadPath(package.publicationId),
              [served](State &, const DemoRequest &) { return State::responseFor(*served); });
    }
    for (const DemoPackage &package : _state->updatePackages) {
        // Each update version gets its own download route, pointing at its element in
        // updatePackages.
        const DemoPackage *served = &package;
        serve("GET", downloadPath(package.publicationId, package.version),
              [served](State &, const DemoRequest &) { return State::responseFor(*served); });
    }
}

const QList<DemoAccount> &DemoAccountApi::accounts() const
{
    return _state->accounts;
}

const DemoAccount &DemoAccountApi::account(const QString &email) const
{
    const DemoAccount *found = _state->accountOf(email);
    if (found == nullptr) {
        // Unknown e-mails throw instead of returning null.
        throw StateError(u"No demo account has that e-mail address."_s);
    }
    return *found;
}

const QList<DemoPackage> &DemoAccountApi::packages() const
{
    return _state->packages;
}

const DemoPackage &DemoAccountApi::package(const QString &publicationId) const
{
    const DemoPackage *found = _state->packageOf(publicationId);
    if (found == nullptr) {
        throw StateError(u"No demo package has that publication id."_s);
    }
    return *found;
}

QByteArray DemoAccountApi::packagePath(const QString &workId, const QString &publicationId)
{
    // Percent-encoding keeps an id such as a/b in one path segment (a%2Fb).
    return "/api/commerce/reader/works/" + QUrl::toPercentEncoding(workId) + "/publications/" +
           QUrl::toPercentEncoding(publicationId) + "/package";
}

QByteArray DemoAccountApi::downloadPath(const QString &publicationId)
{
    return "/downloads/publications/" + QUrl::toPercentEncoding(publicationId) + ".lunverisbook";
}

QByteArray DemoAccountApi::downloadPath(const QString &publicationId, const QString &version)
{
    // For publication p1 and version 2 this is /downloads/publications/p1-2.lunverisbook.
    return "/downloads/publications/" + QUrl::toPercentEncoding(publicationId) + "-" +
           QUrl::toPercentEncoding(version) + ".lunverisbook";
}

const QList<DemoPackage> &DemoAccountApi::updatePackages() const
{
    return _state->updatePackages;
}

DemoResponse DemoAccountApi::packageResponse(const QString &publicationId) const
{
    return State::responseFor(package(publicationId));
}

void DemoAccountApi::listPackagesIn(DemoCatalogRoute &catalog) const
{
    for (const DemoPackage &package : _state->packages) {
        // Current packages are listed without a version, and update packages with theirs.
        catalog.setPackage(package.publicationId,
                           DemoCatalogPackage{QString::fromLatin1(downloadPath(package.publicationId)),
                                              package.sha256, package.archive.size()});
    }
    for (const DemoPackage &package : _state->updatePackages) {
        catalog.setPackage(
            package.publicationId,
            DemoCatalogPackage{QString::fromLatin1(downloadPath(package.publicationId, package.version)),
                               package.sha256, package.archive.size()},
            package.version);
    }
}

QString DemoAccountApi::issueToken(const QString &email, std::optional<UtcInstant> expiry)
{
    return _state->issue(email, expiry);
}

void DemoAccountApi::acceptToken(const QString &token, const QString &email)
{
    QMutexLocker lock(&_state->mutex);
    // Adds a never-expiring session without calling saveSessions, so the file sees it only after
    // the next issue or logout.
    _state->sessions.insert(token, State::Session{email, std::nullopt});
}

void DemoAccountApi::keepSessionsIn(const QString &file)
{
    QMutexLocker lock(&_state->mutex);
    // The file is set before loading, so later changes are saved back to the same file.
    _state->sessionsFile = file;
    _state->loadSessions();
}

bool DemoAccountApi::isTokenActive(const QString &token) const
{
    QMutexLocker lock(&_state->mutex);
    return _state->sessions.contains(token);
}

void DemoAccountApi::holdNext(QByteArray path, int count)
{
    QMutexLocker lock(&_state->mutex);
    // Counts add up: two calls with 1 hold the next two requests on that path.
    _state->holds[path] += count;
}

int DemoAccountApi::heldCount() const
{
    std::lock_guard lock(_state->holdMutex);
    return _state->held;
}

void DemoAccountApi::releaseHeld()
{
    {
        QMutexLocker lock(&_state->mutex);
        // Drops holds not yet claimed, so later requests pass straight through.
        _state->holds.clear();
    }
    {
        std::lock_guard lock(_state->holdMutex);
        // Bumped under holdMutex, so a waiter cannot miss it between its check and its wait.
        ++_state->releases;
    }
    // Wakes every waiter. Each sees releases changed and returns.
    _state->holdReleased.notify_all();
}

} // namespace lunveris::demo
