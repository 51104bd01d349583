#pragma once
// Routines whose own units the program does not have yet, called under their own names; each
// unit takes its routine from here.

#include <QString>
#include <QStringList>

namespace kx {

// The status proxy: stops the port mapper and the proxy server and clears the server's bindings.
void StopStatusProxyServer();
// The status proxy's HTTP server (IdHTTPServer1): stopped with its bindings cleared, or started
// on Port.
void StopIdHTTPServer1();
void StartIdHTTPServer1(int port);

} // namespace kx
