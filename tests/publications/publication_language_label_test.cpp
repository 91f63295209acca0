/*
 * Tests publicationLanguageLabel against localizations built from a small translation artifact
 * with "fr" as the chosen language. A code with an approved translation is named in French, with
 * the code in parentheses unless the third argument is false. A code with no translation falls
 * back to the code itself, so "tlh" becomes "tlh (tlh)".
 */
#include "publications/publication_language_label.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/json_reader.h"
#include "publications/publication.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Coroutine callback passed to ReaderLocalizations; it completes at once and ignores its argument.
QCoro::Task<void> nothingToDo(QString)
{
    co_return;
}

class PublicationLanguageLabelTest : public ::testing::Test {
protected:
    // Only reader.interface_language.de is translated, with approved English and French values, so
    // "de" gets a name and "tlh" does not.
    PublicationLanguageLabelTest()
        : _localizations(CentralTranslationProvider::fromArtifact(parseJson(R"({
              "schema_version": 1,
              "resources": {
                "en": {"reader.interface_language.de": {"status": "approved", "value": "German"}},
                "fr": {"reader.interface_language.de": {"status": "approved", "value": "Allemand"}}
              }
            })")
                                                                      .toObject()),
                         u"fr"_s, u"system"_s, nothingToDo)
    {
    }

    ReaderLocalizations _localizations;
};

TEST_F(PublicationLanguageLabelTest, NamesTheLanguageInTheInterfaceLanguage)
{
    EXPECT_EQ(publicationLanguageLabel(&_localizations, PublicationLanguage{u"de"_s}), u"Allemand (de)"_s);
    EXPECT_EQ(publicationLanguageLabel(&_localizations, PublicationLanguage{u"de"_s}, false), u"Allemand"_s);
}

TEST_F(PublicationLanguageLabelTest, UsesTheCodeWhereNothingTranslatesIt)
{
    EXPECT_EQ(publicationLanguageLabel(&_localizations, PublicationLanguage{u"tlh"_s}), u"tlh (tlh)"_s);
    EXPECT_EQ(publicationLanguageLabel(&_localizations, PublicationLanguage{u"tlh"_s}, false), u"tlh"_s);
}

} // namespace
} // namespace lunveris
