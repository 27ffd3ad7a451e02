#include "transfer/folder_chooser.h"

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
constexpr int PathRole = Qt::UserRole;
}

DirectoryListBox::DirectoryListBox(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(12);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item, int) {
        if (item)
            setDirectory(item->data(0, PathRole).toString());
    });
}

void DirectoryListBox::setDirectory(const QString &path)
{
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
    for (QDir d(directory_);;) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    QTreeWidgetItem *parent = nullptr;
    for (const QString &p : chain) {
        const QDir d(p);
        const QString name = d.isRoot() ? QDir::toNativeSeparators(d.absolutePath()) : d.dirName();
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, name);
        item->setIcon(0, openFolder);
        item->setData(0, PathRole, p);
        parent = item;
    }
    QTreeWidgetItem *current = parent;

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
    current->setSelected(true);
    scrollToItem(current);
}

namespace {
// The kernel writes a space, tab, newline or backslash in a path as a backslash and three octal
// digits.
QByteArray unescapeMountField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool isParentOf(const QString &parent, const QString &path)
{
    return path.startsWith(parent)
           && (path.size() == parent.size() || parent.endsWith(QLatin1Char('/')) || path.at(parent.size()) == QLatin1Char('/'));
}

bool underPseudoFolder(const QString &mountPoint)
{
    for (const char *folder : {"/proc", "/sys", "/dev"})
        if (isParentOf(QLatin1String(folder), mountPoint))
            return true;
    return false;
}

// Shares from another machine, or from the host of a virtual machine.
bool isNetworkFs(const QString &type)
{
    static const QStringList types = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph",
                                      "glusterfs", "lustre", "9p", "virtiofs", "vboxsf"};
    return types.contains(type);
}

bool isFuse(const QString &type)
{
    // The control file system, the documents handed to sandboxed programs and the container's
    // view of /proc are FUSE mounts that hold no user files.
    static const QStringList helpers = {"fusectl", "fuse.portal", "fuse.lxcfs"};
    return (type == QLatin1String("fuse") || type == QLatin1String("fuseblk") || type.startsWith(QLatin1String("fuse.")))
           && !helpers.contains(type);
}

bool isBindMount(const MountEntry &m)
{
    if (m.root == QLatin1String("/"))
        return false;
    // A btrfs subvolume shows its own path as the root, and names it among the options.
    if (m.fsType == QLatin1String("btrfs")) {
        const QByteArray subvol = "subvol=" + QFile::encodeName(m.root);
        for (const QByteArray &option : m.superOptions.split(','))
            if (option == subvol)
                return false;
    }
    return true;
}

bool isVolume(const MountEntry &m)
{
    if (underPseudoFolder(m.mountPoint) || isBindMount(m))
        return false;
    if (isNetworkFs(m.fsType) || isFuse(m.fsType))
        return true;
    // Package images (snaps) are disks too, but no place to keep files.
    return m.source.startsWith(QLatin1String("/dev/")) && m.fsType != QLatin1String("squashfs");
}

QByteArray readMountInfo()
{
    // A file the kernel writes as it is read: its size reads as 0, so read to the end.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return table.readAll();
}
} // namespace

QList<MountEntry> parseMountInfo(QByteArrayView text)
{
    QList<MountEntry> mounts;
    for (const QByteArray &line : text.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // ID, parent ID, device, root, mount point, options, optional tags, "-", type, source, options.
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (dash < 0 || fields.size() < dash + 3)
            continue;
        MountEntry m;
        m.root = QFile::decodeName(unescapeMountField(fields[3]));
        m.mountPoint = QFile::decodeName(unescapeMountField(fields[4]));
        m.fsType = QString::fromLatin1(fields[dash + 1]);
        m.source = QFile::decodeName(unescapeMountField(fields[dash + 2]));
        if (fields.size() > dash + 3)
            m.superOptions = unescapeMountField(fields[dash + 3]);
        mounts.append(m);
    }
    return mounts;
}

QStringList volumeRoots(const QList<MountEntry> &mounts)
{
    // A later mount on the same folder hides the earlier one.
    QMap<QString, MountEntry> visible;
    for (const MountEntry &m : mounts)
        visible.insert(QDir::cleanPath(m.mountPoint), m);
    QStringList roots{QDir::rootPath()};
    for (auto it = visible.cbegin(); it != visible.cend(); ++it)
        if (it.key() != QDir::rootPath() && isVolume(it.value()))
            roots << it.key();
    return roots;
}

QString volumeOf(const QString &path, const QStringList &roots)
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    for (const QString &root : roots)
        if (isParentOf(root, clean) && root.size() > best.size())
            best = root;
    return best;
}

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    refresh();
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Picking the volume already shown keeps the folder the user is in.
        const QString root = itemData(index).toString();
        if (root == shown_)
            return;
        shown_ = root;
        emit driveChosen(root);
    });
}

void DriveComboBox::refresh() { listVolumes(readMountInfo()); }

void DriveComboBox::listVolumes(QByteArrayView mountInfo)
{
    const QSignalBlocker block(this);
    clear();
    for (const QString &r : volumeRoots(parseMountInfo(mountInfo)))
        addItem(QDir::toNativeSeparators(r), r);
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
    if (index >= 0) {
        const QSignalBlocker block(this);
        setCurrentIndex(index);
        shown_ = itemData(index).toString();
    }
}

} // namespace mfd
