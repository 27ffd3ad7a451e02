#include "engine/unit/card_paths.h"
#include "engine/base/code_page.h"
#include "engine/base/plain_text.h"
#include "engine/unit/frames.h"

#include <QStringList>
#include <string_view>

namespace mfd {

namespace {

// Characters a FAT card cannot hold in a name; a backslash the unit would take for a folder.
constexpr char16_t FatForbidden[] = u"\\:*?\"<>|";

// Why the card cannot take text as part of a path, if it cannot: a control character (a name
// from a crafted archive could hold an escape sequence), or one FAT forbids.
std::optional<QString> forbiddenCharacter(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return QStringLiteral("the card cannot hold a name with a control character");
        if (std::u16string_view(FatForbidden).find(u) != std::u16string_view::npos)
            return QStringLiteral("the card cannot hold a name with %1").arg(c);
    }
    return std::nullopt;
}

// A FAT card drops the dots and spaces that end a name, so "a." and "a" would be one name there.
std::optional<QString> changedByTheCard(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("the card cannot hold a name that ends in a dot or a space (%1)").arg(quotedValue(name));
    return std::nullopt;
}

} // namespace

std::optional<QString> sdFolderRefusal(const QString &sdFolder)
{
    if (const auto bad = forbiddenCharacter(sdFolder))
        return bad;
    for (const QString &part : sdFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("the card's folder cannot have a \"%1\" part").arg(part);
    for (const QString &part : sdFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (const auto changed = changedByTheCard(part))
            return changed;
    if (!toWindows1251(sdFolder))
        return QStringLiteral("a character in the card's folder has no Windows-1251 code");
    if (sdFolder.size() >= SdPathMax)
        return QStringLiteral("the card's folder is longer than %1 characters").arg(SdPathMax - 1);
    return std::nullopt;
}

SdTarget sdTarget(const QString &sdFolder, const QString &name, const QByteArray &nameBytes, bool utf8Name)
{
    SdTarget t;
    t.devicePath = sdFolder + name;
    if (const auto bad = forbiddenCharacter(name)) {
        t.refusal = *bad;
        return t;
    }
    if (const auto changed = changedByTheCard(name)) {
        t.refusal = *changed;
        return t;
    }
    if (const auto bad = sdFolderRefusal(sdFolder)) {
        t.refusal = *bad;
        return t;
    }
    // A Windows-1251 byte with no character (0x98) is shown as the replacement character.
    if (utf8Name) {
        t.pathBytes = sdPathBytes(t.devicePath);
    } else if (const auto folder = toWindows1251(sdFolder); folder && !name.contains(QChar::ReplacementCharacter)) {
        // A name from a Windows archive is already in the unit's code page: its bytes go as they are.
        t.pathBytes = *folder + nameBytes;
    }
    if (!t.pathBytes)
        t.refusal = t.devicePath.size() > SdPathMax ? QStringLiteral("the path is longer than %1 characters").arg(SdPathMax)
                                                    : QStringLiteral("a character in the path has no Windows-1251 code");
    else if (t.pathBytes->size() > SdPathMax) {
        t.pathBytes.reset();
        t.refusal = QStringLiteral("the path is longer than %1 characters").arg(SdPathMax);
    }
    return t;
}

} // namespace mfd
