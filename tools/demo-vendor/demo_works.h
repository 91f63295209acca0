#pragma once

#include "publications/publication_status.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lunveris::demo {

/// One chapter of a demo edition.
struct DemoChapter {
    QString chapterId;
    QString title;
    /// Paragraphs separated by a blank line.
    QString text;
    /// Whether the text carries its layout: a paragraph starting with "## " is a section heading and
    /// one that is exactly "[figure]" places a figure before the next paragraph; each paragraph is then
    /// a text block of its own.
    bool sections = false;
    /// The key of each paragraph's canonical passage and sentence, headings included, in order; a
    /// paragraph without one is keyed by its index, as every paragraph of a first version is. Keys name
    /// the same canonical text in every version and language of a work.
    QStringList identityKeys = {};
};

/// How a later version retired the canonical passage (and sentence) of an earlier one's paragraph.
struct DemoRetirement {
    QString chapterId;
    /// The retired paragraph's key.
    QString key;
    /// A tombstone's relation kind ("split_into", "merged_into", "semantic_rewrite"), or "alias".
    QString kind;
    /// The keys of the paragraphs of the same chapter that take its place.
    QStringList successorKeys;
};

/// A later version of a demo edition, which the vendor's newer catalog document names.
struct DemoEditionUpdate {
    QString version;
    /// The chapters of that version: the same chapter ids, with changed text.
    QList<DemoChapter> chapters;
    /// What became of the canonical passages that version no longer realises.
    QList<DemoRetirement> retirements = {};
};

/// One language edition of a demo work: its catalog entry and the text its package carries.
struct DemoEdition {
    /// "<work id>.<language code>": a plain name, as catalog publication ids must be.
    QString publicationId;
    QString languageCode;
    QString title;
    /// The version the vendor serves now.
    QString version;
    /// The version of the vendor's older document, which serves to test downgrades; never above
    /// version.
    QString previousVersion;
    PublicationStatus status = PublicationStatus::available;
    int packageSchemaVersion = 2;
    QList<DemoChapter> chapters;
    /// The version of the newer catalog document, when it names one above version.
    std::optional<DemoEditionUpdate> update;
    /// The aliases and tombstones of its content identity: what became of passages of earlier versions.
    QList<DemoRetirement> retirements;
};

/// One demo work with its editions in catalog order.
struct DemoWork {
    QString workId;
    QString canonicalTitle;
    QString canonicalLanguageCode;
    QStringList legacyBookIds;
    QList<DemoEdition> editions;
};

/// The demo vendor's three works, each in two or more languages. The catalog document, the seed asset
/// "assets/publication-catalog.v1.json" and the demo packages are all made from this one list.
const QList<DemoWork> &demoWorks();

} // namespace lunveris::demo
