#include "Core/da/RemoteRequest.h"

#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

namespace {

HashTab<RemoteRequest::Handler>& http_registry() {
    static HashTab<RemoteRequest::Handler> table(MemoryManager::tmp_allocator());
    return table;
}

HashTab<RemoteRequest::Handler>& json_registry() {
    static HashTab<RemoteRequest::Handler> table(MemoryManager::tmp_allocator());
    return table;
}

// Both exist before main runs, whatever registers first.
[[maybe_unused]] const bool g_created = (http_registry(), json_registry(), true);

void insert(HashTab<RemoteRequest::Handler>& table, const char* name, RemoteRequest::Handler handler,
            const char* kind) {
    table.insert(RemoteRequest::key_of(name), handler);
    Log::note("RemoteRequest", "registered \"%s\" %s-handler\n", name ? name : "", kind);
}

RemoteRequest::Handler find(const HashTab<RemoteRequest::Handler>& table, const char* name) {
    const auto* entry = table.find(RemoteRequest::key_of(name));
    return entry ? entry->value : nullptr;
}

} // namespace

u32 RemoteRequest::key_of(const char* name) {
    char lowered[MaxNameLength + 1];
    StringUtil::to_lower_copy(lowered, name ? name : "", sizeof(lowered));
    return StringUtil::hash(lowered);
}

void RemoteRequest::register_http_handler(const char* name, Handler handler) {
    insert(http_registry(), name, handler, "HTTP");
}

void RemoteRequest::register_json_handler(const char* name, Handler handler) {
    insert(json_registry(), name, handler, "JSON");
}

RemoteRequest::Handler RemoteRequest::find_http_handler(const char* name) {
    return find(http_registry(), name);
}

RemoteRequest::Handler RemoteRequest::find_json_handler(const char* name) {
    return find(json_registry(), name);
}

const HashTab<RemoteRequest::Handler>& RemoteRequest::http_handlers() {
    return http_registry();
}

const HashTab<RemoteRequest::Handler>& RemoteRequest::json_handlers() {
    return json_registry();
}
