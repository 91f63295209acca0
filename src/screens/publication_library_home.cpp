#include "screens/publication_library_home.h"

#include "screens/publication_library_screen.h"

namespace lunveris {

PublicationLibraryHomeFactory defaultPublicationLibraryHome()
{
    return [](const PublicationLibraryHomeContext &context) -> std::unique_ptr<PublicationLibraryHome> {
        // Publications cannot be opened yet: the continue buttons stay disabled.
        return std::make_unique<PublicationLibraryScreen>(context);
    };
}

} // namespace lunveris
