// dvr-cli days: the recorded days of one month, from the recorder's recorded-days reply.
#include "calendar/utc_dates.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "cli/utc_moment.h"
#include "playback_core/playback_session.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace dvr::cli {

// Opens a playback session, asks the recorder for the month's day mask and prints the days whose
// bits are set. No mask within the time limits means failure, with the session's status as the
// reason.
int daysCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  if (auto exit = parseCommon("days", args, {}, {"--month"}, options))
    return *exit;
  std::string monthText;
  if (auto why = requiredOption(options, "--month", monthText))
    return argumentError(options, *why);
  std::string why;
  const std::optional<YearMonthText> shown = parseYearMonth(monthText, why);
  if (!shown)
    return argumentError(options, "--month " + monthText + ": " + why);
  const int year = shown->year;
  const int month = shown->month;
  // Must come before monthStart's result is cast to int32_t below: counted in seconds from 1970, 1
  // February 2038 no longer fits 32 signed bits.
  if (!calendar::isWireMonth(year, month))
    return argumentError(options, "--month " + monthText +
                                      ": outside the recorder's months, 1902-01 to 2038-01");

  HeadlessView view;
  PlaybackSession session(view);
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.startSearchCommThread();
  // Idle is among the awaited states so that a session that has ended stops the wait early instead
  // of using up the 30 seconds.
  const SessionState reached = session.recorder().waitForState(
      {SessionState::Connected, SessionState::AllChannelsPlaying, SessionState::Idle},
      std::chrono::seconds(30));
  std::optional<int32_t> mask;
  if (reached == SessionState::Connected || reached == SessionState::AllChannelsPlaying) {
    // Forget first, then ask: a reply that comes before waitForDayMask starts is kept, whereas
    // clearing after the request could wipe it out.
    view.forgetDayMask();
    if (session.logDate(static_cast<int32_t>(calendar::monthStart(year, month)))) {
      mask = view.waitForDayMask(std::chrono::seconds(5));
    }
  }
  // Read before the stop, so that the text tells how the session itself fared.
  const SessionStatus status = session.recorder().status();
  session.stopSearchCommThread();

  // A mask of 0 is still a reply: it prints an empty list and succeeds.
  if (!mask)
    return sessionFailed(options, status.connected() ? "No recorded-days reply"
                                  : status.active()  ? "Connection Failed"
                                                     : status.text);
  // Bit 0 is day 1, so mask 0x5 prints "days: 1,3". Unsigned, so that the shift brings in no sign
  // bits.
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
