// "ver.7.6-7.7 Disk Image Loader": one row per flash disk, and the service buttons below them.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "engine/commands.h"
#include "pages/disk_rows.h"
#include "widgets/controls.h"
#include "widgets/designer.h"
#include "widgets/open_dialog.h"

#include <QFileInfo>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace mfd {

namespace {

class ImagePage : public QWidget {
public:
    explicit ImagePage(PageContext &ctx);

private:
    // A disk's row: its "..." and its "Send".
    void pickerClick(int disk);
    void sendClick(int disk);
    // "Check Flash Disk ...": the unit has no such check; the code it has always sent resets the
    // service records, so it asks before it does.
    void checkFlashDiskClicked();

    struct Row {
        QLineEdit *field = nullptr;
        QPushButton *send = nullptr;
    };
    UnitSession &session_;
    QWidget *window_;
    std::array<Row, 4> rows_{};
};

ImagePage::ImagePage(PageContext &ctx) : session_(ctx.session), window_(ctx.window)
{
    auto *outer = new QVBoxLayout(this);
    const QString heading = QStringLiteral("The page for uploading files to the built-in flash MFD version 7.6");
    outer->addWidget(designate(new QLabel(heading), names::image::Heading, heading));

    auto *grid = new QGridLayout;
    int line = 0;
    for (int disk = 0; disk < 4; ++disk) {
        const DiskRow &r = DiskRows[disk];
        Row &row = rows_[disk];
        const QString caption = QString::fromLatin1(r.imageLabel);
        grid->addWidget(new QLabel(caption), line++, 0, 1, 3);
        row.field = designate(new QLineEdit(QStringLiteral("Select file....")), r.fileField, caption);
        auto *picker = button(r.picker, QStringLiteral("..."));
        picker->setFixedWidth(30);
        row.send = button(r.send, QStringLiteral("Send"));
        row.send->setEnabled(false);
        grid->addWidget(row.field, line, 0);
        grid->addWidget(picker, line, 1);
        grid->addWidget(row.send, line, 2);
        ++line;

        connect(picker, &QPushButton::clicked, this, [this, disk] { pickerClick(disk); });
        connect(row.send, &QPushButton::clicked, this, [this, disk] { sendClick(disk); });
    }
    outer->addLayout(grid);

    auto *resetService = sendButton(session_, code::ResetServiceRecords);
    auto *checkFlash = button(names::image::CheckFlashDisk, QStringLiteral("Check Flash Disk ..."));
    connect(checkFlash, &QPushButton::clicked, this, &ImagePage::checkFlashDiskClicked);
    auto *wipe = sendButton(session_, code::WipeSystemSector);
    const UnitCommand &rebootCommand = commandRow(code::Reboot);
    auto *reboot = sendsOnClick(largeCommandButton(rebootCommand, names::image::Reboot), session_, rebootCommand);
    for (QPushButton *b : {resetService, checkFlash, wipe}) {
        b->setFixedWidth(220);
        outer->addWidget(b);
    }
    outer->addWidget(reboot);
    outer->addStretch(1);
}

void ImagePage::checkFlashDiskClicked()
{
    // Asked without blocking: the session goes on while the question is open.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Check Flash Disk ..."),
                                QStringLiteral("The unit has no flash disk check: this button resets the SERVICE "
                                               "records, as \"Reset SERVICE Records ...\" does.\n\n"
                                               "Reset the SERVICE records?"),
                                QMessageBox::Yes | QMessageBox::No, window_ ? window_ : this);
    box->setObjectName(QStringLiteral("checkFlashDiskQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            session_.send(commandRow(code::ResetServiceRecords));
    });
    box->open();
}

// "Send" follows the field only here.
void ImagePage::pickerClick(int disk)
{
    const Row &row = rows_[disk];
    const QString proposed = QString::fromLatin1(DiskRows[disk].defaultName);
    if (const std::optional<QString> chosen = pickFile(window_ ? window_ : row.field->window(), proposed))
        row.field->setText(*chosen);
    row.send->setEnabled(QFileInfo(row.field->text()).isFile());
}

void ImagePage::sendClick(int disk)
{
    session_.uploadImage(rows_[disk].field->text(), disk);
}

} // namespace

QWidget *createImagePage(PageContext &ctx) { return new ImagePage(ctx); }

} // namespace mfd
