/*
 * Gathers every designer name from the name tables into one list, in table order, skipping null
 * entries and keeping any duplicates.
 */
#include "pages/designer_names.h"

namespace mfd::names {

QStringList allDesignerNames()
{
    QStringList all;
    auto add = [&all](const char *name) {
        if (name)
            all << QString::fromLatin1(name);
    };
    for (const char *n : config::All)
        add(n);
    for (const char *n : screenSetup::All)
        add(n);
    for (const char *n : gamma::All)
        add(n);
    // HX8375B bytes without a low-nibble edit hold nullptr there, which add() drops.
    for (const auto &[high, low] : gamma::Hx8375bEdits) {
        add(high);
        add(low);
    }
    for (const char *n : gamma::Hx8357cEdits)
        add(n);
    for (const char *n : gamma::Ili9486Edits)
        add(n);
    for (const char *n : extraCoding::All)
        add(n);
    for (const char *n : transmission::SpeedEdits)
        add(n);
    for (const char *n : transmission::NumberEdits)
        add(n);
    for (const char *n : transmission::All)
        add(n);
    for (const char *n : keys::All)
        add(n);
    for (const char *n : sd::All)
        add(n);
    for (const char *n : image::All)
        add(n);
    // Of each disk row only the image page's file field, picker and "Send" are listed; the panel's
    // size field is not.
    for (const DiskRow &r : DiskRows) {
        add(r.fileField);
        add(r.picker);
        add(r.send);
    }
    for (const firmware::Row &r : firmware::Rows) {
        add(r.field);
        add(r.picker);
        add(r.send);
    }
    return all;
}

} // namespace mfd::names
