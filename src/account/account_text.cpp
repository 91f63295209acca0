#include "account/account_text.h"

#include "platform/text.h"

namespace lunveris {

QString trimAccountText(QStringView text)
{
    // Every such character lies in the Basic Multilingual Plane, so code units suffice.
    const auto trimmable = [](QChar unit) {
        return unit.unicode() == 0xFEFF || isUnicodeWhiteSpace(unit.unicode());
    };
    while (!text.isEmpty() && trimmable(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && trimmable(text.back())) {
        text.chop(1);
    }
    return text.toString();
}

} // namespace lunveris
