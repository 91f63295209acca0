#include "demo_works.h"

#include "demo_long_work.h"

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

DemoChapter chapter(const char *chapterId, const char *title, const char *text)
{
    return DemoChapter{QString::fromUtf8(chapterId), QString::fromUtf8(title), QString::fromUtf8(text)};
}

DemoEdition edition(const char *workId, const char *languageCode, const char *title, const char *version,
                    const char *previousVersion, QList<DemoChapter> chapters,
                    PublicationStatus status = PublicationStatus::available)
{
    DemoEdition result;
    result.publicationId = QString::fromUtf8(workId) + QLatin1Char('.') + QString::fromUtf8(languageCode);
    result.languageCode = QString::fromUtf8(languageCode);
    result.title = QString::fromUtf8(title);
    result.version = QString::fromUtf8(version);
    result.previousVersion = QString::fromUtf8(previousVersion);
    result.status = status;
    result.chapters = std::move(chapters);
    return result;
}

/// The edition with a later version of its own.
DemoEdition updated(DemoEdition current, const char *version, QList<DemoChapter> chapters,
                    QList<DemoRetirement> retirements = {})
{
    current.update =
        DemoEditionUpdate{QString::fromUtf8(version), std::move(chapters), std::move(retirements)};
    return current;
}

DemoChapter keyed(DemoChapter chapter, QStringList identityKeys)
{
    chapter.identityKeys = std::move(identityKeys);
    return chapter;
}

DemoRetirement retired(const char *chapterId, const char *key, const char *kind, QStringList successorKeys)
{
    return DemoRetirement{QString::fromUtf8(chapterId), QString::fromUtf8(key), QString::fromUtf8(kind),
                          std::move(successorKeys)};
}

QList<DemoWork> makeDemoWorks()
{
    // The versions are chosen so that comparing them as numbers and as text disagree: "1.10" is newer
    // than "1.9".
    DemoWork lanternKeeper{
        QStringLiteral("lantern-keeper"),
        QStringLiteral("The Lantern Keeper"),
        QStringLiteral("en"),
        {QStringLiteral("the-lantern-keeper")},
        {
            // The newer English version changes the content identity of its text: the first passage is
            // split in two, the last two of the first chapter are merged, the storm's opening is retired
            // behind an alias and its ending rewritten; the fishermen's passage stays as it was.
            updated(
                edition(
                    "lantern-keeper", "en", "The Lantern Keeper", "1.10", "1.9",
                    {chapter(
                         "ch-1", "The Harbour",
                         "Every evening Mara climbed the stone stairs above the harbour and lit the seven "
                         "lanterns, one for each pier.\n\nThe fishermen said they could find their way "
                         "home by her light even in the thickest fog.\n\nHer brother mended the nets on "
                         "the quay.\n\nHer mother sold the morning catch at the market."),
                     chapter("ch-2", "The Storm",
                             "One autumn night the wind blew out every flame at once.\n\nMara lit them again "
                             "with her hands cupped around the match, and by morning all the boats were safe "
                             "in the harbour.")}),
                "1.11",
                {keyed(
                     chapter("ch-1", "The Harbour",
                             "Every evening Mara climbed the stone stairs above the harbour.\n\nThen she lit "
                             "the seven lanterns, one for each pier.\n\nThe fishermen said they could find "
                             "their way home by her light even in the thickest fog.\n\nHer brother mended "
                             "the nets on the quay while her mother sold the morning catch at the market."),
                     {u"0a"_s, u"0b"_s, u"1"_s, u"2-3"_s}),
                 keyed(chapter("ch-2", "The Storm",
                               "One autumn night the wind blew out every flame at once.\n\nMara lit them "
                               "again, sheltering each match inside her coat, and by morning every boat was "
                               "moored safe in the harbour."),
                       {u"storm"_s, u"1b"_s})},
                {retired("ch-1", "0", "split_into", {u"0a"_s, u"0b"_s}),
                 retired("ch-1", "2", "merged_into", {u"2-3"_s}),
                 retired("ch-1", "3", "merged_into", {u"2-3"_s}), retired("ch-2", "0", "alias", {u"storm"_s}),
                 retired("ch-2", "1", "semantic_rewrite", {u"1b"_s})}),
            edition(
                "lantern-keeper", "de", "Die Laternenwärterin", "1.10", "1.9",
                {chapter("ch-1", "Der Hafen",
                         "Jeden Abend stieg Mara die steinerne Treppe über dem Hafen hinauf und "
                         "entzündete die sieben Laternen, eine für jeden Steg.\n\nDie Fischer sagten, sie "
                         "fänden bei ihrem Licht selbst im dichtesten Nebel nach Hause.\n\nIhr Bruder "
                         "flickte die "
                         "Netze am Kai.\n\nIhre Mutter verkaufte den Morgenfang auf dem Markt."),
                 chapter("ch-2", "Der Sturm",
                         "In einer Herbstnacht blies der Wind alle Flammen zugleich aus.\n\nMara zündete "
                         "sie wieder an, die Hände schützend um das Streichholz gelegt, und am Morgen "
                         "lagen alle Boote sicher im Hafen.")}),
            edition(
                "lantern-keeper", "fr", "La Gardienne des lanternes", "1.10", "1.9",
                {chapter("ch-1", "Le port",
                         "Chaque soir, Mara montait l’escalier de pierre au-dessus du port et allumait "
                         "les sept lanternes, une pour chaque jetée.\n\nLes pêcheurs disaient qu’ils "
                         "retrouvaient le chemin de la maison grâce à sa lumière, même dans le brouillard "
                         "le plus épais.\n\nSon frère réparait les filets sur le quai.\n\nSa mère vendait la "
                         "pêche "
                         "du matin au marché."),
                 chapter("ch-2", "La tempête",
                         "Une nuit d’automne, le vent éteignit toutes les flammes d’un coup.\n\nMara les "
                         "ralluma, les mains en coupe autour de l’allumette, et au matin tous les bateaux "
                         "étaient à l’abri dans le port.")}),
        },
    };
    DemoWork saltRoad{
        QStringLiteral("salt-road"),
        QStringLiteral("The Salt Road"),
        QStringLiteral("en"),
        {},
        {
            edition("salt-road", "en", "The Salt Road", "2.0", "1.4",
                    {chapter("ch-1", "The Caravan",
                             "The caravan left the coast before dawn, forty camels loaded with blocks of "
                             "white salt.\n\nOld Idris walked at the front and read the dunes the way other "
                             "men read letters."),
                     chapter("ch-2", "The Well",
                             "On the ninth day they reached the well that Idris remembered from his "
                             "youth.\n\nIt was still there, deep and cold, and the travellers drank until "
                             "they laughed.")}),
            edition("salt-road", "es", "El camino de la sal", "2.0", "1.4",
                    {chapter("ch-1", "La caravana",
                             "La caravana dejó la costa antes del amanecer, cuarenta camellos cargados con "
                             "bloques de sal blanca.\n\nEl viejo Idris caminaba al frente y leía las dunas "
                             "como otros hombres leen cartas."),
                     chapter("ch-2", "El pozo",
                             "Al noveno día llegaron al pozo que Idris recordaba de su juventud.\n\nSeguía "
                             "allí, hondo y frío, y los viajeros bebieron hasta reír.")}),
        },
    };
    DemoWork winterOrchard{
        QStringLiteral("winter-orchard"),
        QStringLiteral("The Winter Orchard"),
        QStringLiteral("en"),
        {},
        {
            edition("winter-orchard", "en", "The Winter Orchard", "1.2", "1.1",
                    {chapter("ch-1", "Frost",
                             "In the orchard behind the school the apple trees stood bare under the first "
                             "frost.\n\nLena counted them every morning on her way to class: twelve trees, "
                             "twelve shadows on the white grass."),
                     chapter("ch-2", "Blossom",
                             "In spring the trees flowered all on the same day.\n\nLena stopped counting and "
                             "simply stood among them, listening to the bees.")}),
            // Right to left.
            edition("winter-orchard", "ar", "بستان الشتاء", "1.2", "1.1",
                    {chapter("ch-1", "الصقيع",
                             "في البستان خلف المدرسة وقفت أشجار التفاح عارية تحت الصقيع الأول.\n\nكانت لينا "
                             "تعدّها كل صباح في طريقها إلى الصف: اثنتا عشرة شجرة، واثنا عشر ظلًا على العشب "
                             "الأبيض."),
                     chapter("ch-2", "الأزهار",
                             "في الربيع أزهرت الأشجار كلها في يوم واحد.\n\nتوقفت لينا عن العدّ ووقفت بينها "
                             "تصغي إلى النحل.")}),
            // Announced but not yet offered: shown, never downloaded.
            edition("winter-orchard", "ja", "冬の果樹園", "0.9", "0.9",
                    {chapter("ch-1", "霜",
                             "学校の裏の果樹園では、初霜の下でりんごの木が裸で立っていた。\n\n"
                             "レナは毎朝教室へ向かう途中でそれを数えた。十二本の木、白い草の上の十二の影。"),
                     chapter("ch-2", "花",
                             "春になると、木々は同じ日にいっせいに花を咲かせた。\n\n"
                             "レナは数えるのをやめ、ただその間に立って蜂の羽音に耳を澄ませた。")},
                    PublicationStatus::comingSoon),
        },
    };
    return {lanternKeeper, saltRoad, winterOrchard, demoLongWork()};
}

} // namespace

const QList<DemoWork> &demoWorks()
{
    static const QList<DemoWork> works = makeDemoWorks();
    return works;
}

} // namespace lunveris::demo
