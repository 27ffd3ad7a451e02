/*
 * Builds four firmware rows from two tables indexed together by row number: Rows here and
 * names::firmware::Rows. Each row's picker and Send are wired to pickClicked and sendClicked with
 * that index. A pick opens the shared open-file dialog on window_, then enables Send only when the
 * field's text names an existing file. Send hands the field's text and the row's target byte to
 * the session.
 */
#include "pages/designer_names.h"
#include "pages/firmware_page.h"

#include "pages/page_context.h"
#include "engine/session/unit_session.h"
#include "widgets/controls.h"
#include "widgets/designer.h"
#include "widgets/open_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace mfd {

namespace {
// Per row (names::firmware::Rows give its controls): the file it proposes, whether it is open,
// and the target its "Send" names.
struct FirmwareRow {
    const char *defaultName;
    bool enabled;
    std::uint8_t target;
};
// Indexed alongside names::firmware::Rows and rows_, so all three keep the same order and length
// 4. The last row starts with field and picker disabled, so its picker can never turn its Send on.
constexpr FirmwareRow Rows[4] = {
    {"os.pr", true, 0xA4},
    {"firmware.rs", true, 0xA6},
    {"firmware.bk", true, 0xA7},
    {"firmware.pr", false, 0xA5},
};
} // namespace

FirmwarePage::FirmwarePage(UnitSession &session, QWidget *window, QWidget *parent)
    : QWidget(parent), session_(session), window_(window)
{
    auto *grid = new QGridLayout(this);
    for (int i = 0; i < 4; ++i) {
        const FirmwareRow &r = Rows[i];
        const names::firmware::Row &named = names::firmware::Rows[i];
        Row &row = rows_[i];
        // The rows carry no labels; the file each one proposes names it for screen readers.
        row.field = designate(new QLineEdit(QStringLiteral("Select file....")), named.field,
                              QString::fromLatin1(r.defaultName));
        row.picker = button(named.picker, QStringLiteral("..."));
        row.picker->setFixedWidth(30);
        row.send = button(named.send, QStringLiteral("Send"));
        // Only pickClicked turns Send on; typing a path into the field does not.
        row.send->setEnabled(false);
        if (!r.enabled) {
            row.field->setEnabled(false);
            row.picker->setEnabled(false);
        }
        grid->addWidget(row.field, i, 0);
        grid->addWidget(row.picker, i, 1);
        grid->addWidget(row.send, i, 2);
        connect(row.picker, &QPushButton::clicked, this, [this, i] { pickClicked(i); });
        connect(row.send, &QPushButton::clicked, this, [this, i] { sendClicked(i); });
    }
    // The path field takes all spare width; row 4 stays empty and its stretch keeps the rows at
    // the top.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(4, 1);
}

void FirmwarePage::pickClicked(int i)
{
    if (const std::optional<QString> chosen = pickFile(window_, QString::fromLatin1(Rows[i].defaultName)))
        rows_[i].field->setText(*chosen);
    // Checked even when the dialog is cancelled, so Send follows whatever the field holds now.
    rows_[i].send->setEnabled(QFileInfo(rows_[i].field->text()).isFile());
}

void FirmwarePage::sendClicked(int i)
{
    // Sends the field's text at the click, so an edit made after picking is what goes out.
    session_.sendFirmware(rows_[i].field->text(), Rows[i].target);
}

QWidget *createFirmwarePage(PageContext &ctx) { return new FirmwarePage(ctx.session, ctx.window); }

} // namespace mfd
