// Every input ends in a release manifest or a FormatError, never a crash or another exception; a
// manifest that parses names an installer on the vendor host, and comparing its version with any
// installed one never throws.

#include "platform/errors.h"
#include "platform/text.h"
#include "updates/reader_release_manifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace lunveris;
    const QString host = QStringLiteral("downloads.lunveris.invalid");
    // The update client decodes the body strictly; what it refuses never reaches the parser.
    QString text;
    try {
        text = decodeUtf8Strict(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const FormatError &) {
        return 0;
    }
    try {
        const ReaderReleaseManifest manifest = ReaderReleaseManifest::parse(text, host);
        if (manifest.url().host() != host || manifest.url().scheme() != QLatin1StringView("https")) {
            std::fprintf(stderr, "The installer address leaves the vendor host.\n");
            std::abort();
        }
        manifest.isNewerThan();
        manifest.isNewerThan(u"1.2.x", u"7");
    } catch (const FormatError &) {
    } catch (const std::exception &error) {
        std::fprintf(stderr, "A failure other than a FormatError: %s\n", error.what());
        std::abort();
    }
    return 0;
}
