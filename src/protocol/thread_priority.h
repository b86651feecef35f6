#pragma once

// The scheduling weight of a session's threads. The keep-alive sender and the render thread run
// above the others so that keep-alives leave on time and decoded pictures reach the tiles under
// decoding load; the decoders run below them. Linux gives every thread its own nice value: any
// thread may lower its own weight, but only a process with the right to (CAP_SYS_NICE, or a soft
// RLIMIT_NICE that allows it) may raise one above the process's normal.

namespace dvr {

// Receive: the playback session's receive thread, which feeds its one render thread and runs just
// above it, so that frames keep arriving while that thread decodes every channel.
enum class ThreadRole { KeepAlive, Render, Decoder, Receive };

// The nice step of a role relative to the thread that started it (lower = more CPU time).
int niceStep(ThreadRole role);

// Gives the calling thread its role's weight. True when its nice value now has the role's step;
// false when the process may not raise a thread, and then the thread keeps the weight it
// inherited (said once per process in the log).
bool applyThreadRole(ThreadRole role);

} // namespace dvr
