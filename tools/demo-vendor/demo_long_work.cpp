/*
 * Builds the long demo work, The Clockmaker's Year, from two parallel tables of chapter texts, one
 * English and one German. chaptersOf turns each table into chapters numbered from one. longEdition
 * wraps one language's chapters into an edition at version 1.0. demoLongWork puts both editions
 * into one DemoWork, with English as the language code and as the first edition. The tables line
 * up row by row, and ids come only from position, so chapters at the same position share an id
 * across the two editions.
 */
#include "demo_long_work.h"

#include "demo_works.h"

namespace lunveris::demo {

namespace {

// Demo text: an original story written for the local demo vendor. Paragraphs are separated by a blank
// line; a paragraph that starts with "## " is a section heading, one that is exactly "[figure]" places
// a figure before the next paragraph.

constexpr const char *englishChapters[][2] = {
    {"The Workshop in Winter",
     "Demo text: this story was written for the Lunveris demo vendor. It is not a published work, and "
     "any likeness to real clockmakers is a coincidence.\n\n"
     "The workshop of Anselm Varga stood at the bottom of Weaver Lane, where the street bent towards the "
     "river and the cobbles grew slippery with frost. In winter the windows were white with breath and "
     "lamp smoke, and from the lane one could see only the glow of the bench lamp and the shapes of the "
     "clocks on the wall, thirty or forty of them, all ticking at slightly different speeds.\n\n"
     "Anselm did not mind the disagreement. He said that clocks were like people in a choir: each one "
     "wanted to be heard, and the work of the master was not to silence them but to bring them, slowly, "
     "into the same breath. Every morning he wound them in the same order, starting by the door and "
     "ending by the stove, and every evening he listened to them with his eyes closed.\n\n"
     "## The Apprentice\n\n"
     "That winter a girl named Ilka came to the workshop with a letter from the parish school. She was "
     "twelve years old, she had steady hands, and she had taken apart her grandmother's kitchen clock "
     "without being asked. The letter said that she had also put it back together, and that it now ran "
     "three minutes fast every day, which the teacher considered a promising beginning.\n\n"
     "[figure]\n\n"
     "Anselm read the letter twice, folded it into quarters and put it in the drawer where he kept "
     "receipts and broken springs. Then he gave Ilka a stool, a loupe and a tray of screws sorted by size, "
     "and told her to sort them again, this time by the sound they made when they fell on the bench. She "
     "thought it was a joke. By the end of the week she could tell brass from steel with her eyes shut.\n\n"
     "## Cold Oil\n\n"
     "The hardest part of winter was the oil. It thickened in the cold, and a clock that had run happily "
     "through the autumn would begin to hesitate at the top of every swing, as if it had forgotten "
     "something. Anselm kept his oils in a small cabinet beside the stove, each bottle labelled in his "
     "narrow handwriting, and he warmed the one he needed in his palm before he opened it.\n\n"
     "Ilka learned to put a single drop on the tip of a needle and to touch it to a pivot so lightly that "
     "the drop seemed to jump by itself. Too much oil, Anselm said, was worse than none at all, because it "
     "gathered dust and turned to paste. A good clockmaker, he said, was mostly a person who knew when to "
     "stop."},
    {"The Broken Regulator",
     "In the second week of February a cart stopped in Weaver Lane and two men carried in a long wooden "
     "case wrapped in blankets. It was the regulator from the post office, the clock by which every other "
     "clock in town was set, and it had stopped during the night at seventeen minutes past three.\n\n"
     "The postmaster came behind it, holding his hat in both hands. Without the regulator, he explained, "
     "the mail coaches could not be dispatched on time, the telegraph clerk could not confirm the hour to "
     "the next town, and the church would ring noon whenever the sexton felt hungry. He asked how long the "
     "repair would take. Anselm said that he would know when he knew.\n\n"
     "## Opening the Case\n\n"
     "They unwrapped the regulator on the long table under the window. Its case was walnut, polished by "
     "a century of sleeves, and behind the glass the pendulum hung perfectly still, a brass disc on a rod "
     "of dark wood. Anselm did not touch it at first. He walked around the table twice, then bent close "
     "and breathed on the glass, and watched the mist fade.\n\n"
     "[figure]\n\n"
     "When he finally opened the movement, Ilka saw that one tooth of the escape wheel had bent, no more "
     "than the width of a hair. Anselm showed her how the pallet had caught on it once, at seventeen "
     "minutes past three, and had never let go. It was a small fault, he said, and small faults were the "
     "most patient ones: this one had probably been waiting for years.\n\n"
     "## A New Tooth\n\n"
     "He could have straightened the tooth, but a straightened tooth remembers its bend. Instead he cut a "
     "new one from a strip of hard brass, filed it under the loupe until it matched its neighbours, and "
     "set it into the wheel with a dovetail so fine that Ilka could not find the join afterwards, even "
     "when she knew where to look. The work took him two evenings and most of a night.\n\n"
     "On the third morning the regulator was carried back to the post office, and Anselm went with it to "
     "hang it on its wall and set it going. He came back at noon, just as the church bell began to ring, "
     "and he stood in the doorway and counted the strokes under his breath. Twelve, he said, and exactly "
     "on time. Then he sat down and slept until evening."},
    {"The Spring Market",
     "When the ice on the river broke, the town held its spring market on the square in front of the town "
     "hall. Farmers came with early onions and cages of hens, the rope maker set up his long table, and "
     "for the first time in many years Anselm decided to rent a stall of his own.\n\n"
     "## Small Repairs\n\n"
     "He did not bring clocks to sell. He brought his bench lamp, his smallest tools and a sign that Ilka "
     "painted for him, which said only Repairs While You Wait. By nine in the morning there was a line of "
     "people holding pocket watches, music boxes, spectacles with loose hinges and a tin soldier whose "
     "drum no longer beat.\n\n"
     "Ilka took the money and wrote each name on a slip of paper, and Anselm worked without looking up. He "
     "mended a watch for the baker, a barometer for the schoolmaster and a toy train for a boy who watched "
     "every movement of the tweezers as if it were a magic trick. Some repairs took a minute. Others he "
     "put aside with a note and a promise.\n\n"
     "[figure]\n\n"
     "## The Silver Watch\n\n"
     "In the afternoon an old woman put a silver watch on the table and said that it had belonged to her "
     "husband. It had not run for twenty years, and she did not want it to run now, she said; she only "
     "wanted to know whether it could. Anselm opened the back, looked inside for a long time, and then "
     "closed it again very gently.\n\n"
     "It could, he told her. The mainspring was tired and one jewel was cracked, but nothing was lost. He "
     "would repair it whenever she wished, next week or in ten years. The woman thanked him, wrapped the "
     "watch in her handkerchief and went away across the square. Ilka asked why he had not simply fixed "
     "it. Anselm said that some clocks are kept for the silence inside them.\n\n"
     "At dusk they packed the stall into a handcart and pulled it home through the emptying streets. The "
     "onions were sold, the hens were gone, and the rope maker was coiling his last rope. Ilka counted the "
     "coins twice and found that they had earned almost nothing, and she was surprised to discover that "
     "she did not care."},
    {"The Tower Clock",
     "The town hall tower had a clock with four faces, one for each direction, and none of them agreed. "
     "The north face ran slow, the east face ran fast, the south face had lost its minute hand in a storm, "
     "and the west face, which looked towards the cemetery, was so accurate that people said the dead "
     "kept it wound.\n\n"
     "## The Climb\n\n"
     "In May the town council asked Anselm to bring the four faces into agreement before the summer fair. "
     "He accepted on the condition that Ilka could come with him, and on a windy morning they climbed the "
     "one hundred and twelve steps of the tower with a bag of tools, a coil of rope and a basket of bread "
     "and cheese.\n\n"
     "The movement of the tower clock filled a room of its own, an iron frame as large as a bed, with "
     "wheels as wide as cart wheels and a pendulum that swung slowly through a slot in the floor. It smelled "
     "of pigeons and old grease. Anselm put his hand flat on the frame and felt it move, very slightly, at "
     "every beat, as if the whole tower were breathing.\n\n"
     "[figure]\n\n"
     "## Four Directions\n\n"
     "The trouble, they found, was not in the clock but in the rods that carried its motion to the four "
     "faces. Over the years the rods had been repaired by different people with different ideas, and each "
     "face was driven through its own collection of makeshift joints. Anselm spent a week replacing them one "
     "by one, while Ilka sat at the top of the ladder and called out the time from the west face.\n\n"
     "On the last evening they set the hands together. Anselm stood at the north window and Ilka at the "
     "south, and on his signal they each moved a hand to the hour. Down in the square a few people had "
     "gathered to watch, and when all four faces showed the same minute, someone began to clap, and then "
     "the whole square was clapping, and the pigeons rose from the roof in a single grey cloud.\n\n"
     "They ate the rest of the bread sitting on the top step with their legs hanging over the town. "
     "Ilka asked whether the clock would stay right now. Anselm laughed and said that no clock stays right; "
     "it only stays cared for."},
    {"The Longest Night",
     "At the end of the year, on the longest night, the workshop was so quiet that Ilka could hear the "
     "snow settling on the window ledge. Most of the clocks on the wall had gone home to their owners. The "
     "few that were left ticked softly, in nearly the same rhythm, as if they had spent the year learning "
     "to listen to each other.\n\n"
     "## The Last Task\n\n"
     "Anselm gave her a small movement in a wooden box and said that it was her examination. It was the "
     "kitchen clock of her grandmother, which he had asked the family to lend him in the autumn. It still "
     "ran three minutes fast every day. Ilka was to make it right, alone, with no questions, and he would "
     "look at it in the morning.\n\n"
     "She worked until the bench lamp was the only light in the street. She took the movement apart and "
     "laid the pieces on a cloth in the order she had removed them, the way he had taught her. She cleaned "
     "every pivot, checked every tooth, and found at last that the pendulum rod had been shortened, long "
     "ago, by someone who had wanted the clock to hurry.\n\n"
     "[figure]\n\n"
     "## Morning\n\n"
     "She lengthened the rod with a small brass sleeve, set the clock going and sat beside it with her "
     "grandmother's clock in front of her and the post office regulator ringing the hours in her memory. "
     "At some point she fell asleep with her head on her arms. When she woke, the window was grey and "
     "Anselm was standing behind her with two cups of tea.\n\n"
     "He did not say anything about the clock. He set a cup beside her, took out his own watch and held it "
     "next to the little movement for a long time. Then he put the watch away, opened the drawer where he "
     "kept receipts and broken springs, took out the school letter folded into quarters and, under the "
     "teacher's words, wrote a single line: Runs true. That was the end of her first year."},
};

// Same layout as the English table and, row by row, a translation of it: five chapters in the same
// order, with "## " headings and "[figure]" markers at the matching places. Because chaptersOf
// numbers chapters by position, a row added, dropped or moved here gives German chapters different
// ids from their English counterparts, so both tables must keep the same length and order.
constexpr const char *germanChapters[][2] = {
    {"Die Werkstatt im Winter",
     "Demotext: Diese Geschichte wurde für den Lunveris-Demoanbieter geschrieben. Sie ist kein "
     "veröffentlichtes Werk, und jede Ähnlichkeit mit wirklichen Uhrmachern ist Zufall.\n\n"
     "Die Werkstatt von Anselm Varga lag am unteren Ende der Webergasse, wo die Straße zum Fluss hin "
     "abknickte und das Pflaster im Frost glatt wurde. Im Winter waren die Fenster weiß von Atem und "
     "Lampenrauch, und von der Gasse aus sah man nur den Schein der Werkbanklampe und die Umrisse der Uhren "
     "an der Wand, dreißig oder vierzig, die alle in leicht verschiedenem Tempo tickten.\n\n"
     "Anselm störte die Uneinigkeit nicht. Er sagte, Uhren seien wie Menschen in einem Chor: Jede wolle "
     "gehört werden, und die Arbeit des Meisters sei nicht, sie zum Schweigen zu bringen, sondern sie "
     "langsam in denselben Atem zu führen. Jeden Morgen zog er sie in derselben Reihenfolge auf, an der Tür "
     "beginnend und am Ofen endend, und jeden Abend hörte er ihnen mit geschlossenen Augen zu.\n\n"
     "## Der Lehrling\n\n"
     "In jenem Winter kam ein Mädchen namens Ilka mit einem Brief der Pfarrschule in die Werkstatt. Sie war "
     "zwölf Jahre alt, hatte ruhige Hände und hatte, ohne gefragt zu werden, die Küchenuhr ihrer "
     "Großmutter zerlegt. Im Brief stand, dass sie sie auch wieder zusammengesetzt habe und dass die Uhr "
     "nun jeden Tag drei Minuten vorgehe, was die Lehrerin für einen vielversprechenden Anfang hielt.\n\n"
     "[figure]\n\n"
     "Anselm las den Brief zweimal, faltete ihn zu einem Viertel und legte ihn in die Schublade, in der er "
     "Quittungen und gebrochene Federn aufbewahrte. Dann gab er Ilka einen Hocker, eine Lupe und eine "
     "Schale mit Schrauben, nach Größe sortiert, und sagte ihr, sie solle sie noch einmal sortieren, "
     "diesmal nach dem Klang, den sie beim Fallen auf die Werkbank machten. Sie hielt es für einen Scherz. "
     "Am Ende der Woche konnte sie Messing und Stahl mit geschlossenen Augen unterscheiden.\n\n"
     "## Kaltes Öl\n\n"
     "Das Schwierigste am Winter war das Öl. Es wurde in der Kälte dick, und eine Uhr, die den ganzen "
     "Herbst über zufrieden gelaufen war, begann am höchsten Punkt jeder Schwingung zu zögern, als hätte sie "
     "etwas vergessen. Anselm bewahrte seine Öle in einem kleinen Schrank neben dem Ofen auf, jede Flasche "
     "in seiner schmalen Handschrift beschriftet, und er wärmte die, die er brauchte, in der Hand, bevor er "
     "sie öffnete.\n\n"
     "Ilka lernte, einen einzigen Tropfen auf eine Nadelspitze zu nehmen und damit einen Zapfen so leicht "
     "zu berühren, dass der Tropfen von selbst zu springen schien. Zu viel Öl, sagte Anselm, sei schlimmer "
     "als gar keins, weil es Staub sammle und zu Paste werde. Ein guter Uhrmacher, sagte er, sei vor allem "
     "jemand, der wisse, wann er aufhören müsse."},
    {"Der zerbrochene Regulator",
     "In der zweiten Februarwoche hielt ein Karren in der Webergasse, und zwei Männer trugen einen langen, "
     "in Decken gewickelten Holzkasten herein. Es war der Regulator des Postamts, die Uhr, nach der jede "
     "andere Uhr der Stadt gestellt wurde, und er war in der Nacht um siebzehn Minuten nach drei stehen "
     "geblieben.\n\n"
     "Der Postmeister kam hinterher und hielt seinen Hut mit beiden Händen. Ohne den Regulator, erklärte "
     "er, könnten die Postkutschen nicht pünktlich abfahren, der Telegrafist könne der nächsten Stadt die "
     "Stunde nicht bestätigen, und die Kirche würde Mittag läuten, wann immer der Küster Hunger habe. Er "
     "fragte, wie lange die Reparatur dauern werde. Anselm sagte, er werde es wissen, wenn er es wisse.\n\n"
     "## Das Gehäuse wird geöffnet\n\n"
     "Sie wickelten den Regulator auf dem langen Tisch unter dem Fenster aus. Sein Gehäuse war aus "
     "Nussbaum, von hundert Jahren Ärmeln poliert, und hinter dem Glas hing das Pendel vollkommen still, "
     "eine Messingscheibe an einem Stab aus dunklem Holz. Anselm berührte es zuerst nicht. Er ging zweimal "
     "um den Tisch herum, beugte sich dann nah heran, hauchte auf das Glas und sah zu, wie der Beschlag "
     "verschwand.\n\n"
     "[figure]\n\n"
     "Als er endlich das Werk öffnete, sah Ilka, dass sich ein Zahn des Hemmungsrads verbogen hatte, nicht "
     "mehr als um die Breite eines Haars. Anselm zeigte ihr, wie sich die Palette einmal daran verfangen "
     "hatte, um siebzehn Minuten nach drei, und nicht mehr losgekommen war. Es sei ein kleiner Fehler, "
     "sagte er, und kleine Fehler seien die geduldigsten: Dieser habe wahrscheinlich seit Jahren "
     "gewartet.\n\n"
     "## Ein neuer Zahn\n\n"
     "Er hätte den Zahn gerade biegen können, aber ein gerade gebogener Zahn erinnert sich an seine "
     "Biegung. Stattdessen schnitt er einen neuen aus einem Streifen harten Messings, feilte ihn unter der "
     "Lupe, bis er seinen Nachbarn glich, und setzte ihn mit einer so feinen Schwalbenschwanzverbindung in "
     "das Rad, dass Ilka die Fuge danach nicht finden konnte, selbst als sie wusste, wo sie suchen musste. "
     "Die Arbeit kostete ihn zwei Abende und den größten Teil einer Nacht.\n\n"
     "Am dritten Morgen wurde der Regulator zum Postamt zurückgetragen, und Anselm ging mit, um ihn an "
     "seine Wand zu hängen und in Gang zu setzen. Er kam mittags zurück, gerade als die Kirchenglocke zu "
     "läuten begann, blieb in der Tür stehen und zählte leise die Schläge. Zwölf, sagte er, und genau "
     "pünktlich. Dann setzte er sich und schlief bis zum Abend."},
    {"Der Frühlingsmarkt",
     "Als das Eis auf dem Fluss brach, hielt die Stadt ihren Frühlingsmarkt auf dem Platz vor dem Rathaus. "
     "Bauern kamen mit frühen Zwiebeln und Käfigen voller Hühner, der Seiler baute seinen langen Tisch "
     "auf, und zum ersten Mal seit vielen Jahren beschloss Anselm, einen eigenen Stand zu mieten.\n\n"
     "## Kleine Reparaturen\n\n"
     "Er brachte keine Uhren zum Verkauf mit. Er brachte seine Werkbanklampe, seine kleinsten Werkzeuge "
     "und ein Schild, das Ilka für ihn gemalt hatte und auf dem nur stand: Reparaturen zum Mitnehmen. Um "
     "neun Uhr morgens stand eine Schlange von Leuten mit Taschenuhren, Spieldosen, Brillen mit lockeren "
     "Scharnieren und einem Zinnsoldaten, dessen Trommel nicht mehr schlug.\n\n"
     "Ilka nahm das Geld und schrieb jeden Namen auf einen Zettel, und Anselm arbeitete, ohne aufzusehen. "
     "Er reparierte eine Uhr für den Bäcker, ein Barometer für den Schulmeister und eine Spielzeugeisenbahn "
     "für einen Jungen, der jede Bewegung der Pinzette verfolgte, als wäre sie ein Zaubertrick. Manche "
     "Reparaturen dauerten eine Minute. Andere legte er mit einem Zettel und einem Versprechen beiseite.\n\n"
     "[figure]\n\n"
     "## Die silberne Uhr\n\n"
     "Am Nachmittag legte eine alte Frau eine silberne Uhr auf den Tisch und sagte, sie habe ihrem Mann "
     "gehört. Sie sei seit zwanzig Jahren nicht mehr gelaufen, und sie wolle auch nicht, dass sie jetzt "
     "laufe, sagte sie; sie wolle nur wissen, ob sie es könne. Anselm öffnete den Deckel, sah lange hinein "
     "und schloss ihn dann sehr behutsam wieder.\n\n"
     "Sie könne es, sagte er ihr. Die Zugfeder sei müde und ein Stein gesprungen, aber nichts sei verloren. "
     "Er werde sie reparieren, wann immer sie es wünsche, nächste Woche oder in zehn Jahren. Die Frau "
     "dankte ihm, wickelte die Uhr in ihr Taschentuch und ging über den Platz davon. Ilka fragte, warum er "
     "sie nicht einfach repariert habe. Anselm sagte, manche Uhren würden wegen der Stille in ihnen "
     "aufbewahrt.\n\n"
     "In der Dämmerung packten sie den Stand auf einen Handwagen und zogen ihn durch die leerer werdenden "
     "Straßen nach Hause. Die Zwiebeln waren verkauft, die Hühner fort, und der Seiler rollte sein letztes "
     "Seil auf. Ilka zählte die Münzen zweimal und stellte fest, dass sie fast nichts verdient hatten, und "
     "sie war überrascht, wie wenig es ihr ausmachte."},
    {"Die Turmuhr",
     "Der Rathausturm hatte eine Uhr mit vier Zifferblättern, eines für jede Himmelsrichtung, und keines "
     "stimmte mit den anderen überein. Das Nordblatt ging nach, das Ostblatt ging vor, das Südblatt hatte "
     "in einem Sturm seinen Minutenzeiger verloren, und das Westblatt, das zum Friedhof hinausschaute, war "
     "so genau, dass die Leute sagten, die Toten zögen es auf.\n\n"
     "## Der Aufstieg\n\n"
     "Im Mai bat der Stadtrat Anselm, die vier Zifferblätter vor dem Sommerfest in Einklang zu bringen. Er "
     "nahm an, unter der Bedingung, dass Ilka mitkommen dürfe, und an einem windigen Morgen stiegen sie die "
     "hundertzwölf Stufen des Turms hinauf, mit einer Werkzeugtasche, einer Rolle Seil und einem Korb mit "
     "Brot und Käse.\n\n"
     "Das Werk der Turmuhr füllte einen eigenen Raum, ein eiserner Rahmen so groß wie ein Bett, mit Rädern "
     "so breit wie Wagenräder und einem Pendel, das langsam durch einen Schlitz im Boden schwang. Es roch "
     "nach Tauben und altem Fett. Anselm legte die Hand flach auf den Rahmen und spürte, wie er sich bei "
     "jedem Schlag ganz leicht bewegte, als atme der ganze Turm.\n\n"
     "[figure]\n\n"
     "## Vier Richtungen\n\n"
     "Das Problem, so fanden sie heraus, lag nicht in der Uhr, sondern in den Stangen, die ihre Bewegung zu "
     "den vier Zifferblättern trugen. Im Lauf der Jahre waren die Stangen von verschiedenen Leuten mit "
     "verschiedenen Vorstellungen repariert worden, und jedes Zifferblatt wurde über seine eigene Sammlung "
     "behelfsmäßiger Gelenke angetrieben. Anselm brauchte eine Woche, um sie eines nach dem anderen zu "
     "ersetzen, während Ilka oben auf der Leiter saß und die Zeit vom Westblatt ausrief.\n\n"
     "Am letzten Abend stellten sie die Zeiger gemeinsam. Anselm stand am Nordfenster und Ilka am "
     "Südfenster, und auf sein Zeichen schob jeder einen Zeiger auf die Stunde. Unten auf dem Platz hatten "
     "sich ein paar Leute zum Zuschauen versammelt, und als alle vier Zifferblätter dieselbe Minute "
     "zeigten, begann jemand zu klatschen, und dann klatschte der ganze Platz, und die Tauben stiegen in "
     "einer einzigen grauen Wolke vom Dach auf.\n\n"
     "Sie aßen den Rest des Brotes auf der obersten Stufe, die Beine über der Stadt baumelnd. Ilka fragte, "
     "ob die Uhr jetzt richtig gehen werde. Anselm lachte und sagte, keine Uhr gehe für immer richtig; sie "
     "bleibe nur gepflegt."},
    {"Die längste Nacht",
     "Am Ende des Jahres, in der längsten Nacht, war es in der Werkstatt so still, dass Ilka den Schnee auf "
     "dem Fensterbrett sich setzen hörte. Die meisten Uhren an der Wand waren zu ihren Besitzern "
     "zurückgekehrt. Die wenigen, die geblieben waren, tickten leise, fast im selben Rhythmus, als hätten "
     "sie das Jahr damit verbracht, einander zuhören zu lernen.\n\n"
     "## Die letzte Aufgabe\n\n"
     "Anselm gab ihr ein kleines Werk in einer Holzkiste und sagte, das sei ihre Prüfung. Es war die "
     "Küchenuhr ihrer Großmutter, die er sich im Herbst von der Familie geliehen hatte. Sie ging noch "
     "immer jeden Tag drei Minuten vor. Ilka sollte sie richten, allein und ohne Fragen, und er werde sie "
     "sich am Morgen ansehen.\n\n"
     "Sie arbeitete, bis die Werkbanklampe das einzige Licht in der Gasse war. Sie zerlegte das Werk und "
     "legte die Teile in der Reihenfolge, in der sie sie herausgenommen hatte, auf ein Tuch, so wie er es "
     "ihr beigebracht hatte. Sie reinigte jeden Zapfen, prüfte jeden Zahn und fand schließlich, dass die "
     "Pendelstange vor langer Zeit gekürzt worden war, von jemandem, der gewollt hatte, dass die Uhr sich "
     "beeilt.\n\n"
     "[figure]\n\n"
     "## Morgen\n\n"
     "Sie verlängerte die Stange mit einer kleinen Messinghülse, setzte die Uhr in Gang und saß daneben, "
     "die Uhr ihrer Großmutter vor sich und den Regulator des Postamts, der in ihrer Erinnerung die Stunden "
     "schlug. Irgendwann schlief sie mit dem Kopf auf den Armen ein. Als sie aufwachte, war das Fenster "
     "grau, und Anselm stand mit zwei Tassen Tee hinter ihr.\n\n"
     "Er sagte nichts über die Uhr. Er stellte eine Tasse neben sie, nahm seine eigene Uhr heraus und hielt "
     "sie lange neben das kleine Werk. Dann steckte er die Uhr weg, öffnete die Schublade mit den "
     "Quittungen und gebrochenen Federn, nahm den zu einem Viertel gefalteten Schulbrief heraus und schrieb "
     "unter die Worte der Lehrerin eine einzige Zeile: Geht richtig. Das war das Ende ihres ersten "
     "Jahres."},
};

// Turns a table of {title, text} pairs into chapters in table order. N is deduced from the array's
// extent, five for both tables here, so no separate count has to be kept in step with the table.
template <std::size_t N> QList<DemoChapter> chaptersOf(const char *const (&chapters)[N][2])
{
    QList<DemoChapter> result;
    // Ids follow the position, not the title or language: index 0 becomes "ch-1" and index 4
    // becomes "ch-5", in either table.
    for (std::size_t index = 0; index < N; ++index) {
        // Both cells are decoded as UTF-8 because the German table holds letters such as ä, ö, ü
        // and ß. The first cell is the chapter title and the second the full text, with paragraphs
        // split by blank lines.
        DemoChapter chapter{u"ch-"_qs + QString::number(index + 1), QString::fromUtf8(chapters[index][0]),
                            QString::fromUtf8(chapters[index][1])};
        // Every chapter built here gets the sections flag. Each text in both tables does contain
        // paragraphs starting with "## ", the heading form described above the tables.
        chapter.sections = true;
        result.append(chapter);
    }
    return result;
}

// Builds one language edition from its chapter list. The list is taken by value and moved into the
// edition, so callers can pass the temporary that chaptersOf returns without a copy.
DemoEdition longEdition(const char *languageCode, const char *title, QList<DemoChapter> chapters)
{
    DemoEdition edition;
    // The publication id is the work id, a dot and the language code: "en" gives
    // "clockmakers-year.en", and "de" gives "clockmakers-year.de". The prefix is written out here
    // again rather than taken from the DemoWork, so it must be kept equal to the work id in
    // demoLongWork by hand.
    edition.publicationId = u"clockmakers-year."_qs + QString::fromUtf8(languageCode);
    // The language code is also stored on its own, so code that needs it does not have to parse it
    // back out of the publication id.
    edition.languageCode = QString::fromUtf8(languageCode);
    // The title is per edition: the English edition repeats the work's title, while the German
    // edition carries its own translated title.
    edition.title = QString::fromUtf8(title);
    // version and previousVersion are both "1.0", so this edition names no earlier release
    // distinct from the current one. placeDemoLegacyInstallation reads previousVersion as the
    // version of a legacy package, which for this edition would also be 1.0.
    edition.version = u"1.0"_qs;
    edition.previousVersion = u"1.0"_qs;
    edition.chapters = std::move(chapters);
    return edition;
}

} // namespace

// Builds a new DemoWork on every call, with nothing cached, so each call decodes both tables again
// and returns chapters independent of earlier calls.
DemoWork demoLongWork()
{
    // Members in order: the work id, which longEdition repeats as the prefix of both publication
    // ids; the display title; the language code "en"; an empty fourth member; and the editions,
    // English first. Code that takes editions.constFirst(), as placeDemoLegacyInstallation does,
    // therefore gets the English edition.
    return DemoWork{
        u"clockmakers-year"_qs,
        u"The Clockmaker's Year"_qs,
        u"en"_qs,
        {},
        {longEdition("en", "The Clockmaker's Year", chaptersOf(englishChapters)),
         longEdition("de", "Das Jahr des Uhrmachers", chaptersOf(germanChapters))},
    };
}

} // namespace lunveris::demo
