// The SD page's drive list, read from the kernel's mount table as text: which mounts are volumes a
// user picks, how their paths are spelt, and which volume holds a folder.
#include "platform/mounts.h"

#include <QtTest>

using namespace mfd;

// Table-driven tests of parseMountInfo, volumeRoots and volumeOf. Each slot with a _data twin runs
// once per row added there, and fetches that row's columns by name.
class TestMounts : public QObject {
    Q_OBJECT
private slots:
    // Rows follow the kernel's mountinfo layout: mount id, parent id, major:minor, root within the
    // file system, mount point, options, any optional fields, a lone "-", then file system type,
    // source and super options. An octal escape such as \040 stands for the one byte it encodes.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("source");
        QTest::newRow("disk") << QByteArray("27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard")
                              << "/" << "/" << "ext4" << "/dev/vda";
        QTest::newRow("blank in the mount point")
            << QByteArray("60 27 8:17 / /media/u/USB\\040STICK rw,nosuid - vfat /dev/sdb1 rw,uid=1000")
            << "/media/u/USB STICK" << "/" << "vfat" << "/dev/sdb1";
        // \011, \134 and \012 decode to tab, backslash and newline. A newline decoded inside a
        // field must not split the entry, so the expected mount point holds "\n" itself.
        QTest::newRow("tab, backslash, newline")
            << QByteArray("61 27 8:18 / /mnt/a\\011b\\134c\\012d rw - ext4 /dev/sdb2 rw")
            << "/mnt/a\tb\\c\nd" << "/" << "ext4" << "/dev/sdb2";
        // "shared:1 master:7" sit between the options and the dash. The type is still the field
        // after the dash, so fields cannot be counted by position from the start of the line.
        QTest::newRow("optional fields before the dash")
            << QByteArray("62 27 0:50 / /mnt/nfs rw shared:1 master:7 - nfs4 server:/export rw,vers=4.2")
            << "/mnt/nfs" << "/" << "nfs4" << "server:/export";
        QTest::newRow("share name with a blank")
            << QByteArray("63 27 0:51 / /mnt/nas rw - cifs //nas/my\\040share rw")
            << "/mnt/nas" << "/" << "cifs" << "//nas/my share";
        // The root column is not "/" here: it is the folder of /dev/vda that appears again at
        // /etc/hosts.
        QTest::newRow("bind mount") << QByteArray("64 27 254:0 /var/lib/docker/containers/c1/hosts /etc/hosts rw - ext4 /dev/vda rw")
                                    << "/etc/hosts" << "/var/lib/docker/containers/c1/hosts" << "ext4" << "/dev/vda";
        // The mount point's bytes come back decoded as UTF-8.
        QTest::newRow("UTF-8 name") << QByteArray("65 27 8:33 / /media/u/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe rw - exfat /dev/sdc1 rw")
                                    << QString::fromUtf8("/media/u/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe") << "/" << "exfat" << "/dev/sdc1";
    }
    void fields()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, mountPoint);
        QFETCH(QString, root);
        QFETCH(QString, fsType);
        QFETCH(QString, source);
        // A newline is appended because the table ends each line with one. Exactly one entry must
        // come out of the single line.
        const QList<MountEntry> mounts = parseMountInfo(line + "\n");
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(mounts[0].mountPoint, mountPoint);
        QCOMPARE(mounts[0].root, root);
        QCOMPARE(mounts[0].fsType, fsType);
        QCOMPARE(mounts[0].source, source);
    }

    // Each row is a whole table. The expected list is what volumeRoots keeps, in the order it
    // gives.
    void volumes_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("roots");
        // Most rows start from this ext4 root line, so each row tests only the lines it adds.
        const QByteArray root = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
        QTest::newRow("pseudo file systems") << root + "21 27 0:20 / /proc rw - proc proc rw\n"
                                                       "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
                                                       "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
                                                       "24 23 0:24 / /dev/pts rw - devpts devpts rw\n"
                                                       "25 23 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
                                                       "26 27 0:25 / /run rw - tmpfs tmpfs rw\n"
                                                       "28 26 0:26 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                                                       "29 22 0:27 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                                       "30 22 0:28 / /sys/fs/fuse/connections rw - fusectl fusectl rw\n"
                                                       "31 21 0:29 / /proc/sys/fs/binfmt_misc rw - autofs systemd-1 rw\n"
                                                       "32 27 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                                                       "33 23 0:31 / /dev/hugepages rw - hugetlbfs hugetlbfs rw\n"
                                             << QStringList{"/"};
        // The input order is scrambled, with root in the middle. The output is sorted by path with
        // "/" first: "/media/u/USB STICK" comes before "/media/u/Zeta" because 'U' sorts before
        // 'Z'.
        QTest::newRow("disks by path, root first")
            << "61 27 8:33 / /media/u/Zeta rw - exfat /dev/sdc1 rw\n"
               "60 27 8:17 / /media/u/USB\\040STICK rw - vfat /dev/sdb1 rw\n" + root
                   + "62 27 259:2 / /boot/efi rw - vfat /dev/nvme0n1p1 rw\n"
                     "63 26 8:49 / /run/media/u/CARD rw - vfat /dev/sdd1 rw\n"
            << QStringList{"/", "/boot/efi", "/media/u/USB STICK", "/media/u/Zeta", "/run/media/u/CARD"};
        // Both lines have a root other than "/". Each is a folder of some volume shown a second
        // time, and each is dropped.
        QTest::newRow("bind mounts left out")
            << root + "64 27 254:0 /var/lib/docker/containers/c1/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                      "65 27 8:17 /srv/data /mnt/data rw - ext4 /dev/sdb1 rw\n"
            << QStringList{"/"};
        // The btrfs subvolumes "/@" and "/@home" are kept even though their roots are not "/".
        // "/@home/u/music" is a folder inside a subvolume and is dropped like a bind mount.
        QTest::newRow("btrfs subvolumes kept")
            << QByteArray("27 1 0:32 /@ / rw - btrfs /dev/sda2 rw,subvolid=256,subvol=/@\n"
                          "40 27 0:32 /@home /home rw - btrfs /dev/sda2 rw,subvolid=257,subvol=/@home\n"
                          "41 27 0:32 /@home/u/music /srv/music rw - btrfs /dev/sda2 rw,subvolid=257,subvol=/@home\n")
            << QStringList{"/", "/home"};
        // nfs4, cifs and 9p are all listed. "/mnt/nas share" sorts before "/mnt/nfs" because a
        // blank precedes 'f'.
        QTest::newRow("network shares") << root + "66 27 0:50 / /mnt/nfs rw - nfs4 server:/export rw\n"
                                                  "67 27 0:51 / /mnt/nas\\040share rw - cifs //nas/share rw\n"
                                                  "68 27 0:52 / /mnt/vm rw - 9p hostshare rw\n"
                                        << QStringList{"/", "/mnt/nas share", "/mnt/nfs", "/mnt/vm"};
        // The sshfs, fuseblk and gvfsd-fuse mounts are listed; the fuse.portal mount is not.
        QTest::newRow("FUSE mounts")
            << root + "70 27 0:60 / /home/u/remote rw - fuse.sshfs u@host:/home/u rw\n"
                      "71 27 8:33 / /media/u/Windows rw - fuseblk /dev/sdc1 rw\n"
                      "72 28 0:61 / /run/user/1000/doc rw - fuse.portal portal rw\n"
                      "73 28 0:62 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
            << QStringList{"/", "/home/u/remote", "/media/u/Windows", "/run/user/1000/gvfs"};
        QTest::newRow("package images and overlays left out")
            << root + "80 27 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro\n"
                      "81 27 0:70 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
            << QStringList{"/"};
        // On /mnt/usb the tmpfs mounted later hides the ext4 disk, so that folder is dropped. On
        // /mnt/card the vfat card is mounted later and wins, so that folder is kept.
        QTest::newRow("the later of two mounts on one folder counts")
            << root + "90 27 8:17 / /mnt/usb rw - ext4 /dev/sdb1 rw\n"
                      "91 90 0:80 / /mnt/usb rw - tmpfs tmpfs rw\n"
                      "92 27 0:81 / /mnt/card rw - tmpfs tmpfs rw\n"
                      "93 92 8:49 / /mnt/card rw - vfat /dev/sdd1 rw\n"
            << QStringList{"/", "/mnt/card"};
        // Root is listed even when it is an overlay. "garbage", the empty line and the line that
        // ends after "ext4" with no source are all skipped, so /mnt/x does not appear.
        QTest::newRow("root from an overlay, torn lines") << QByteArray("500 400 0:90 / / rw - overlay overlay rw\n"
                                                                       "garbage\n"
                                                                       "\n"
                                                                       "501 500 8:17 / /mnt/x rw - ext4\n")
                                                          << QStringList{"/"};
        // An empty table still yields "/", so the list is never empty.
        QTest::newRow("no table") << QByteArray() << QStringList{"/"};
    }
    void volumes()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, roots);
        QCOMPARE(volumeRoots(parseMountInfo(table)), roots);
    }

    // Each path is matched against the fixed roots in volumeOfPath. The answer is the longest root
    // that is either the path itself or one of its ancestor folders.
    void volumeOfPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("volume");
        QTest::newRow("below a volume") << "/home/u/music" << "/home";
        QTest::newRow("the volume itself") << "/home" << "/home";
        // "/home" is a text prefix of "/homework" but not a folder prefix. Matching happens only
        // at a '/' boundary, so the answer falls back to "/".
        QTest::newRow("a name that only begins alike") << "/homework/x" << "/";
        // Both "/home" and "/home/u/remote" contain the path; the longer, nested root wins.
        QTest::newRow("nested volume") << "/home/u/remote/docs" << "/home/u/remote";
        QTest::newRow("blank in the name") << "/media/u/USB STICK/3D" << "/media/u/USB STICK";
        // ".." and "." are resolved before matching: the path becomes "/media/u/USB STICK/x",
        // which is no longer under "/home".
        QTest::newRow("unclean path") << "/home/u/../../media/u/USB STICK/./x" << "/media/u/USB STICK";
        QTest::newRow("root") << "/" << "/";
    }
    void volumeOfPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, volume);
        // The roots are given as volumeRoots returns them: decoded, sorted, with "/" first.
        const QStringList roots{"/", "/home", "/home/u/remote", "/media/u/USB STICK"};
        QCOMPARE(volumeOf(path, roots), volume);
    }
};

QTEST_GUILESS_MAIN(TestMounts)
#include "test_mounts.moc"
