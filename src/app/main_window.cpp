/*
 * Builds the shell's main window and maps what a running session reports onto its widgets. The
 * window is both the session's DriverView and its first UnitEvents listener. Status panel 1 is
 * shared by the transfer messages and the no-answer notice, and transferText_ and transferTip_ let
 * the notice give way again. A close asked for while a session runs is held in closePending_ and
 * carried out by closeIfPending once the session has ended and every error report has been
 * dismissed. The history of kept records, the backup and restore helper, and the history dialog
 * all work on the same session_.
 */
#include "app/main_window.h"
#include "app/backup_restore.h"
#include "app/history_dialog.h"
#include "app/port_chooser.h"
#include "app/window_names.h"
#include "engine/base/event_wait.h"
#include "pages/disk_rows.h"
#include "widgets/designer.h"
#include "widgets/progress_feed.h"
#include "widgets/repaint_limiter.h"

#include <QButtonGroup>
#include <algorithm>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mfd {

QString windowTitleText()
{
    return QStringLiteral("Shell Korvel (Harware version 7.x)  08/10/2018  for Firmware version 7.7.16.xxx"
                          "     [https://mfd-shell.example.org]");
}

// Draws on a transparent 128×128 pixmap. There are six pins per side at 24 + 16·i, so i = 5 gives
// 104, the last pin. Each pin runs from the edge to 24 or from 104, touching the 84-pixel body
// that spans 22 to 106.
QPixmap chipPicture()
{
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(190, 190, 190), 4));
    for (int i = 0; i < 6; ++i) {
        const int at = 24 + i * 16;
        p.drawLine(at, 6, at, 24);
        p.drawLine(at, 104, at, 122);
        p.drawLine(6, at, 24, at);
        p.drawLine(104, at, 122, at);
    }
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.setBrush(QColor(45, 45, 50));
    p.drawRoundedRect(QRectF(22, 22, 84, 84), 6, 6);
    p.setBrush(QColor(90, 90, 95));
    p.drawEllipse(QPointF(36, 36), 5, 5);
    p.setPen(QColor(200, 200, 200));
    QFont f = p.font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(22, 22, 84, 84), Qt::AlignCenter, QStringLiteral("MFD"));
    return pm;
}

// ctx_ is built after session_ because it is declared later, and it hands the pages this window's
// error().
MainWindow::MainWindow(Link &link, Clock &clock, QWidget *parent)
    : QMainWindow(parent), session_(link, clock, *this),
      ctx_{session_, this, [this](const QString &text) { error(text); }}
{
    setObjectName(QString::fromLatin1(names::window::Form));
    // First of the listeners: the backup's run, which listens too, hears each event after the
    // window has seen that it was under way.
    session_.listen(*this);
    setWindowTitle(windowTitleText());
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // Used only as the wait timer that processEvents hands to runEvents.
    pollTimer_.setSingleShot(true);
    // Each report is its own non-modal box that deletes itself. reportsOpen_ counts the open
    // boxes, and a close held back by closeIfPending waits until the last one is dismissed.
    errorReporter_ = [this](const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                                    QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText); // it names files and ports, and quotes the unit: never markup
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        ++reportsOpen_;
        connect(box, &QDialog::finished, this, [this] {
            --reportsOpen_;
            closeIfPending();
        });
        box->show();
    };

    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(buildConnectionPanel());
    pages_ = designate(new QTabWidget, names::window::Pages, QStringLiteral("Pages"));
    middle->addWidget(pages_, 1);
    middle->addStretch(0);
    middle->addWidget(buildDiskPanel());
    column->addLayout(middle, 1);
    progress_ = designate(new QProgressBar, names::window::Progress, QStringLiteral("Progress"));
    progress_->setFixedHeight(22);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    column->addWidget(progress_);
    QWidget *statusBar = buildStatusBar();
    column->addWidget(statusBar);
    // setStatusText calls changing() before each new text, so the bar and the panels repaint at
    // the limiter's pace rather than on every update.
    repaints_ = new RepaintLimiter(StatusRepaintMs, this);
    repaints_->add(progress_);
    repaints_->add(statusBar);
    progressFeed_ = std::make_unique<ProgressFeed>(progress_, repaints_);
    setCentralWidget(central);

    // Records are kept by default; main() passes nullptr instead when its options say not to keep
    // them.
    session_.keepRecordsIn(&history_);
    buildPages();
    // Until the first session opens, the middle of the window stays empty.
    pages_->hide();

    resize(1005, 652);
    // Centres the window: with an available area whose centre is (960, 520) and rect() centred at
    // (502, 325) for 1005×652, the top-left goes to (458, 195).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::buildConnectionPanel()
{
    auto *panel = designate(new QFrame, names::window::ConnectionPanel, QStringLiteral("Connection"));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setFixedWidth(153);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(12, 8, 12, 8);

    ports_ = designate(new PortChooser, names::window::Port, QStringLiteral("Port"));
    ports_->setFixedWidth(128);
    // Seeds port_ and the session with the chooser's first choice before later choices arrive
    // through the signal.
    portChosen(ports_->chosenPort());
    connect(ports_, &PortChooser::portChosen, this, &MainWindow::portChosen);
    col->addWidget(ports_);

    auto *connectButton = designate(new QPushButton(QStringLiteral("Connect")), names::window::Connect, QStringLiteral("Connect"));
    auto *exitButton = designate(new QPushButton(QStringLiteral("Exit")), names::window::Exit, QStringLiteral("Exit"));
    for (QPushButton *b : {connectButton, exitButton}) {
        b->setFixedWidth(128);
        col->addWidget(b);
    }
    connect(connectButton, &QPushButton::clicked, this, &MainWindow::connectClicked);
    connect(exitButton, &QPushButton::clicked, this, &MainWindow::exitClicked);

    picture_ = designate(new QLabel, names::window::Connected, QStringLiteral("Connected"));
    picture_->setPixmap(chipPicture());
    picture_->setFixedSize(128, 128);
    picture_->hide();
    col->addWidget(picture_);

    auto *group = designate(new QGroupBox, names::window::LinkType, QStringLiteral("Link type"));
    group->setFixedWidth(128);
    auto *radios = new QVBoxLayout(group);
    // The ids 0 to 2 are the values linkType() turns into a LinkType, and button 0 starts checked.
    linkTypes_ = new QButtonGroup(this);
    const char *names[] = {"UART", "Bluetooth", "WiFi"};
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(names[i]));
        radio->setAccessibleName(radio->text());
        radio->setAccessibleDescription(QStringLiteral("RadioGroup1.Items[%1]").arg(i));
        linkTypes_->addButton(radio, i);
        radios->addWidget(radio);
    }
    linkTypes_->button(0)->setChecked(true);
    col->addWidget(group);

    auto *history = designate(new QPushButton(QStringLiteral("History…")), names::window::History, QStringLiteral("History…"));
    history->setToolTip(QStringLiteral("The unit's records kept before each save, and one written back"));
    history->setFixedWidth(128);
    col->addWidget(history);
    connect(history, &QPushButton::clicked, this, &MainWindow::historyClicked);

    // Backup and restore report through error() and through panel 1. The status text passes
    // through showTransferStatus, and the tip is set straight on the panel.
    backupRestore_ = new BackupRestore(
        session_, this, [this](const QString &text) { error(text); },
        [this](const QString &text, const QString &tip) {
            showTransferStatus(text);
            setStatusToolTip(1, tip);
        });
    auto *backup = designate(new QPushButton(QStringLiteral("Back up…")), names::window::Backup, QStringLiteral("Back up…"));
    backup->setToolTip(QStringLiteral("The unit's records and disk sizes saved to a file, as mfd backup saves them"));
    auto *restore = designate(new QPushButton(QStringLiteral("Restore…")), names::window::Restore, QStringLiteral("Restore…"));
    restore->setToolTip(QStringLiteral("A backup, or one record's document, written to the unit and read back"));
    for (QPushButton *b : {backup, restore}) {
        b->setFixedWidth(128);
        col->addWidget(b);
    }
    connect(backup, &QPushButton::clicked, backupRestore_, &BackupRestore::backupClicked);
    connect(restore, &QPushButton::clicked, backupRestore_, &BackupRestore::restoreClicked);
    col->addStretch(1);
    return panel;
}

QWidget *MainWindow::buildDiskPanel()
{
    auto *panel = designate(new QFrame, names::window::DiskPanel, QStringLiteral("Disks"));
    panel->setFixedWidth(139);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(6, 8, 6, 8);
    struct Row {
        const char *caption;
        const char *field;
        int width;
    };
    const Row rows[] = {{DiskRows[0].panelCaption, DiskRows[0].sizeField, 35},
                        {DiskRows[1].panelCaption, DiskRows[1].sizeField, 35},
                        {DiskRows[2].panelCaption, DiskRows[2].sizeField, 35},
                        {DiskRows[3].panelCaption, DiskRows[3].sizeField, 35},
                        {"SD:", names::window::SdSize, 45}};
    for (const Row &r : rows) {
        // One label: the name, a backslash, blanks and "Mb"; the size field lies over the blanks.
        const QString name = QString::fromLatin1(r.caption) + QLatin1Char('\\');
        auto *label = new QLabel;
        // Enough blanks to cover the field plus 16 pixels: a 35-pixel field with a 3-pixel blank
        // gives 51 / 3 + 1 = 18 blanks. std::max guards against a blank of zero width.
        const int blanks = (r.width + 16) / std::max(1, label->fontMetrics().horizontalAdvance(QLatin1Char(' '))) + 1;
        label->setText(name + QString(blanks, QLatin1Char(' ')) + QStringLiteral("Mb"));
        label->setFixedHeight(24);
        // The field is a child of the label, so move() places it over the blanks, 4 pixels past
        // the name.
        auto *field = designate(new QLineEdit(QStringLiteral("0"), label), r.field, QString::fromLatin1(r.caption));
        field->setReadOnly(true);
        QFont bold = field->font();
        bold.setBold(true);
        field->setFont(bold);
        field->setFixedSize(r.width, 21);
        field->move(label->fontMetrics().horizontalAdvance(name) + 4, 1);
        col->addWidget(label);
    }
    col->addStretch(1);
    return panel;
}

QWidget *MainWindow::buildStatusBar()
{
    auto *bar = designate(new QFrame, names::window::StatusBar, QStringLiteral("Status"));
    constexpr int BarHeight = 19;
    bar->setFixedHeight(BarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Panels by index: 0 connection tries, 1 transfer messages, 2 bytes sent, 3 rate, 4 state, 5
    // received, 6 acknowledged bytes.
    const int widths[StatusPanels] = {100, 400, 80, 50, 50, 50, 50};
    for (int i = 0; i < StatusPanels; ++i) {
        auto *panel = new QLabel;
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Fixed in both directions, so a new text repaints the panel without a layout pass over
        // the bar: an upload changes four panels for every block.
        panel->setFixedSize(widths[i], BarHeight);
        panel->setTextFormat(Qt::PlainText); // file names and numbers, never markup
        // No accessible name of its own: a screen reader then reads the panel's text, and QLabel
        // tells it when the text changes.
        panel->setAccessibleDescription(QStringLiteral("StatusBar1.Panels[%1]").arg(i));
        panels_[i] = panel;
        row->addWidget(panel);
    }
    row->addStretch(1);

    popup_ = designate(new QMenu(this), names::window::StatusMenu, QStringLiteral("Status bar menu"));
    QAction *visible = popup_->addAction(QStringLiteral("Visible"));
    visible->setObjectName(QString::fromLatin1(names::window::StatusMenuVisible));
    // "Visible" from the bar's context menu shows the Config tab again.
    connect(visible, &QAction::triggered, this, &MainWindow::showConfigPageTriggered);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this,
            [this, bar](const QPoint &at) { popup_->popup(bar->mapToGlobal(at)); });
    return bar;
}

void MainWindow::buildPages()
{
    struct PageSpec {
        const char *name;
        const char *caption;
        bool enabled;
        int tag;
        QWidget *page;
    };
    auto *debug = new QWidget;
    auto *debugLayout = new QVBoxLayout(debug);
    auto *update = designate(new QPushButton(QStringLiteral("Shell program Update")), names::window::ShellUpdate,
                             QStringLiteral("Shell program Update"));
    update->setFixedWidth(180);
    debugLayout->addWidget(update);
    debugLayout->addStretch(1);

    // The gamma pages are handed to the Screen Setup page rather than added as a tab.
    QWidget *gamma = createGammaPages(ctx_);
    const PageSpec specs[] = {
        {names::window::DebugPage, "Debug", false, 0, debug},
        {names::window::ConfigPage, "Config", true, 0, createConfigPage(ctx_)},
        {names::window::ScreenSetupPage, "Screen Setup", true, 0, createScreenSetupPage(ctx_, gamma)},
        {names::window::ExtraCodingPage, "Extra Coding", true, 0, createExtraCodingPage(ctx_)},
        {names::window::TransmissionPage, "Transmission", true, 0, createTransmissionPage(ctx_)},
        {names::window::KeysPage, "Keys emul", true, 0, createKeysPage(ctx_)},
        {names::window::SdPage, "ver.7.5 SD File Manager", true, 0, createSdPage(ctx_)},
        {names::window::ImagePage, "ver.7.6-7.7 Disk Image Loader", true, 0, createImagePage(ctx_)},
        {names::window::FirmwarePage, "Firmware load", false, 1, createFirmwarePage(ctx_)},
    };
    for (const PageSpec &p : specs) {
        const QString caption = QString::fromUtf8(p.caption);
        designate(p.page, p.name, caption);
        // Tag 1 marks the pages that showHandshakeSent keeps disabled once a session has started.
        p.page->setProperty("Tag", p.tag);
        p.page->setEnabled(p.enabled);
        pages_->addTab(p.page, caption);
    }
    // The Disk Image Loader page is the one shown first.
    pages_->setCurrentIndex(pages_->indexOf(findChild<QWidget *>(QString::fromLatin1(names::window::ImagePage))));
}

void MainWindow::connectClicked()
{
    // A path typed into the chooser counts even when Connect is reached without leaving the field.
    ports_->commit();
    // The list may not have caught up yet with a unit that went away a moment ago.
    if (const QString refusal = ports_->openRefusal(port_); !refusal.isEmpty()) {
        error(refusal);
        return;
    }
    // sessionEnded and closeIfPending run once connect() returns, so a close requested during the
    // session is carried out here.
    session_.connect();
    backupRestore_->sessionEnded();
    closeIfPending();
}

// close() goes through closeEvent again, which now accepts because no session is running.
void MainWindow::closeIfPending()
{
    // A close asked for during a session waits for its end, and for the user to have read what
    // went wrong: the report would otherwise vanish with the window.
    if (closePending_ && session_.running() == 0 && reportsOpen_ == 0) {
        closePending_ = false;
        close();
    }
}

void MainWindow::exitClicked()
{
    // Only an upload under way is asked about: "Exit" overwrites nothing.
    askThen(session_, this, QStringLiteral("Exit"), {}, [this] { session_.exit(); });
}

void MainWindow::showConfigPageTriggered()
{
    pages_->setTabVisible(pages_->indexOf(findChild<QWidget *>(QString::fromLatin1(names::window::ConfigPage))), true);
}

// The dialog is built once and reused. Each opening refreshes it, so records kept since the last
// opening show up, and its restore goes through the same backup and restore helper as "Restore…".
void MainWindow::historyClicked()
{
    if (!historyDialog_)
        historyDialog_ = new HistoryDialog(
            history_, [this](const QString &text) { error(text); },
            [this](const QString &file, const QString &lead) { backupRestore_->restoreFrom(file, lead); }, this);
    historyDialog_->refresh();
    historyDialog_->show();
    historyDialog_->raise();
}

void MainWindow::portChosen(const QString &path)
{
    port_ = path;
    session_.choosePort(path);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, and closePending_ remembers the request.
    if (session_.running() > 0) {
        // The window closes once "Exit" has ended the session (see closeIfPending).
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::setStatusText(int panel, const QString &text)
{
    QLabel *label = panels_[panel];
    // The same text is not set again, so an unchanged panel asks the limiter for no repaint.
    if (label->text() == text)
        return;
    repaints_->changing();
    label->setText(text);
}
void MainWindow::setStatusToolTip(int panel, const QString &text)
{
    // A tooltip takes text that looks like markup as markup. Escaped and marked as rich text, a
    // port name or a diagnosis shows as it is spelt, line breaks and runs of blanks included.
    const QString tip = text.isEmpty()
                            ? QString()
                            : QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
    if (panels_[panel]->toolTip() != tip)
        panels_[panel]->setToolTip(tip);
}
void MainWindow::showConnectTries(int tries) { setStatusText(0, QStringLiteral("try connect %1").arg(tries)); }
void MainWindow::showOpenFailure(const QString &why) { setStatusToolTip(0, why); }
void MainWindow::showSessionRunning(bool running) { picture_->setVisible(running); }

void MainWindow::showHandshakeSent()
{
    // The pages stay hidden from construction until the first handshake.
    pages_->show();
    // Pages with Tag 1 need more than a session: they stay off.
    for (int i = 0; i < pages_->count(); ++i)
        if (pages_->widget(i)->property("Tag").toInt() == 1)
            pages_->widget(i)->setEnabled(false);
}

void MainWindow::showPass(State state, std::uint32_t received)
{
    setStatusText(4, QString::number(static_cast<int>(state)));
    setStatusText(5, QString::number(received));
}

namespace {
// findChild can return null for a name the pages did not create, so each caller passes its result
// through unchecked.
void colourField(QLineEdit *edit, const QColor &color)
{
    if (!edit)
        return;
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Text, Qt::white);
    edit->setPalette(pal);
}
const QColor Red{255, 0, 0};
const QColor Green{0, 128, 0};
} // namespace

void MainWindow::sessionOpened(const DiskSizes &sizes)
{
    // An absent disk turns its size field red, and its image file field too (which stays red
    // for the rest of the run); its picker is off.
    for (std::size_t i = 0; i < sizes.diskMb.size(); ++i) {
        const DiskRow &row = DiskRows[i];
        const std::uint8_t mb = sizes.diskMb[i];
        auto *size = findChild<QLineEdit *>(QString::fromLatin1(row.sizeField));
        if (size)
            size->setText(QString::number(mb));
        colourField(size, mb == 0 ? Red : Green);
        if (mb == 0)
            colourField(findChild<QLineEdit *>(QString::fromLatin1(row.fileField)), Red);
        if (auto *picker = findChild<QWidget *>(QString::fromLatin1(row.picker)))
            picker->setEnabled(mb != 0);
    }
    auto *sd = findChild<QLineEdit *>(QString::fromLatin1(names::window::SdSize));
    if (sd)
        sd->setText(QString::number(sizes.sdMb()));
    // The SD size shown is sdMb(), but the colour and the SD page's enabled state follow sdUnits
    // being non-zero.
    colourField(sd, sizes.sdUnits == 0 ? Red : Green);
    if (auto *page = findChild<QWidget *>(QString::fromLatin1(names::window::SdPage)))
        page->setEnabled(sizes.sdUnits != 0);
}

namespace {
// Panel 1 holding exactly this text is how the code tells that the notice is showing.
const QString NoAnswerText = QStringLiteral("no answer from the unit");
} // namespace

void MainWindow::showTransferStatus(const QString &text)
{
    // A message over the no-answer notice takes its tooltip away with it.
    if (panels_[1]->text() == NoAnswerText)
        setStatusToolTip(1, QString());
    // A new message starts with no tip; showTransferFailures may add one afterwards.
    transferText_ = text;
    transferTip_.clear();
    setStatusText(1, text);
}
void MainWindow::showTransferFailures(const QStringList &failures)
{
    // One failure per line of the tooltip; the tip is kept so that it can return after a no-answer
    // notice.
    transferTip_ = failures.join(QLatin1Char('\n'));
    setStatusToolTip(1, transferTip_);
}
void MainWindow::showBytesSent(qint64 sent) { setStatusText(2, QString::number(sent)); }
void MainWindow::showRate(long long bytesPerSecond) { setStatusText(3, QString::number(bytesPerSecond)); }
void MainWindow::showAckBytes(std::uint32_t arrived) { setStatusText(6, QString::number(arrived)); }
void MainWindow::showProgress(qint64 pos, qint64 size, bool fileStart) { progressFeed_->show(pos, size, fileStart); }

void MainWindow::showNoAnswer(const QString &awaiting)
{
    // A non-empty awaiting shows the notice with what is awaited as its tip; an empty one ends the
    // notice.
    if (!awaiting.isEmpty()) {
        setStatusText(1, NoAnswerText);
        setStatusToolTip(1, awaiting);
        return;
    }
    // The transfer's message the notice covered comes back; one shown since stays, with its
    // tooltip.
    if (panels_[1]->text() == NoAnswerText) {
        setStatusText(1, transferText_);
        setStatusToolTip(1, transferTip_);
    }
}

// checkedId() is -1 when no button is checked, which falls back to id 0.
LinkType MainWindow::linkType() const { return LinkType(std::max(0, linkTypes_->checkedId())); }

void MainWindow::processEvents(bool wait, int maxWaitMs) { runEvents(wait, maxWaitMs, pollTimer_); }

void MainWindow::saveAbandoned(const RecordRow &row, const QString &awaiting)
{
    // A backup or restore tells it in its own report, with how far it got.
    if (backupRestore_->underWay())
        return;
    error(QStringLiteral("The unit did not send its %1, so nothing was saved (%2).")
              .arg(QString::fromLatin1(row.unsent), awaiting));
}

void MainWindow::recordKept(const RecordRow &row, const QString &file)
{
    // QString::remove drops every occurrence of "the ", not only a leading one.
    showTransferStatus(QStringLiteral("The unit's %1 was kept in the history")
                           .arg(QString::fromLatin1(row.words).remove(QStringLiteral("the "))));
    setStatusToolTip(1, file);
}

void MainWindow::recordNotKept(const RecordRow &row, const QString &why)
{
    if (backupRestore_->underWay())
        return;
    // Appending the full stop makes the text at least one character long, so text[0] exists.
    QString text = notKeptText(row, why) + QLatin1Char('.');
    text[0] = text[0].toUpper();
    error(text);
}

namespace {
QString stoppedSummary(const UploadProgress &progress)
{
    return QStringLiteral("Upload stopped: ") + stoppedLines(progress).join(QStringLiteral("; "));
}
} // namespace

// The status panel gets the stopped lines joined by "; " on one line, while the report gets them
// one per line.
void MainWindow::uploadStopped(const UploadProgress &progress)
{
    showTransferStatus(stoppedSummary(progress));
    error(QStringLiteral("The upload was stopped.\n") + stoppedLines(progress).join(QLatin1Char('\n')));
}

void MainWindow::portLost(const QString &why, const std::optional<UploadProgress> &stopped)
{
    // The session has ended: nothing is awaited any more, and the chip no longer says connected.
    showTransferStatus(stopped ? stoppedSummary(*stopped) : why.section(QLatin1Char('\n'), -1));
    showSessionRunning(false);
    if (backupRestore_->underWay())
        return;
    error(stopped ? why + QStringLiteral("\n\n") + stoppedLines(*stopped).join(QLatin1Char('\n')) : why);
}

void MainWindow::error(const QString &text) { errorReporter_(text); }

} // namespace mfd
