#pragma once

#include <QWidget>

namespace lunveris {

class CircularProgressIndicator;

/// The bare page the window shows until the translations and the stored interface language are
/// loaded: a centred circular progress indicator and nothing to read, since no text can be looked up
/// yet. It stays for the rest of the run when the translations cannot be loaded.
class ReaderProgressPage : public QWidget {
    Q_OBJECT

public:
    explicit ReaderProgressPage(QWidget *parent = nullptr);

    CircularProgressIndicator *indicator() const { return _indicator; }

private:
    CircularProgressIndicator *_indicator;
};

} // namespace lunveris
