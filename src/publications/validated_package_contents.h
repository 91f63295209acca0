#pragma once

#include "publications/validated_publication_package.h"

#include <memory>

namespace lunveris {

class PublicationPackageContents;

/// A validated package with the entries its validation read and checked, so that installing it writes
/// them as they are instead of reading, unpacking and checking the package file again.
struct ValidatedPackageContents {
    ValidatedPublicationPackage package;
    /// Never null.
    std::shared_ptr<const PublicationPackageContents> contents;
};

} // namespace lunveris
