#pragma once
// The tray item that dials or hangs up the router's WAN line (Connect1).

namespace kx {

// Online: hangs up (after switching keep-online off, when the user agrees); offline: dials. The
// request goes to the router profile's dial page for the line; the next cycle shows the result.
void Connect1Click();

} // namespace kx
