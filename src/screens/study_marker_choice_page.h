#pragma once

#include "i18n/reader_localizations.h"
#include "reading/study_marker_recovery_view_data.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace lunveris {

/// The page that offers a marker's candidates: the merge page for exactly one, the split page
/// otherwise, with the same texts and a callback that takes the candidate's index.
std::unique_ptr<QWidget> makeStudyMarkerChoicePage(const MergeStudyMarkerRecoveryViewData &original,
                                                   const QList<MergeStudyMarkerRecoveryViewData> &candidates,
                                                   std::function<QCoro::Task<bool>(int index)> onConfirm,
                                                   const QString &explanationKey,
                                                   const ReaderTextValues &explanationValues,
                                                   const QString &confirmLabelKey,
                                                   const ReaderTextValues &confirmLabelValues);

/// Fills widget with page, which it then owns.
void hostStudyMarkerChoicePage(QWidget *widget, std::unique_ptr<QWidget> page);

} // namespace lunveris
