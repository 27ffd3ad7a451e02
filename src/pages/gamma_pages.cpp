// The gamma pages inside "Screen Setup": one per display controller family, each sending its
// table in its own layout. The tables live only in the edits; "Set GAMMA" takes its table at the
// click.
#include "pages/designer_names.h"
#include "pages/page_context.h"
#include "engine/unit/gamma_tables.h"
#include "engine/unit/command_table.h"
#include "widgets/controls.h"
#include "widgets/designer.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <vector>

namespace mfd {

namespace {

// The edits of one table, in sending order: per byte one edit, or a high and a low nibble.
struct TableEdits {
    // One pair per sent byte: the first edit is always set, and the second is null when the byte
    // has a single edit.
    std::vector<std::pair<SpinEdit *, SpinEdit *>> bytes;

    // Packs each pair through gamma::pack from the edits' wire values, passing the low nibble only
    // when there is one. Bytes keep the order the pairs were added, which is the sending order.
    std::vector<std::uint8_t> payload() const
    {
        std::vector<std::uint8_t> p;
        p.reserve(bytes.size());
        for (const auto &[high, low] : bytes)
            p.push_back(gamma::pack(wireValue(*high), low ? std::optional<int>(wireValue(*low)) : std::nullopt));
        return p;
    }
};

// Each page's designer-name list is indexed by the same i as its table when the edits are made, so
// the lengths must match.
static_assert(names::gamma::Hx8375bEdits.size() == gamma::Hx8375bTable.size());
static_assert(names::gamma::Hx8357cEdits.size() == gamma::Hx8357cTable.size());
static_assert(names::gamma::Ili9486Edits.size() == gamma::Ili9486Table.size());

// Range 0 to the table entry's max, starting at its start value; the caption names the edit.
SpinEdit *gammaEdit(const char *designerName, const gamma::Edit &e, const QString &caption)
{
    return spinEdit(designerName, caption, 0, e.max, e.start);
}

// The command's caption in bold at size 12, at least 34 pixels high, for the wide default button.
QPushButton *wideButton(const char *designerName, const UnitCommand &command)
{
    QPushButton *b = boldButton(designerName, captionOf(command), 12);
    b->setMinimumHeight(34);
    return b;
}

struct Buttons {
    QPushButton *set;
    QPushButton *save;
    QPushButton *setDefault;
};

// "HX8375B   ILI9481": twelve rows, a left edit in every row and a right one in rows 1-4 and
// 7-10, each with the edit's start value as a fixed caption beside it.
QWidget *hx8375bPage(TableEdits &table, Buttons &b, QPushButton *&presetHx, QPushButton *&presetIli)
{
    auto *page = new QWidget;
    auto *group = new QGroupBox(QStringLiteral("Gamma "));
    group->setAccessibleName(group->title());
    auto *grid = new QGridLayout(group);
    // Puts the edit in the given column and its start value, in a font at 85% size, in the next
    // column. The caption shows the table's start, not the current value.
    const auto addEdit = [grid](SpinEdit *edit, int start, int row, int column) {
        grid->addWidget(edit, row, column);
        auto *caption = new QLabel(QString::number(start));
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        grid->addWidget(caption, row, column + 1);
    };
    // Pairs are appended in table order, so grid row i is payload byte i.
    for (int i = 0; i < int(gamma::Hx8375bTable.size()); ++i) {
        const gamma::Byte &byte = gamma::Hx8375bTable[i];
        const QString name = QStringLiteral("Gamma byte %1").arg(i + 1);
        const auto &[highName, lowName] = names::gamma::Hx8375bEdits[i];
        // A byte without a low nibble is called just "Gamma byte N"; otherwise its high edit gets
        // ", high nibble".
        SpinEdit *high = gammaEdit(highName, byte.high, byte.low ? name + QStringLiteral(", high nibble") : name);
        SpinEdit *low = byte.low ? gammaEdit(lowName, *byte.low, name + QStringLiteral(", low nibble")) : nullptr;
        addEdit(high, byte.high.start, i, 0);
        if (low)
            addEdit(low, byte.low->start, i, 2);
        table.bytes.emplace_back(high, low);
    }

    b.set = commandButton(commandRow(code::SetGamma));
    b.save = commandButton(commandRow(code::SaveGamma));
    b.setDefault = commandButton(commandRow(code::DefaultGamma));
    // Returned through the references so that GammaPages can connect them.
    presetHx = button(names::gamma::PresetHx8375b, QStringLiteral("def HX8375B"));
    presetIli = button(names::gamma::PresetIli9481, QStringLiteral("def ILI9481"));

    auto *left = new QVBoxLayout;
    left->addWidget(group);
    auto *below = new QHBoxLayout;
    below->addWidget(b.set);
    below->addWidget(b.save);
    left->addLayout(below);
    auto *right = new QVBoxLayout;
    right->addWidget(presetHx);
    right->addWidget(presetIli);
    right->addWidget(b.setDefault);
    right->addStretch(1);
    auto *outer = new QHBoxLayout(page);
    outer->addLayout(left);
    outer->addLayout(right);
    outer->addStretch(1);
    return page;
}

// "HX8357C" and "ILI9486": a VRP block and a VRN block of rows of two edits, "Set GAMMA" between
// them at their first row and "Save GAMMA" at their last, a wide "Set default GAMMA" on top.
template <std::size_t N>
QWidget *blockPage(const std::array<gamma::Byte, N> &edits, const std::array<const char *, N> &names, int perBlock,
                   TableEdits &table, Buttons &b, const char *setName, const char *saveName, const char *defaultName)
{
    auto *page = new QWidget;
    b.setDefault = wideButton(defaultName, commandRow(code::DefaultGamma));
    b.set = commandButton(commandRow(code::SetGamma), setName);
    b.save = commandButton(commandRow(code::SaveGamma), saveName);

    auto *grid = new QGridLayout;
    const QString blockNames[2] = {QStringLiteral("VRP 0..15"), QStringLiteral("VRN 0..15")};
    // Rows per block, rounding up: 16 edits give 8 rows, and 15 give 8 with the last row half
    // filled.
    const int rows = (perBlock + 1) / 2;
    for (int block = 0; block < 2; ++block) {
        // Block 0 uses columns 0-1 and block 1 uses columns 3-4; column 2 between them holds Set
        // and Save.
        const int column = block * 3;
        grid->addWidget(new QLabel(blockNames[block]), 0, column, 1, 2, Qt::AlignCenter);
        for (int k = 0; k < perBlock; ++k) {
            // Edits are numbered across the blocks: with perBlock 16, VRN's first edit is i = 16
            // and is captioned byte 17.
            const int i = block * perBlock + k;
            const QString caption = QStringLiteral("%1, byte %2").arg(blockNames[block]).arg(i + 1);
            SpinEdit *edit = gammaEdit(names[i], edits[i].high, caption);
            // Row 0 holds the block title, so edit k goes to row 1 + k/2, alternating columns; k =
            // 5 lands in row 3, second column.
            grid->addWidget(edit, 1 + k / 2, column + k % 2);
            table.bytes.emplace_back(edit, nullptr);
        }
    }
    grid->addWidget(b.set, 1, 2);
    // Save sits level with the last edit row, row 8 for both 16 and 15 per block.
    grid->addWidget(b.save, rows, 2);

    auto *outer = new QVBoxLayout(page);
    outer->addWidget(b.setDefault);
    outer->addLayout(grid);
    const QString settingCaptions[2] = {QStringLiteral("SGN  SGP"), QStringLiteral("GMA_RELOAD")};
    auto *settings = new QHBoxLayout;
    // Entries after both blocks are setting bytes, captioned from settingCaptions in order; only
    // two captions exist, so a table has at most two entries past 2*perBlock.
    for (int i = 2 * perBlock, k = 0; i < int(edits.size()); ++i, ++k) {
        SpinEdit *edit = gammaEdit(names[i], edits[i].high, settingCaptions[k]);
        auto *label = new QLabel(settingCaptions[k]);
        label->setBuddy(edit);
        settings->addWidget(label);
        settings->addWidget(edit);
        // Appended after both blocks, so the setting bytes come last in the payload.
        table.bytes.emplace_back(edit, nullptr);
    }
    settings->addStretch(1);
    outer->addLayout(settings);
    outer->addStretch(1);
    return page;
}

// The three pages, which keep their tables.
class GammaPages : public QTabWidget {
public:
    explicit GammaPages(PageContext &ctx);

private:
    // "Set GAMMA" of "HX8375B   ILI9481", "HX8357C" and "ILI9486": each sends its own table.
    void setGammaClicked(int table);
    void setGammaHx8375bClicked();
    void setGammaHx8357cClicked();
    void setGammaIli9486Clicked();
    // "def HX8375B" and "def ILI9481" fill the first page; nothing is sent.
    void presetHx8375bClicked();
    void presetIli9481Clicked();
    void applyPreset(const gamma::Preset &preset);

    UnitSession &session_;
    // One edit list per tab, indexes 0 to 2 in tab order; setGammaClicked sends by that index, and
    // the presets fill only index 0.
    std::array<TableEdits, gamma::Tables.size()> tables_;
};

GammaPages::GammaPages(PageContext &ctx) : session_(ctx.session)
{
    designate(this, names::gamma::Pages, QStringLiteral("Gamma"));
    // Filled by the page builders, then connected below once every tab exists.
    Buttons first{}, second{}, third{};
    QPushButton *presetHx = nullptr, *presetIli = nullptr;

    struct Sheet {
        const char *name;
        const char *caption;
        QWidget *page;
    };
    const Sheet sheets[] = {
        {names::gamma::Hx8375bPage, "HX8375B   ILI9481", hx8375bPage(tables_[0], first, presetHx, presetIli)},
        {names::gamma::Hx8357cPage, "HX8357C",
         blockPage(gamma::Hx8357cTable, names::gamma::Hx8357cEdits, 16, tables_[1], second,
                   names::gamma::Hx8357cSet, names::gamma::Hx8357cSave, names::gamma::Hx8357cDefault)},
        {names::gamma::Ili9486Page, "ILI9486",
         blockPage(gamma::Ili9486Table, names::gamma::Ili9486Edits, 15, tables_[2], third,
                   names::gamma::Ili9486Set, names::gamma::Ili9486Save, names::gamma::Ili9486Default)},
    };
    for (const Sheet &s : sheets) {
        const QString caption = QString::fromLatin1(s.caption);
        addTab(designate(s.page, s.name, caption), caption);
    }
    // Opens on the third tab, ILI9486.
    setCurrentIndex(2);

    connect(first.set, &QPushButton::clicked, this, &GammaPages::setGammaHx8375bClicked);
    connect(second.set, &QPushButton::clicked, this, &GammaPages::setGammaHx8357cClicked);
    connect(third.set, &QPushButton::clicked, this, &GammaPages::setGammaIli9486Clicked);
    // "Save GAMMA" and "Set default GAMMA" send the same on the three pages.
    for (const Buttons *b : {&first, &second, &third}) {
        // Each page's own buttons send the same command.
        sendsOnClick(b->save, session_, commandRow(code::SaveGamma));
        sendsOnClick(b->setDefault, session_, commandRow(code::DefaultGamma));
    }
    connect(presetHx, &QPushButton::clicked, this, &GammaPages::presetHx8375bClicked);
    connect(presetIli, &QPushButton::clicked, this, &GammaPages::presetIli9481Clicked);
}

void GammaPages::setGammaClicked(int table)
{
    // The payload is read from the edits at the click and captured by value. Changes made to the
    // edits afterwards do not alter what this call later sends, with the table index 0-2.
    askThen(session_, window(), QString::fromUtf8(commandRow(code::SetGamma).caption), {},
            [this, table, payload = tables_[std::size_t(table)].payload()] { session_.setGamma(table, payload); });
}
void GammaPages::setGammaHx8375bClicked() { setGammaClicked(0); }
void GammaPages::setGammaHx8357cClicked() { setGammaClicked(1); }
void GammaPages::setGammaIli9486Clicked() { setGammaClicked(2); }
void GammaPages::presetHx8375bClicked() { applyPreset(gamma::PresetHx8375b); }
void GammaPages::presetIli9481Clicked() { applyPreset(gamma::PresetIli9481); }

void GammaPages::applyPreset(const gamma::Preset &preset)
{
    // The preset must be no longer than the first page's table, since tables_[0].bytes is indexed
    // without a check. Entry 0 fills the high edit, and entry 1 the low edit when the byte has
    // one.
    for (std::size_t i = 0; i < preset.size(); ++i) {
        const auto &[high, low] = tables_[0].bytes[i];
        // Only the edits change; nothing goes to the unit until "Set GAMMA".
        high->setValue(preset[i][0]);
        if (low)
            low->setValue(preset[i][1]);
    }
}

} // namespace

QWidget *createGammaPages(PageContext &ctx) { return new GammaPages(ctx); }

} // namespace mfd
