/*
 * Reads digits into a long long and stops as soon as the magnitude passes |INT_MIN|, so no input
 * length can overflow. The sign is applied afterwards and only the positive side is checked
 * against INT_MAX: "-2147483648" parses, "2147483648" does not.
 */
#include "engine/base/whole_number.h"

#include <limits>

namespace mfd {

std::optional<int> parseWholeNumber(QStringView text)
{
    text = text.trimmed();
    const bool negative = text.startsWith(u'-');
    if (negative)
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    long long v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        if (v > -static_cast<long long>(std::numeric_limits<int>::min()))
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

} // namespace mfd
