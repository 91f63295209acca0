/*
 * Tests that the download exception keeps its message and its code, returns the bare message from
 * what(), and prefixes its class name in toString.
 */
#include "publications/publication_package_download_exception.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

TEST(PublicationPackageDownloadExceptionTest, CarriesItsMessageAndCodeAndNamesItselfInItsTextForm)
{
    const PublicationPackageDownloadException error(
        QStringLiteral("Downloaded publication size does not match the catalog."),
        QStringLiteral("package_size_mismatch"));

    EXPECT_EQ(error.message(), "Downloaded publication size does not match the catalog.");
    EXPECT_EQ(error.code(), "package_size_mismatch");
    EXPECT_EQ(error.toString(),
              "PublicationPackageDownloadException: Downloaded publication size does not match the catalog.");
    EXPECT_STREQ(error.what(), "Downloaded publication size does not match the catalog.");
}

} // namespace
} // namespace lunveris
