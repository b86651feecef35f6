/*
 * Holds the help texts of dvr-cli and puts them together in two forms. printUsage lists the
 * synopses for someone who has yet to pick a command; commandHelp looks one command up and returns
 * its synopsis with its details. Both end with the block from commonUsage, built anew on each call
 * from fixed lines and the table of settings options. Apart from that table the texts are plain
 * data that nothing ties to the code parsing the options, so the two must be changed together.
 */
#include "cli/command_usage.h"

#include "cli/setting_options.h"

namespace dvr::cli {
namespace {

// The options every command takes.
std::string commonUsage() {
  // The password lines describe the sources parseArguments tries: standard input, --password,
  // DVR_PASSWORD, then the default from the settings. A change to those has to be made here as
  // well.
  std::string text =
      "  --id ID               login ID (default from DVR_DEFAULT_ID, else \"admin\")\n"
      "  --password-stdin      read the password from the first line of standard input\n"
      "  --password PW         the password (visible to other users; prefer the above)\n"
      "                        without either, DVR_PASSWORD, else the factory default\n"
      "  --json                print one JSON document instead of key: value lines\n"
      "  -h, --help            the command's usage\n";
  // The argument parser walks this same table, so an option added there is both accepted and
  // documented without a change here.
  for (const auto &[option, variable] : kSettingOptions) {
    // snprintf cuts a line after 127 characters, and the cut would take the newline with it, so
    // longer entries need a larger buffer.
    char line[128];
    // Two spaces, 21 padded characters and one space make 24, which is where the fixed lines above
    // start their descriptions: --expected-oem V has 16 characters and gets 5 of padding. A longer
    // option is not cut; it pushes its description to the right.
    std::snprintf(line, sizeof line, "  %-21s overrides %s\n", (std::string(option) + " V").c_str(),
                  variable);
    text += line;
  }
  return text;
}

// One command's help. The pointers refer to string literals, which last as long as the program, so
// nothing here is to be freed.
struct Usage {
  // The command word as typed; find compares it whole and with regard to case.
  const char *name;
  // Has neither the leading dvr-cli nor a final newline, since both printers add them. A synopsis
  // of two lines brings its own line break and indent.
  const char *synopsis;
  const char *details; // what it does, then its own options
};

// The order here is the order in which printUsage lists the commands. Details must end with a
// newline, because commandHelp adds just one more to get the blank line before the common options.
// Defaults quoted in the texts repeat values held in code: the 30 seconds of snapshot --timeout
// and the 10 and 1 of stats --seconds and --warmup also stand in the camera commands.
const Usage kUsages[] = {
    {"probe", "probe HOST[:PORT] [--json]",
     "Connects every channel live, prints what the recorder tells about itself (channels, device\n"
     "and OEM type, rights, web port, protocol version, clock) and disconnects.\n"
     "A camera: probe rtsp://HOST[:PORT]/PATH [--id USER] [--transport tcp|udp] [--json]\n"
     "prints its codec, picture size, frame rate and server.\n"},
    {"snapshot", "snapshot HOST[:PORT] --channel N --out FILE.png [--label] [--timeout S] [--json]",
     "Saves the first picture of one channel at the recorder's size as PNG.\n"
     "  --channel N           the channel, 1 to 16\n"
     "  --out FILE.png        the file to write\n"
     "  --label               burn the channel label in, as the window shows it\n"
     "  --timeout S           seconds to wait for the picture, 1 to 3600 (default 30)\n"
     "A camera: snapshot rtsp://... --out FILE.png [--label] [--timeout S] [--transport "
     "tcp|udp]\n"},
    {"stats",
     "stats HOST[:PORT] [--seconds S] [--frames N] [--channels LIST] [--warmup S] [--progress S]\n"
     "                 [--json]",
     "Streams channels live and prints what the picture path did with them.\n"
     "  --seconds S           length of the measurement, above 0 (default 10)\n"
     "  --frames N            end it earlier, once every channel has decoded N frames\n"
     "  --channels LIST       the channels to stream, such as 1,2,5-8 (default: all)\n"
     "  --warmup S            seconds streamed before the measurement starts (default 1)\n"
     "  --progress S          a progress line every S seconds (on standard error with --json)\n"
     "A camera: stats rtsp://... --seconds S [--warmup S] [--progress S] [--transport tcp|udp]\n"},
    {"cycles", "cycles HOST[:PORT] [--count N] [--every N] [--hold-ms MS] [--json]",
     "Connects and disconnects N times with one session and prints what the process holds.\n"
     "  --count N             cycles to run (default 100)\n"
     "  --every N             a line every N cycles (default 10)\n"
     "  --hold-ms MS          milliseconds to stay connected once video plays (default 0)\n"},
    {"days", "days HOST[:PORT] --month YYYY-MM [--json]",
     "Prints the days of a month (UTC) on which the recorder holds recordings.\n"
     "  --month YYYY-MM       the month, 1902-01 to 2038-01\n"},
    {"playback",
     "playback HOST[:PORT] --from \"YYYY-MM-DD HH:MM:SS\" [--speed SPEED] [--seconds N]\n"
     "                 [--channel C --snapshot FILE.png [--label]] [--stats] [--json]",
     "Plays the archive from a moment (UTC) and prints the playback clock once a second and the\n"
     "pictures each channel showed.\n"
     "  --from MOMENT         where playback starts, \"YYYY-MM-DD HH:MM:SS\"\n"
     "  --speed SPEED         x1 (default), ff2, ff4, ff8, ff16, rew1, rew2, rew4, rew8, rew16\n"
     "  --seconds N           how long to play, 1 to 86400 (default 10)\n"
     "  --channel C           with --snapshot: save channel C's last picture (1 to 16)\n"
     "  --snapshot FILE.png   the file for that picture; its recorder time is printed as\n"
     "                        snapshot_time\n"
     "  --label               burn the channel label into the pictures\n"
     "  --stats               add the benchmark's figures\n"},
    {"export",
     "export HOST[:PORT] --channel C --from \"YYYY-MM-DD HH:MM:SS\" --to \"YYYY-MM-DD HH:MM:SS\"\n"
     "                 --out FILE.mp4 [--force] [--quiet] [--json]",
     "Copies one channel's recording between two moments (UTC) into an MP4 file.\n"
     "  --channel C           the channel, 1 to 16\n"
     "  --from MOMENT         the start, \"YYYY-MM-DD HH:MM:SS\"\n"
     "  --to MOMENT           the end, after the start and at most 6 hours later\n"
     "  --out FILE.mp4        the file to write (MP4 only)\n"
     "  --force               replace an existing file\n"
     "  --quiet               no progress on standard error\n"},
    {"wall",
     "wall NAME|FILE.json --seconds S [--pictures N] [--walls FILE] [--cameras FILE] [--json]",
     "Runs a wall's recorder connections and camera sessions without a window (one per recorder,\n"
     "only the channels the wall shows, one per camera, tried again when lost) and prints each\n"
     "cell's pictures, longest gap and latency, and each recorder's and camera's state and\n"
     "reconnect count. One password for every recorder; the login IDs are the wall's (--id is\n"
     "refused). A camera's URL and user come from the cameras file; its password from\n"
     "--password, --password-stdin or DVR_PASSWORD, else from the client's keyring.\n"
     "  NAME                  a wall of the client's walls file\n"
     "  FILE.json             a walls file of its own; its first wall runs\n"
     "  --seconds S           how long to run, above 0\n"
     "  --pictures N          end it earlier, once every cell has shown N pictures\n"
     "  --walls FILE          the walls file NAME is looked up in (default: the client's)\n"
     "  --cameras FILE        the cameras file (default: the client's, beside its walls)\n"},
    {"events", "events HOST[:PORT] --seconds S [--json]",
     "Watches the recorder's motion reports for S seconds and prints a row for each motion start\n"
     "and end as it happens: its time on the recorder's clock (UTC, as 2026-12-16T14:50:01.234Z),\n"
     "the channel and the event, motion-start or motion-end. With --json the rows go to standard\n"
     "error as they happen and one array of {time, channel, event} to standard output at the end.\n"
     "  --seconds S           how long to watch, above 0\n"},
    {"alarm", "alarm HOST[:PORT] --channel C --on|--off [--json]",
     "Switches the recorder's alarm output of a channel on or off and reports whether the\n"
     "recorder did it (exit status 1 when it refused, did not answer or could not be reached).\n"
     "  --channel C           the channel, 1 to 16\n"
     "  --on, --off           the state to switch it to\n"},
    {"listen", "listen HOST[:PORT]|rtsp://URL [--channel C] --seconds N --out FILE.wav [--json]",
     "Switches a channel's live sound on, records N seconds of it into a 16-bit mono WAV file at\n"
     "the sound's own rate (written whole or not at all), switches it off and reports the codec,\n"
     "rate, samples and packets, with the ones lost, late or malformed (exit status 1 when the\n"
     "recorder has no audio track, refuses or sends too little in time). Given an RTSP camera's\n"
     "URL, it records the camera's sound (G.711, G.726-32 or AAC) the same way.\n"
     "  --channel C           the recorder's channel, 1 to 16\n"
     "  --seconds N           how much sound to record (fractions allowed, up to 3600)\n"
     "  --out FILE.wav        where to write it\n"},
};

// Returns the entry inside kUsages, or null for an unknown command. The pointer stays valid
// because the table is static.
const Usage *find(const std::string &command) {
  for (const Usage &u : kUsages) {
    // The left side is a std::string, so this compares characters and not addresses.
    if (command == u.name)
      return &u;
  }
  return nullptr;
}

} // namespace

// The caller picks the stream, so the same text can serve as requested help on standard output or
// follow a mistake on standard error.
void printUsage(FILE *out) {
  std::fprintf(out, "usage: dvr-cli COMMAND HOST[:PORT] [options]\n"
                    "       dvr-cli COMMAND --help\n"
                    "       dvr-cli --version | --help\n\ncommands:\n");
  // Synopses alone keep the list short; the details come with the help of a single command.
  for (const Usage &u : kUsages)
    std::fprintf(out, "  dvr-cli %s\n", u.synopsis);
  // The temporary string lives until fprintf returns. It is passed as an argument and not as the
  // format, so a percent sign in it would be printed as it stands.
  std::fprintf(out, "\noptions of every command:\n%s", commonUsage().c_str());
}

// Returns the text and leaves the printing to the caller; parseCommon writes it to standard
// output. An unknown command gives empty text, so a caller that must tell the difference has to
// test for it.
std::string commandHelp(const std::string &command) {
  const Usage *u = find(command);
  if (u == nullptr)
    return {};
  // The first operand is made a std::string because two char pointers cannot be joined with +.
  return std::string("usage: dvr-cli ") + u->synopsis + "\n\n" + u->details +
         "\noptions of every command:\n" + commonUsage();
}

} // namespace dvr::cli
