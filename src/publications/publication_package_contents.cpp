/*
 * Holds a package's entries by name, each with its content and lowercase hex SHA-256, plus the
 * names in the order added. append hashes one entry on the calling thread. ofEntries splits the
 * list into runs of similar byte size, hashes each run on a worker, and reuses digests from a
 * known set when bytes match. It then builds the contents in input order.
 */
#include "publications/publication_package_contents.h"

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/sha256_hasher.h"
#include "platform/worker.h"

#include <QThread>

#include <algorithm>
#include <vector>

namespace lunveris {

namespace {

/// The least a worker hashes: below it, handing the work over costs more than it saves.
constexpr qint64 bytesPerWorker = qint64(2) << 20;

} // namespace

// The name is checked before hashing, so a rejected duplicate costs no digest.
bool PublicationPackageContents::append(QString name, QByteArray content)
{
    if (_entries.contains(name)) {
        return false;
    }
    QString digest = encodeLowerHex(sha256(content));
    _entries.insert(name, Entry{std::move(content), std::move(digest)});
    _names.append(std::move(name));
    return true;
}

QCoro::Task<PublicationPackageContents>
PublicationPackageContents::ofEntries(QList<std::pair<QString, QByteArray>> entries,
                                      std::shared_ptr<const PublicationPackageContents> known)
{
    qint64 total = 0;
    for (const auto &entry : entries) {
        total += entry.second.size();
    }
    // Example: 5 MiB in total gives 5 / 2 = 2 workers, and 1 MiB gives 0, raised to 1. The count
    // never exceeds idealThreadCount.
    const qint64 workers = std::clamp<qint64>(total / bytesPerWorker, 1, QThread::idealThreadCount());
    // Consecutive runs of entries of about equal size, one per worker; the workers read the contents
    // through shared copies, and known through its const lookups, which nothing changes meanwhile.
    std::vector<QCoro::Task<QStringList>> hashing;
    qsizetype first = 0;
    qint64 assigned = 0;
    for (qint64 worker = 1; worker <= workers; ++worker) {
        qsizetype end = first;
        // A worker takes entries until its share of the bytes is reached, and the last worker
        // takes all the rest. For sizes 3, 3 and 4 with 2 workers, the first share is 5: worker 1
        // takes 3 (3 < 5) and then the second 3 (now 6), so worker 2 takes the 4. A run may be
        // empty.
        while (end < entries.size() && (worker == workers || assigned < total * worker / workers)) {
            assigned += entries.at(end).second.size();
            ++end;
        }
        QList<std::pair<QString, QByteArray>> run = entries.sliced(first, end - first);
        hashing.push_back(onWorker([run = std::move(run), known] {
            QStringList digests;
            digests.reserve(run.size());
            for (const auto &[name, content] : run) {
                // Equal bytes have the digest taken of them before.
                const QByteArray *before = known ? known->content(name) : nullptr;
                digests.append(before != nullptr && *before == content ? *known->sha256Hex(name)
                                                                       : encodeLowerHex(sha256(content)));
            }
            return digests;
        }));
        first = end;
    }
    QStringList digests;
    digests.reserve(entries.size());
    // Runs are awaited in the order they were started, so digests[index] belongs to
    // entries[index].
    for (QCoro::Task<QStringList> &task : hashing) {
        const QStringList part = co_await std::move(task);
        digests.append(part);
    }

    PublicationPackageContents contents;
    contents._names.reserve(entries.size());
    contents._entries.reserve(entries.size());
    // Duplicate names are found only here, after every entry has been hashed.
    for (qsizetype index = 0; index < entries.size(); ++index) {
        QString &name = entries[index].first;
        if (contents._entries.contains(name)) {
            throw StateError(QStringLiteral("Package entries must have distinct names."));
        }
        contents._entries.insert(name, Entry{std::move(entries[index].second), std::move(digests[index])});
        contents._names.append(std::move(name));
    }
    co_return contents;
}

const QByteArray *PublicationPackageContents::content(const QString &name) const
{
    const auto found = _entries.constFind(name);
    // The pointer refers into the hash and lasts only until the contents change or are destroyed.
    return found == _entries.constEnd() ? nullptr : &found->content;
}

const QString *PublicationPackageContents::sha256Hex(const QString &name) const
{
    const auto found = _entries.constFind(name);
    return found == _entries.constEnd() ? nullptr : &found->sha256Hex;
}

} // namespace lunveris
