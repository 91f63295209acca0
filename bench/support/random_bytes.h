#pragma once

#include <QByteArray>

#include <random>

namespace lunveris::bench {

/// size bytes that do not compress, the same for the same generator state, so that runs compare.
QByteArray randomBytes(std::mt19937_64 &random, qsizetype size);

} // namespace lunveris::bench
