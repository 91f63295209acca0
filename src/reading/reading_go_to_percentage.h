#pragma once

#include <QStringView>

namespace lunveris {

/// What the percentage field of the go-to dialog asks for.
struct ReadingGoToPercentage {
    enum class Kind {
        none,       ///< no percentage: an empty field, or text that is not a number (the chapter's start)
        percentage, ///< a number within 0..100
        outOfRange, ///< a number outside 0..100, or too large to be finite: the dialog stays open
    };

    Kind kind = Kind::none;
    /// The percentage; 0 unless kind is percentage.
    double value = 0;

    /// Reads the field's text, trimmed, as an optional sign, ASCII digits with an optional fraction
    /// (".5" and "5." included) and an optional exponent. Words such as "inf" and "nan", which a
    /// general number conversion would take, are no number here.
    static ReadingGoToPercentage parse(QStringView text);

    friend bool operator==(const ReadingGoToPercentage &, const ReadingGoToPercentage &) = default;
};

} // namespace lunveris
