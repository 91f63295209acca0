#pragma once

#include "platform/json_value.h"
#include "publications/publication.h"
#include "ui/page_navigator.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace lunveris {

class OverlayHost;
class ReaderLocalizations;

namespace test {

/// A window with a page navigator and an overlay host below the shipped translations, whose first page
/// stands for the library home.
class ReaderScreenTestWindow {
public:
    explicit ReaderScreenTestWindow(const QString &languageCode = QStringLiteral("en"));
    ~ReaderScreenTestWindow();

    /// Pushes page and shows the window at size, letting the first frames pass.
    void open(std::unique_ptr<QWidget> page, QSize size = QSize(1000, 800));
    QWidget &window() { return _window; }
    PageNavigator *navigator() const { return _navigator; }
    OverlayHost *overlayHost() const { return _overlayHost; }
    QWidget *home() const { return _home; }
    QString text(QStringView identifier, const QList<std::pair<QString, QString>> &values = {}) const;
    template <typename T> T *find(const QString &name) const { return _window.findChild<T *>(name); }

private:
    QWidget _window;
    PageNavigator *_navigator;
    QWidget *_home;
    ReaderLocalizations *_localizations;
    OverlayHost *_overlayHost;
};

/// Lets posted events, frames and short timers pass.
void settle(int milliseconds = 30);

/// A publication in "en" whose chapters have a heading block and paragraph blocks; chapter i (1-based)
/// is "ch-i" with order i and paragraphs paragraphs of about 400 code units each. A figure of 240 x 120
/// points stands before the second paragraph of the first chapter; its file, longFigureFile below
/// packageFolder, is not made (by default the folder is the system's temporary folder, where it does not
/// exist).
Publication longPublication(int chapters, int paragraphs, const QString &bookId = QStringLiteral("long-book"),
                            const QString &packageFolder = QString());

/// The path of the figure file of longPublication, relative to its package folder.
QString longFigureFile();

} // namespace test
} // namespace lunveris
