#pragma once
// The window's own controls and its pages' tabs by their designer names; the pages' controls
// are in pages/designer_names.h.

namespace mfd::names::window {

inline constexpr const char *Form = "Form3";
inline constexpr const char *Pages = "cxPageControl1";
inline constexpr const char *Progress = "ProgressBar1";
inline constexpr const char *ConnectionPanel = "Panel1";
inline constexpr const char *Port = "nrDeviceBox1";
inline constexpr const char *Connect = "Button8";
inline constexpr const char *Exit = "Button2";
inline constexpr const char *Connected = "Image1";
inline constexpr const char *LinkType = "RadioGroup1";
inline constexpr const char *DiskPanel = "Panel2";
inline constexpr const char *StatusBar = "StatusBar1";
inline constexpr const char *StatusMenu = "PopupMenu1";
inline constexpr const char *StatusMenuVisible = "Visible1";
inline constexpr const char *ShellUpdate = "Button43";
// The connection panel's "History…", which the shell adds: the records kept before saves.
inline constexpr const char *History = "historyButton";
// Its "Back up…" and "Restore…": the unit's records to a file and back, as `mfd backup` and
// `mfd restore` write and read them.
inline constexpr const char *Backup = "backupButton";
inline constexpr const char *Restore = "restoreButton";
// The SD card's size field on the disk panel; the disks' are in DiskRows.
inline constexpr const char *SdSize = "Edit10";

// The pages, as their tabs stand.
inline constexpr const char *DebugPage = "cxTabSheet3";
inline constexpr const char *ConfigPage = "TabSheet1";
inline constexpr const char *ScreenSetupPage = "cxTabSheet1";
inline constexpr const char *ExtraCodingPage = "cxTabSheet5";
inline constexpr const char *TransmissionPage = "TabSheet3";
inline constexpr const char *KeysPage = "cxTabSheet2";
inline constexpr const char *SdPage = "cxTabSheet4";
inline constexpr const char *ImagePage = "TabSheet4";
inline constexpr const char *FirmwarePage = "TabSheet2";

inline constexpr const char *All[] = {Pages, Progress, ConnectionPanel, Port, Connect, Exit, Connected, LinkType,
                                      DiskPanel, StatusBar, StatusMenu, ShellUpdate, History, Backup,
                                      Restore, SdSize, DebugPage,
                                      ConfigPage, ScreenSetupPage, ExtraCodingPage, TransmissionPage, KeysPage,
                                      SdPage, ImagePage, FirmwarePage};

} // namespace mfd::names::window
