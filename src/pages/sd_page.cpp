/*
 * Builds the SD page, where choosing a drive sets the folder chooser. A folder change then
 * refreshes the file list, renames the heading and picks the matching unit folder. listed_ holds
 * the regular files read from the current folder, and the list's rows mirror it in the same order.
 * "Load Packet" hands a copy of listed_, with the unit folder text taken at the click, to
 * session_.uploadSd once the question is answered. "Update RG" asks and then sends the Reboot
 * command, and the stop button ends an upload under way.
 */
#include "pages/designer_names.h"
#include "pages/sd_page.h"
#include "engine/unit/command_table.h"
#include "pages/folder_chooser.h"
#include "engine/session/local_files.h"
#include "engine/session/sd_batch.h"
#include "engine/unit/sd_folders.h"
#include "widgets/controls.h"
#include "widgets/designer.h"
#include "widgets/editable_list.h"

#include <QDir>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mfd {

SdPage::SdPage(UnitSession &session, QWidget *parent) : QWidget(parent), session_(session)
{
    const QString headingText = QStringLiteral("The download page for the MFD SD card version 7.0 and 7.5.");
    heading_ = designate(new QLabel(headingText), names::sd::Heading, headingText);
    heading_->setTextFormat(Qt::PlainText); // shows a folder's name, which may look like markup
    drives_ = designate(new DriveComboBox, names::sd::Drives, QStringLiteral("Drive"));
    folders_ = designate(new DirectoryListBox, names::sd::Folders, QStringLiteral("Folder"));
    files_ = designate(new QListWidget, names::sd::Files, QStringLiteral("Files"));
    files_->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *load = button(names::sd::Load, QStringLiteral("Load Packet"));
    unitFolder_ = editableList(names::sd::UnitFolder, QStringLiteral("Unit folder"), unitFolderItems());
    auto *updateRg = button(names::sd::UpdateRg, QStringLiteral("Update RG"));

    auto *grid = new QGridLayout;
    auto *folderLabel = new QLabel(QStringLiteral("Folder"));
    auto *filesLabel = new QLabel(QStringLiteral("Files"));
    folderLabel->setBuddy(folders_);
    filesLabel->setBuddy(files_);
    grid->addWidget(drives_, 0, 0);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(folders_, 2, 0);
    grid->addWidget(filesLabel, 1, 1);
    grid->addWidget(files_, 2, 1);
    auto *actions = new QVBoxLayout;
    actions->addWidget(unitFolder_);
    actions->addWidget(load);
    actions->addSpacing(24);
    actions->addWidget(updateRg);
    auto *stop = stopUploadButton(session_);
    actions->addWidget(stop);
    actions->addStretch(1);
    grid->addLayout(actions, 2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The four action widgets get one fixed width, so their column lines up.
    for (QWidget *w : {static_cast<QWidget *>(unitFolder_), static_cast<QWidget *>(load),
                       static_cast<QWidget *>(updateRg), static_cast<QWidget *>(stop)})
        w->setFixedWidth(140);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(heading_);
    outer->addLayout(grid, 1);

    connect(load, &QPushButton::clicked, this, &SdPage::loadPacketClicked);
    connect(updateRg, &QPushButton::clicked, this, &SdPage::updateRgClicked);
    // The chain runs in this order: driveChosen sets the folder chooser's directory, and its
    // directoryChanged then runs pcFolderChanged.
    connect(drives_, &DriveComboBox::driveChosen, folders_, &DirectoryListBox::setDirectory);
    connect(folders_, &DirectoryListBox::directoryChanged, this, &SdPage::pcFolderChanged);

    // The program's working folder, shown without a folder change: the heading keeps its text.
    {
        // Unblocked, setDirectory would run pcFolderChanged, replacing the heading with the
        // folder's name and re-choosing the unit folder. The two calls below do the rest of that
        // work by hand.
        const QSignalBlocker block(folders_);
        folders_->setDirectory(QDir::currentPath());
    }
    drives_->showDriveOf(folders_->directory());
    readFileList();
}

QStringList SdPage::fileNames() const
{
    QStringList names;
    // Each name is the shownName of the listed_ entry in the same row.
    names.reserve(files_->count());
    for (int i = 0; i < files_->count(); ++i)
        names << files_->item(i)->text();
    return names;
}

void SdPage::readFileList()
{
    // The list is cleared first so a new folder's files do not add to the old ones. listed_ is
    // replaced outright.
    files_->clear();
    // Ordinary files only: no folders, hidden files, links, sockets, pipes or devices.
    listed_ = listRegularFiles(folders_->directory());
    for (const BatchFile &f : listed_)
        files_->addItem(f.shownName);
}

void SdPage::loadPacketClicked()
{
    // Both captures are taken when this lambda is built, at the click, so the batch is the list as
    // it stood then, whatever happens while the question is open.
    askThen(session_, window(), QStringLiteral("Load Packet"), {},
            [this, to = unitFolder_->text(), files = batchFiles()] { session_.uploadSd(to, files); });
}

void SdPage::updateRgClicked()
{
    // "Update RG" sends the Reboot row and asks whatever that row says it overwrites.
    askThen(session_, window(), QStringLiteral("Update RG"), askingFor(commandRow(code::Reboot)),
            [this] { session_.send(commandRow(code::Reboot)); });
}

void SdPage::pcFolderChanged(const QString &path)
{
    drives_->showDriveOf(path);
    readFileList();
    // With no selected name the heading keeps its previous text. The unit folder is still
    // re-chosen, and unitFolderIndexFor gets the empty optional.
    const std::optional<QString> name = folders_->selectedName();
    if (name)
        heading_->setText(*name);
    unitFolder_->setSelectedIndex(unitFolderIndexFor(name, unitFolderItems()));
}

QWidget *createSdPage(PageContext &ctx)
{
    return new SdPage(ctx.session);
}

} // namespace mfd
