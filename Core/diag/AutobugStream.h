// The connection that carries bug reports to the report server, and the letter encoding that lets any
// byte travel inside the report's XML.
//
// A connection is an OutStream over one TCP connection to port ServerPort of the first configured host
// that answers. Its bytes are collected in a 1,024-byte buffer and sent in chunks; every zero byte that
// goes out ends a report document, and the server answers each with one acknowledgment byte, which the
// sender waits for (at most the time-out). Deleting the connection sends what is pending, shuts the
// connection down and closes the socket, so the next report connects afresh.
//
// Connections and letter-encoded writers come from pools of 10 blocks; a report uses one of each.
// Reports are written one after the other (the report lock of AutoBugReport).
#pragma once

#include "Core/io/io_BasicStream.h"

class Socket;

namespace AutobugStream {

constexpr u16 ServerPort = 31430;
constexpr u32 DefaultTimeoutMs = 10000;

// Copies a host name to the end of the host list; an empty or missing name is ignored.
void add_host(const char* host);
// Forgets every host.
void clear_hosts();
u32 host_count();

// The server's port (a setting for installations and tests; ServerPort by default).
void set_port(u16 port);
u16 port();

// The time-out of connecting, sending and every acknowledgment (0 is taken as 1 ms).
void set_timeout(u32 milliseconds);
u32 timeout();

// A connection to the first host that resolves and connects, or null (no host, none answers, or the
// connection pool is exhausted).
OutStream* connect();
// A writer that letter-encodes what is written to it and passes it to inner, or null when its pool
// is exhausted.
OutStream* open_encoded(OutStream* inner);

// Each byte b becomes 'a' + (b & 15), then 'a' + (b >> 4). out takes 2 * count characters.
void letter_encode(const void* data, u32 count, char* out);

} // namespace AutobugStream
