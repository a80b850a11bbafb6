#pragma once
// The listening socket a service manager passes to the service when it starts it on the first
// connection (systemd's socket activation: LISTEN_PID names this process, LISTEN_FDS counts the
// descriptors passed from 3 on).

namespace tolmaro::localservice {

// Descriptor 3 when a listening stream socket was passed to this process, else -1 (no
// LISTEN_FDS, or one meant for another process). Takes the socket over: it is closed on exec,
// and LISTEN_PID, LISTEN_FDS and LISTEN_FDNAMES are removed from the environment so that the
// programs the service starts do not take them for their own. Throws std::runtime_error when
// the variables are malformed or descriptor 3 is not a listening stream socket.
int TakeActivationSocket();

}  // namespace tolmaro::localservice
