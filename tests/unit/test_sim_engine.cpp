// The simulated unit's protocol engine: replies byte for byte, whatever the split of the input;
// the records it keeps; where received files may go, against links and names planted in its
// folder; the room on its disks and card; checksums, faults and malformed input.

#include "engine/unit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>

using namespace mfd::sim;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
// Lets Bytes be a QTest column type, which QFETCH needs. Uploads below is declared the same way.
Q_DECLARE_METATYPE(Bytes)

// One file sent to the unit: an SD file, or with an empty path an image for disk 0; and whether
// the unit should keep it whole.
struct Upload {
    // An empty path makes capacity() send an image for disk 0 instead of an SD file.
    std::string path;
    std::size_t size = 0;
    // Whether the last data frame's checksum should come back right, which means the unit kept the
    // file.
    bool kept = true;
};
using Uploads = std::vector<Upload>;
Q_DECLARE_METATYPE(Uploads)

namespace {

// Joins the parts end to end in order.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds a command frame: 0xA6, a length that counts the code plus the payload, the code, then the
// payload. For example, cmd(32) is A6 01 20.
Bytes cmd(std::uint8_t code, const Bytes &payload = {})
{
    return cat({{0xA6, std::uint8_t(1 + payload.size()), code}, payload});
}

// Copies one of the unit's fixed-size defaults into a Bytes for comparison.
template <std::size_t N> Bytes bytes(const std::array<std::uint8_t, N> &a) { return Bytes(a.begin(), a.end()); }

// Builds the frame that starts an SD file: 0xAA, the path length, then the path bytes. The length
// byte wraps for paths over 255 bytes.
Bytes sdStart(const std::string &path)
{
    return cat({{0xAA, std::uint8_t(path.size())}, Bytes(path.begin(), path.end())});
}

// Builds one image data frame of 1026 bytes: the header A4 00, then 1024 bytes from seed + 7·i
// wrapped to 8 bits.
Bytes block(std::uint8_t seed)
{
    Bytes b{0xA4, 0x00};
    for (int i = 0; i < 1024; ++i)
        b.push_back(std::uint8_t(seed + i * 7));
    return b;
}

// The 8-bit sum of block(seed)'s 1024 content bytes. A unit that keeps the block sends it back,
// and sends it XOR 0xFF when it does not.
std::uint8_t blockSum(std::uint8_t seed)
{
    std::uint8_t s = 0;
    for (int i = 0; i < 1024; ++i)
        s = std::uint8_t(s + std::uint8_t(seed + i * 7));
    return s;
}

const Bytes Config = bytes(Unit::defaultConfig());
const Bytes Extra = bytes(Unit::defaultExtra());
const Bytes Gears = bytes(Unit::defaultGears());

// The reply to read config, wipe and the two resets: 0xA6, the code that was asked, then the
// current 26-byte config.
Bytes configReply(std::uint8_t code) { return cat({{0xA6, code}, Config}); }

// Adds n bytes from position from, wrapping at 256.
std::uint8_t sum8(const Bytes &b, std::size_t from, std::size_t n)
{
    std::uint8_t s = 0;
    for (std::size_t i = from; i < from + n; ++i)
        s = std::uint8_t(s + b[i]);
    return s;
}

// The added (i >> 8) term shifts the pattern with every 256 bytes, so content differs across both
// uploads and pages.
Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = std::uint8_t(seed + i * 31 + (i >> 8));
    return b;
}

// The frames the shell sends for an upload, and for each acknowledged data frame the checksum a
// unit that keeps it answers.
struct Sent {
    Bytes frames;
    std::vector<std::uint8_t> sums;
};

// Cuts the content into data frames of at most 250 bytes. It records the sum of each frame that a
// unit keeping the file answers with, and ends with AC 00.
Sent sdUpload(const std::string &path, const Bytes &content)
{
    Sent s{sdStart(path), {}};
    std::size_t off = 0;
    // do/while sends one zero-length data frame even for empty content, so sums always has one
    // entry and capacity() can check its back().
    do {
        const std::size_t n = std::min<std::size_t>(250, content.size() - off);
        s.frames.push_back(0xAB);
        s.frames.push_back(std::uint8_t(n));
        s.frames.insert(s.frames.end(), content.begin() + std::ptrdiff_t(off), content.begin() + std::ptrdiff_t(off + n));
        s.sums.push_back(sum8(content, off, n));
        off += n;
    } while (off < content.size());
    s.frames.insert(s.frames.end(), {0xAC, 0x00});
    return s;
}

// An image goes out in whole blocks, the last padded with zeros.
Sent imageUpload(std::uint8_t disk, Bytes content)
{
    // Rounds the size up to whole 1024-byte blocks. For example, 2^20 + 1 bytes becomes 2^20 +
    // 1024, and the zeros added count toward the sum.
    content.resize((content.size() + 1023) / 1024 * 1024);
    // The image start frame: 0xA3, a length of 1, and the disk number.
    Sent s{{0xA3, 0x01, disk}, {}};
    for (std::size_t off = 0; off < content.size(); off += 1024) {
        s.frames.insert(s.frames.end(), {0xA4, 0x00});
        s.frames.insert(s.frames.end(), content.begin() + std::ptrdiff_t(off), content.begin() + std::ptrdiff_t(off + 1024));
        s.sums.push_back(sum8(content, off, 1024));
    }
    return s;
}

// The checksums in a reply to data frames whose acknowledgement is lead, then one checksum byte.
std::vector<std::uint8_t> ackSums(const Bytes &reply, std::uint8_t lead)
{
    // Takes the reply two bytes at a time, which assumes every reply in it is two bytes long
    // (status or ack). The start, data and end replies of these uploads are all two bytes, so the
    // pairs never shift.
    std::vector<std::uint8_t> sums;
    for (std::size_t i = 0; i + 1 < reply.size(); i += 2)
        if (reply[i] == lead)
            sums.push_back(reply[i + 1]);
    return sums;
}

Bytes readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The unit's folder beside a folder of someone else's holding one of their files, which nothing
// the unit does may change: where a planted link or name would lead a write.
struct Neighbourhood {
    // Must stay the first member: members are built in declaration order, and base reads tmp's
    // path.
    QTemporaryDir tmp;
    fs::path base{tmp.path().toStdString()};
    fs::path root = base / "root";
    fs::path outside = base / "outside";
    fs::path victim = outside / "victim.txt";
    const Bytes victimContent{'t', 'h', 'e', 'i', 'r', 's'};

    Neighbourhood()
    {
        fs::create_directories(root);
        // Gives root owner-only permissions whatever the process umask was.
        fs::permissions(root, fs::perms::owner_all); // as the unit's own, whatever the umask
        fs::create_directories(outside);
        std::ofstream(victim, std::ios::binary).write(reinterpret_cast<const char *>(victimContent.data()),
                                                      std::streamsize(victimContent.size()));
    }
    // Names outside the unit's folder other than the victim's file.
    QStringList strayOutside() const
    {
        QStringList stray;
        // Walks every level under outside, so a file or folder created anywhere below it is
        // reported.
        for (const auto &e : fs::recursive_directory_iterator(outside))
            if (e.path() != victim)
                stray << QString::fromStdString(e.path().string());
        return stray;
    }
};

// 26 bytes, the same length as the default config. A save of any other length stores nothing, as
// "a lying save length" shows.
const Bytes NewConfig{0x10, 0x27, 0, 0, 75, 111, 1, 1, 0x20, 0x26, 0, 0, 1, 0, 0, 0, 1, 1, 15, 9, 4, 1, 19, 130, 100, 74};

} // namespace

class TestSimEngine : public QObject {
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<Bytes>("input");
        QTest::addColumn<Bytes>("expected");
        // Four disk-size bytes and then the card size in 16 MB units, as keeps() shows with
        // setDiskSizes({1, 2, 3, 4}, 5).
        QTest::newRow("disk sizes") << cmd(32) << Bytes{0x20, 8, 16, 4, 0, 2};
        // A1, length 4, then four code bytes. The reply A1 00 carries no data.
        QTest::newRow("handshake") << Bytes{0xA1, 0x04, 0x4B, 0x6F, 0x72, 0x76} << Bytes{0xA1, 0x00};
        QTest::newRow("read config 24") << cmd(24) << configReply(24);
        QTest::newRow("wipe 16") << cmd(16) << configReply(16);
        QTest::newRow("reset BC 40") << cmd(40) << configReply(40);
        QTest::newRow("reset service 55") << cmd(55) << configReply(55);
        QTest::newRow("read extra") << cmd(23) << cat({{0xA6, 23}, Extra});
        QTest::newRow("read gears") << cmd(36) << cat({{0xA6, 36}, Gears});
        QTest::newRow("save then read config") << cat({cmd(22, NewConfig), cmd(24)}) << cat({{0xA6, 24}, NewConfig});
        QTest::newRow("save then read extra")
            << cat({cmd(21, {0x81, 0x6E, 0x42, 0x0C, 0x14, 0x33, 0x44, 0x82}), cmd(23)})
            << Bytes{0xA6, 23, 0x81, 0x6E, 0x42, 0x0C, 0x14, 0x33, 0x44, 0x82};
        // Twelve bytes saved are read back as six: the first byte of each pair.
        QTest::newRow("save then read gears")
            << cat({cmd(35, {0x5B, 0, 0x3C, 0, 0x28, 0, 0x21, 0, 0x1C, 0, 0x05, 0}), cmd(36)})
            << Bytes{0xA6, 36, 0x5B, 0x3C, 0x28, 0x21, 0x1C, 0x05};
        // None of these frames produce a reply, including a 34-byte cmd(30).
        QTest::newRow("one-shot commands answer nothing")
            << cat({cmd(1), cmd(25), cmd(31), cmd(61), cmd(50, {70}), cmd(20, {32}), cmd(30, Bytes(34, 9))}) << Bytes{};
        // The data ack is the 8-bit sum 0x80 + 0x90 + 0x10 = 0x120, which keeps 0x20. A, B and C
        // each reply with status 0.
        QTest::newRow("sd file") << cat({sdStart("/3D/logo.bmp"), {0xAB, 3, 0x80, 0x90, 0x10}, {0xAC, 0x00}})
                                 << Bytes{0xAA, 0x00, 0xAB, 0x20, 0xAC, 0x00};
        // A zero-length data frame sums to 0, and the file still ends normally.
        QTest::newRow("sd empty data frame") << cat({sdStart("a"), {0xAB, 0x00}, {0xAC, 0x00}})
                                             << Bytes{0xAA, 0x00, 0xAB, 0x00, 0xAC, 0x00};
        // The start gets status 1 (refused). The data is acked with 0x05 ^ 0xFF = 0xFA so the
        // shell sees a failure, and the end reports 3.
        QTest::newRow("sd path escaping refused, its data acked wrong")
            << cat({sdStart("/3D/../../etc/x"), {0xAB, 1, 0x05}, {0xAC, 0x00}}) << Bytes{0xAA, 0x01, 0xAB, 0xFA, 0xAC, 0x03};
        QTest::newRow("image") << cat({{0xA3, 0x01, 0x02}, block(1), block(200)})
                               << Bytes{0xA3, 0x00, 0xA4, blockSum(1), 0xA4, blockSum(200)};
        // The disk byte 4 is out of range, so the start is refused and the block's ack is its sum
        // XOR 0xFF.
        QTest::newRow("image disk out of range") << cat({{0xA3, 0x01, 0x04}, block(3)})
                                                 << Bytes{0xA3, 0x01, 0xA4, std::uint8_t(blockSum(3) ^ 0xFF)};
        // Bytes that do not start a frame are skipped until a lead byte starts one.
        QTest::newRow("noise skipped") << cat({{0x00, 0xFF, 0x55, 0x20}, cmd(32)}) << Bytes{0x20, 8, 16, 4, 0, 2};
        QTest::newRow("length 0 command skipped") << cat({{0xA6, 0x00}, cmd(32)}) << Bytes{0x20, 8, 16, 4, 0, 2};
        // Five bytes are not a config's 26, so the read afterwards still gives the default.
        QTest::newRow("a lying save length stores nothing") << cat({cmd(22, Bytes(5, 0xEE)), cmd(24)}) << configReply(24);
    }

    void replies()
    {
        QFETCH(Bytes, input);
        QFETCH(Bytes, expected);
        Unit whole;
        // The same input is fed whole, cut in two at every point, and then one byte at a time. All
        // three must give identical replies.
        QCOMPARE(whole.feed(input), expected);
        // After a whole input nothing is left over waiting for more bytes.
        QCOMPARE(whole.pendingBytes(), std::size_t(0));

        // Split in two at every boundary, and one byte at a time: same replies.
        for (std::size_t k = 0; k <= input.size(); ++k) {
            Unit u;
            Bytes got = u.feed(input.data(), k);
            const Bytes rest = u.feed(input.data() + k, input.size() - k);
            got.insert(got.end(), rest.begin(), rest.end());
            QVERIFY2(got == expected, qPrintable(QString("split at %1").arg(k)));
            // The frames recorded must match the whole feed too, not only the replies.
            QCOMPARE(u.frames(), whole.frames());
        }
        Unit bytewise;
        Bytes got;
        for (std::uint8_t b : input) {
            const Bytes r = bytewise.feed(&b, 1);
            got.insert(got.end(), r.begin(), r.end());
        }
        QCOMPARE(got, expected);
    }

    void defaultConfigLayout()
    {
        const auto c = Unit::defaultConfig();
        // Bytes 0 to 3 and 8 to 11 are read as little-endian 32-bit values.
        QCOMPARE(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24, 712);
        QCOMPARE(int(c[4]), 77);
        QCOMPARE(int(c[5]), 130);
        QCOMPARE(c[8] | c[9] << 8 | c[10] << 16 | c[11] << 24, 312);
        QCOMPARE(int(c[12]), 1);
        QVERIFY(c[19] != 0);
        QCOMPARE(int(c[22]), 2);
        QCOMPARE(int(c[25]), 23);
    }

    void keeps()
    {
        Unit u;
        // Four disk sizes and a card size. The cmd(32) at the end echoes them back as 1, 2, 3, 4,
        // 5.
        u.setDiskSizes({1, 2, 3, 4}, 5);
        const Bytes g12(12, 0x11), g30(30, 0x30), g34(34, 0x34);
        // One input carries a handshake, a config save, four cmd(30) frames, four one-shot
        // commands and a size query. That is eleven frames in all.
        const Bytes in = cat({{0xA1, 4, 1, 2, 3, 4}, cmd(22, NewConfig), cmd(30, g12), cmd(30, g30), cmd(30, g34),
                              cmd(30, Bytes(7, 1)), cmd(1), cmd(50, {70}), cmd(31), cmd(61), cmd(32)});
        // Only the handshake and the size query answer. Saves and one-shots stay silent.
        QCOMPARE(u.feed(in), (Bytes{0xA1, 0x00, 0x20, 1, 2, 3, 4, 5}));
        QCOMPARE(bytes(u.config()), NewConfig);
        // cmd(30) tables are kept by payload length: 12, 30 and 34.
        QCOMPARE(u.gamma().at(12), g12);
        QCOMPARE(u.gamma().at(30), g30);
        QCOMPARE(u.gamma().at(34), g34);
        // The 7-byte cmd(30) is not kept. It is the one malformed frame counted below.
        QCOMPARE(u.gamma().size(), std::size_t(3));
        QCOMPARE(u.malformedFrames(), std::uint64_t(1));
        QCOMPARE(u.handshakeCode().value(), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
        // Only the four one-shot commands are recorded as commands, with their argument when they
        // have one. The save and the queries are not.
        QCOMPARE(u.commands().size(), std::size_t(4));
        QCOMPARE(int(u.commands()[0].code), 1);
        QVERIFY(!u.commands()[0].arg());
        QCOMPARE(int(u.commands()[1].code), 50);
        QCOMPARE(int(u.commands()[1].arg().value()), 70);
        QCOMPARE(int(u.commands()[2].code), 31);
        QCOMPARE(int(u.commands()[3].code), 61);
        // frames() holds every frame in the order received. Index 1 is the config save that
        // follows the handshake.
        QCOMPARE(u.frames().size(), std::size_t(11));
        QCOMPARE(u.frames()[1], cmd(22, NewConfig));
    }

    void files()
    {
        Unit u;
        Bytes data(600);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t(i * 13);
        // A backslash path, which the unit stores with forward slashes as main/f.bin.
        Bytes in = sdStart("\\main\\f.bin");
        // 600 bytes go out as 250 + 250 + 100, which is the 3 blocks the record counts.
        for (std::size_t off = 0; off < data.size(); off += 250) {
            const std::size_t n = std::min<std::size_t>(250, data.size() - off);
            in.push_back(0xAB);
            in.push_back(std::uint8_t(n));
            in.insert(in.end(), data.begin() + std::ptrdiff_t(off), data.begin() + std::ptrdiff_t(off + n));
        }
        in.insert(in.end(), {0xAC, 0x00});
        in.insert(in.end(), {0xA3, 0x01, 0x00});
        const Bytes b = block(9);
        in.insert(in.end(), b.begin(), b.end());
        u.feed(in);

        // A default Unit keeps files in memory. The reference dynamic_cast throws std::bad_cast if
        // the storage is of another type.
        const auto &mem = dynamic_cast<MemoryStorage &>(u.storage()).files();
        QCOMPARE(mem.at(sdStoragePath("main/f.bin")), data);
        QCOMPARE(u.sdFiles().size(), std::size_t(1));
        QCOMPARE(u.sdFiles()[0].sentPath, std::string("\\main\\f.bin"));
        QCOMPARE(u.sdFiles()[0].size, std::uint64_t(600));
        QCOMPARE(u.sdFiles()[0].blocks, 3u);
        QVERIFY(u.sdFiles()[0].state == SdFile::State::Written);
        QCOMPARE(u.sdFiles()[0].hash.hex(), Sha256::hexOf(data.data(), data.size()));
        // The image holds the block without its 2-byte A4 00 header.
        QCOMPARE(u.images()[0].data, Bytes(b.begin() + 2, b.end()));
        QCOMPARE(mem.at(imageStoragePath(0)), u.images()[0].data);
        // Disk 1 got no start frame.
        QVERIFY(!u.images()[1].started);
        // The state dump shows each backslash of the sent path as \x5C, next to the stored path,
        // the state and the size.
        QVERIFY(u.dumpState().find("sdfile \\x5Cmain\\x5Cf.bin stored main/f.bin state written size 600") != std::string::npos);
    }

    void sha256()
    {
        QCOMPARE(Sha256::hexOf(nullptr, 0), std::string("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        const std::string abc = "abc";
        QCOMPARE(Sha256::hexOf(reinterpret_cast<const std::uint8_t *>(abc.data()), 3),
                 std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        const std::string m(1000, 'a');
        Sha256 split;
        // 63 bytes stop one short of a 64-byte block, so the second update has to finish a partial
        // block.
        split.update(reinterpret_cast<const std::uint8_t *>(m.data()), 63);
        split.update(reinterpret_cast<const std::uint8_t *>(m.data()) + 63, m.size() - 63);
        QCOMPARE(split.hex(), Sha256::hexOf(reinterpret_cast<const std::uint8_t *>(m.data()), m.size()));
        QCOMPARE(split.hex(), std::string("41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"));
    }

    void sdPaths_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("folder item") << "/3D/logo.bmp" << "3D/logo.bmp";
        QTest::newRow("no slashes") << "3Dlogo.bmp" << "3Dlogo.bmp";
        QTest::newRow("backslashes") << "\\main\\a.txt" << "main/a.txt";
        // Single dots and empty parts are dropped.
        QTest::newRow("dot and doubled") << "a/./b//c" << "a/b/c";
        // A leading double backslash is treated like any other separators, so it never names a
        // share.
        QTest::newRow("unc-like") << "\\\\server\\share\\x" << "server/share/x";
        // Any path that could leave the card's folder, or names a drive, stream, control byte or
        // nothing, is refused. The stored column is then empty.
        QTest::newRow("dotdot") << "../x" << "";
        QTest::newRow("dotdot deep") << "/3D/../../x" << "";
        QTest::newRow("dotdot backslash") << "a\\..\\..\\x" << "";
        QTest::newRow("dots") << "/.../x" << "";
        QTest::newRow("drive letter") << "C:\\x" << "";
        QTest::newRow("stream") << "a.txt:evil" << "";
        QTest::newRow("control byte") << QString("a\nb") << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only slash") << "/" << "";
        QTest::newRow("trailing dotdot") << "a/.." << "";
    }

    void sdPaths()
    {
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        const std::string s = sent.toStdString();
        const auto rel = sdRelativePath(s);
        QCOMPARE(rel ? QString::fromStdString(*rel) : QString(), stored);

        // On disk: a refused path writes nothing anywhere; an accepted one lands under the root.
        QTemporaryDir tmp;
        const std::filesystem::path root = std::filesystem::path(tmp.path().toStdString()) / "root";
        Unit u(std::make_unique<DirectoryStorage>(root));
        const Bytes reply = u.feed(cat({sdStart(s), {0xAB, 2, 'h', 'i'}, {0xAC, 0x00}}));
        // reply[1] is the start frame's status: Refused where stored is empty and Ok otherwise.
        QCOMPARE(reply[1], std::uint8_t(stored.isEmpty() ? status::Refused : status::Ok));
        std::size_t outside = 0;
        for (const auto &e : std::filesystem::recursive_directory_iterator(tmp.path().toStdString()))
            if (e.is_regular_file() && e.path().string().rfind(root.string(), 0) != 0)
                ++outside;
        QCOMPARE(outside, std::size_t(0));
        if (!stored.isEmpty())
            QCOMPARE(std::filesystem::file_size(root / sdStoragePath(stored.toStdString())), std::uintmax_t(2));
    }

    // Someone who can write in the unit's folder plants a link or a name where a received file
    // goes. The unit refuses a link anywhere on the way, replaces a file without writing through
    // it, and their file outside keeps its content.
    void plantedNames_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<Bytes>("input");
        QTest::addColumn<Bytes>("expected");
        // 7 ^ 0xFF = 0xF8: the ack a unit sends when it did not keep the byte.
        const Bytes data{0xAB, 1, 7}, wrongAck{0xAB, 0xF8};
        // These rows send no end frame: after a failed start, only the start status and the wrong
        // ack come back.
        QTest::newRow("link at the file") << "file link" << cat({sdStart("x.bin"), data})
                                          << cat({{0xAA, status::StoreFailed}, wrongAck});
        QTest::newRow("link at a folder on the way") << "folder link" << cat({sdStart("/dir/victim.txt"), data})
                                                     << cat({{0xAA, status::StoreFailed}, wrongAck});
        QTest::newRow("link at the card's folder") << "card link" << cat({sdStart("victim.txt"), data})
                                                   << cat({{0xAA, status::StoreFailed}, wrongAck});
        // A hard link cannot be seen as a link on the way, so the file is accepted. Because the
        // victim keeps its content (checked below), the unit must replace the name rather than
        // write into the shared file.
        QTest::newRow("hard link at the file") << "hard link" << cat({sdStart("x.bin"), data, {0xAC, 0}})
                                               << Bytes{0xAA, status::Ok, 0xAB, 7, 0xAC, status::Ok};
        QTest::newRow("link at an image") << "image link" << cat({{0xA3, 1, 0}, block(1)})
                                          << Bytes{0xA3, status::StoreFailed, 0xA4, std::uint8_t(blockSum(1) ^ 0xFF)};
        // With no plant at all, this path is refused before storage sees it, with Refused rather
        // than StoreFailed.
        QTest::newRow("path up and out") << "" << cat({sdStart("../../outside/victim.txt"), data})
                                         << cat({{0xAA, status::Refused}, wrongAck});
    }

    void plantedNames()
    {
        QFETCH(QString, plant);
        QFETCH(Bytes, input);
        QFETCH(Bytes, expected);
        Neighbourhood n;
        // The sd and disks folders exist first so each plant has a place to go. The card link row
        // then replaces sd itself.
        fs::create_directories(n.root / "sd");
        fs::create_directories(n.root / "disks");
        if (plant == "file link")
            fs::create_symlink(n.victim, n.root / sdStoragePath("x.bin"));
        else if (plant == "folder link")
            fs::create_directory_symlink(n.outside, n.root / sdStoragePath("dir"));
        else if (plant == "card link") {
            fs::remove(n.root / "sd");
            fs::create_directory_symlink(n.outside, n.root / "sd");
        } else if (plant == "hard link")
            fs::create_hard_link(n.victim, n.root / sdStoragePath("x.bin"));
        else if (plant == "image link")
            fs::create_symlink(n.victim, n.root / imageStoragePath(0));

        Unit u(std::make_unique<DirectoryStorage>(n.root));
        QCOMPARE(u.feed(input), expected);
        // Whatever the reply, the file outside must keep its bytes and no new name may appear
        // beside it.
        QCOMPARE(readAll(n.victim), n.victimContent);
        QCOMPARE(n.strayOutside(), QStringList());
        // What the unit says it wrote is in its folder.
        for (const SdFile &f : u.sdFiles())
            if (f.state == SdFile::State::Written)
                QCOMPARE(readAll(n.root / sdStoragePath(f.storedPath)).size(), std::size_t(f.size));
    }

    // The storage checks again whatever the engine hands it: a path that could leave its folder
    // or names a folder oddly creates nothing.
    void storageRefusesPathsOut_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::newRow("up") << "../outside/victim.txt";
        QTest::newRow("up on the way") << "sd/../../outside/victim.txt";
        QTest::newRow("from the top") << "/outside/victim.txt";
        QTest::newRow("empty part") << "sd//x";
        QTest::newRow("dot") << "./x";
        QTest::newRow("folder only") << "sd/";
        QTest::newRow("nothing") << "";
    }

    void storageRefusesPathsOut()
    {
        QFETCH(QString, rel);
        Neighbourhood n;
        DirectoryStorage storage(n.root);
        // The storage refuses these relative paths on its own, with no help from the engine's path
        // check.
        QVERIFY(!storage.create(rel.toStdString()));
        // Root stays empty, so not even a folder was created for a refused path.
        QVERIFY(fs::is_empty(n.root));
        QCOMPARE(readAll(n.victim), n.victimContent);
    }

    // A folder on the way swapped for a link out of the unit's folder and back, as fast as the
    // other side can, while the unit stores file after file in it: a check made before each
    // write would be overtaken by the swap now and then.
    void swappedFolderNeverFollowed()
    {
        Neighbourhood n;
        // dir is a real folder under the card. aside is a link to outside.
        const fs::path dir = n.root / sdStoragePath("dir"), aside = n.root / sdStoragePath("aside");
        fs::create_directories(dir);
        fs::create_directory_symlink(n.outside, aside);
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::thread other([&] {
            while (!stop) {
                // RENAME_EXCHANGE swaps the two names in one atomic step, so dir alternates
                // between the real folder and the link. renameat2 is Linux-specific.
                if (::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) == 0)
                    ++swaps;
            }
        });
        Unit u(std::make_unique<DirectoryStorage>(n.root));
        // Long enough for the swaps to meet the writes many times over on a busy machine.
        QElapsedTimer t;
        t.start();
        // At least 3000 files and at least one second, whichever lasts longer.
        for (int i = 0; i < 3000 || t.elapsed() < 1000; ++i)
            u.feed(cat({sdStart("dir/f" + std::to_string(i)), {0xAB, 1, 7}, {0xAC, 0x00}}));
        stop = true;
        other.join();
        // Without at least one swap the race was never tried and the checks below would prove
        // nothing.
        QVERIFY(swaps > 0);
        QCOMPARE(n.strayOutside(), QStringList());
        QCOMPARE(readAll(n.victim), n.victimContent);
    }

    // The card's files and the disks' images are kept apart: no path on the card names an image.
    void namesKeptApart_data()
    {
        QTest::addColumn<bool>("sdFirst");
        QTest::newRow("image, then an SD file named like it") << false;
        QTest::newRow("SD file named like an image, then the image") << true;
    }

    void namesKeptApart()
    {
        QFETCH(bool, sdFirst);
        Neighbourhood n;
        Unit u(std::make_unique<DirectoryStorage>(n.root));
        // The SD file is sent with the image's own storage path as its path.
        const Bytes image = cat({{0xA3, 1, 0}, block(5)}), card = cat({sdStart(imageStoragePath(0)), {0xAB, 2, 1, 2}, {0xAC, 0}});
        u.feed(sdFirst ? card : image);
        u.feed(sdFirst ? image : card);
        QCOMPARE(readAll(n.root / imageStoragePath(0)), u.images()[0].data);
        // The same sent name is stored under the SD folder, apart from the image, whichever came
        // first.
        QCOMPARE(readAll(n.root / sdStoragePath(*sdRelativePath(imageStoragePath(0)))), (Bytes{1, 2}));
    }

    // An image holds no more than its disk (a megabyte being 2^20 bytes), the card's files no more
    // than the card (in units of 16 MB); a file sent again takes only its own room. What does not
    // fit is acknowledged with a wrong checksum, which the shell reports as a failed file.
    void capacity_data()
    {
        QTest::addColumn<int>("diskMb");
        QTest::addColumn<int>("sd16");
        QTest::addColumn<Uploads>("uploads");
        // A megabyte here is 2^20 bytes. sd16 counts the card in units of 16 MB.
        const std::size_t mb = std::size_t(1) << 20;
        QTest::newRow("image filling its disk") << 1 << 0 << Uploads{{"", mb, true}};
        // mb + 1 bytes pad to mb + 1024, which is over a 1 MB disk.
        QTest::newRow("image one byte over its disk") << 1 << 0 << Uploads{{"", mb + 1, false}};
        QTest::newRow("image on a disk of 0 MB") << 0 << 0 << Uploads{{"", 1, false}};
        // The second image replaces the first, so a full disk still takes it.
        QTest::newRow("image sent again") << 1 << 0 << Uploads{{"", mb, true}, {"", mb, true}};
        QTest::newRow("SD files filling the card") << 0 << 1 << Uploads{{"a", 8 * mb, true}, {"b", 8 * mb, true}};
        QTest::newRow("SD file one byte over the card") << 0 << 1 << Uploads{{"a", 8 * mb, true}, {"b", 8 * mb + 1, false}};
        // "a" and "/a" store to the same place, so the second 16 MB file replaces the first on a
        // 16 MB card.
        QTest::newRow("SD file sent again") << 0 << 1 << Uploads{{"a", 16 * mb, true}, {"/a", 16 * mb, true}};
        // Zero bytes still fit on a full card.
        QTest::newRow("empty SD file on a full card") << 0 << 1 << Uploads{{"a", 16 * mb, true}, {"b", 0, true}};
        QTest::newRow("SD file on a card of 0 MB") << 0 << 0 << Uploads{{"a", 1, false}};
    }

    void capacity()
    {
        QFETCH(int, diskMb);
        QFETCH(int, sd16);
        QFETCH(Uploads, uploads);
        Unit u;
        u.setDiskSizes({std::uint8_t(diskMb), 0, 0, 0}, std::uint8_t(sd16));
        // Incremented before each upload, so two uploads of the same size have different content.
        std::uint8_t seed = 0;
        for (const Upload &up : uploads) {
            const bool image = up.path.empty();
            const Bytes content = pattern(up.size, ++seed);
            const Sent sent = image ? imageUpload(0, content) : sdUpload(up.path, content);
            const std::vector<std::uint8_t> acks = ackSums(u.feed(sent.frames), image ? 0xA4 : 0xAB);
            // One ack comes back per data frame, whether the file is kept or refused.
            QCOMPARE(acks.size(), sent.sums.size());
            // The shell sees the failure: the last data frame's checksum comes back wrong.
            QCOMPARE(acks.back() == sent.sums.back(), up.kept);
            if (image && up.kept) {
                const Bytes &held = u.images()[0].data;
                // The image is held in whole blocks, padded, with the uploaded content at its
                // start.
                QCOMPARE(held.size(), (up.size + 1023) / 1024 * 1024);
                QCOMPARE(Bytes(held.begin(), held.begin() + std::ptrdiff_t(up.size)), content);
            }
            if (!image)
                QCOMPARE(u.sdFiles().back().state == SdFile::State::Written, up.kept);
            QVERIFY(u.images()[0].data.size() <= std::size_t(diskMb) << 20);
            std::uint64_t onCard = 0;
            // Adds up the files under the SD folder's prefix. Image files are left out.
            for (const auto &[path, bytes] : dynamic_cast<MemoryStorage &>(u.storage()).files())
                if (path.rfind(sdStoragePath(""), 0) == 0)
                    onCard += bytes.size();
            // Reads as (sd16·16) << 20 bytes, because * binds tighter than <<.
            QVERIFY(onCard <= std::uint64_t(sd16) * 16 << 20);
        }
    }

    void faults()
    {
        const Bytes sd = cat({sdStart("f"), {0xAB, 1, 1}, {0xAB, 1, 2}, {0xAB, 1, 3}, {0xAC, 0}});
        {
            Unit u;
            // Numbered from 1: the second data frame's ack becomes 2 ^ 0xFF = 0xFD.
            u.faults().corruptAcks = {2};
            QCOMPARE(u.feed(sd), (Bytes{0xAA, 0, 0xAB, 1, 0xAB, 0xFD, 0xAB, 3, 0xAC, 0}));
        }
        {
            Unit u;
            u.faults().noiseBytes = 3;
            // The noise comes before the reply it belongs to.
            QCOMPARE(u.feed(cmd(32)), (Bytes{0x55, 0x55, 0x55, 0x20, 8, 16, 4, 0, 2}));
        }
        {
            Unit u;
            u.faults().silent = true;
            // A silent unit still applies the save. It only sends nothing.
            QCOMPARE(u.feed(cat({cmd(22, NewConfig), cmd(24)})), Bytes{});
            QCOMPARE(bytes(u.config()), NewConfig);
        }
        {
            Unit u;
            u.faults().silentAfterFrames = 2;
            // After two frames it stays silent. The second frame (cmd(1)) answers nothing anyway,
            // so only the first reply appears.
            QCOMPARE(u.feed(cat({cmd(32), cmd(1), cmd(32)})), (Bytes{0x20, 8, 16, 4, 0, 2}));
        }
        {
            Unit u;
            u.faults().splitAt = 3;
            u.faults().splitDelayMs = 40;
            u.faults().delayMs = 7;
            std::vector<Reply> out;
            const Bytes in = cmd(24);
            // This overload returns replies as Reply records that carry the split point and the
            // delays as fields. The bytes themselves stay whole.
            u.feed(in.data(), in.size(), out);
            QCOMPARE(out.size(), std::size_t(1));
            QCOMPARE(out[0].bytes, configReply(24));
            QCOMPARE(out[0].splitAt, std::size_t(3));
            QCOMPARE(out[0].splitDelayMs, 40u);
            QCOMPARE(out[0].delayMs, 7u);
        }
    }

    // The faults the reliability matrix relies on, each on the bytes it changes.
    void replyFaults_data()
    {
        QTest::addColumn<Bytes>("in");
        QTest::addColumn<Bytes>("out");
        QTest::addColumn<int>("fault");
        const Bytes three = cat({cmd(32), cmd(1), cmd(32)});
        const Bytes sizes{0x20, 8, 16, 4, 0, 2};
        // Two 0xEE bytes follow each reply. cmd(1) has no reply, so it gets none.
        QTest::newRow("extra bytes after every reply") << three << cat({sizes, {0xEE, 0xEE}, sizes, {0xEE, 0xEE}}) << 0;
        // The second of three replies is dropped.
        QTest::newRow("second reply dropped") << cat({cmd(32), cmd(32), cmd(32)}) << cat({sizes, sizes}) << 1;
        QTest::newRow("flood before the third frame's reply") << three << cat({sizes, {0x3C, 0x5E, 0x81}, sizes}) << 2;
        // floodBefore 3 and floodAfter 1 put the flood in the same place here, because frame 2
        // answers nothing.
        QTest::newRow("flood after the first frame's reply") << three << cat({sizes, {0x3C, 0x5E, 0x81}, sizes}) << 3;
    }

    void replyFaults()
    {
        QFETCH(Bytes, in);
        QFETCH(Bytes, out);
        QFETCH(int, fault);
        Unit u;
        Faults &f = u.faults();
        switch (fault) {
        case 0:
            f.extraBytes = 2;
            break;
        case 1:
            f.dropReplies = {2};
            break;
        case 2:
            f.floodBytes = 3;
            f.floodBefore = 3;
            break;
        case 3:
            f.floodBytes = 3;
            f.floodAfter = 1;
            break;
        }
        QCOMPARE(u.feed(in), out);
        // Every fault row still counts all three frames as received.
        QCOMPARE(u.frameCount(), std::uint64_t(3));
    }

    void byteGapCarried()
    {
        Unit u;
        u.faults().byteGapMs = 3;
        std::vector<Reply> out;
        const Bytes in = cmd(23);
        u.feed(in.data(), in.size(), out);
        QCOMPARE(out.size(), std::size_t(1));
        // Like the delays, the byte gap is carried on the Reply and not applied to the bytes.
        QCOMPARE(out[0].byteGapMs, 3u);
        QCOMPARE(out[0].bytes, cat({{0xA6, 23}, Extra}));
    }

    // Frames whose length byte lies: a start frame that claims more path than comes swallows the
    // following frames as its path, which the unit then refuses or stores under its own folder;
    // a 0xAB that claims more data than the shell sent is completed by the next frame's bytes.
    // Either way nothing is stored outside, and the unit answers the next whole frame.
    void lyingLengths_data()
    {
        QTest::addColumn<Bytes>("in");
        QTest::addColumn<Bytes>("out");
        QTest::newRow("path longer than sent")
            << cat({{0xAA, 10, '/', '.', '.', '/'}, {0xAB, 1, 0x2F}, {0xAC, 0x00}, cmd(32), cmd(32)})
            << Bytes{0xAA, status::Refused, 0x20, 8, 16, 4, 0, 2};
        QTest::newRow("data longer than sent")
            << cat({sdStart("f"), {0xAB, 5, 1, 2}, {0xAC, 0x00}, cmd(32), cmd(32)})
            << Bytes{0xAA, 0, 0xAB, 0x55, 0x20, 8, 16, 4, 0, 2};
        QTest::newRow("unknown lead bytes skipped") << cat({{0x00, 0xFF, 0x42}, cmd(32)}) << Bytes{0x20, 8, 16, 4, 0, 2};
        QTest::newRow("unknown code kept, not answered") << cat({cmd(200, {1, 2, 3}), cmd(32)}) << Bytes{0x20, 8, 16, 4, 0, 2};
        QTest::newRow("command with no code") << cat({{0xA6, 0x00}, cmd(32)}) << Bytes{0x20, 8, 16, 4, 0, 2};
        // A start frame with a length of 2 is refused, and its block is acked with the sum XOR
        // 0xFF.
        QTest::newRow("image start with two disks") << cat({{0xA3, 2, 1, 1}, block(1)})
                                                    << Bytes{0xA3, status::Refused, 0xA4, std::uint8_t(blockSum(1) ^ 0xFF)};
        QTest::newRow("end with no file open") << Bytes{0xAC, 0x00} << Bytes{0xAC, status::NoFile};
    }

    void lyingLengths()
    {
        QFETCH(Bytes, in);
        QFETCH(Bytes, out);
        QTemporaryDir tmp;
        const std::filesystem::path base(tmp.path().toStdString());
        // u stores on disk. The v units below keep files in memory and check only the replies.
        Unit u(std::make_unique<DirectoryStorage>(base / "root"));
        // Every split gives the same answer.
        for (std::size_t step : {in.size(), std::size_t(1), std::size_t(3)}) {
            Unit v;
            Bytes got;
            for (std::size_t off = 0; off < in.size(); off += step) {
                const Bytes r = v.feed(in.data() + off, std::min(step, in.size() - off));
                got.insert(got.end(), r.begin(), r.end());
            }
            QCOMPARE(got, out);
        }
        QCOMPARE(u.feed(in), out);
        // Anything the on-disk unit created must lie under root.
        for (const auto &e : std::filesystem::recursive_directory_iterator(base))
            QVERIFY2(e.path().string().rfind((base / "root").string(), 0) == 0, e.path().c_str());
    }

    void malformed()
    {
        Unit u;
        // A cut-off frame waits for the rest; nothing is answered until it is whole.
        QCOMPARE(u.feed(Bytes{0xA4, 0x00, 1, 2, 3}), Bytes{});
        QCOMPARE(u.pendingBytes(), std::size_t(5));
        // Deterministic garbage of every lead byte and length: no crash, the stream stays usable.
        std::uint32_t x = 12345;
        Bytes junk;
        for (int i = 0; i < 200000; ++i) {
            // A fixed seed and a linear congruential step give the same junk every run. The high
            // bits become the byte.
            x = x * 1103515245u + 12345u;
            junk.push_back(std::uint8_t(x >> 16));
        }
        // Fed in 977-byte chunks, so frames are cut at many different places.
        for (std::size_t off = 0; off < junk.size(); off += 977)
            u.feed(junk.data() + off, std::min<std::size_t>(977, junk.size() - off));
        QVERIFY(u.skippedBytes() > 0);
        QVERIFY(u.frameCount() > 0);
        // A stuck partial frame is at most one image block long; 1026 filler bytes flush it.
        u.feed(Bytes(1026, 0x00));
        QCOMPARE(u.feed(cmd(32)), (Bytes{0x20, 8, 16, 4, 0, 2}));
        QVERIFY(!u.dumpState().empty());
    }
};

QTEST_GUILESS_MAIN(TestSimEngine)
#include "test_sim_engine.moc"
