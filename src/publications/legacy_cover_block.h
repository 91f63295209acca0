#pragma once

#include <QStringView>

namespace lunveris {

/// The length of the legacy cover block at the start of a chapter text, or 0 when it has none.
///
/// Older packages open a chapter with a cover notice that readers must not show. The block is what
/// "^.*?Copyright ©.*?(?:\r?\n){2}" matches with ECMAScript semantics, case-sensitive, with "." also
/// matching line breaks and "^" anchored at the start of the text only: everything up to the first
/// "Copyright ©" and on to the end of the first pair of line breaks after it. Matched by hand because
/// chapter texts may hold lone surrogates, which the platform's regular expressions never match.
qsizetype legacyCoverBlockLength(QStringView text);

} // namespace lunveris
