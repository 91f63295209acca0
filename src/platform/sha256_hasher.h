#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace lunveris {

/// The SHA-256 digest (32 bytes) of bytes.
QByteArray sha256(QByteArrayView bytes);

/// SHA-256 over data that arrives in parts, such as a download or a large file.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher &&) noexcept;
    Sha256Hasher &operator=(Sha256Hasher &&) noexcept;
    Sha256Hasher(const Sha256Hasher &) = delete;
    Sha256Hasher &operator=(const Sha256Hasher &) = delete;

    /// Adds the next part; a StateError after finish().
    void update(QByteArrayView bytes);

    /// The digest (32 bytes) of everything added; the hasher takes no more data afterwards, and a second
    /// call is a StateError.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace lunveris
