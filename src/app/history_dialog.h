#pragma once
// "History…": the records kept before the unit's saves, newest first, and one of them written
// back to the unit of the running session after the question.

#include "engine/history/record_history.h"
#include "engine/session/unit_session.h"

#include <QDialog>
#include <functional>

class QTableWidget;

namespace mfd {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // report: the window's general error report.
    HistoryDialog(UnitSession &session, const RecordHistory &history, std::function<void(const QString &)> report,
                  QWidget *parent = nullptr);

    // Lists the history as it is now.
    void refresh();
    // "Restore": the chosen document written back, once the user said yes.
    void restoreClicked();

private:
    UnitSession &session_;
    const RecordHistory &history_;
    std::function<void(const QString &)> report_;
    QTableWidget *list_ = nullptr;
    QList<HistoryEntry> entries_;
};

} // namespace mfd
