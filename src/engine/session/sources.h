#pragma once
// Where the engine takes the values a frame carries at the moment it leaves. The window's pages
// implement them by reading their controls; a tool without a window implements them from a file.

#include "engine/unit/record_table.h"
#include "engine/session/session.h"

#include <QList>
#include <array>
#include <cstdint>
#include <vector>

namespace mfd {

template <class Values>
class ValueSource {
public:
    virtual ~ValueSource() = default;
    virtual Values values() const = 0;
};

// The gamma tables, in the order of their set states: HX8375B, HX8357C, ILI9486.
constexpr int GammaTables = 3;

struct ValueSources {
    // A record's bytes for a save made without them (UnitSession::write(row)), by recordIndex:
    // taken as the frame leaves, so a change made after the click still goes out.
    std::array<const ValueSource<RecordBytes> *, RecordCount> records{};
    std::array<const ValueSource<std::vector<std::uint8_t>> *, GammaTables> gamma{};
    // The files of an SD batch, in order, taken as the batch starts.
    const ValueSource<QList<BatchFile>> *sdBatch = nullptr;
};

} // namespace mfd
