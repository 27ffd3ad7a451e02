/*
 * Turns mfd-sim's command line into an Options value, or ends the program on anything it cannot
 * take. parseOptions walks argv once, matching each option by its exact text. A lambda takes the
 * option's value from the next argument and advances the shared index. Numbers go through number,
 * which checks a range set per option, and comma lists go through splitComma. A value given twice
 * keeps the last, except --corrupt-ack and --drop-reply, which add to their sets. Errors print a
 * line on stderr and exit with status 2; --help prints the usage on stdout and exits with 0.
 */
#include "options.h"

#include "platform/announce_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace mfd::sim {

namespace {

// Prints to stdout for status 0 and to stderr otherwise, so --help can be piped while the usage
// after an unknown option lands with the error. The single %s is filled with the announce folder's
// path; the function never returns.
[[noreturn]] void usage(int code)
{
    std::fprintf(code ? stderr : stdout,
                 "usage: mfd-sim [options]\n"
                 "  --disks a,b,c,d     flash disk sizes in MB, 0..255 (default 8,16,4,0)\n"
                 "  --sd n              SD card size in units of 16 MB, 0..255 (default 2)\n"
                 "  --root DIR          folder for received files, made with mode 0700 when missing; refused\n"
                 "                      when it is a symbolic link, another user's folder or one its group\n"
                 "                      or others may write in (default: a fresh temporary folder,\n"
                 "                      removed on exit)\n"
                 "  --state-file PATH   rewrite PATH with a dump of what the unit holds after every frame\n"
                 "  --hex               print every complete frame received as \"RX A6 01 20\"\n"
                 "  --quiet             print nothing but the PORT, ANNOUNCED and LISTEN lines (and --hex\n"
                 "                      and LINE lines)\n"
                 "  --no-announce       no link in %s\n"
                 "  --baud N            pace both directions like an 8N2 line at N baud (921600, 230400)\n"
                 "  --listen HOST:PORT  serve the unit on a TCP port instead of a pseudo-terminal (no PORT\n"
                 "                      line, nothing announced): raw bytes, one client at a time, a second\n"
                 "                      one closed at once while the first stays; the unit keeps its state\n"
                 "                      between clients. HOST is an address ([::1] for IPv6), a name, or\n"
                 "                      nothing for loopback (\":2000\"); PORT is 1..65535, or 0 for a free\n"
                 "                      port. Prints \"LISTEN ADDRESS:PORT\". No password is asked: any\n"
                 "                      local user can connect and write into the unit's folder, and so can\n"
                 "                      any machine that reaches a HOST that is not loopback (warned of on\n"
                 "                      stderr). Keep HOST loopback, on a machine whose users are trusted.\n"
                 "                      A client that leaves the unit's replies unread is dropped\n"
                 "  --report-line       print the line settings the port's user set, as \"LINE 921600 8N2\",\n"
                 "                      at start and whenever they change\n"
                 "  --stay-awake        poll the port, never sleeping, until 1 s after the last byte\n"
                 "                      received, as the unit's own processor does (takes a CPU)\n"
                 "faults:\n"
                 "  --corrupt-ack K     wrong checksum on the K-th acknowledged data frame (SD or image,\n"
                 "                      counted together from 1); repeat or give K1,K2,...\n"
                 "  --noise N           N noise bytes (0x55) before every reply\n"
                 "  --silent            answer nothing\n"
                 "  --silent-after N    answer the first N frames, then nothing (the unit vanishes)\n"
                 "  --locked            take saves of the coding records but keep the records held\n"
                 "  --split-at N        send each reply's first N bytes, pause, then the rest\n"
                 "  --split-delay MS    the pause of --split-at (default 50)\n"
                 "  --delay MS          pause before every reply\n"
                 "  --byte-gap MS       send every reply byte alone, MS apart\n"
                 "  --extra N           N bytes (0xEE) after every reply, beyond what was asked\n"
                 "  --drop-reply K      no reply to the K-th frame (the handshake is 1); repeat or K1,K2,...\n"
                 "  --flood N           N random bytes, placed by --flood-before or --flood-after\n"
                 "  --flood-before K    the flood comes right before the reply to the K-th frame\n"
                 "  --flood-after K     the flood comes right after the reply to the K-th frame\n"
                 "Received files go to ROOT/sd/<path on the card> and ROOT/disks/disk<N>.img, for the user\n"
                 "alone (files 0600, folders 0700); a file that would overflow the card or an image larger\n"
                 "than its disk is refused (a MB is 2^20 bytes).\n"
                 "SIGUSR1 prints the state dump on stderr.\n",
                 announceDirPath().c_str());
    std::exit(code);
}

unsigned long number(const char *opt, const std::string &text, unsigned long max)
{
    char *end = nullptr;
    // Cleared first because strtoul only sets errno on failure, so a value left over from an
    // earlier call would otherwise refuse a good number.
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // strtoul takes a leading minus and wraps it to a huge unsigned value, so "-1" is refused by
    // its first character. "12x" leaves end on 'x'; an empty string parses to 0 with nothing
    // consumed and is caught by the empty test; a value past unsigned long sets errno to ERANGE.
    if (text.empty() || *end || errno || v > max || text[0] == '-') {
        std::fprintf(stderr, "mfd-sim: %s: '%s' is not a number in 0..%lu\n", opt, text.c_str(), max);
        std::exit(2);
    }
    return v;
}

// Always yields one more part than there are commas: "8,16" gives two parts, "" gives one empty
// part and "8,,4" gives an empty middle one, which number then refuses.
std::vector<std::string> splitComma(const std::string &s)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

} // namespace

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as this option's value by advancing i, so the loop skips over
        // it; an option that ends the line without a value exits with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mfd-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(0);
        } else if (a == "--disks") {
            const auto parts = splitComma(value());
            // The count must match the array's DiskCount entries, so "8,16" is refused before any
            // size is stored.
            if (parts.size() != o.disks.size()) {
                std::fprintf(stderr, "mfd-sim: --disks takes four sizes, a,b,c,d\n");
                std::exit(2);
            }
            // Each size is range-checked to 0..255, so narrowing it to uint8_t loses nothing.
            for (std::size_t d = 0; d < parts.size(); ++d)
                o.disks[d] = std::uint8_t(number("--disks", parts[d], 255));
        } else if (a == "--sd") {
            o.sd16 = std::uint8_t(number("--sd", value(), 255));
        } else if (a == "--root") {
            o.root = value();
        } else if (a == "--state-file") {
            o.stateFile = value();
        } else if (a == "--hex") {
            o.hex = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--no-announce") {
            o.announce = false;
        } else if (a == "--baud") {
            // 0 leaves the line unpaced, as the default does; anything up to 100000000 is taken.
            o.baud = unsigned(number("--baud", value(), 100000000));
        } else if (a == "--listen") {
            o.listen = value();
            // The last colon separates HOST from PORT, so "[::1]:2000" keeps its inner colons in
            // HOST and ":2000" leaves HOST empty; HOST itself is not checked here.
            const std::size_t colon = o.listen.rfind(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "mfd-sim: --listen takes HOST:PORT\n");
                std::exit(2);
            }
            // Digits alone: the resolver would take the port modulo 65536, so 99999 bound 34463.
            const std::string port = o.listen.substr(colon + 1);
            // At most five digits keeps stoul from throwing out_of_range, and 99999 is then
            // refused by the 65535 test. "0" passes as a request for a free port, while "+80" and
            // " 80" fail the digit test.
            if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos
                || std::stoul(port) > 65535) {
                std::fprintf(stderr, "mfd-sim: --listen %s: the port is a number in 1..65535, or 0 for a free one\n",
                             o.listen.c_str());
                std::exit(2);
            }
        } else if (a == "--report-line") {
            o.reportLine = true;
        } else if (a == "--stay-awake") {
            o.stayAwake = true;
        } else if (a == "--corrupt-ack") {
            // Each comma-separated K is added to the set, and a repeated option adds more, so
            // "--corrupt-ack 2,5 --corrupt-ack 9" marks three frames.
            for (const std::string &k : splitComma(value()))
                o.faults.corruptAcks.insert(number("--corrupt-ack", k, 0xFFFFFFFFul));
        } else if (a == "--noise") {
            o.faults.noiseBytes = number("--noise", value(), 4096);
        } else if (a == "--silent") {
            o.faults.silent = true;
        } else if (a == "--locked") {
            o.faults.locked = true;
        } else if (a == "--silent-after") {
            o.faults.silentAfterFrames = number("--silent-after", value(), 0xFFFFFFFFul);
        } else if (a == "--split-at") {
            // The 50 ms pause is set only when no delay is set yet, so a nonzero --split-delay
            // given before --split-at keeps its value, and one given after replaces it.
            o.faults.splitAt = number("--split-at", value(), 1 << 20);
            if (!o.faults.splitDelayMs)
                o.faults.splitDelayMs = 50;
        } else if (a == "--split-delay") {
            // 600000 ms caps this pause, like --byte-gap and --delay, at ten minutes.
            o.faults.splitDelayMs = unsigned(number("--split-delay", value(), 600000));
        } else if (a == "--byte-gap") {
            o.faults.byteGapMs = unsigned(number("--byte-gap", value(), 600000));
        } else if (a == "--extra") {
            o.faults.extraBytes = number("--extra", value(), 1 << 20);
        } else if (a == "--drop-reply") {
            for (const std::string &k : splitComma(value()))
                o.faults.dropReplies.insert(number("--drop-reply", k, 0xFFFFFFFFul));
        } else if (a == "--flood") {
            // 64ul << 20 caps the flood at 67108864 bytes, 64 MiB.
            o.faults.floodBytes = number("--flood", value(), 64ul << 20);
        } else if (a == "--flood-before") {
            o.faults.floodBefore = number("--flood-before", value(), 0xFFFFFFFFul);
        } else if (a == "--flood-after") {
            o.faults.floodAfter = number("--flood-after", value(), 0xFFFFFFFFul);
        } else if (a == "--delay") {
            o.faults.delayMs = unsigned(number("--delay", value(), 600000));
        } else {
            // An unknown option gets its name printed, then the full usage on stderr, and the
            // program ends with status 2.
            std::fprintf(stderr, "mfd-sim: unknown option %s\n", a.c_str());
            usage(2);
        }
    }
    // Any option not given keeps the default from Options' member initializers.
    return o;
}

} // namespace mfd::sim
