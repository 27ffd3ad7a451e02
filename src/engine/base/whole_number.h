#pragma once
// Whole numbers as an edit's text spells them: optional blanks around, an optional minus, digits.

#include <QStringView>
#include <optional>

namespace mfd {

// The number, or nothing for any other text or one outside int.
std::optional<int> parseWholeNumber(QStringView text);

} // namespace mfd
