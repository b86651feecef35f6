/*
 * Serves one client connection of the emulated recorder: it answers RTSP requests and the binary
 * commands inside GET_PARAMETER, and can misbehave on purpose as the fault options ask. `start`
 * launches a reader and a streamer thread. The reader frames the input, checks each request,
 * records it and answers it through `sendReply` and `sendRaw`. Commands change atomics or
 * mutex-guarded state, and most of those that affect the stream then notify `wake_`. `dead_` marks
 * a lost or finished connection and `stop_` a requested end; both make the reader leave its loop
 * and `sendRaw` give up.
 */
#include "connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "command_codes.h"
#include "emu_log.h"
#include "reply_bodies.h"
#include "text_replies.h"

namespace emu {
namespace {

constexpr int kSendTimeoutMs = 5000;

// Reads a text field of up to 20 bytes that need not end in a null: a 20-character name fills the
// field completely. The caller must make sure that the body reaches to the end of the field.
std::string loginText(const std::vector<uint8_t> &b, size_t from) {
  size_t n = 0;
  while (n < 20 && b[from + n] != 0) {
    ++n;
  }
  return std::string(reinterpret_cast<const char *>(&b[from]), n);
}

// PTZ codes of the recorder: pan/tilt directions, zoom and focus; 0 stops the movement.
struct PtzMotion {
  int code;
  const char *name;
  double panX, panY, zoom; // per second
};
// The focus codes have zero speeds: they are accepted, and they end any pan or zoom in progress,
// because `handlePtz` stores all three speeds of the matching row.
constexpr PtzMotion kPtzMotions[] = {
    {1, "up", 0, -0.25, 0},         {2, "down", 0, 0.25, 0},
    {3, "left", -0.25, 0, 0},       {4, "right", 0.25, 0, 0},
    {5, "up-left", -0.25, -0.25, 0}, {6, "up-right", 0.25, -0.25, 0},
    {7, "down-left", -0.25, 0.25, 0}, {8, "down-right", 0.25, 0.25, 0},
    {9, "zoom in", 0, 0, 1},        {10, "zoom out", 0, 0, -1},
    {11, "focus in", 0, 0, 0},      {12, "focus out", 0, 0, 0},
};

} // namespace

// Without an announced user agent, requests are checked against protocol version 1, whatever
// version is configured. The random seed depends only on the connection number, so the same number
// gives the same seed in every run.
Connection::Connection(ServerContext &ctx, UniqueFd fd, int id, std::string peer)
    : ctx_(ctx), fd_(std::move(fd)), id_(id), peer_(std::move(peer)), accepted_(Clock::now()),
      dropRandom_(static_cast<uint32_t>(id) * 2654435761u) {
  const int proto = ctx_.options().protocolVersion;
  facts_.protVersion = ctx_.options().announceUserAgent ? proto : 1;
  if (ctx_.options().announceGetParameter) {
    facts_.expectedVersion = facts_.protVersion;
  }
  facts_.isChannel0Session = [this](int32_t s) { return ctx_.isChannel0Session(s); };
}

// Destroying a `std::thread` that is still joinable ends the process, so both threads are joined
// here at the latest.
Connection::~Connection() { stop(); }

// Both threads capture `this`, so the object must stay where it is until `stop` has joined them.
void Connection::start() {
  logLine(tag() + " connection from " + peer_);
  reader_ = std::thread([this] { readLoop(); });
  streamer_ = std::thread([this] { streamLoop(); });
}

// Only asks for the end and returns at once; `stop` does the waiting. The exchange on `abortive_`
// sets the linger option once, however often this is called, and a later orderly request cannot
// turn a reset back into a normal close.
void Connection::requestStop(bool abortive) {
  if (abortive && fd_.valid() && !abortive_.exchange(true)) {
    // Closing with a zero linger time resets the connection instead of ending it in order, as a
    // recorder that loses power or network does.
    const linger reset{1, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  stop_.store(true);
  wake_.notify_all();
  if (fd_.valid()) {
    // Only the reading side when resetting: shutting the sending side down would send a FIN first.
    ::shutdown(fd_.get(), abortive_.load() ? SHUT_RD : SHUT_RDWR);
  }
}

// Must not run on the reader or streamer thread, since a thread cannot join itself. `finished_` is
// set only after both joins, so whoever sees it true knows that neither thread is running any
// more.
void Connection::stop() {
  requestStop(false);
  if (reader_.joinable()) {
    reader_.join();
  }
  if (streamer_.joinable()) {
    streamer_.join();
  }
  finished_.store(true);
}

std::string Connection::tag() const {
  // Loaded once so that the test and the number printed agree. Connection 3 is tagged "[conn 3]"
  // until a URL names its channel, then for example "[conn 3 ch 2]".
  const int ch = channel_.load();
  return "[conn " + std::to_string(id_) + (ch >= 0 ? " ch " + std::to_string(ch) : std::string()) +
         "]";
}

void Connection::deviation(const std::string &text) { ctx_.recordDeviation(tag() + " " + text); }

// A negative `faultChannel` applies the faults to every connection. With a specific channel, a
// connection is spared until its first URL has told which channel it is.
bool Connection::faultsApply() const {
  const int only = ctx_.options().faultChannel;
  return only < 0 || channel_.load() == only;
}

// The time runs from the accept, not from the login or PLAY. A value of 0 turns the stall off.
bool Connection::silenced() const {
  const double stall = ctx_.options().stallAfterSeconds;
  return stall > 0 && faultsApply() &&
         std::chrono::duration<double>(Clock::now() - accepted_).count() >= stall;
}

void Connection::logStallOnce() {
  // The exchange lets only the first caller log, though both the reader loop and `sendReply` come
  // through here.
  if (!stallLogged_.exchange(true)) {
    logLine(tag() + " fault: stalled, no more answers");
  }
}

// Sends the whole buffer or marks the connection dead. The lock is held until the last byte is
// out, so two callers cannot mix their bytes within one message.
bool Connection::sendRaw(const uint8_t *data, size_t size) {
  std::lock_guard lock(sendMutex_);
  size_t sent = 0;
  while (sent < size && !dead_.load()) {
    // Waits in short slices so that a stop does not wait for a client that stopped reading.
    int ready = 0;
    // The five seconds count from the last progress, not from the start of the buffer: a slow
    // client that keeps taking some bytes is not cut off.
    for (int waited = 0; waited < kSendTimeoutMs && ready == 0 && !stop_.load(); waited += 100) {
      pollfd pfd{fd_.get(), POLLOUT, 0};
      ready = ::poll(&pfd, 1, 100);
    }
    if (stop_.load()) {
      dead_.store(true);
      break;
    }
    if (ready <= 0) {
      logLine(tag() + " client stopped reading for " + std::to_string(kSendTimeoutMs / 1000) +
              " s; closing");
      dead_.store(true);
      break;
    }
    // MSG_DONTWAIT takes only what fits now, and the outer loop sends the rest. MSG_NOSIGNAL turns
    // a write to a closed connection into an EPIPE error instead of a SIGPIPE, which would end the
    // process.
    const ssize_t n = ::send(fd_.get(), data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      if (!stop_.load()) {
        logLine(tag() + " send failed: " + std::strerror(errno));
      }
      dead_.store(true);
      break;
    }
    sent += static_cast<size_t>(n);
  }
  if (dead_.load()) {
    wake_.notify_all();
  }
  return !dead_.load();
}

// Reports success while stalled although nothing is sent, so the caller does not treat the silence
// as a lost connection. The other reply faults are applied here, to the text and body joined
// together.
bool Connection::sendReply(std::string text, const std::vector<uint8_t> &body) {
  const EmulatorOptions &o = ctx_.options();
  if (silenced()) {
    logStallOnce();
    return true;
  }
  const bool faulty = faultsApply();
  if (o.replyDelayMs > 0 && faulty) {
    std::this_thread::sleep_for(std::chrono::milliseconds(o.replyDelayMs));
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.insert(bytes.end(), body.begin(), body.end());
  if (!faulty) {
    // as it is
  } else if (o.garbageRepliesFrom > 0 && requestCount_ >= o.garbageRepliesFrom) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(0x80 | ((i * 37 + 11) & 0x7f)); // never "RTSP" nor "$"
    }
    logLine(tag() + " fault: garbage reply of " + std::to_string(bytes.size()) + " bytes");
  } else if (o.truncateRepliesFrom > 0 && requestCount_ >= o.truncateRepliesFrom) {
    // Integer division: a reply of 101 bytes is cut to 50.
    bytes.resize(bytes.size() / 2);
    logLine(tag() + " fault: reply cut to " + std::to_string(bytes.size()) + " bytes");
  }
  return sendRaw(bytes.data(), bytes.size());
}

// Runs on the reader thread until the client closes, an error occurs, a fault is due or a stop is
// requested. Each wait lasts at most 100 ms, so the stop flag and the time-based faults are
// noticed even when the client sends nothing.
void Connection::readLoop() {
  const EmulatorOptions &o = ctx_.options();
  std::vector<uint8_t> buf(16384);
  std::string endReason = "client closed the connection";
  while (!stop_.load() && !dead_.load()) {
    if (o.closeAfterSeconds > 0 && faultsApply() &&
        std::chrono::duration<double>(Clock::now() - accepted_).count() >= o.closeAfterSeconds) {
      endReason = "fault: closed after " + std::to_string(o.closeAfterSeconds) + " s";
      break;
    }
    if (silenced()) {
      // A stalled recorder reads nothing either: what the client sends backs up in its socket.
      // The stall is logged when it begins, whether or not a reply was due then.
      logStallOnce();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    pollfd pfd{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 100);
    if (ready < 0 && errno != EINTR) {
      endReason = std::string("poll failed: ") + std::strerror(errno);
      break;
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t n = ::recv(fd_.get(), buf.data(), buf.size(), MSG_DONTWAIT);
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      endReason = std::string("receive failed: ") + std::strerror(errno);
      break;
    }
    reader_state_.feed(buf.data(), static_cast<size_t>(n));
    bool bad = false;
    // One receive may bring several items or only part of one, so all complete items are taken
    // before the next receive; a partial one stays in `reader_state_`.
    while (auto item = reader_state_.next()) {
      if (item->kind == FramedItem::Kind::Error) {
        deviation("unreadable input: " + item->error);
        endReason = "closing after unreadable input (" + item->error + ")";
        bad = true;
        break;
      }
      if (item->kind == FramedItem::Kind::Interleaved) {
        // SETUP hands out channels 0-1 for video and 2-3 for audio, so anything above 3 was never
        // offered. It is noted as a deviation and still recorded.
        if (!item->interleaved.bareProbe && item->interleaved.channel > 3) {
          deviation("interleaved item on channel " + std::to_string(item->interleaved.channel));
        }
        lastWasGetParameter_.store(false);
        ctx_.recordCommand({id_, channel_.load(), item->interleaved.bareProbe ? "PROBE" : "$", -1,
                            item->interleaved.payload});
        continue;
      }
      handleRequest(item->request);
      if (dead_.load()) {
        break;
      }
    }
    if (bad) {
      break;
    }
  }
  // `dead_` is set by `sendRaw` at this point, so the default reason of a client that closed would
  // be misleading.
  if (dead_.load() && !stop_.load()) {
    endReason = "connection lost while sending";
  }
  if (!stop_.load()) {
    logLine(tag() + " session ends: " + endReason);
  }
  readerDone_.store(true);
  dead_.store(true);
  wake_.notify_all();
  // Skipped for an abortive end, because shutting down the sending side would send a FIN before
  // the reset.
  if (fd_.valid() && !abortive_.load()) {
    ::shutdown(fd_.get(), SHUT_RDWR);
  }
}

// Handles one request on the reader thread and answers it in turn. The order matters: the channel
// is settled first, then the request is checked against the facts gathered from earlier ones, then
// recorded, and only then does its method change those facts.
void Connection::handleRequest(const Request &r) {
  ++requestCount_;
  const std::string cseq = r.header("CSeq") ? *r.header("CSeq") : std::string();
  // Which channel this connection is: the first URL that names one decides.
  if (const auto u = parseChannelUrl(r.uri); u && channel_.load() < 0) {
    channel_.store(u->channel);
    live_.store(u->live);
    facts_.channel = u->channel;
  }
  for (const std::string &d : checkRequest(r, facts_)) {
    deviation(d);
  }
  if (const std::string *c = r.header("CSeq")) {
    // Nine digits give at most 999999999, which fits 32 bits, so `std::stoul` cannot throw here.
    // The number is stored after `checkRequest`, which therefore still sees the previous request's
    // CSeq.
    if (!c->empty() && c->size() <= 9 && c->find_first_not_of("0123456789") == std::string::npos) {
      facts_.lastCSeq = static_cast<uint32_t>(std::stoul(*c));
    }
  }
  // Cleared for every request and set again only once a GET_PARAMETER has been answered.
  lastWasGetParameter_.store(false);
  ReceivedCommand rec{id_, channel_.load(), r.method, -1, r.body};
  // The command code sits at byte 8 of the 16-byte body header. Shorter bodies are recorded with
  // code -1.
  if (r.method == "GET_PARAMETER" && r.body.size() >= kBodyHeaderSize) {
    rec.code = r.body[8];
  }
  ctx_.recordCommand(std::move(rec));
  const EmulatorOptions &o = ctx_.options();

  if (r.method == "OPTIONS") {
    logLine(tag() + " OPTIONS");
    sendReply(optionsReply(cseq, {o.announceGetParameter, o.announceUserAgent, o.protocolVersion}));
  } else if (r.method == "DESCRIBE") {
    const auto u = parseChannelUrl(r.uri);
    if (!u) {
      logLine(tag() + " DESCRIBE of an unknown URL " + r.uri);
      sendReply(errorReply(cseq, 404, "Not Found"));
      return;
    }
    facts_.described = true;
    logLine(tag() + " DESCRIBE " + (u->live ? "Live" : "Playback") + " channel " +
            std::to_string(u->channel));
    const std::string sdp = sdpFor(u->host, u->channel, ctx_.audioSection(), id_);
    sendReply(describeReply(cseq, r.uri + "/", sdp));
  } else if (r.method == "SETUP") {
    const size_t slash = r.uri.rfind('/');
    const std::string control = slash == std::string::npos ? std::string() : r.uri.substr(slash + 1);
    if (control != "video" && !(control == "audio" && o.audioTrack)) {
      logLine(tag() + " SETUP of an unknown track " + r.uri);
      sendReply(errorReply(cseq, 404, "Not Found"));
      return;
    }
    // One session covers the whole connection: a SETUP of the second track reuses the number
    // issued for the first.
    if (session_ == 0) {
      session_ = ctx_.issueSession(channel_.load());
      sessionValue_ = std::to_string(session_) + ";timeout=60";
      facts_.ownSession = session_;
    }
    facts_.setUp = true;
    if (control == "audio") {
      audioSetUp_.store(true);
    }
    logLine(tag() + " SETUP " + control + ", session " + std::to_string(session_));
    sendReply(setupReply(cseq,
                         std::string("RTP/AVP/TCP;unicast;interleaved=") +
                             (control == "video" ? "0-1" : "2-3"),
                         sessionValue_));
  } else if (r.method == "PLAY") {
    if (!facts_.setUp) {
      logLine(tag() + " PLAY before SETUP refused");
      sendReply(errorReply(cseq, 455, "Method Not Valid in This State"));
      return;
    }
    const std::string *s = r.header("Session");
    // The number in the Session header takes precedence over the connection's own, so a playback
    // connection can name another session's group. A missing or unreadable header falls back to
    // its own session.
    const int32_t key = s && sessionNumber(*s) ? *sessionNumber(*s) : session_;
    if (!live_.load()) {
      std::lock_guard lock(groupMutex_);
      group_ = ctx_.playbackGroup(key);
    }
    logLine(tag() + " PLAY (" + (live_.load() ? "live" : "playback") + ")");
    sendReply(playReply(cseq, sessionValue_,
                        live_.load() ? "npt=0.000-" : "clock=20000105T001500Z-20000123T181343Z"));
    // Set after `sendReply` has returned, so the flag cannot be seen before the PLAY reply has
    // been dealt with.
    played_.store(true);
    wake_.notify_all();
  } else if (r.method == "GET_PARAMETER") {
    handleGetParameter(r, cseq);
    lastWasGetParameter_.store(true);
  } else {
    logLine(tag() + " unsupported method " + r.method);
    sendReply(errorReply(cseq, 405, "Method Not Allowed"));
  }
}

// Decodes one binary command and ends in a single reply that echoes the CSeq. Refused commands
// with a reply body still get that body, with a result of -1, so the client can match it to its
// request. A body without the "QEVC" mark is answered with an empty one.
void Connection::handleGetParameter(const Request &r, const std::string &cseq) {
  const EmulatorOptions &o = ctx_.options();
  const std::vector<uint8_t> &b = r.body;
  if (b.size() < kBodyHeaderSize || std::memcmp(b.data(), "QEVC", 4) != 0) {
    logLine(tag() + " GET_PARAMETER without a command body");
    sendReply(getParameterReplyHeader(cseq, sessionValue_, 0));
    return;
  }
  const uint8_t code = b[8];
  const std::string *sl = r.header("Session");
  const int32_t groupKey = sl && sessionNumber(*sl) ? *sessionNumber(*sl) : session_;
  BodyHeaderFields h;
  h.version = static_cast<uint8_t>(o.protocolVersion);
  h.session = session_;
  const int want = expectedRequestLength(code, facts_.protVersion);
  const int ch = channel_.load();
  // A body too short for its command is answered with a refusal instead of being read past.
  const bool shortBody = want > 0 && static_cast<int>(b.size()) < want &&
                         !(code == ASK_SEARCHTRANSFER && b.size() >= 28);
  if (shortBody) {
    logLine(tag() + " " + commandName(code) + " body of " + std::to_string(b.size()) +
            " bytes is too short; refused");
  }
  // Only codes with a known length are logged here; the rest are refused in the same way and get
  // their log line in the switch.
  if (code != ASK_LOGIN && !facts_.loggedIn && want > 0) {
    logLine(tag() + " " + commandName(code) + " before login; refused");
  }
  const bool refused = shortBody || (code != ASK_LOGIN && !facts_.loggedIn);
  std::vector<uint8_t> body;
  switch (code) {
  case ASK_LOGIN: {
    LoginReplyFields f;
    f.deviceType = static_cast<uint8_t>(o.deviceType);
    f.oemCode = static_cast<uint8_t>(o.oemCode);
    f.channelCount = static_cast<uint8_t>(o.channels);
    f.userRights = static_cast<uint8_t>(o.userRights);
    f.webPort = static_cast<uint16_t>(o.webPort);
    // The first failing test decides the result, so a configured refusal wins over a wrong name or
    // password. The short-body test must come first, because the later ones read the name at bytes
    // 16 to 35 and the password at 36 to 55.
    if (shortBody) {
      f.result = -1;
    } else if (const auto it = o.refuseLogin.find(ch); it != o.refuseLogin.end()) {
      f.result = static_cast<int8_t>(it->second);
    } else if (ch < 0 || ch >= o.channels) {
      f.result = -1;
    } else if (loginText(b, 16) != o.id) {
      f.result = -2;
    } else if (loginText(b, 36) != o.password) {
      f.result = -3;
    }
    // A failed login also takes back an earlier successful one, and further commands are then
    // refused. `loginAt_` keeps the time of the first success only.
    facts_.loggedIn = f.result >= 0;
    if (facts_.loggedIn && loginAt_.load() == 0) {
      loginAt_.store(Clock::now().time_since_epoch().count());
    }
    logLine(tag() + (f.result >= 0 ? " login accepted for \"" + loginText(b, 16) + "\""
                                   : " login refused with " + std::to_string(f.result)));
    body = loginReply(f, h);
    break;
  }
  case ASK_KEEPALIVE: {
    KeepAliveFields f;
    f.liveTime = static_cast<int32_t>(std::time(nullptr));
    f.video = videoOn_.load() ? 1 : 0;
    f.audio = audioOn_.load() ? 1 : 0;
    f.hddSpace = 500;
    body = keepAliveReply(f, o.deviceType > 199, h);
    if (refused) {
      // The result is the first byte after the 16-byte header; the other fields keep their real
      // values.
      body[16] = static_cast<uint8_t>(-1);
    }
    break;
  }
  case ASK_LIVETRANSFER: {
    int8_t result = refused ? -1 : 0;
    if (!refused && !live_.load()) {
      logLine(tag() + " ASK_LIVETRANSFER on a playback connection; refused");
      result = -1;
    } else if (!refused) {
      const bool on = b[16] != 0;
      if (on && !videoOn_.load()) {
        // Counted only on a change from off to on, so repeating "on" does not restart the video.
        // It is raised before `videoOn_`, so a thread that sees the video on also sees the new
        // count.
        videoRestart_.fetch_add(1);
      }
      videoOn_.store(on);
      logLine(tag() + " live video " + (on ? "on" : "off"));
      wake_.notify_all();
    }
    body = resultReply(REPLY_LIVETRANSFER, result, h);
    break;
  }
  case ASK_SEARCHTRANSFER: {
    int8_t result = refused ? -1 : 0;
    if (!refused) {
      handleSearchTransfer(b, groupKey, result);
    }
    body = resultReply(MSG_RTSP_SEARCHTRANSFER, result, h);
    break;
  }
  case ASK_STORLOGDATE: {
    const int64_t month = refused ? 0 : static_cast<int32_t>(le32(&b[16]));
    const uint32_t mask = refused ? 0 : ctx_.archive().dayMask(month);
    if (!refused) {
      const time_t t = static_cast<time_t>(month);
      std::tm tm{};
      gmtime_r(&t, &tm);
      // The field should be the first second of a month in UTC: 949363200 is 2000-02-01 00:00:00
      // and passes, while one second later is recorded as a deviation. The request is answered
      // from the archive either way.
      if (month != monthStartUtc(tm.tm_year + 1900, tm.tm_mon + 1)) {
        deviation("ASK_STORLOGDATE month " + std::to_string(month) +
                  " is not 00:00:00 UTC on the first day of a month");
      }
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d", tm.tm_year + 1900, tm.tm_mon + 1);
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", mask);
      logLine(tag() + " recorded days of " + text + ": " + hex);
    }
    body = logDateReply(refused ? -1 : 0, mask, h);
    break;
  }
  case ASK_STORLOGINFO: {
    uint8_t line[kTimeLineSize] = {};
    int32_t begin = 0, end = 0;
    if (!refused) {
      const int64_t day = static_cast<int32_t>(le32(&b[16]));
      // Rounds down to midnight UTC: 949366800, which is 01:00, has remainder 3600 and gives
      // 949363200. Adding 86400 before the second remainder keeps it positive for times before
      // 1970: -1 gives 86399 and so the day starting at -86400.
      const int64_t start = day - ((day % 86400) + 86400) % 86400;
      ctx_.archive().timeLine(start, line);
      if (ctx_.archive().dayRecorded(start)) {
        begin = static_cast<int32_t>(start);
        // The last second of the day, inclusive. Both ends stay 0 for a day without recordings.
        end = static_cast<int32_t>(start + 86399);
      }
      logLine(tag() + " time line of day " + std::to_string(start));
    }
    body = logInfoReply(refused ? -1 : 0, begin, end, line, h);
    break;
  }
  case ASK_PTZCONTROL: {
    int8_t result = refused ? -1 : 0;
    if (!refused) {
      handlePtz(static_cast<int8_t>(b[16]), result);
    }
    body = resultReply(MSG_RTSP_PTZCONTROL, result, h);
    break;
  }
  case ASK_ALARMOUT:
    if (!refused) {
      // The record as it came: the channel byte and the on/off byte, with all four bytes in hex.
      const uint8_t state = b[17];
      char record[32];
      std::snprintf(record, sizeof record, "%02x %02x %02x %02x", b[16], b[17], b[18], b[19]);
      logLine(tag() + " alarm output: channel " + std::to_string(b[16]) +
              (state == 0   ? " off"
               : state == 1 ? " on"
                            : " state " + std::to_string(state)) +
              " (record " + record + ")");
    }
    body = resultReply(REPLY_ALARMOUT, refused ? -1 : 0, h);
    break;
  case ASK_AUDIOTRANSFER: {
    int8_t result = refused ? -1 : 0;
    if (!refused) {
      const bool on = b[16] != 0;
      // Only switching on needs an audio track; switching off without one is accepted on a live
      // connection.
      if (on && !audioSetUp_.load()) {
        logLine(tag() + " audio requested without an audio track; refused");
        result = -1;
      } else if (!live_.load()) {
        logLine(tag() + " ASK_AUDIOTRANSFER on a playback connection; refused");
        result = -1;
      } else {
        {
          // Taken while the stream thread builds and sends a turn: once this reply goes out, no
          // sound packet of this channel follows it.
          std::lock_guard lock(audioMutex_);
          audioOn_.store(on);
        }
        wake_.notify_all();
        if (on) {
          logLine(tag() + " audio on: " + audioCodecName(o.audioCodec) + " " +
                  std::to_string(audioClockRate(o.audioCodec)) + " Hz, tone " +
                  std::to_string(toneFrequency(std::max(0, ch))) + " Hz" +
                  (o.avSync ? " in 100 ms beeps every 2 s" : ""));
        } else {
          logLine(tag() + " audio off");
        }
      }
    }
    body = resultReply(REPLY_AUDIOTRANSFER, result, h);
    break;
  }
  case ASK_BACKUP:
    // Backups are not offered over this connection; the command is acknowledged without a body.
    logLine(tag() + " ASK_BACKUP acknowledged without a reply body");
    break;
  default: {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", code);
    logLine(tag() + " unknown command " + hex + "; answered without a body");
    break;
  }
  }
  sendReply(getParameterReplyHeader(cseq, sessionValue_, body.size()), body);
}

// Applies a playback command to the group shared under `groupKey`, not to this connection alone.
// `result` is changed only on refusal; the caller sets it to 0 beforehand.
void Connection::handleSearchTransfer(const std::vector<uint8_t> &b, int32_t groupKey,
                                      int8_t &result) {
  const EmulatorOptions &o = ctx_.options();
  if (live_.load()) {
    logLine(tag() + " ASK_SEARCHTRANSFER on a live connection; refused");
    result = -1;
    return;
  }
  const int64_t begin = static_cast<int32_t>(le32(&b[16]));
  const int cmd = b[24];
  const bool newForm = b.size() >= 36;
  // The short form has no mask and selects the sixteen channels of bits 0 to 15.
  const uint32_t mask = newForm ? le32(&b[28]) : 0xffff;
  auto group = ctx_.playbackGroup(groupKey);
  const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  PlaybackClock::Effect e;
  {
    // The clock, the mask and the serials change under one lock, so another user of the group that
    // takes it cannot see a new position with an old serial. An unknown command leaves the mask
    // and the serials untouched.
    std::lock_guard lock(group->mutex);
    e = group->clock.apply(cmd, begin, now, o.fps);
    if (!e.known) {
      result = -1;
    } else {
      // A pause carries an empty mask: it pauses every channel and keeps the selection.
      if (cmd != 16 && mask != 0) {
        group->channelMask = mask;
      }
      if (e.restartStream) {
        ++group->restartSerial;
      }
      if (e.stepFrames != 0) {
        ++group->stepSerial;
      }
      ++group->commandSerial;
    }
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04x", mask);
  logLine(tag() + " playback cmd " + std::to_string(cmd) + (begin ? " from " + std::to_string(begin) : "") +
          (newForm ? std::string(" channels ") + hex : std::string()) + (e.known ? "" : " (unknown; refused)"));
  wake_.notify_all();
}

// The lock covers all three speeds, so they change as one. An unknown code is refused and leaves
// the current movement running.
void Connection::handlePtz(int8_t cmd, int8_t &result) {
  std::lock_guard lock(ptzMutex_);
  if (cmd == 0) {
    panSpeedX_ = panSpeedY_ = zoomSpeed_ = 0;
    logLine(tag() + " PTZ stop");
    return;
  }
  for (const PtzMotion &m : kPtzMotions) {
    if (m.code == cmd) {
      panSpeedX_ = m.panX;
      panSpeedY_ = m.panY;
      zoomSpeed_ = m.zoom;
      logLine(tag() + " PTZ " + m.name);
      return;
    }
  }
  logLine(tag() + " PTZ code " + std::to_string(cmd) + " unknown; refused");
  result = -1;
}

} // namespace emu
