#pragma once
// The unit's four flash disks as the window shows them: a size field on the disk panel, and a
// row of the image page with its file field, picker and "Send". One table for both.

#include <cstdint>

namespace mfd {

struct DiskRow {
    const char *panelCaption; // disk panel
    const char *sizeField;
    const char *imageLabel;   // image page
    const char *fileField;
    const char *picker;
    const char *send;
    const char *defaultName;  // what the picker proposes
};

// The second row's label has always read "diask1.imz"; its picker proposes "disk1.imz".
inline constexpr DiskRow DiskRows[4] = {
    {"Disk 0:", "Edit6", "sys.imz", "Edit5", "BitBtn10", "BitBtn11", "sys.imz"},
    {"Disk 1:", "Edit7", "diask1.imz", "Edit11", "BitBtn12", "BitBtn13", "disk1.imz"},
    {"Disk 2:", "Edit8", "disk2.imz", "Edit12", "BitBtn14", "BitBtn15", "disk2.imz"},
    {"Disk 3:", "Edit9", "disk3.imz", "Edit13", "BitBtn16", "BitBtn17", "disk3.imz"},
};

} // namespace mfd
