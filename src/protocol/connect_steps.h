#pragma once

// The named stages of a session's connection sequence and what a failed stage logs and shows.
// The live and the playback sessions run the same stages and differ only in a few of them and in
// their failure texts, which each keeps as a table.
namespace dvr {

enum class ConnectStage {
  DynamicDns,      // an address naming the redirector is replaced by the recorder it links to
  ConnectChannel0, // the first connection
  Options,         // OPTIONS on channel 0 and its reply
  Describe,        // DESCRIBE and its reply
  Setup,           // SETUP per track and the replies
  Login,           // ASK_LOGIN and its reply (live: also the live transfer with video off)
  Play,            // PLAY on channel 0 and its reply
  FurtherChannels, // a connection and OPTIONS for each further channel
};

// The one outcome of a stage.
enum class StepOutcome {
  Done,
  DnsWrong,     // the redirector reported an error
  DnsFailed,    // the redirector could not be asked
  NotConnected, // a connection could not be opened
  SendFailed,   // a request could not be sent
  ReplyFailed,  // its reply was not read, or it refused the login (the reader stored the text)
};

// What a failed stage logs and which status text the session ends with. `line` may hold one %s,
// filled with the address (the dynamic-DNS rows). `endText` nullptr keeps what the reply reader
// stored (a refusal text, "Unknown Device"), which is "Disconnected" when it stored nothing.
struct StepFailure {
  const char *line = nullptr;
  const char *endText = nullptr;
};

// The live session's table.
StepFailure liveStepFailure(ConnectStage stage, StepOutcome outcome);

} // namespace dvr
