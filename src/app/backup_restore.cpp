/*
 * Runs the window's backup and restore of the unit's records through RecordRun, with each step
 * refused or skipped when no session is running. A backup picks a file, checks that it can be
 * replaced, asks through askThen, reads the records and writes them as a backup document. A
 * restore reads and checks a document, previews the changes unless an upload is under way, asks,
 * then writes and reads back. showRunning and closeRunning bracket every run with an
 * application-modal progress dialog; its Cancel button or its closing cancels the run, and
 * progress feeds its label and bar only while it is open. Outcomes reach the user through report_
 * and status_.
 */
#include "app/backup_restore.h"
#include "engine/history/document_file.h"
#include "engine/history/record_history.h"
#include "engine/session/unit_session.h"
#include "pages/asking.h"
#include "platform/user_files.h"

#include <QDir>
#include <QFileDialog>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mfd {

namespace {

QString capitalized(QString text)
{
    // Only the first character is raised, so "reading disk 2" becomes "Reading disk 2"; an empty
    // text is returned as it is.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

const QString Connect = QStringLiteral("Connect to the unit first: the records are those of the running session's unit.");

} // namespace

// The window is the QObject parent, so this object is destroyed with it.
BackupRestore::BackupRestore(UnitSession &session, QWidget *window, std::function<void(const QString &)> report,
                             std::function<void(const QString &, const QString &)> status)
    : QObject(window), session_(session), window_(window), report_(std::move(report)), status_(std::move(status)),
      run_(session)
{
    run_.onProgress([this](int step, int steps, const QString &doing) {
        // Progress that comes before a dialog opens, or after it has closed, is ignored, because
        // bar_ and doing_ belong to that dialog.
        if (!running_)
            return;
        bar_->setMaximum(steps);
        // step counts from 1 and the bar shows steps finished: step 2 of 3 shows 1 of 3 while the
        // label names the second step.
        bar_->setValue(step - 1);
        doing_->setText(capitalized(doing) + QStringLiteral("…"));
    });
}

void BackupRestore::chooseFile(const QString &name, bool saving, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(window_);
    dialog->setObjectName(name);
    // The dialog is deleted on close whether it was accepted or cancelled; a cancel emits no
    // fileSelected, so chosen never runs.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Documents (*.json)"), QStringLiteral("All files (*)")});
    // A name typed without a suffix gets .json added.
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setDirectory(QDir::home());
    // Open, not exec: the session's passes go on while the user chooses.
    connect(dialog, &QFileDialog::fileSelected, this,
            [chosen = std::move(chosen)](const QString &file) { chosen(QDir::toNativeSeparators(file)); });
    dialog->open();
}

void BackupRestore::backupClicked()
{
    // A running() of zero means there is no session unit to read, so the user is told to connect
    // and no file dialog opens.
    if (session_.running() == 0) {
        report_(Connect);
        return;
    }
    chooseFile(QStringLiteral("backupFile"), true, [this](const QString &file) {
        // Checked before the unit is asked for anything: a name that cannot be written is told now.
        if (const QString why = whyNotReplaceable(file); !why.isEmpty()) {
            report_(QStringLiteral("Cannot write %1: %2.").arg(file, why));
            return;
        }
        // A backup overwrites nothing: only an upload under way is asked about.
        askThen(session_, window_, QStringLiteral("Back up"), {}, [this, file] { backUpTo(file); });
    });
}

void BackupRestore::backUpTo(const QString &file)
{
    // Checked again because the session may have ended while the question was open; in that case
    // nothing happens and nothing is reported.
    if (session_.running() == 0)
        return;
    showRunning(QStringLiteral("Back up"));
    run_.backUp([this, file](const RecordRunResult &r) {
        // The progress dialog is closed first, in every outcome.
        closeRunning();
        if (!r.failure.isEmpty()) {
            report_(QStringLiteral("The backup stopped: %1.\n\nNothing was saved to %2.").arg(r.failure, file));
            return;
        }
        // Only a run without failure is saved: what was read and the disk sizes; the status bar
        // gets the file's path as its tooltip.
        const QByteArray doc = docs::writeDocument(docs::KindBackup, backupBody(r.read, r.disks));
        if (QString why; !replaceUserFile(file, doc, &why)) {
            report_(QStringLiteral("Cannot write %1: %2.").arg(file, why));
            return;
        }
        status_(QStringLiteral("Backed up to %1").arg(file), file);
    });
}

void BackupRestore::restoreClicked()
{
    if (session_.running() == 0) {
        report_(Connect);
        return;
    }
    chooseFile(QStringLiteral("restoreFile"), false, [this](const QString &file) { restoreFrom(file); });
}

void BackupRestore::restoreFrom(const QString &file, const QString &lead)
{
    if (session_.running() == 0) {
        report_(Connect);
        return;
    }
    // A file that cannot be read, or whose records do not make a backup, stops here before the
    // unit is asked for anything.
    const DocumentFile read = readDocumentFile(file);
    if (read.problem != DocumentProblem::None) {
        report_(read.error + QStringLiteral("; nothing was sent."));
        return;
    }
    const DocumentRecords records = recordsOfDocument(read.document, docs::KindBackup);
    if (!records.error.isEmpty()) {
        report_(QStringLiteral("%1: %2; nothing was sent.").arg(file, records.error));
        return;
    }
    Asking asking;
    asking.overwrites = overwrittenBy(records.records);
    asking.lead = lead.isEmpty() ? QStringLiteral("Restore %1.").arg(file) : lead;
    // Each disk-size mismatch between the document and the unit becomes its own paragraph after
    // the lead.
    for (const QString &warning : disksWarning(records.disks, run_.disks()))
        asking.lead += QStringLiteral("\n\n") + capitalized(warning) + QLatin1Char('.');
    // A read would stop an upload under way unasked: then the question, which names the upload,
    // comes without what would change.
    if (session_.uploadUnderWay()) {
        askToRestore(records.records, asking);
        return;
    }
    // What would change, old → new, from reads of the unit, before the question.
    showRunning(QStringLiteral("Restore"));
    // records and asking are copied into the callback, which runs after this call returns; mutable
    // lets it append the preview's changes to the lead.
    run_.preview(records.records, [this, recs = records.records, asking](const RecordRunResult &r) mutable {
        closeRunning();
        if (!r.failure.isEmpty()) {
            report_(QStringLiteral("The unit's records could not be read: %1.\n\nNothing was written.").arg(r.failure));
            return;
        }
        asking.lead += QStringLiteral("\n\n") + r.changes.join(QLatin1Char('\n'));
        askToRestore(recs, asking);
    });
}

void BackupRestore::askToRestore(const PerRecord<QJsonObject> &records, const Asking &asking)
{
    // The records are copied into the action, which runs only after the user answers.
    askThen(session_, window_, QStringLiteral("Restore"), asking, [this, recs = records] {
        // Rechecked after the answer, as in backUpTo.
        if (session_.running() == 0)
            return;
        showRunning(QStringLiteral("Restore"));
        run_.restore(recs, true, [this](const RecordRunResult &r) {
            closeRunning();
            if (!r.failure.isEmpty()) {
                report_(QStringLiteral("The restore stopped: %1.\n\n%2").arg(r.failure, r.progress.join(QLatin1Char('\n'))));
                return;
            }
            // A restore that finished but reads back differently is both reported and shown in the
            // status bar, with the differing lines as its tooltip.
            if (!r.differences.isEmpty()) {
                report_(QStringLiteral("Read back differs from what was written:\n%1").arg(r.differences.join(QLatin1Char('\n'))));
                status_(QStringLiteral("Restored, but read back differs"), r.differences.join(QLatin1Char('\n')));
                return;
            }
            status_(QStringLiteral("Restored and read back: %1").arg(r.written.join(QStringLiteral(", "))), {});
        });
    });
}

void BackupRestore::showRunning(const QString &title)
{
    // Keeps at most one progress dialog: an earlier one is closed first, which also detaches it
    // from the run.
    closeRunning();
    // A plain dialog: a QProgressDialog that is modal runs the event loop on each new value, which
    // here would be inside a pass of the session.
    auto *dialog = new QDialog(window_);
    dialog->setObjectName(QStringLiteral("recordRunProgress"));
    dialog->setAccessibleName(title);
    dialog->setAccessibleDescription(dialog->objectName());
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Nothing else may leave a request while the records go one after another.
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *column = new QVBoxLayout(dialog);
    doing_ = new QLabel;
    doing_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    bar_->setAccessibleName(title);
    // Shows 0 of 1 until the first progress report sets the real step count.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("recordRunCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setAccessibleDescription(cancel->objectName());
    column->addWidget(doing_);
    column->addWidget(bar_);
    column->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, [this] { run_.cancel(); });
    // Closed by the user, it cancels too.
    connect(dialog, &QDialog::rejected, this, [this] { run_.cancel(); });
    dialog->resize(360, dialog->sizeHint().height());
    running_ = dialog;
    dialog->show();
}

void BackupRestore::closeRunning()
{
    // running_ is a QPointer, so it is also null once the dialog has been deleted.
    if (!running_)
        return;
    QDialog *dialog = running_;
    // Cleared before the close, so progress that arrives later no longer touches the closing
    // dialog's label and bar.
    running_ = nullptr;
    // Closed without its rejection reaching the run.
    dialog->disconnect(this);
    dialog->close();
}

} // namespace mfd
