#pragma once
// A document file the user names (a backup, a record's own, one the history kept), read the one way
// both front ends read it: a regular file only, opened without waiting (a FIFO would hang, a device
// act), no larger than a document may be (/dev/zero would fill the memory), and parsed. What went
// wrong names the file; each front end adds what it did about it.

#include "engine/unit/record_documents.h"
#include "platform/user_files.h"

#include <QString>

namespace mfd {

enum class DocumentProblem {
    None,
    Missing,
    Unreadable,
    NotRegular,  // a folder, a FIFO, a device; or a link where links are refused
    TooLarge,
    NotDocument, // not JSON, or no document this program reads
};

struct DocumentFile {
    DocumentProblem problem = DocumentProblem::None;
    docs::Document document; // kind and root set when problem is None
    // Naming the file: "cannot read F: no such file", "F is not a regular file",
    // "F is N bytes, larger than a document may be (M bytes)", "F: not JSON: ... at line 3, column 14".
    QString error;
};

DocumentFile readDocumentFile(const QString &path, Links links = Links::Follow, qint64 limit = docs::DocumentMax);

} // namespace mfd
