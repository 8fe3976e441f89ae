// Requests from outside to end the process (the user's session ending, a polite kill): on POSIX
// the signals SIGTERM, SIGHUP and SIGINT. Once they are watched, such a request no longer ends
// the process by itself; the program asks TerminationRequested() at points where it can end
// without leaving a file half-written, and ends there in its own way.
#pragma once

namespace qv::platform {

// Starts watching. Throws OsError when the OS refuses.
void WatchTerminationRequests();

// True once a request has arrived since watching began.
bool TerminationRequested();

}  // namespace qv::platform
