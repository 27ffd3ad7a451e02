/*
 * DirectoryListBox shows one nested branch from the root down to the current folder, with the
 * current folder's subfolders beneath it. Each item keeps its absolute folder path under PathRole;
 * itemFor searches by it and activation follows it. setDirectory rebuilds the whole tree, and only
 * when the cleaned path is an existing folder other than the current one. DriveComboBox fills
 * itself with volume roots, either later through listDrives or at once from mountinfo text. It
 * numbers each request so only the newest result is shown, and tracks the shown root in shown_ so
 * that re-picking it, or a change made in code, emits nothing.
 */
#include "pages/folder_chooser.h"
#include "platform/drives.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMap>
#include <QSignalBlocker>
#include <QStyle>

namespace mfd {

namespace {
// Column 0 of each item holds its folder's absolute path under this role.
constexpr int PathRole = Qt::UserRole;
}

DirectoryListBox::DirectoryListBox(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(12);
    // rebuild expands every item itself, so the user can neither collapse the chain nor spend a
    // double click on expanding.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Activating the current folder does nothing, because setDirectory ignores an unchanged path.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item, int) {
        if (item)
            setDirectory(item->data(0, PathRole).toString());
    });
}

void DirectoryListBox::setDirectory(const QString &path)
{
    // Example: "/home/u/../u/docs/" becomes "/home/u/docs", so every spelling of one folder
    // compares equal with directory_.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo(clean).isDir() || clean == directory_)
        return;
    directory_ = clean;
    rebuild();
    emit directoryChanged(directory_);
}

std::optional<QString> DirectoryListBox::selectedName() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->text(0);
}

QTreeWidgetItem *DirectoryListBox::itemFor(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    // The iterator needs a non-const tree; the walk only reads, visiting every item in turn.
    for (QTreeWidgetItemIterator it(const_cast<DirectoryListBox *>(this)); *it; ++it)
        if ((*it)->data(0, PathRole).toString() == clean)
            return *it;
    return nullptr;
}

void DirectoryListBox::rebuild()
{
    clear();
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirIcon);

    // The way down: every folder from the root to the current one.
    QStringList chain;
    // Prepending while climbing leaves the root first: "/a/b" gives "/", "/a", "/a/b". The walk
    // stops at the root or where cdUp fails.
    for (QDir d(directory_);;) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    QTreeWidgetItem *parent = nullptr;
    for (const QString &p : chain) {
        const QDir d(p);
        // The root has no folder name of its own, so it shows its whole path in native separators,
        // such as "C:\".
        const QString name = d.isRoot() ? QDir::toNativeSeparators(d.absolutePath()) : d.dirName();
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, name);
        item->setIcon(0, openFolder);
        item->setData(0, PathRole, p);
        parent = item;
    }
    // The chain always holds at least directory_ itself, so current is the last chain item and
    // never null.
    QTreeWidgetItem *current = parent;

    // Sorted by name ignoring case, with "." and ".." left out; hidden folders are left out too,
    // as no Hidden flag is given.
    const QFileInfoList subfolders = QDir(directory_).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : subfolders) {
        auto *item = new QTreeWidgetItem(current);
        item->setText(0, fi.fileName());
        item->setIcon(0, closedFolder);
        item->setData(0, PathRole, QDir::cleanPath(fi.absoluteFilePath()));
    }
    expandAll();
    setCurrentItem(current);
    // Selecting the current folder is what makes selectedName return its name.
    current->setSelected(true);
    scrollToItem(current);
}

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    // The list may fill later, when the platform answers.
    refresh();
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Picking the volume already shown keeps the folder the user is in.
        const QString root = itemData(index).toString();
        // Re-picking the shown volume raises no driveChosen.
        if (root == shown_)
            return;
        shown_ = root;
        emit driveChosen(root);
    });
}

void DriveComboBox::refresh()
{
    // Each request takes a new number, and an answer is shown only if its number is still the
    // newest. After refresh (1) then refresh (2), a late answer for 1 is dropped.
    const int listing = ++listings_;
    listDrives(this, [this, listing](const QStringList &roots) {
        if (listing == listings_)
            showVolumes(roots);
    });
}

void DriveComboBox::listVolumes(QByteArrayView mountInfo)
{
    // Bumping the count drops any listing still pending, so it cannot overwrite this table's
    // result.
    ++listings_;
    showVolumes(volumeRoots(parseMountInfo(mountInfo)));
}

void DriveComboBox::showVolumes(const QStringList &roots)
{
    // Keeps the clear and refill from raising the combo box's own signals.
    const QSignalBlocker block(this);
    clear();
    for (const QString &r : roots)
        addItem(QDir::toNativeSeparators(r), r);
    // Keeps the shown volume if it is still listed; otherwise findData gives -1 and max picks the
    // first entry. With no roots nothing is current, and shown_ becomes empty.
    setCurrentIndex(std::max(0, findData(shown_)));
    shown_ = currentData().toString();
}

void DriveComboBox::showDriveOf(const QString &path)
{
    QStringList roots;
    for (int i = 0; i < count(); ++i)
        roots << itemData(i).toString();
    // The path as the folder chooser spells it: resolving links would touch every mount on the way.
    const int index = findData(volumeOf(QFileInfo(path).absoluteFilePath(), roots));
    // A path on no listed volume leaves both the box and shown_ as they were.
    if (index >= 0) {
        const QSignalBlocker block(this);
        setCurrentIndex(index);
        // Keeping shown_ in step means re-picking this volume later is treated as no change.
        shown_ = itemData(index).toString();
    }
}

} // namespace mfd
