// A FileReader over files held in memory, with file times set by the test; installed while it lives.
#pragma once

#include "Core/io/io_FileReader.h"
#include "Core/io/io_Stream.h"

#include <map>
#include <string>
#include <vector>

namespace test {

class FakeFileReader : public FileReader {
public:
    struct File {
        std::string content;
        i64 write_time = 0;
        bool readable = true;
    };

    FakeFileReader() : _previous(FileReader::Instance()) { FileReader::set_instance(this); }
    ~FakeFileReader() override { FileReader::set_instance(nullptr); }

    void put(const std::string& path, const std::string& content, i64 write_time = 0) {
        _files[path] = File{content, write_time, true};
    }
    void remove(const std::string& path) { _files.erase(path); }
    File* file(const std::string& path) {
        auto it = _files.find(path);
        return it == _files.end() ? nullptr : &it->second;
    }
    // What file_time answers for a missing file: the fake's clock.
    void set_now(i64 now) { _now = now; }

    std::vector<std::string> opened;
    int open_streams = 0;

    bool exists(const char* path) override { return path && _files.count(path) != 0; }
    InStream* open(const char* path) override {
        opened.push_back(path ? path : "(null)");
        File* f = path ? file(path) : nullptr;
        if (!f || !f->readable)
            return nullptr;
        ++open_streams;
        return new InMemStream(f->content.data(), u32(f->content.size()));
    }
    void close(InStream* stream) override {
        if (stream)
            --open_streams;
        delete stream;
    }
    Date file_time(const char* path, u32) override {
        File* f = path ? file(path) : nullptr;
        const i64 t = f ? f->write_time : _now;
        return Date(u32(u64(t)), u32(u64(t) >> 32));
    }

private:
    FileReader* _previous;
    std::map<std::string, File> _files;
    i64 _now = 0;
};

} // namespace test
