// dvr-cli as scripts see it, run as the real binary (against the real dvr-emulator where a
// recorder is needed): every command's --help, bad arguments named with their value and the
// reason, and with --json exactly one JSON document on standard output whatever happens.
#include "protocol/dns_test_servers.h"
#include "support/cli_run.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

// Runs dvr-cli command lines through runShell and judges the exit status, standard output and
// standard error separately. The tests share one emulator, while each test gets its own scratch
// folder for the files a command may write. The case tables hold command lines with marks that
// expand() fills in just before a run, and oneJsonObject() must accept the output before text()
// reads a field from it. The expected statuses keep 2 for a command line refused as such and 1 for
// a command that failed later, at connecting or logging in.
const char *const kCommands[] = {"probe",    "snapshot", "stats",  "cycles", "days",
                                 "playback", "export",   "events", "alarm"};

// Standard output as one JSON object, nothing before or after it but white space.
::testing::AssertionResult oneJsonObject(const std::string &out, QJsonObject &object) {
  // The parser also reports an error for anything but white space after the first document, so a
  // second document or a stray log line behind the JSON fails here too.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
  if (error.error != QJsonParseError::NoError)
    return ::testing::AssertionFailure()
           << "not one JSON document (" << error.errorString().toStdString() << " at "
           << error.offset << "):\n"
           << out;
  // An array is a valid document as well but is refused. A successful events --json prints an
  // array, so this helper suits events only in its failing cases, which are the ones used below.
  if (!doc.isObject())
    return ::testing::AssertionFailure() << "not a JSON object:\n" << out;
  // The caller's object is written only on success. Callers therefore use ASSERT_TRUE, since after
  // a failure the object would still hold the fields of an earlier run.
  object = doc.object();
  return ::testing::AssertionSuccess();
}

// A missing key and a value that is not a string both come back as "". A boolean such as export's
// "ok" therefore cannot be checked through this, only for its presence.
std::string text(const QJsonObject &o, const char *key) { return o[key].toString().toStdString(); }

// One emulator for the whole suite: the cases only connect and leave again.
class CliOutput : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The recorded days cover 2014-03-05, the day the playback and export cases ask for, and two
    // channels are enough for the highest channel that a successful case uses, 2.
    emulator = new EmulatorProcess({"--channels", "2", "--width", "176", "--height", "144", "--fps",
                                    "10", "--recorded-days", "2014-03:1,2,5-9"});
  }
  static void TearDownTestSuite() {
    delete emulator;
    emulator = nullptr;
  }
  void SetUp() override {
    // Checked before every test because the emulator is shared and could have ended during an
    // earlier one. A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(emulator->running());
    // mkdtemp overwrites the six X characters in place, so it needs a writable string that ends in
    // them. The folder member is set only once the directory exists.
    std::string pattern = ::testing::TempDir() + "cli_outputXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so this list has to name every file a case can leave
    // behind. A case that writes under a new name needs its name added here.
    for (const char *name : {"/s.png", "/p.png", "/c.mp4", "/c.MP4"})
      std::remove((folder + name).c_str());
    ::rmdir(folder.c_str());
  }
  static std::string target() { return "127.0.0.1:" + std::to_string(emulator->port()); }
  // "@" in a case's arguments stands for the recorder, "%" for the test's scratch folder.
  std::string expand(std::string args) const {
    for (auto at = args.find('@'); at != std::string::npos; at = args.find('@'))
      args.replace(at, 1, target());
    // This pass comes second, so an '@' inside the scratch path is left alone. The path itself
    // must hold no '%', or the search would keep finding it.
    for (auto at = args.find('%'); at != std::string::npos; at = args.find('%'))
      args.replace(at, 1, folder);
    return args;
  }

  // Static because the suite hooks that create and delete it are static, and it has to outlive the
  // fixture object that is built anew for each test.
  static EmulatorProcess *emulator;
  std::string folder;
};

EmulatorProcess *CliOutput::emulator = nullptr;

TEST_F(CliOutput, EveryCommandPrintsItsUsageForHelpAndH) {
  for (const char *command : kCommands) {
    // The second tail puts -h behind a host and --json, so help has to win over both running the
    // command and printing JSON.
    for (const char *tail : {" --help", " 127.0.0.1:5445 --json -h"}) {
      const std::string line = std::string("dvr-cli ") + command + tail;
      const CliRun r = runShell(line);
      EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
      // rfind with position 0 can match only at the very start, so this is a "begins with" check.
      // The space after the command keeps a longer command name from matching.
      EXPECT_EQ(r.out.rfind(std::string("usage: dvr-cli ") + command + " ", 0), 0u) << line << "\n"
                                                                                    << r.out;
      EXPECT_NE(r.out.find("--json"), std::string::npos) << line;
      // Only text that names the program is refused on standard error; other output there does not
      // fail the case.
      EXPECT_EQ(r.err.find("dvr-cli"), std::string::npos) << line << "\n" << r.err;
    }
  }
  // -h is help, not a host.
  const CliRun exportHelp = runShell("dvr-cli export -h");
  EXPECT_EQ(exportHelp.status, 0);
  EXPECT_NE(exportHelp.out.find("--out FILE.mp4"), std::string::npos) << exportHelp.out;
  // A value that happens to read "-h" stays a value.
  const CliRun password = runShell("dvr-cli probe 127.0.0.1:1 --password -h --id");
  // Here -h is taken as the password, so parsing goes on to --id, which has nothing after it. Had
  // -h counted as help, the status would be 0.
  EXPECT_EQ(password.status, 2);
  EXPECT_NE(password.err.find("--id needs a value"), std::string::npos) << password.err;
}

// Each bad argument exits 2 with a message that names the option, the value and what is wrong,
// on standard error; with --json the same message is the "error" of one JSON object.
TEST_F(CliOutput, BadArgumentsAreNamedWithTheirValueAndReason) {
  struct Case {
    std::string args;
    std::string message;
  };
  // Messages are matched as fragments: some include the option and its value, others, such as
  // "minute 61 is not 0 to 59", only the reason. Most cases address the running emulator, so a
  // status of 2 cannot come from a recorder that is missing.
  const Case cases[] = {
      {"playback @ --from '2024-03-05 25:61:99'",
       "--from 2024-03-05 25:61:99: hour 25 is not 0 to 23"},
      {"playback @ --from '2024-03-05 23:61:00'", "minute 61 is not 0 to 59"},
      {"playback @ --from '2024-03-05 23:59:99'", "second 99 is not 0 to 59"},
      {"playback @ --from '2024-13-05 10:00:00'", "month 13 is not 1 to 12"},
      {"playback @ --from '2023-02-29 10:00:00'", "day 29 is not in February 2023 (1 to 28)"},
      {"playback @ --from '2024-04-31 10:00:00'", "day 31 is not in April 2024 (1 to 30)"},
      {"playback @ --from 2014-03-05",
       "--from 2014-03-05: not of the form \"YYYY-MM-DD HH:MM:SS\""},
      {"playback @ --from '2014-03-05 1:2:3'", "not of the form"},
      {"playback @", "--from is required"},
      {"playback @ --from '2014-03-05 10:00:00' --speed ff32", "--speed ff32: not one of x1, ff2"},
      {"playback @ --from '2014-03-05 10:00:00' --seconds 0",
       "--seconds 0: not a whole number from 1 to 86400"},
      {"playback @ --from '2014-03-05 10:00:00' --snapshot %/p.png", "--snapshot needs --channel"},
      {"export @ --channel 1 --from '2014-03-05 10:00:00' --to '2014-03-05 24:00:00' --out %/c.mp4",
       "--to 2014-03-05 24:00:00: hour 24 is not 0 to 23"},
      {"export @ --channel 1 --from '2014-03-05 10:00:00' --to '2014-03-05 10:00:10' --out x.avi",
       "--out x.avi: export writes MP4 files only"},
      {"export @ --channel 1 --from '2014-03-05 10:00:00' --to '2014-03-05 10:00:10' --out %/c.mov",
       "export writes MP4 files only"},
      {"export @ --channel 1 --from '2014-03-05 10:00:00' --to '2014-03-05 10:00:10' --out "
       "%/no-such-folder/c.mp4",
       "/no-such-folder: No such file or directory"},
      {"export @ --channel 17 --from '2014-03-05 10:00:00' --to '2014-03-05 10:00:10' --out "
       "%/c.mp4",
       "--channel 17: not a whole number from 1 to 16"},
      {"export @ --channel 1 --from '2014-03-05 10:00:10' --to '2014-03-05 10:00:00' --out %/c.mp4",
       "the end (2014-03-05 10:00:00) is not after the start (2014-03-05 10:00:10)"},
      {"days @ --month 2014-13", "--month 2014-13: month 13 is not 1 to 12"},
      {"days @ --month 1901-12", "--month 1901-12: outside the recorder's months"},
      {"days @ --month march", "--month march: not of the form YYYY-MM"},
      {"days @", "--month is required"},
      {"stats @ --seconds 0", "--seconds 0: not a number of seconds above 0"},
      {"stats @ --seconds ten", "--seconds ten: not a number of seconds above 0"},
      {"stats @ --channels 0,17", "--channels 0,17: not a list of channels 1 to 16"},
      {"cycles @ --count -1", "--count -1: not a whole number from 1 to"},
      {"cycles @ --hold-ms 5x", "--hold-ms 5x: not a whole number from 0 to"},
      {"snapshot @ --channel 2 --out %/s.png --timeout 0",
       "--timeout 0: not a whole number from 1"},
      {"snapshot @ --out %/s.png", "--channel is required"},
      {"events @", "--seconds is required"},
      {"events @ --seconds -1", "--seconds -1: not a number of seconds above 0"},
      {"alarm @ --on", "--channel is required"},
      {"alarm @ --channel 2", "give one of --on and --off"},
      {"alarm @ --channel 16.5 --on", "--channel 16.5: not a whole number from 1 to 16"},
      {"probe @ --expected-oem 300", "--expected-oem 300: not a valid value"},
      {"probe @ --bogus", "unknown option --bogus"},
      {"probe @ -x", "unknown option -x"},
      {"probe @ extra", "unexpected argument extra"},
      {"probe", "missing HOST[:PORT]"},
      {"probe 127.0.0.1:99999", "127.0.0.1:99999: port 99999 is not 1 to 65535"},
      {"probe @ --id", "--id needs a value"},
  };
  for (const Case &c : cases) {
    const std::string line = "dvr-cli " + expand(c.args);
    const CliRun plain = runShell(line);
    EXPECT_EQ(plain.status, 2) << line;
    EXPECT_EQ(plain.out, "") << line;
    EXPECT_NE(plain.err.find(c.message), std::string::npos) << line << "\n" << plain.err;

    // --json first: a trailing one could be taken as the value of an option left without one.
    const std::string args = expand(c.args);
    const auto word = args.find(' ');
    const CliRun json = runShell("dvr-cli " + args.substr(0, word) + " --json" +
                                 (word == std::string::npos ? "" : args.substr(word)));
    EXPECT_EQ(json.status, 2) << line;
    QJsonObject o;
    // Fatal, so the first output that is not a JSON object ends the whole test, while the EXPECT
    // checks let the remaining cases run.
    ASSERT_TRUE(oneJsonObject(json.out, o)) << line;
    EXPECT_EQ(text(o, "status"), "Invalid Argument") << line;
    EXPECT_NE(text(o, "error").find(c.message), std::string::npos) << line << "\n" << json.out;
  }
  // Even with no known command to handle it, --json must still be honoured for the error.
  const CliRun unknown = runShell("dvr-cli frobnicate --json");
  EXPECT_EQ(unknown.status, 2);
  QJsonObject o;
  ASSERT_TRUE(oneJsonObject(unknown.out, o));
  EXPECT_EQ(text(o, "error"), "unknown command frobnicate");
  EXPECT_EQ(runShell("dvr-cli").status, 2);
}

// Moments that are real pass the checks: with no recorder listening the command fails (1) at
// connecting, not at its arguments (2).
TEST_F(CliOutput, RealMomentsAndMp4NamesPassTheChecks) {
  // 2024 is a leap year because it divides by 4, and 2000 because it divides by 400. The export
  // line sits at the limits: the highest channel, a clip of one second and an extension in
  // capitals.
  for (const char *args :
       {"playback 127.0.0.1:1 --from '2024-02-29 23:59:59'",
        "playback 127.0.0.1:1 --from '2000-02-29 00:00:00'",
        "export 127.0.0.1:1 --channel 16 --from '2014-03-05 10:00:00' --to '2014-03-05 10:00:01' "
        "--out %/c.MP4"}) {
    const std::string line = "dvr-cli " + expand(args);
    const CliRun r = runShell(line);
    EXPECT_EQ(r.status, 1) << line << "\n" << r.err;
  }
}

// With --json, standard output is one JSON document in every outcome: success, a refused login,
// a recorder that is not there.
TEST_F(CliOutput, JsonIsOneDocumentWhateverHappens) {
  struct Case {
    std::string args;
    int status;
    const char *key;
    std::string value; // the text of "key", or "" to only require the key
  };
  // The leading space matters, as these pieces are joined straight onto the command line.
  const std::string wrong = " --password wrong";
  const std::string gone = "127.0.0.1:1";
  // The first export leaves c.mp4 in the scratch folder until TearDown. The later export cases
  // therefore add --force; without it the existing file would be refused with status 2 before the
  // login or connection failure they are after.
  const std::string clip =
      " --channel 1 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:31' --out %/c.mp4";
  // The order matters for export: the successful case runs first, while no clip exists yet, and so
  // needs no --force.
  const Case cases[] = {
      {"probe @", 0, "status", "Connected"},
      {"days @ --month 2014-03", 0, "days", ""},
      {"playback @ --from '2014-03-05 13:45:30' --seconds 1", 0, "status", "Connected"},
      {"stats @ --seconds 0.5 --warmup 0 --progress 0.1", 0, "status", "Connected"},
      {"snapshot @ --channel 2 --out %/s.png", 0, "status", "Connected"},
      {"cycles @ --count 2 --every 1", 0, "rows", ""},
      {"export @" + clip, 0, "ok", ""},
      {"alarm @ --channel 2 --off", 0, "status", "Done"},

      {"probe @" + wrong, 1, "status", "Invalid Password"},
      {"days @ --month 2014-03" + wrong, 1, "status", "Invalid Password"},
      {"playback @ --from '2014-03-05 13:45:30'" + wrong, 1, "status", "Invalid Password"},
      {"stats @" + wrong, 1, "status", "Invalid Password"},
      {"snapshot @ --channel 2 --out %/s.png" + wrong, 1, "status", "Invalid Password"},
      {"cycles @ --count 1" + wrong, 1, "failed", ""},
      {"export @" + clip + " --force" + wrong, 1, "message", ""},
      {"events @ --seconds 1" + wrong, 1, "status", "Invalid Password"},
      {"alarm @ --channel 1 --on" + wrong, 1, "status", "Invalid Password"},

      {"probe " + gone, 1, "status", "Connection Failed"},
      {"days " + gone + " --month 2014-03", 1, "status", ""},
      {"playback " + gone + " --from '2014-03-05 13:45:30'", 1, "status", ""},
      {"stats " + gone, 1, "status", ""},
      {"snapshot " + gone + " --channel 1 --out %/s.png", 1, "status", ""},
      {"export " + gone + clip + " --force", 1, "message", ""},
      {"events " + gone + " --seconds 1", 1, "status", "Connection Failed"},
      {"alarm " + gone + " --channel 1 --on", 1, "status", "Connection Failed"},
  };
  for (const Case &c : cases) {
    // A trailing --json is fine here, unlike in the bad-argument cases, because no case ends in an
    // option that still waits for its value.
    const std::string line = "dvr-cli " + expand(c.args) + " --json";
    const CliRun r = runShell(line);
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.out << r.err;
    QJsonObject o;
    ASSERT_TRUE(oneJsonObject(r.out, o)) << line << "\nstandard error:\n" << r.err;
    // Checked apart from the value because text() returns "" for a missing key, which would hide
    // its absence.
    ASSERT_TRUE(o.contains(c.key)) << line << "\n" << r.out;
    if (!c.value.empty()) {
      EXPECT_EQ(text(o, c.key), c.value) << line << "\n" << r.out;
    }
    EXPECT_EQ(r.err.find("Starting second pass"), std::string::npos)
        << "FFmpeg's informational lines stay out of the terminal:\n"
        << r.err;
  }
}

// A recorder named by a host name is found by the client's own DNS lookup, whose summary is a
// diagnostic: on standard error, never before the JSON.
TEST_F(CliOutput, TheDnsLookupsSummaryGoesToStandardError) {
  // The .test domain is reserved and has no public records, so a successful probe shows that this
  // local server gave the answer. The address it returns is the one the emulator is reached at.
  Dnsmasq dns({"--host-record=recorder.test,127.0.0.1"}, "recorder.test");
  ASSERT_TRUE(dns.running());
  const std::string server = " --public-dns-server 127.0.0.1:" + std::to_string(dns.port());
  const CliRun found = runShell("dvr-cli probe recorder.test:" + std::to_string(emulator->port()) +
                                server + " --json");
  EXPECT_EQ(found.status, 0) << found.out << found.err;
  QJsonObject o;
  ASSERT_TRUE(oneJsonObject(found.out, o)) << found.err;
  EXPECT_EQ(text(o, "status"), "Connected");
  EXPECT_NE(found.err.find("1 Answers."), std::string::npos) << found.err;
  EXPECT_NE(found.err.find("has IPv4 address :  127.0.0.1"), std::string::npos) << found.err;

  // 999 is above 255, so this is no valid IPv4 address. The probe must still end as a failed
  // connection with status 1 and a JSON object, not as a bad argument with status 2.
  const CliRun unknown = runShell("dvr-cli probe 999.1.1.1" + server + " --json");
  EXPECT_EQ(unknown.status, 1);
  ASSERT_TRUE(oneJsonObject(unknown.out, o)) << unknown.err;
  EXPECT_EQ(text(o, "status"), "Connection Failed");

  const CliRun plain =
      runShell("dvr-cli probe recorder.test:" + std::to_string(emulator->port()) + server);
  // Without --json, standard output must likewise start with the status line, so the lookup's
  // summary cannot come ahead of it there either.
  EXPECT_EQ(plain.out.rfind("status: Connected\n", 0), 0u) << plain.out;
}

} // namespace
} // namespace dvr::test
