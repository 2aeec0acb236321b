#pragma once

namespace platform::fileproviderd {

// Runs the service until SIGINT or SIGTERM, or until the session bus goes away: the default GLib
// main context's loop on the calling (main) thread, the bus service, and the mount host. On the
// way out the object leaves the bus, the host unmounts, and only then is the name given up, so a
// successor never meets our mounts. The exit status: 0, or 1 when the bus cannot be reached or
// another instance runs. The log: the journal under the systemd unit, else the log file
// ($XDG_STATE_HOME/pandrel-fileproviderd/log) and standard error.
int runDaemon();

} // namespace platform::fileproviderd
