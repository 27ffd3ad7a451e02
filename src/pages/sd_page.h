#pragma once
// "ver.7.5 SD File Manager": a PC folder (drive chooser, folder chooser, file list) and a unit
// folder; "Load Packet" copies every file of the list into that folder of the unit's card.

#include "pages/page_context.h"
#include "engine/session/local_files.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

namespace mfd {

class DirectoryListBox;
class DriveComboBox;
class EditableList;

class SdPage : public QWidget {
    Q_OBJECT
public:
    explicit SdPage(UnitSession &session, QWidget *parent = nullptr);

    DriveComboBox *driveChooser() const { return drives_; }
    DirectoryListBox *folderChooser() const { return folders_; }
    QListWidget *fileList() const { return files_; }
    EditableList *unitFolder() const { return unitFolder_; }

    // The names the list shows, in order.
    QStringList fileNames() const;
    // The listed files with their full paths, in the list's order: what a batch takes.
    QList<BatchFile> batchFiles() const { return listed_; }

    // Handlers.
    void loadPacketClicked();                               // "Load Packet"
    void updateRgClicked();                               // "Update RG"
    void pcFolderChanged(const QString &path); // the current PC folder is now path

private:
    void readFileList();

    UnitSession &session_;
    QLabel *heading_ = nullptr;
    DriveComboBox *drives_ = nullptr;
    DirectoryListBox *folders_ = nullptr;
    QListWidget *files_ = nullptr;
    EditableList *unitFolder_ = nullptr;
    QList<BatchFile> listed_;
};

} // namespace mfd
