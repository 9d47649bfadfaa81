#include "Core/diag/LogUpload.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>

namespace {

const char Boundary[] = "----WebKitFormBoundary9Aza2DNBjEXo0lFK";
const char UserAgent[] = "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/42.0.2311.135 Safari/537.36";
const char Accept[] = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";

std::atomic<u32> s_timeout_ms{LogUpload::DefaultTimeoutMs};

// A host name or address with an optional port: nothing that could move the request elsewhere.
bool valid_host(const char* host) {
    if (!host || !host[0] || std::strlen(host) > 253)
        return false;
    for (const char* c = host; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '.' && *c != '-' && *c != ':')
            return false;
    return true;
}

bool valid_project(const char* project) {
    if (!project || !project[0] || std::strlen(project) > 122 || std::strcmp(project, "..") == 0 ||
        std::strcmp(project, ".") == 0)
        return false;
    for (const char* c = project; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '.' && *c != '-' && *c != '_')
            return false;
    return true;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

bool is_empty_file(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    const bool empty = std::fgetc(file) == EOF;
    std::fclose(file);
    return empty;
}

bool read_all(InStream* in, Array<char>& text) {
    const u32 size = in->size();
    if (size == 0)
        return true;
    if (!text.resize(size + 1))
        return false;
    const u32 got = in->read(size, text.data());
    text.data()[got] = 0;
    return text.resize(got + 1);
}

// Sends the form; true on a 2xx answer.
bool post(const char* host, const char* project, int build, const char* description, const char* file_name,
          const char* content, u32 content_size) {
    static const bool global = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = global ? curl_easy_init() : nullptr;
    if (!curl) {
        Log::error("wininet", "internet connect failed\n");
        return false;
    }
    // The form's file name goes into a quoted header: quotes and line breaks become '_'.
    char safe_name[251];
    const char* slash = std::strrchr(file_name, '/');
    std::snprintf(safe_name, sizeof(safe_name), "%s", slash ? slash + 1 : file_name);
    for (char* c = safe_name; *c; ++c)
        if (*c == '"' || *c == '\r' || *c == '\n')
            *c = '_';

    // A description too long for the first piece is cut so that the piece keeps its headers.
    char head[4 * 1024];
    char cut[4 * 1024];
    const int frame = std::snprintf(nullptr, 0,
                                    "--%s\r\nContent-Disposition: form-data; name=\"build\"\r\n\r\n%d\r\n--%s\r\n"
                                    "Content-Disposition: form-data; name=\"description\"\r\n\r\n%s\r\n--%s\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                                    "Content-Type: application/octet-stream\r\n\r\n",
                                    Boundary, build, Boundary, "", Boundary, safe_name);
    const int room = int(sizeof(head)) - 1 - frame;
    std::snprintf(cut, size_t(room > 0 ? room + 1 : 1), "%s", description ? description : "");
    description = cut;
    int count = std::snprintf(head, sizeof(head),
                              "--%s\r\nContent-Disposition: form-data; name=\"build\"\r\n\r\n%d\r\n--%s\r\n"
                              "Content-Disposition: form-data; name=\"description\"\r\n\r\n%s\r\n--%s\r\n"
                              "Content-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n",
                              Boundary, build, Boundary, description ? description : "", Boundary, safe_name);
    if (!ASSERT(count < 4 * 1024) || count < 0)
        count = int(sizeof(head)) - 1;
    char tail[1024];
    int count2 = std::snprintf(tail, sizeof(tail),
                               "--%s\r\nContent-Disposition: form-data; name=\"submit\"\r\n\r\nSubmit", Boundary);
    if (!ASSERT(count2 < 1024) || count2 < 0)
        count2 = int(sizeof(tail)) - 1;
    char end[64];
    const int count3 = std::snprintf(end, sizeof(end), "\r\n--%s--\r\n", Boundary);

    const u64 total = u64(count) + content_size + 2 + u64(count2) + u64(count3);
    char* body = total < 0xFFFFFFFFu ? static_cast<char*>(MemoryManager::alloc(u32(total))) : nullptr;
    bool ok = false;
    if (!body) {
        Log::error("wininet", "no memory for a request of %llu bytes\n", static_cast<unsigned long long>(total));
    } else {
        char* at = body;
        std::memcpy(at, head, size_t(count));
        at += count;
        if (content_size)
            std::memcpy(at, content, content_size);
        at += content_size;
        std::memcpy(at, "\r\n", 2);
        at += 2;
        std::memcpy(at, tail, size_t(count2));
        at += count2;
        std::memcpy(at, end, size_t(count3));

        char url[512], content_type[128];
        std::snprintf(url, sizeof(url), "http://%s/%s/submit_error.php", host, project);
        std::snprintf(content_type, sizeof(content_type), "Content-Type: multipart/form-data; boundary=%s", Boundary);
        curl_slist* headers = curl_slist_append(nullptr, content_type);
        headers = curl_slist_append(headers, Accept);
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, url);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(total));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(s_timeout_ms.load()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(s_timeout_ms.load()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
            (result == CURLE_OPERATION_TIMEDOUT && status == 0)) {
            Log::error("wininet", "connecting to the report server \"%s\" failed: %s\n", host,
                       curl_easy_strerror(result));
        } else if (result != CURLE_OK) {
            Log::error("wininet", "failed to send log (HttpSendRequestA)\n");
            Log::error("wininet", "%s\n", curl_easy_strerror(result));
        } else if (status < 200 || status > 299) {
            Log::error("wininet", "failed to send log (HttpSendRequestA)\n");
            Log::error("wininet", "the server answered with status %ld\n", status);
        } else {
            Log::write("log sent [OK]\n");
            ok = true;
        }
        curl_slist_free_all(headers);
        MemoryManager::free(body);
    }
    curl_easy_cleanup(curl);
    return ok;
}

} // namespace

namespace LogUpload {

void set_timeout(u32 milliseconds) {
    s_timeout_ms.store(milliseconds ? milliseconds : 1);
}

bool send_logs(const char* host, const char* project, int build, const char* description) {
    Log::write("sending log...\n");
    if (!host || !host[0]) {
        Log::error("wininet", "no report server is configured: nothing sent\n");
        return false;
    }
    if (!valid_host(host) || !valid_project(project)) {
        Log::error("wininet", "refusing report server \"%s\" with project \"%s\"\n", host, project ? project : "");
        return false;
    }
    FileSystem* fs = FileSystem::Instance(0);
    Array<FileSystem::Name> files;
    if (!fs || !fs->list_files("*.log", &files))
        files.clear();
    Log::write("log-files found : %u\n", files.count());
    if (files.count() == 0)
        return false;
    const char* name = files[0].data();
    char temporary[256];
    if (std::snprintf(temporary, sizeof(temporary), "%s.tmp", name) >= int(sizeof(temporary)) ||
        !fs->copy_file(name, temporary))
        return false;
    Array<char> text(MemoryManager::string_allocator());
    bool read = false;
    if (InStream* in = fs->open_input(temporary)) {
        read = read_all(in, text);
        fs->close(in);
    } else if (is_empty_file(temporary)) {
        // The disk file system opens no empty file; an empty log is sent as an empty file part.
        read = true;
    } else {
        return false;
    }
    const bool ok = read && post(host, project, build, description, name, text.count() ? text.data() : "",
                                 text.count() ? text.count() - 1 : 0);
    fs->delete_files(temporary);
    return ok;
}

} // namespace LogUpload
