#pragma once

#include <QString>

#include <ostream>

/// Lets GoogleTest show a QString as its UTF-8 text instead of its raw UTF-16 units. Found by
/// argument-dependent lookup, so it lives in QString's (the global) namespace.
inline void PrintTo(const QString &text, std::ostream *stream)
{
    *stream << '"' << text.toStdString() << '"';
}
