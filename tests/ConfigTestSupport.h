// Configuration trees from text, and package files on a fake clock, for the tests of whatever reads
// configuration nodes and files (the test program links the data-tree library).
#pragma once

#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace test {

// The tree of a text configuration; the test fails when it does not parse.
inline std::unique_ptr<DataTree> parse(const std::string& text) {
    auto tree = std::make_unique<DataTree>();
    DataParser parser;
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_TRUE(parser.parse(&stream, tree.get())) << text;
    return tree;
}

// The files of the package slot while it lives, with write times set by the test (the clock of the bound
// files' re-load); counts the opens.
class FakePackage : public DataFileSource {
public:
    struct File {
        std::string content;
        i64 time;
    };
    std::map<std::string, File> files;
    i64 now = 1000; // the time of a missing file
    int opens = 0;

    FakePackage() { DataFileSource::set_instance(ArchiveSlot, this); }
    ~FakePackage() override { DataFileSource::set_instance(ArchiveSlot, nullptr); }

    void put(const std::string& name, const std::string& content, i64 time) { files[name] = File{content, time}; }
    bool exists(const char* path) override { return files.count(path) != 0; }
    InStream* open(const char* path) override {
        auto it = files.find(path);
        if (it == files.end())
            return nullptr;
        ++opens;
        return new InMemStream(it->second.content.data(), u32(it->second.content.size()));
    }
    void close(InStream* stream) override { delete stream; }
    Date file_time(const char* path) override {
        auto it = files.find(path);
        const i64 t = it == files.end() ? now : it->second.time;
        return Date(u32(u64(t)), u32(u64(t) >> 32));
    }
};

} // namespace test
