// dvr-cli days: the recorded days of one month, from the recorder's recorded-days reply.
#include "calendar/utc_dates.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "playback_core/playback_session.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace dvr::cli {
namespace {

bool parseMonth(const std::string &text, int &year, int &month) {
  char extra = 0;
  if (text.size() != 7 || text[4] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d%c", &year, &month, &extra) != 2) {
    return false;
  }
  return month >= 1 && month <= 12 && calendar::isWireMonth(year, month);
}

} // namespace

int daysCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto error = parseCommon(args, {}, {"--month"}, options)) {
    std::fprintf(stderr, "dvr-cli days: %s\n", error->c_str());
    return 2;
  }
  int year = 0;
  int month = 0;
  const std::string monthText = options.extra["--month"];
  if (!parseMonth(monthText, year, month)) {
    std::fprintf(stderr, "dvr-cli days: --month takes YYYY-MM (1902-01 to 2038-01)\n");
    return 2;
  }

  HeadlessView view;
  PlaybackSession session(view);
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.startSearchCommThread();
  const SessionState reached = session.recorder().waitForState(
      {SessionState::Connected, SessionState::AllChannelsPlaying, SessionState::Idle},
      std::chrono::seconds(30));
  std::optional<int32_t> mask;
  if (reached == SessionState::Connected || reached == SessionState::AllChannelsPlaying) {
    view.forgetDayMask();
    if (session.logDate(static_cast<int32_t>(calendar::monthStart(year, month)))) {
      mask = view.waitForDayMask(std::chrono::seconds(5));
    }
  }
  const SessionStatus status = session.recorder().status();
  session.stopSearchCommThread();

  if (!mask) {
    std::printf("status: %s\n", status.connected() ? "No recorded-days reply"
                                : status.active()  ? "Connection Failed"
                                                   : status.text.c_str());
    return 1;
  }
  const auto bits = static_cast<uint32_t>(*mask);
  std::string days;
  for (int day = 1; day <= calendar::getDayCountOfMonth(year, month); ++day) {
    if ((bits >> (day - 1)) & 1u) {
      days += (days.empty() ? "" : options.json ? ", " : ",") + std::to_string(day);
    }
  }
  if (options.json) {
    std::printf("{\"month\": %s, \"days\": [%s]}\n", jsonString(monthText).c_str(), days.c_str());
  } else {
    std::printf("days: %s\n", days.c_str());
  }
  return 0;
}

} // namespace dvr::cli
