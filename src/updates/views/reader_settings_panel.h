#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lunveris {

class PlainTextLabel;
class ReaderRuntimePolicyScope;
class ReaderUpdateCard;

/// The settings panel's content, a scrollable column: the title "reader.settings" and the update card
/// for the installed build, with the update client and the offered release of the runtime policy's
/// scope; without a scope the card makes its own client and knows no release. When the policy's
/// decision changes, a card that has not been used yet is made anew for it; one that has keeps its
/// state, an installation above all. Element key "lunveris-reader-settings-panel".
class ReaderSettingsPanel final : public QWidget {
    Q_OBJECT

public:
    /// scope may be nullptr.
    explicit ReaderSettingsPanel(ReaderRuntimePolicyScope *scope, QWidget *parent = nullptr);

    ReaderUpdateCard *updateCard() const { return _card; }

private:
    void rebuild();
    void retranslate();

    QPointer<ReaderRuntimePolicyScope> _scope;
    QVBoxLayout *_column = nullptr;
    PlainTextLabel *_title = nullptr;
    ReaderUpdateCard *_card = nullptr;
};

/// Opens the settings panel for control and completes when it closes: from a window width of 600 (or
/// one not known yet) a popup anchored below the control at its end edge, at most 372 by 420; in a
/// narrower window a bottom sheet of 54 % of the height. control must lie in a window with an overlay
/// host (StateError otherwise).
QCoro::Task<void> openReaderSettingsPanel(QWidget *control);

} // namespace lunveris
