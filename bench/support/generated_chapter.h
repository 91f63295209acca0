#pragma once

#include "publications/publication.h"

#include <QString>

namespace lunveris::bench {

/// About characters UTF-16 code units of English-like sentences in lines, the same in every run.
QString generatedChapterText(qsizetype characters);

/// A publication "bench.book" in "en" whose one chapter "ch-1" is text, without blocks or figures.
Publication generatedChapterPublication(const QString &text);

} // namespace lunveris::bench
