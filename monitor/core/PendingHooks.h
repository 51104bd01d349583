#pragma once
// Routines of units that are not there yet, called under their own names. Each unit that lands
// takes its routine from here (and its body from PendingHooks.cpp).

#include <QString>

namespace kx {

// The status proxy: stops the port mapper and the proxy server and clears the server's bindings.
void StopStatusProxyServer();

// The posting pass: each ForceUpdate flag that is set makes its target's LastPostedIP "#" ...
void MarkForcedPostingTargets();
// ... and the pass posts WanIP to every target whose LastPostedIP differs (Mode 2: never).
void PostingPass(int mode);

// The profile-file and IP-configuration modes of the first status cycle; ends the process when
// one applies, else returns.
void RunModeBlock();

// True while the settings window, the Info window or any dialog is open.
bool IsAnyDialogOpen();

} // namespace kx
