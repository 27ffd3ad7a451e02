#include "platform/mounts.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace mfd {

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

} // namespace mfd
