// Every input, read as a publication.json (with or without a content identity) in an empty package
// folder, ends in publications, a FormatError or, for a figure file that is not there, an IoError:
// never a crash or another exception.

#include "platform/errors.h"
#include "platform/file_system.h"
#include "publications/publication_loader.h"

#include <QCoreApplication>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Qt::StringLiterals;

struct Fixture {
    ~Fixture() { lunveris::removeTreeInsideRoot(QDir::tempPath(), folder); }

    QString folder = lunveris::createPrivateTemporaryDirectory(QString(), u"lunveris-fuzz-publication-"_s);
};

Fixture *fixture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    static Fixture instance;
    fixture = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace lunveris;
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QList<Publication> publications = PublicationLoader::loadDocument(text, fixture->folder);
        if (publications.isEmpty()) {
            std::fprintf(stderr, "A document loaded without publications.\n");
            std::abort();
        }
    } catch (const FormatError &) {
    } catch (const IoError &) {
    } catch (const std::exception &error) {
        std::fprintf(stderr, "A failure other than a FormatError or IoError: %s\n", error.what());
        std::abort();
    }
    return 0;
}
