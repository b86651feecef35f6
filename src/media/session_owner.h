#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace dvr {

// Owns one session and its picture path and ends them in the one safe order. The picture path's
// threads call into the session's view and read its m_last_errno, and the session's threads
// drive the picture path, so:
//   1. the session is stopped (its teardown stops the receive, send, render and decoder threads
//      and closes every socket),
//   2. the session lets go of the picture path,
//   3. the picture path goes (its destructor stops any thread still set, while the session's
//      m_last_errno still exists),
//   4. the session goes.
// `Session` is a kind of session: a constructor () or (View&), and recorder(), its engine;
// `Pipeline` has a constructor (View&, const std::atomic<int32_t>& failureWord, Extra...).
template <typename Session, typename Pipeline> class SessionOwner {
public:
  template <typename View, typename... Extra>
  explicit SessionOwner(View &view, Extra &&...extra)
      : m_session(makeSession(view)),
        m_pipeline(std::make_unique<Pipeline>(view, m_session->recorder().failureWord(),
                                              std::forward<Extra>(extra)...)) {
    m_session->recorder().setMediaPort(m_pipeline.get());
  }

  ~SessionOwner() {
    m_session->recorder().stopTcpCommThread();
    m_session->recorder().setMediaPort(nullptr);
    m_pipeline.reset();
    m_session.reset();
  }

  SessionOwner(const SessionOwner &) = delete;
  SessionOwner &operator=(const SessionOwner &) = delete;

  Session &session() { return *m_session; }
  const Session &session() const { return *m_session; }
  Pipeline &pipeline() { return *m_pipeline; }
  const Pipeline &pipeline() const { return *m_pipeline; }

private:
  // A kind of session that shows more than tiles (playback) is given the window as well.
  template <typename View> static std::unique_ptr<Session> makeSession(View &view) {
    if constexpr (std::is_constructible_v<Session, View &>)
      return std::make_unique<Session>(view);
    else
      return std::make_unique<Session>();
  }

  std::unique_ptr<Session> m_session;
  std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace dvr
