// Every input ends in a catalog or a FormatError, never a crash or another exception; a catalog that
// validates keeps the rules its readers rely on: publication ids unique, each publication under the
// work it names, and every lookup finding what the catalog lists.

#include "platform/errors.h"
#include "publications/publication_catalog.h"
#include "publications/publication_catalog_validator.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *rule)
{
    std::fprintf(stderr, "A validated catalog breaks a rule: %s\n", rule);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace lunveris;
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<PublicationCatalog> catalog;
    try {
        catalog.emplace(PublicationCatalogValidator().validate(text));
    } catch (const FormatError &) {
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "A failure other than a FormatError: %s\n", error.what());
        std::abort();
    }
    QSet<QString> publicationIds;
    for (const WorkModel &work : catalog->works()) {
        if (!catalog->workForId(work.workId)) {
            broken("workForId misses a listed work");
        }
        for (const PublicationModel &publication : work.publications) {
            if (publication.workId != work.workId) {
                broken("a publication names another work");
            }
            if (publicationIds.contains(publication.publicationId)) {
                broken("a publication id twice");
            }
            publicationIds.insert(publication.publicationId);
            if (!catalog->workForPublicationId(publication.publicationId) ||
                !work.publicationForLanguage(publication.languageCode)) {
                broken("a lookup misses a listed publication");
            }
        }
    }
    return 0;
}
