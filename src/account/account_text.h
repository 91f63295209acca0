#pragma once

#include <QString>
#include <QStringView>

namespace lunveris {

/// text without the Unicode White_Space and U+FEFF at both ends, the trimming by which the account's
/// texts (tokens, ids, headers, profile fields) are judged non-empty and then taken.
QString trimAccountText(QStringView text);

} // namespace lunveris
