#pragma once

#include "support/forwarding_file_operations.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

namespace lunveris::test {

/// The real file operations, except that each read inside a root (made on the worker) waits until the
/// test lets one through, so that a test decides when a worker read ends. Reads are counted.
class HeldFileOperations final : public ForwardingFileOperations {
public:
    ~HeldFileOperations() override
    {
        // A test that stopped early must not leave a read waiting for ever.
        release(1000);
        QThreadPool::globalInstance()->waitForDone();
    }

    QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) override
    {
        ++reads;
        _entered.release();
        _proceed.acquire();
        return real().readFileInsideRoot(root, path, maxBytes);
    }

    /// Whether a read has begun (and waits) that was not yet counted by this call; takes it.
    bool takeEntered() { return _entered.tryAcquire(); }
    /// Lets count reads through, those waiting first.
    void release(int count = 1) { _proceed.release(count); }

    std::atomic<int> reads = 0;

private:
    QSemaphore _entered;
    QSemaphore _proceed;
};

} // namespace lunveris::test
