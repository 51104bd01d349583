#pragma once
// One libcurl transfer driven by the thread's own event loop. On the main thread the transfer
// runs there, on one epoll descriptor of its sockets and a timer, while the event loop serves
// timers, the tray menu and commands from other copies (which may start further, nested
// transfers); no other thread is woken. A near peer's transfer may end within the first few
// milliseconds, before the event loop is entered. On any other thread it simply blocks.

#include <curl/curl.h>

namespace kx {

// Runs the transfer of Easy, with all its options set, to its end and returns its result. When
// the application quits during the wait the transfer is abandoned (CURLE_ABORTED_BY_CALLBACK).
CURLcode PerformServingEvents(CURL* easy);

} // namespace kx
