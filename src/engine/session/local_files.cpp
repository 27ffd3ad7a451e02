/*
 * Turns the platform layer's opened files into what the session sends: folder listings with names
 * the user can read, and file contents read no further than the size the open file reported.
 * listRegularFiles builds each BatchFile from ownRegularFiles and readableName, then sorts;
 * readRegularFile opens through openRegularFile and reads once through readPiece.
 */
#include "engine/session/local_files.h"
#include "engine/base/code_page.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace mfd {

QString readableName(const QByteArray &name, bool *utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(name);
    // hasError is checked after the one decode: a single invalid byte anywhere sends the whole
    // name to Windows-1251, so a name is never part one code page and part the other.
    const bool valid = !decoder.hasError();
    if (utf8)
        *utf8 = valid;
    return valid ? text : fromWindows1251(name);
}

QList<BatchFile> listRegularFiles(const QString &folder)
{
    QList<BatchFile> files;
    const QByteArray dirPath = QFile::encodeName(folder);
    // "/home/u/" keeps its one slash and "/home/u" gains one, so each path is "/home/u/name"
    // either way.
    const QByteArray prefix = dirPath.endsWith('/') ? dirPath : dirPath + '/';
    for (const QByteArray &name : ownRegularFiles(folder)) {
        BatchFile f;
        f.localPath = prefix + name;
        f.rawName = name;
        f.shownName = readableName(name, &f.utf8Name);
        files << f;
    }
    // Names equal with case ignored, such as "a.txt" and "A.txt", fall back to their raw bytes, so
    // two listings of the same folder give the same order.
    std::sort(files.begin(), files.end(), [&](const BatchFile &a, const BatchFile &b) {
        const int c = a.shownName.compare(b.shownName, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.rawName < b.rawName;
    });
    return files;
}

FileContent readRegularFile(const QByteArray &path, Links links, qint64 limit)
{
    FileContent out;
    OpenedFile file = openRegularFile(path, links);
    out.problem = file.problem;
    out.reason = file.reason;
    out.size = file.size;
    if (file.problem != FileProblem::None)
        return out;
    // The limit is weighed against the open file's size, and out.size keeps that size for a file
    // refused as too large.
    if (out.size > limit) {
        out.problem = FileProblem::TooLarge;
        return out;
    }
    // A file in /proc says 0 and never ends: its size, not its end, stops the read.
    out.data.resize(out.size);
    const PieceRead got = readPiece(file.handle, 0, out.data.data(), std::size_t(out.size));
    if (!got.error.isEmpty()) {
        out.problem = FileProblem::Unreadable;
        out.reason = got.error;
        out.data.clear();
        return out;
    }
    // Shrunk while being read: what was there is what is sent.
    out.data.truncate(qsizetype(got.bytes));
    out.size = qint64(got.bytes);
    return out;
}

} // namespace mfd
