// "ver.7.6-7.7 Disk Image Loader": one row per flash disk, and the service buttons below them.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "engine/unit/command_table.h"
#include "pages/disk_rows.h"
#include "widgets/controls.h"
#include "widgets/designer.h"
#include "widgets/open_dialog.h"

#include <QFileInfo>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace mfd {

namespace {

class ImagePage : public QWidget, public UnitEvents {
public:
    explicit ImagePage(PageContext &ctx);

    // The port went away: the session has ended, and no row sends until a file is picked again.
    void portLost(const QString &, const std::optional<UploadProgress> &) override;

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
    std::function<void(const QString &)> reportError_;
    std::array<Row, 4> rows_{};
};

ImagePage::ImagePage(PageContext &ctx) : session_(ctx.session), window_(ctx.window), reportError_(ctx.reportError)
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
    auto *stop = stopUploadButton(session_);
    stop->setFixedWidth(220);
    outer->addWidget(stop);
    outer->addStretch(1);

    ctx.session.listen(*this);
}

void ImagePage::portLost(const QString &, const std::optional<UploadProgress> &)
{
    for (const Row &row : rows_)
        row.send->setEnabled(false);
}

void ImagePage::checkFlashDiskClicked()
{
    // Asked without blocking: the session goes on while the question is open.
    Asking asking;
    asking.lead = QStringLiteral("The unit has no flash disk check: this button resets the SERVICE records, as "
                                 "\"Reset SERVICE Records ...\" does.");
    asking.question = QStringLiteral("Reset the SERVICE records?");
    asking.objectName = QStringLiteral("checkFlashDiskQuestion");
    askThen(session_, window_ ? window_ : window(), QStringLiteral("Check Flash Disk ..."), asking,
            [this] { session_.send(commandRow(code::ResetServiceRecords)); });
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
    const QString file = rows_[disk].field->text();
    // An image that would be refused is not asked about: the upload refuses it as it starts and
    // says why, or, while another upload is under way, it is told at once and stops nothing.
    if (const std::optional<QString> refused = session_.imageRefusal(file, disk)) {
        if (session_.uploadUnderWay())
            reportError_(*refused);
        else
            session_.uploadImage(file, disk);
        return;
    }
    Asking asking;
    asking.overwrites = imageOverwrites(disk);
    askThen(session_, window_ ? window_ : window(), QStringLiteral("Send"), asking,
            [this, file, disk] { session_.uploadImage(file, disk); });
}

} // namespace

QWidget *createImagePage(PageContext &ctx) { return new ImagePage(ctx); }

} // namespace mfd
