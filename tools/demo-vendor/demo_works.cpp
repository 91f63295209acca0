/*
 * Builds the fixed catalogue of demo works, once, on the first call to demoWorks, which keeps it
 * in a function-local static. Each work holds editions, one per language, made by edition();
 * chapters come either straight from chapter() or from aroundShared(), which surrounds a middle
 * passage with paragraphs from the constant SharedParagraph tables and records one identity key
 * per paragraph. updated() attaches a later version to an edition, with its own chapters and
 * retired() entries that map old keys to their successors; the English Lantern Keeper edition
 * carries such an update.
 */
#include "demo_works.h"

#include "demo_long_work.h"

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

// Converts the three UTF-8 literals to QString; identityKeys is not set here, so chapters built
// this way keep DemoChapter's default for it, unlike those from aroundShared.
DemoChapter chapter(const char *chapterId, const char *title, const char *text)
{
    return DemoChapter{QString::fromUtf8(chapterId), QString::fromUtf8(title), QString::fromUtf8(text)};
}

// Every argument is a UTF-8 C string; status defaults to available, and among the calls in this
// file only the Japanese Winter Orchard edition passes comingSoon.
DemoEdition edition(const char *workId, const char *languageCode, const char *title, const char *version,
                    const char *previousVersion, QList<DemoChapter> chapters,
                    PublicationStatus status = PublicationStatus::available)
{
    // Fields are filled one by one from the C strings; update is left at its default here and only
    // updated() sets it.
    DemoEdition result;
    // The publication id joins work id and language code with a dot: edition("salt-road", "es",
    // ...) yields "salt-road.es". Each call below passes its own work's id, so the editions of one
    // work share that prefix and differ by language.
    result.publicationId = QString::fromUtf8(workId) + QLatin1Char('.') + QString::fromUtf8(languageCode);
    result.languageCode = QString::fromUtf8(languageCode);
    result.title = QString::fromUtf8(title);
    result.version = QString::fromUtf8(version);
    // Stored as given, with no check against version; the Japanese edition passes "0.9" for both.
    result.previousVersion = QString::fromUtf8(previousVersion);
    result.status = status;
    result.chapters = std::move(chapters);
    return result;
}

/// The edition with a later version of its own.
DemoEdition updated(DemoEdition current, const char *version, QList<DemoChapter> chapters,
                    QList<DemoRetirement> retirements = {})
{
    // current arrives by value, so the caller's edition is untouched; the update's version,
    // chapters and retirements replace whatever update the copy had, and retirements default to
    // none.
    current.update =
        DemoEditionUpdate{QString::fromUtf8(version), std::move(chapters), std::move(retirements)};
    return current;
}

/// Paragraphs that both English versions of The Lantern Keeper share around the passages the newer one
/// changes, so that its chapters run over several screens and the changed passages stand in the middle,
/// where a reader scrolls to them. Each is keyed by its name in both versions.
struct SharedParagraph {
    // Identity of the paragraph within its chapter; the German and French tables reuse the same
    // keys, "h1" to "h10" and "s1" to "s8", for their translations.
    const char *key;
    // UTF-8 text of one paragraph; the German and French tables hold non-ASCII letters and
    // typographic apostrophes, which is why aroundShared decodes it with fromUtf8 rather than as
    // Latin-1.
    const char *text;
};

// Five paragraphs, "h1" to "h5", that precede the changing middle of chapter ch-1 in both English
// versions; as constexpr arrays of pointers to literals they need no allocation until aroundShared
// converts them.
constexpr SharedParagraph harbourBefore[] = {
    {"h1", "The town of Vell lay at the end of a long grey bay, where the land ran out in a scatter of rocks "
           "and the sea came in twice a day to look at the houses. Seven piers reached into the water like "
           "the fingers of an open hand, and at the end of each one stood an iron post with a lantern on "
           "top."},
    {"h2", "Nobody remembered who had built the lanterns. The oldest fishermen said that their grandfathers "
           "had already found them there, rusted at the hinges and full of gull feathers, and that someone "
           "had always been paid a little money by the town to keep them burning through the dark months."},
    {"h3", "When Mara was nine, the old keeper, a silent man called Tobin, let her carry the can of oil. "
           "When she was eleven he let her trim the wicks, and when she was thirteen he gave her the long "
           "brass taper and sat down on the bottom step of the harbour stairs to watch her do the work "
           "alone."},
    {"h4", "Tobin died the following winter, quietly, in the chair by his window that looked out over the "
           "piers. The town council met in the back room of the inn and argued for an evening about who "
           "should take his place, until somebody pointed out that the lanterns had been lit every night "
           "since the funeral, and that it was Mara who had lit them."},
    {"h5", "So the job became hers. It paid four coins a week and a sack of flour at midsummer, and it came "
           "with a key to the small stone hut at the top of the stairs, where the oil was kept in green "
           "jars and the wicks hung in bundles from a nail."},
};

// Paragraphs "h6" to "h10", placed after the middle of ch-1; together with the middle's keys "0"
// to "3" (or "0a", "0b", "1", "2-3" in the update) no key repeats within the chapter.
constexpr SharedParagraph harbourAfter[] = {
    {"h6", "In summer the work was easy. The evenings were long and warm, the lanterns needed little oil, "
           "and the children of the harbour followed Mara from pier to pier, arguing about which lantern "
           "was the brightest and whether the fish could see them from the bottom of the sea."},
    {"h7", "In winter it was different. The wind came straight off the water and found every gap in her "
           "coat, the stairs were slick with ice, and some nights the spray froze on the glass faster than "
           "she could wipe it away. On those nights she stayed out until the last boat was in."},
    {"h8", "She kept a notebook in the stone hut. In it she wrote the date, the weather and the names of "
           "the boats that came home after dark, in a narrow hand that grew neater as the years went by. "
           "The notebook filled up, and then another, and then a shelf of them."},
    {"h9", "Sometimes, on a clear night, she climbed to the top of the stairs after the work was done and "
           "looked back at the seven small lights strung across the black water. From up there they looked "
           "like a line of words, she thought, written in a language that only the boats could read."},
    {"h10", "Then she went home, ate whatever her mother had left on the stove, and slept until the gulls "
            "woke her. In the morning the lanterns were only iron posts again, and the harbour belonged to "
            "the fishermen and the market women and the cats."},
};

// Paragraphs "s1" to "s4" that open chapter ch-2 before its middle passage; the "s" prefix keeps
// them apart from the middle's plain keys "0", "1", "storm" and "1b".
constexpr SharedParagraph stormBefore[] = {
    {"s1", "The autumn of Mara's fifth year as keeper was the worst anyone in Vell could remember. For three "
           "weeks the sky stayed the colour of wet slate, the boats went out late and came back early, and "
           "the old men at the inn talked of nothing but the weather."},
    {"s2", "On the last day of October the barometer in the harbour master's office fell so low that he "
           "tapped it twice to see whether it had stuck. By noon the gulls had gone inland. By the middle of "
           "the afternoon the sea had turned from grey to a dull, heavy green."},
    {"s3", "Five boats were still out. Mara knew them all by name: the Heron, the Two Sisters, the Patience, "
           "the Little Anna and the Grey Fox. She filled every lantern to the brim that evening and lit them "
           "an hour early, and then she stood at the top of the stairs and waited."},
    {"s4", "The wind rose with the dark. It came in long, hard gusts that bent the flames flat against the "
           "glass and made the iron posts hum, and between the gusts there was a silence that was worse than "
           "the noise."},
};

// Paragraphs "s5" to "s8" that close ch-2, identical in both English versions, so between 1.10 and
// 1.11 only the middle's two keys change in that chapter.
constexpr SharedParagraph stormAfter[] = {
    {"s5",
     "The Heron came in first, her sail torn to ribbons. The Two Sisters followed close behind, and "
     "then, long after midnight, the Patience and the Little Anna side by side, their crews shouting to "
     "each other across the water to keep their courage up."},
    {"s6",
     "The Grey Fox came in last, a little before dawn, with her mast broken and her skipper steering "
     "with one arm. He said afterwards that he had lost every other light on the coast, and that for an "
     "hour he had steered by the seventh lantern alone."},
    {"s7", "When the storm had passed, the town council met again in the back room of the inn. This time "
           "nobody argued. They raised Mara's pay to six coins a week and two sacks of flour, and the "
           "skipper of the Grey Fox painted the name of his boat on the seventh post."},
    {"s8", "Mara wrote the night into her notebook like every other: the date, the weather, the names of "
           "five boats. Under the last name she drew a small lantern, the only picture in all her notebooks, "
           "and then she went home to sleep."},
};

/// The same paragraphs in the German and French editions, keyed alike, so that every language of the work
/// realises the same canonical passages.
constexpr SharedParagraph harbourBeforeDe[] = {
    {"h1", "Die Stadt Vell lag am Ende einer langen grauen Bucht, wo das Land in verstreuten Felsen "
           "auslief. Sieben Stege reichten ins Wasser wie die Finger einer offenen Hand, und an jedem stand "
           "ein eiserner Pfahl mit einer Laterne."},
    {"h2", "Niemand wusste mehr, wer die Laternen gebaut hatte. Die ältesten Fischer sagten, schon ihre "
           "Großväter hätten sie rostig und voller Möwenfedern vorgefunden."},
    {"h3", "Als Mara neun war, ließ der alte Wärter Tobin sie die Ölkanne tragen. Mit elf durfte sie die "
           "Dochte schneiden, und mit dreizehn gab er ihr den langen Messingstab und sah ihr von der "
           "untersten Stufe aus zu."},
    {"h4", "Tobin starb im folgenden Winter still in seinem Stuhl am Fenster. Der Stadtrat stritt einen "
           "Abend lang über seinen Nachfolger, bis jemand bemerkte, dass Mara die Laternen seit der "
           "Beerdigung jede Nacht entzündet hatte."},
    {"h5", "So wurde die Arbeit ihre. Sie brachte vier Münzen in der Woche und einen Sack Mehl zu "
           "Mittsommer, dazu den Schlüssel zur kleinen Steinhütte oben an der Treppe."},
};

// German counterpart of harbourAfter: the texts are shorter, but the five keys and their order
// match the English table, so aroundShared yields the same key list for both languages.
constexpr SharedParagraph harbourAfterDe[] = {
    {"h6", "Im Sommer war die Arbeit leicht. Die Abende waren lang und warm, und die Kinder des Hafens "
           "folgten Mara von Steg zu Steg und stritten, welche Laterne am hellsten brannte."},
    {"h7", "Im Winter war es anders. Der Wind kam direkt vom Wasser, die Treppe war vereist, und in manchen "
           "Nächten fror die Gischt schneller am Glas fest, als sie sie abwischen konnte."},
    {"h8", "In der Steinhütte führte sie ein Heft, in das sie das Datum, das Wetter und die Namen der Boote "
           "schrieb, die nach Einbruch der Dunkelheit heimkamen."},
    {"h9", "Manchmal stieg sie nach getaner Arbeit noch einmal hinauf und sah auf die sieben kleinen "
           "Lichter über dem schwarzen Wasser, wie eine Zeile in einer Sprache, die nur die Boote lesen "
           "konnten."},
    {"h10", "Dann ging sie nach Hause, aß, was ihre Mutter auf dem Herd gelassen hatte, und schlief, bis die "
            "Möwen sie weckten."},
};

// German storm opening, keyed "s1" to "s4" exactly as stormBefore.
constexpr SharedParagraph stormBeforeDe[] = {
    {"s1", "Der Herbst in Maras fünftem Jahr als Wärterin war der schlimmste, an den sich in Vell jemand "
           "erinnern konnte. Drei Wochen lang blieb der Himmel schiefergrau."},
    {"s2", "Am letzten Oktobertag fiel das Barometer so tief, dass der Hafenmeister zweimal daran klopfte. "
           "Am Mittag waren die Möwen landeinwärts gezogen."},
    {"s3", "Fünf Boote waren noch draußen. Mara füllte an diesem Abend jede Laterne bis zum Rand, entzündete "
           "sie eine Stunde früher und wartete oben an der Treppe."},
    {"s4",
     "Mit der Dunkelheit stieg der Wind. Er kam in langen, harten Böen, die die Flammen flach gegen das "
     "Glas drückten und die eisernen Pfähle summen ließen."},
};

// German storm ending, keyed "s5" to "s8" as stormAfter; the German edition has no update, so
// these keys appear only in its 1.10 chapters.
constexpr SharedParagraph stormAfterDe[] = {
    {"s5",
     "Die Reiher kam als Erste herein, das Segel in Fetzen. Die Zwei Schwestern folgten dicht dahinter, "
     "und lange nach Mitternacht die Geduld und die Kleine Anna Seite an Seite."},
    {"s6", "Der Graue Fuchs kam als Letzter, kurz vor der Dämmerung, mit gebrochenem Mast. Sein Schiffer "
           "sagte später, er habe eine Stunde lang allein nach der siebten Laterne gesteuert."},
    {"s7", "Nach dem Sturm trat der Stadtrat wieder zusammen. Diesmal stritt niemand: Maras Lohn wurde auf "
           "sechs Münzen in der Woche erhöht."},
    {"s8", "Mara schrieb die Nacht in ihr Heft wie jede andere und zeichnete unter den letzten Namen eine "
           "kleine Laterne, das einzige Bild in all ihren Heften."},
};

// French counterpart of harbourBefore, keyed "h1" to "h5"; the texts use typographic apostrophes,
// which fromUtf8 decodes.
constexpr SharedParagraph harbourBeforeFr[] = {
    {"h1",
     "La ville de Vell se trouvait au bout d’une longue baie grise, là où la terre finissait en rochers "
     "épars. Sept jetées s’avançaient dans l’eau comme les doigts d’une main ouverte, chacune portant "
     "un poteau de fer et sa lanterne."},
    {"h2", "Personne ne savait qui avait construit les lanternes. Les plus vieux pêcheurs disaient que leurs "
           "grands-pères les avaient déjà trouvées là, rouillées et pleines de plumes de mouette."},
    {"h3", "Quand Mara eut neuf ans, le vieux gardien Tobin lui laissa porter le bidon d’huile. À onze ans, "
           "elle taillait les mèches, et à treize ans il lui confia la longue baguette de laiton."},
    {"h4",
     "Tobin mourut l’hiver suivant, paisiblement, dans son fauteuil près de la fenêtre. Le conseil de la "
     "ville discuta toute une soirée de sa succession, jusqu’à ce que quelqu’un remarque que Mara "
     "allumait les lanternes chaque nuit depuis l’enterrement."},
    {"h5", "Le travail devint donc le sien. Il rapportait quatre pièces par semaine et un sac de farine à la "
           "Saint-Jean, avec la clé de la petite cabane de pierre en haut de l’escalier."},
};

// French harbour ending, keyed "h6" to "h10" like the English and German tables.
constexpr SharedParagraph harbourAfterFr[] = {
    {"h6", "L’été, le travail était facile. Les soirées étaient longues et douces, et les enfants du port "
           "suivaient Mara de jetée en jetée en se disputant sur la lanterne la plus brillante."},
    {"h7", "L’hiver, c’était autre chose. Le vent arrivait droit de la mer, l’escalier était couvert de "
           "glace, et certaines nuits les embruns gelaient sur le verre plus vite qu’elle ne les essuyait."},
    {"h8", "Dans la cabane, elle tenait un carnet où elle notait la date, le temps et le nom des bateaux "
           "rentrés après la tombée de la nuit."},
    {"h9", "Parfois, le travail fini, elle remontait l’escalier et regardait les sept petites lumières sur "
           "l’eau noire, comme une ligne écrite dans une langue que seuls les bateaux savaient lire."},
    {"h10", "Puis elle rentrait, mangeait ce que sa mère avait laissé sur le fourneau et dormait jusqu’à ce "
            "que les mouettes la réveillent."},
};

// French storm opening, keyed "s1" to "s4".
constexpr SharedParagraph stormBeforeFr[] = {
    {"s1", "L’automne de la cinquième année de Mara fut le pire dont on se souvînt à Vell. Pendant trois "
           "semaines, le ciel resta couleur d’ardoise mouillée."},
    {"s2", "Le dernier jour d’octobre, le baromètre tomba si bas que le maître du port le tapota deux fois. "
           "À midi, les mouettes étaient parties vers l’intérieur des terres."},
    {"s3", "Cinq bateaux étaient encore en mer. Ce soir-là, Mara remplit chaque lanterne à ras bord, les "
           "alluma une heure plus tôt et attendit en haut de l’escalier."},
    {"s4", "Le vent se leva avec la nuit. Il venait en longues rafales qui couchaient les flammes contre le "
           "verre et faisaient chanter les poteaux de fer."},
};

constexpr SharedParagraph stormAfterFr[] = {
    {"s5", "Le Héron rentra le premier, la voile en lambeaux. Les Deux Sœurs suivaient de près, puis, bien "
           "après minuit, la Patience et la Petite Anna côte à côte."},
    {"s6", "Le Renard Gris rentra le dernier, peu avant l’aube, le mât brisé. Son patron dit plus tard qu’il "
           "avait navigué une heure entière sur la seule septième lanterne."},
    {"s7", "Après la tempête, le conseil se réunit de nouveau. Cette fois, personne ne discuta : la paie de "
           "Mara passa à six pièces par semaine."},
    {"s8", "Mara nota la nuit dans son carnet comme toutes les autres et dessina sous le dernier nom une "
           "petite lanterne, le seul dessin de tous ses carnets."},
};

/// The text of the shared paragraphs around middle, with their keys around middleKeys.
template <std::size_t Before, std::size_t After>
DemoChapter aroundShared(const char *chapterId, const char *title, const SharedParagraph (&before)[Before],
                         const QString &middle, const QStringList &middleKeys,
                         const SharedParagraph (&after)[After])
{
    // paragraphs collects text pieces and keys the identity keys; the two lists differ in length
    // whenever middle holds several paragraphs, because middle is appended as one piece but
    // contributes all its keys.
    QStringList paragraphs;
    QStringList keys;
    // The before table comes first, in table order, so the n-th key names the n-th paragraph of
    // the finished text.
    for (const SharedParagraph &paragraph : before) {
        paragraphs.append(QString::fromUtf8(paragraph.text));
        keys.append(QString::fromUtf8(paragraph.key));
    }
    // middle is added whole, with its own "\n\n" separators still inside it.
    paragraphs.append(middle);
    // Appending a QStringList adds each middle key in turn; nothing here checks that middleKeys
    // has exactly one key per "\n\n"-separated paragraph of middle, so callers keep the counts
    // equal themselves.
    keys.append(middleKeys);
    // The after table follows the middle in table order, continuing the one-to-one order of
    // paragraphs and keys.
    for (const SharedParagraph &paragraph : after) {
        paragraphs.append(QString::fromUtf8(paragraph.text));
        keys.append(QString::fromUtf8(paragraph.key));
    }
    // Joining with a blank line turns the pieces and the middle's inner breaks into one run of
    // paragraphs. For the English ch-1 of 1.10 that is 5 + 1 + 5 = 11 pieces but 5 + 4 + 5 = 14
    // paragraphs, matching its 14 keys: h1 to h5, 0 to 3, h6 to h10.
    DemoChapter chapter{QString::fromUtf8(chapterId), QString::fromUtf8(title), paragraphs.join(u"\n\n"_s)};
    // The aggregate initialiser gives only id, title and text, so the keys are set afterwards; the
    // local list is moved because it is not used again.
    chapter.identityKeys = std::move(keys);
    return chapter;
}

// kind is passed through as text. In the English update, ch-1 key "0" is split_into "0a" and "0b",
// keys "2" and "3" are both merged_into "2-3", ch-2 key "0" becomes the alias "storm" and key "1"
// a semantic_rewrite "1b"; key "1" of ch-1 and every shared h and s key survive unchanged.
DemoRetirement retired(const char *chapterId, const char *key, const char *kind, QStringList successorKeys)
{
    return DemoRetirement{QString::fromUtf8(chapterId), QString::fromUtf8(key), QString::fromUtf8(kind),
                          std::move(successorKeys)};
}

// Builds the three works of this file in brace initialisation, each with an id, a title, a
// language code, a list that only lanternKeeper fills, and its editions. The English Lantern
// Keeper goes from "1.10" to the update "1.11", which also sorts before "1.9" as text, since '1'
// precedes '9' at the third character.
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
            // The newer English version changes the content identity of its text: the harbour passage is
            // split in two, the brother's and the mother's passages are merged, the storm's opening is
            // retired behind an alias and its ending rewritten; the fishermen's passage and the paragraphs
            // around them stay as they were.
            updated(
                edition(
                    "lantern-keeper", "en", "The Lantern Keeper", "1.10", "1.9",
                    {aroundShared(
                         "ch-1", "The Harbour", harbourBefore,
                         u"Every evening Mara climbed the stone stairs above the harbour and lit the seven "
                         "lanterns, one for each pier.\n\nThe fishermen said they could find their way home "
                         "by "
                         "her light even in the thickest fog.\n\nHer brother mended the nets on the quay, "
                         "knotting each torn mesh with the same patient fingers that had once shown her how "
                         "to "
                         "trim a wick.\n\nHer mother sold the morning catch at the market, calling out the "
                         "prices over the heads of the crowd in a voice that carried to the end of the "
                         "seventh "
                         "pier on a still day."_s,
                         {u"0"_s, u"1"_s, u"2"_s, u"3"_s}, harbourAfter),
                     aroundShared(
                         "ch-2", "The Storm", stormBefore,
                         u"One autumn night the wind blew out every flame at once, all seven of them "
                         u"together, "
                         "as though someone standing out on the black water had drawn one long breath and "
                         "blown.\n\nMara lit them again with her hands cupped around the match, and by "
                         "morning "
                         "all the boats were safe in the harbour."_s,
                         {u"0"_s, u"1"_s}, stormAfter)}),
                "1.11",
                {aroundShared(
                     "ch-1", "The Harbour", harbourBefore,
                     u"Every evening Mara climbed the stone stairs above the harbour.\n\nThen she lit the "
                     "seven lanterns, one for each pier.\n\nThe fishermen said they could find their way "
                     "home by her light even in the thickest fog.\n\nHer brother mended the nets on the "
                     "quay, knotting each torn mesh with the same patient fingers that had once shown her "
                     "how to trim a wick, while her mother sold the morning catch at the market, calling "
                     "out the prices over the heads of the crowd in a voice that carried to the end of the "
                     "seventh pier on a still day."_s,
                     {u"0a"_s, u"0b"_s, u"1"_s, u"2-3"_s}, harbourAfter),
                 aroundShared(
                     "ch-2", "The Storm", stormBefore,
                     u"One autumn night the wind blew out every flame at once, all seven of them together, "
                     "as though someone standing out on the black water had drawn one long breath and "
                     "blown.\n\nMara lit them again, sheltering each match inside her coat, and by morning "
                     "every boat was moored safe in the harbour."_s,
                     {u"storm"_s, u"1b"_s}, stormAfter)},
                {retired("ch-1", "0", "split_into", {u"0a"_s, u"0b"_s}),
                 retired("ch-1", "2", "merged_into", {u"2-3"_s}),
                 retired("ch-1", "3", "merged_into", {u"2-3"_s}), retired("ch-2", "0", "alias", {u"storm"_s}),
                 retired("ch-2", "1", "semantic_rewrite", {u"1b"_s})}),
            edition(
                "lantern-keeper", "de", "Die Laternenwärterin", "1.10", "1.9",
                {aroundShared("ch-1", "Der Hafen", harbourBeforeDe,
                              u"Jeden Abend stieg Mara die steinerne Treppe über dem Hafen hinauf und "
                              "entzündete die sieben Laternen, eine für jeden Steg.\n\nDie Fischer sagten, "
                              "sie fänden bei ihrem Licht selbst im dichtesten Nebel nach Hause.\n\nIhr "
                              "Bruder flickte die Netze am Kai.\n\nIhre Mutter verkaufte den Morgenfang auf "
                              "dem Markt."_s,
                              {u"0"_s, u"1"_s, u"2"_s, u"3"_s}, harbourAfterDe),
                 aroundShared("ch-2", "Der Sturm", stormBeforeDe,
                              u"In einer Herbstnacht blies der Wind alle Flammen zugleich aus.\n\nMara "
                              "zündete sie wieder an, die Hände schützend um das Streichholz gelegt, und am "
                              "Morgen lagen alle Boote sicher im Hafen."_s,
                              {u"0"_s, u"1"_s}, stormAfterDe)}),
            edition(
                "lantern-keeper", "fr", "La Gardienne des lanternes", "1.10", "1.9",
                {aroundShared("ch-1", "Le port", harbourBeforeFr,
                              u"Chaque soir, Mara montait l’escalier de pierre au-dessus du port et "
                              "allumait les sept lanternes, une pour chaque jetée.\n\nLes pêcheurs disaient "
                              "qu’ils retrouvaient le chemin de la maison grâce à sa lumière, même dans le "
                              "brouillard le plus épais.\n\nSon frère réparait les filets sur le quai.\n\nSa "
                              "mère vendait la pêche du matin au marché."_s,
                              {u"0"_s, u"1"_s, u"2"_s, u"3"_s}, harbourAfterFr),
                 aroundShared("ch-2", "La tempête", stormBeforeFr,
                              u"Une nuit d’automne, le vent éteignit toutes les flammes d’un coup.\n\nMara "
                              "les ralluma, les mains en coupe autour de l’allumette, et au matin tous les "
                              "bateaux étaient à l’abri dans le port."_s,
                              {u"0"_s, u"1"_s}, stormAfterFr)}),
        },
    };
    // The Salt Road has English and Spanish editions, both at "2.0" with previous "1.4", built
    // from plain chapter() calls, so their chapters leave identityKeys at its default and neither
    // edition has an update.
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
    // The Winter Orchard has an English and a right-to-left Arabic edition at "1.2" after "1.1",
    // and a Japanese one at "0.9" marked comingSoon; all three are built with chapter(), so none
    // carries identity keys.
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
    // The three works built here come first, in that order, followed by the one from
    // demoLongWork().
    return {lanternKeeper, saltRoad, winterOrchard, demoLongWork()};
}

} // namespace

// Every caller gets a reference to the same list, so all see the same works in the same order.
const QList<DemoWork> &demoWorks()
{
    // Initialised on the first call only; C++ runs the initialisation of a function-local static
    // once even when threads call this together, and the list lives until the program ends.
    static const QList<DemoWork> works = makeDemoWorks();
    return works;
}

} // namespace lunveris::demo
