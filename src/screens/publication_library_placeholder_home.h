#pragma once

#include "screens/publication_library_home.h"

#include <QPointer>

namespace lunveris {

class LunverisAppShell;
class ReaderAccountControl;

/// A library home that shows only the app shell with the account control, whose synchronise item runs
/// the loader's synchronisation; it stands in until the library's own home screen is there.
class PublicationLibraryPlaceholderHome final : public PublicationLibraryHome {
    Q_OBJECT

public:
    explicit PublicationLibraryPlaceholderHome(const PublicationLibraryHomeContext &context,
                                               QWidget *parent = nullptr);
    ~PublicationLibraryPlaceholderHome() override;

    void setLibraryState(const PublicationLibraryState &state) override;

    /// The latest state handed over.
    const PublicationLibraryState &libraryState() const { return _state; }
    LunverisAppShell *shell() const { return _shell; }

private:
    PublicationLibraryState _state;
    LunverisAppShell *_shell = nullptr;
    QPointer<ReaderAccountControl> _accountControl;
};

} // namespace lunveris
