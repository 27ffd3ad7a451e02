#pragma once
// "History…": the records kept before the unit's saves, newest first, and one of them written
// back to the unit of the running session after the question.

#include "engine/history/record_history.h"

#include <QDialog>
#include <functional>

class QTableWidget;

namespace mfd {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // report: the window's general error report; restore writes a kept document back after the
    // question that starts with the lead given, and reads it back.
    HistoryDialog(const RecordHistory &history, std::function<void(const QString &)> report,
                  std::function<void(const QString &file, const QString &lead)> restore, QWidget *parent = nullptr);

    // Lists the history as it is now.
    void refresh();
    // "Restore": the chosen document written back, once the user said yes.
    void restoreClicked();

private:
    const RecordHistory &history_;
    std::function<void(const QString &)> report_;
    std::function<void(const QString &, const QString &)> restore_;
    QTableWidget *list_ = nullptr;
    QList<HistoryEntry> entries_;
};

} // namespace mfd
