/*
 * Shows questions in a non-blocking warning box that frees itself once answered. Builds the one
 * question askThen asks from the upload it would stop, the action's lead and what it overwrites,
 * ending in a single closing question.
 */
#include "pages/asking.h"
#include "engine/session/upload_progress.h"

#include <QMessageBox>
#include <QStringList>

namespace mfd {

void askYesNo(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
              std::function<void()> yes, std::function<void()> no)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(objectName);
    // It names files and ports: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    // With delete-on-close, the box and the callbacks its finished handler holds are freed after
    // the answer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes = std::move(yes), no = std::move(no)] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            yes();
        else if (no)
            no();
    });
    box->open();
}

void askThen(UnitSession &session, QWidget *parent, const QString &action, const Asking &asking,
             std::function<void()> go, std::function<void()> declined)
{
    const std::optional<UploadProgress> upload = session.uploadUnderWay();
    QStringList parts;
    if (upload)
        parts << stopUploadText(*upload, action);
    if (!asking.lead.isEmpty())
        parts << asking.lead;
    if (!asking.overwrites.isEmpty()) {
        // The appended period means change is never empty, so its first letter can always be
        // raised to upper case.
        QString change = overwriteText(asking.overwrites, session.port()) + QLatin1Char('.');
        change[0] = change[0].toUpper();
        parts << change;
    }
    // With nothing to say and the record already read, go runs at once and declined never runs.
    if (parts.isEmpty() && !asking.notRead) {
        go();
        return;
    }
    // One question at the end: the save's, else the action's own, else the plain one.
    if (asking.notRead)
        parts << notReadQuestion();
    else if (!asking.question.isEmpty())
        parts << asking.question;
    else
        parts << (asking.overwrites.isEmpty() ? QStringLiteral("Stop the upload?") : QStringLiteral("Proceed?"));
    askYesNo(parent, asking.objectName, action, parts.join(QStringLiteral("\n\n")),
             [&session, stop = upload.has_value(), go = std::move(go)] {
                 if (stop)
                     session.stopUpload();
                 go();
             },
             std::move(declined));
}

} // namespace mfd
