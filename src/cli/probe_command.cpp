// dvr-cli probe: runs the full live connection sequence on every channel and reports what the
// recorder told about itself.
#include "cli/camera_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "protocol/live_session.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace dvr::cli {

int probeCommand(const std::vector<std::string> &args) {
  if (isCameraArgument(args)) return cameraProbeCommand(args);
  CommonOptions options;
  if (auto error = parseCommon(args, {}, {}, options)) {
    std::fprintf(stderr, "dvr-cli probe: %s\n", error->c_str());
    return 2;
  }
  HeadlessView view;
  LiveSession session(view);
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.recorder().startTcpCommThread();

  // Wait for every channel's PLAY and the first sender report, or for the session to fail.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(8);
  const SessionState reached = session.recorder().waitForState(
      {SessionState::AllChannelsPlaying, SessionState::Idle}, std::chrono::seconds(8));
  // The recorder clock arrives with the first sender report, at most a second after PLAY.
  while (reached == SessionState::AllChannelsPlaying && Clock::now() < deadline &&
         session.recorder().state() == SessionState::AllChannelsPlaying &&
         session.recorder().recorderTime() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  const SessionStatus status = session.recorder().status();
  const bool connected = status.connected();
  std::vector<std::pair<std::string, std::string>> fields;
  if (connected) {
    const tLOGIN_PARAM &login = session.recorder().m_loginParam[0];
    const int32_t time = session.recorder().recorderTime();
    fields = {
        {"status", "Connected"},
        {"channels", std::to_string(session.recorder().channelCount())},
        {"device_type", std::to_string(login.device_type)},
        {"oem_type", std::to_string(login.oem_type)},
        {"user_rights", std::to_string(login.user_rights)},
        {"web_port", std::to_string(login.web_port)},
        {"protocol_version", std::to_string(session.recorder().m_protVersion.load())},
        {"recorder_time", time != 0 ? formatUtc(time) : "unknown"},
    };
  }
  session.recorder().stopTcpCommThread();
  if (!connected) {
    // A session still being set up had no answer in time; one that ended says why.
    fields = {{"status", status.active() ? "Connection Failed" : status.text}};
  }

  if (options.json) {
    std::printf("{");
    for (size_t i = 0; i < fields.size(); ++i) {
      const bool numeric = fields[i].first != "status" && fields[i].first != "recorder_time";
      std::printf("%s%s: %s", i ? ", " : "", jsonString(fields[i].first).c_str(),
                  numeric ? fields[i].second.c_str() : jsonString(fields[i].second).c_str());
    }
    std::printf("}\n");
  } else {
    for (const auto &[key, value] : fields)
      std::printf("%s: %s\n", key.c_str(), value.c_str());
  }
  return connected ? 0 : 1;
}

} // namespace dvr::cli
