#pragma once

#include <QCoroTask>

class QWidget;

namespace lunveris {

/// Lets the user choose the interface language ("system" or one of the 34 languages) and applies the
/// choice through the nearest ReaderLocalizations.
///
/// In a window 600 or more wide the choices are a menu anchored at control, below it at its end side;
/// in a narrower one a bottom sheet. Either holds the title "reader.interface_language" and one option
/// per preference, in order, keyed "lunveris-interface-language-" followed by the preference, the
/// active one selected; the list itself is keyed "lunveris-interface-language-popup". A chosen option
/// (the selected one too) is handed to ReaderLocalizations::selectLocale once the picker has closed,
/// if control still exists; dismissing it changes nothing. The task completes when that is done and
/// fails when storing the choice fails. control must lie in a window with an overlay host, below a
/// ReaderLocalizations.
QCoro::Task<void> openInterfaceLanguageSelector(QWidget *control);

} // namespace lunveris
