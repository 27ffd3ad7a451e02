/*
 * Shows the kept records in a read-only table of four columns and, on "Restore", passes the chosen
 * entry's file and a lead sentence to the restore callback. The constructor builds the table and
 * buttons and ends with refresh(). refresh() copies the history's entries into entries_, and
 * restoreClicked reads the selected row as an index into that copy, so the two stay in step.
 * Problems go to the report callback, not to a box of the dialog's own.
 */
#include "app/history_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mfd {

HistoryDialog::HistoryDialog(const RecordHistory &history, std::function<void(const QString &)> report,
                             std::function<void(const QString &, const QString &)> restoreKept, QWidget *parent)
    : QDialog(parent), history_(history), report_(std::move(report)), restore_(std::move(restoreKept))
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("History"));
    setAccessibleName(QStringLiteral("History"));
    auto *column = new QVBoxLayout(this);
    list_ = new QTableWidget(0, 4);
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setAccessibleName(QStringLiteral("Kept records"));
    list_->setAccessibleDescription(list_->objectName());
    list_->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Unit"), QStringLiteral("Record"),
                                      QStringLiteral("File")});
    // One whole row at a time, so the current row names exactly one entry.
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    column->addWidget(list_);
    auto *buttons = new QHBoxLayout;
    auto *restore = new QPushButton(QStringLiteral("Restore"));
    restore->setObjectName(QStringLiteral("historyRestore"));
    restore->setAccessibleName(restore->text());
    restore->setAccessibleDescription(restore->objectName());
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("historyClose"));
    close->setAccessibleName(close->text());
    close->setAccessibleDescription(close->objectName());
    buttons->addStretch(1);
    buttons->addWidget(restore);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(restore, &QPushButton::clicked, this, &HistoryDialog::restoreClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(720, 360);
    refresh();
}

void HistoryDialog::refresh()
{
    // A snapshot: row i stays entry i even if the history changes while the dialog is open.
    entries_ = history_.entries();
    // Shrinking the count drops the surplus rows together with their items.
    list_->setRowCount(int(entries_.size()));
    for (int i = 0; i < int(entries_.size()); ++i) {
        const HistoryEntry &e = entries_[i];
        // Plain items: a file name shows as it is spelt.
        const QStringList cells{e.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.unit,
                                e.records.join(QStringLiteral(", ")), e.file};
        for (int c = 0; c < cells.size(); ++c)
            list_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // The first row is preselected, so "Restore" works without a click.
    if (!entries_.isEmpty())
        list_->selectRow(0);
}

void HistoryDialog::restoreClicked()
{
    const int chosen = list_->currentRow();
    // currentRow() is -1 when no row is current; the upper bound keeps the index inside the
    // snapshot.
    if (chosen < 0 || chosen >= int(entries_.size())) {
        report_(QStringLiteral("Choose a kept record to restore."));
        return;
    }
    const HistoryEntry &entry = entries_[chosen];
    // A name is looked up only for a single record; with several records, or none found, the names
    // are joined instead.
    const RecordRow *row = entry.records.size() == 1 ? recordNamed(entry.records.first()) : nullptr;
    const QString what = row ? QString::fromLatin1(row->words) : entry.records.join(QStringLiteral(", "));
    restore_(entry.file, QStringLiteral("Restore %1 kept %2 (unit %3).")
                             .arg(what, entry.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), entry.unit));
}

} // namespace mfd
