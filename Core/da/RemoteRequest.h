// RemoteRequest: the registries of named request handlers, one for HTTP and one for JSON requests.
//
// A handler answers one named request ("script-env/debug-break"): it reads the request's parameters
// from a SimpleConfig and writes its answer to the response stream. Names match without regard to the
// case of A-Z and by their first 507 characters; the key is StringUtil::hash of the lowered name, and
// the name itself is not stored. Registering a name again replaces its handler without a message.
// Both registries exist, empty with 64 slots, before main runs; entries are never removed. Main
// thread only; no lock.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/HashTab.h"

class SimpleConfig;
class OutStream;

namespace RemoteRequest {

using Handler = void (*)(const SimpleConfig& params, OutStream* response);

constexpr u32 MaxNameLength = 507;

// Each logs "registered \"%s\" HTTP-handler\n" (or "JSON-handler") on channel "RemoteRequest".
void register_http_handler(const char* name, Handler handler);
void register_json_handler(const char* name, Handler handler);

// The handler registered under the name, or null.
Handler find_http_handler(const char* name);
Handler find_json_handler(const char* name);

// The registries themselves, for inspection.
const HashTab<Handler>& http_handlers();
const HashTab<Handler>& json_handlers();

// The key of a name: the hash of its first 507 characters with A-Z lowered (null counts as "").
u32 key_of(const char* name);

} // namespace RemoteRequest
