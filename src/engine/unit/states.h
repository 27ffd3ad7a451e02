#pragma once
// Every state a session passes through. The numbers are shown to the user (status panel 4) and
// keep their values; each subsystem registers the steps of its own states with the driver.

namespace mfd {

enum class State : int {
    DiskQuery = 0,         // pause 500 ms after the handshake, send the disk-size query
    DiskReply = 1,         // wait for 6 bytes, fill the disk panel

    SdBatchStart = 30,     // SD upload: list the chosen folder
    SdNextFile = 31,
    SdFileDone = 32,
    SdOpenFile = 40,       // send 0xAA with the unit-side path
    SdStartAck = 42,
    SdSendBlock = 43,      // send 0xAB with up to 250 bytes
    SdBlockAck = 44,
    SdSendEnd = 45,        // send 0xAC
    SdEndAck = 46,
    SdFileError = 47,

    Command = 50,          // 0xA6, 0x01, the request's code
    CommandArg = 51,       // 0xA6, 0x02, the code, its argument
    SaveExtraCoding = 52,  // code 21 with 8 bytes of the request's buffer
    SaveConfig = 53,       // code 22 with 26 bytes of the request's buffer
    ReadExtraCoding = 54,  // code 23
    ConfigCommand = 55,    // codes 16, 24, 40, 55: the reply is the configuration record
    ExtraCodingReply = 64, // wait for 10 bytes
    ConfigReply = 65,      // wait for 28 bytes
    // A save of the extra coding before this session has read it: the read (code 23) has gone
    // out and its 10 bytes are awaited, for the unit's own bytes 5 and 6 (and the record to be
    // kept before it is overwritten); then back to 52.
    ExtraCodingBeforeSave = 66,
    // A save of the configuration before this session has read it: the read (code 24) has gone
    // out and its 28 bytes are awaited, for the unit's own byte 19 (and the record to be kept);
    // then back to 53.
    ConfigBeforeSave = 67,

    FirmwareSend = 140,    // set by the firmware page; no step

    GammaHx8375b = 152,    // code 30 with 12 bytes
    GammaCommand = 153,    // code 31 or 61 alone
    GammaHx8357c = 155,    // code 30 with 34 bytes
    GammaIli9486 = 157,    // code 30 with 30 bytes

    SaveGearbox = 162,     // code 35 with 12 bytes
    ReadGearbox = 163,     // code 36
    GearboxReply = 164,    // wait for 8 bytes
    // A save of the gearbox before this session has read it, with the record to be kept first:
    // the read (code 36) has gone out and its 8 bytes are awaited; then back to 162.
    GearboxBeforeSave = 165,

    ImageOpen = 240,       // send 0xA3 with the disk number
    ImageStartAck = 242,
    ImageSendBlock = 243,  // send 0xA4 with 1024 bytes
    ImageBlockAck = 244,
    ImageWritten = 246,
    ImageError = 247,

    SessionOpening = 999,  // purge, handshake, show the pages
    Idle = 1000,
};

} // namespace mfd
