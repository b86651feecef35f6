#pragma once

#include <memory>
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
// `Session` is a kind of session: a constructor (View&) and recorder(), its engine; `Pipeline`
// has a constructor (View&, std::atomic<int32_t>& lastErrno, Extra...).
template <typename Session, typename Pipeline> class SessionOwner {
public:
  template <typename View, typename... Extra>
  explicit SessionOwner(View &view, Extra &&...extra)
      : m_session(std::make_unique<Session>(view)),
        m_pipeline(std::make_unique<Pipeline>(view, m_session->recorder().m_last_errno,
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
  std::unique_ptr<Session> m_session;
  std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace dvr
