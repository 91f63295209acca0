#pragma once

#include "reading/study_marker_recovery_view_data.h"
#include "screens/study_marker_recovery_page.h"

#include <QWidget>

class QPushButton;

namespace lunveris {

class PlainTextLabel;
class StudyMarkerOriginalCard;
class StudyMarkerRecoveryHeading;

/// The page that tells the user a study marker's passage has no counterpart (deleted) or cannot be
/// placed (unavailable) in the current publication: the marker's card and
/// "reader.marker_recovery.keep_original", no move. It always closes with nothing and changes nothing.
class StudyMarkerReadOnlyRecoveryScreen : public StudyMarkerRecoveryPage {
    Q_OBJECT

public:
    explicit StudyMarkerReadOnlyRecoveryScreen(DeletedStudyMarkerRecoveryViewData viewData,
                                               QWidget *parent = nullptr);

    const DeletedStudyMarkerRecoveryViewData &viewData() const { return _viewData; }

protected:
    void retranslate() override;
    QWidget *initialFocusWidget() const override;

private:
    DeletedStudyMarkerRecoveryViewData _viewData;
    StudyMarkerRecoveryHeading *_heading;
    PlainTextLabel *_preserved;
    StudyMarkerOriginalCard *_card;
    QPushButton *_keep;
};

/// The read-only page for a deleted passage.
class DeletedStudyMarkerRecoveryScreen : public StudyMarkerReadOnlyRecoveryScreen {
    Q_OBJECT

public:
    explicit DeletedStudyMarkerRecoveryScreen(const DeletedStudyMarkerRecoveryViewData &viewData,
                                              QWidget *parent = nullptr);
};

/// The read-only page for a passage that cannot be placed.
class UnavailableStudyMarkerRecoveryScreen : public StudyMarkerReadOnlyRecoveryScreen {
    Q_OBJECT

public:
    explicit UnavailableStudyMarkerRecoveryScreen(const DeletedStudyMarkerRecoveryViewData &viewData,
                                                  QWidget *parent = nullptr);
};

} // namespace lunveris
