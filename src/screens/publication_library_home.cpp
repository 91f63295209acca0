#include "screens/publication_library_home.h"

#include "screens/publication_library_placeholder_home.h"

namespace lunveris {

PublicationLibraryHomeFactory defaultPublicationLibraryHome()
{
    return [](const PublicationLibraryHomeContext &context) -> std::unique_ptr<PublicationLibraryHome> {
        return std::make_unique<PublicationLibraryPlaceholderHome>(context);
    };
}

} // namespace lunveris
