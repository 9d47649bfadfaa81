// Every file system opened and closed from two threads at once: the disk, the archive bound to a package
// (stored and unpacked entries) and the archive passing its requests on to the disk. Each stream must read
// its own file's bytes, every close must find its stream, and nothing may stay open. The threading tests
// run again under ThreadSanitizer.
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_FileSystemHDD.h"
#include "Core/io/io_Stream.h"
#include "tools/tarc_writer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs_threads {

using Bytes = std::vector<u8>;

// The bytes of file number n: its own length and pattern, so that a stream handed to the wrong opener shows.
Bytes contents(u32 n) {
    Bytes b(2000 + n * 700);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = u8((i * (n + 3)) ^ (i >> 7) ^ n);
    return b;
}

std::string name_of(u32 n) {
    return "f" + std::to_string(n) + ".bin";
}

constexpr u32 FileCount = 6;
constexpr int Rounds = 400;

class FileSystemThreads : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "fsthreads_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        for (u32 n = 0; n < FileCount; ++n) {
            const Bytes b = contents(n);
            std::ofstream(root + "/" + name_of(n), std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        }
        previous_disk = FileSystem::set_slot(0, &disk);
    }
    void TearDown() override {
        EXPECT_EQ(FileSystem::set_slot(0, previous_disk), &disk);
        std::system(("rm -rf " + root).c_str());
    }

    // Two threads, each opening its own files (one of them keeping several open at once, so that closes fall
    // in the middle of the list), reading them whole and closing them; the mismatches seen.
    static int hammer(FileSystem& fs, const std::string& prefix) {
        std::atomic<int> bad{0};
        auto work = [&](u32 first, u32 held) {
            std::vector<InStream*> open;
            for (int round = 0; round < Rounds; ++round) {
                const u32 n = first + u32(round) % 3;
                InStream* in = fs.open_input((prefix + name_of(n)).c_str());
                if (!in) {
                    ++bad;
                    continue;
                }
                Bytes got(in->size());
                in->read(u32(got.size()), got.data());
                bad += got == contents(n) ? 0 : 1;
                open.push_back(in);
                if (open.size() > held) {
                    fs.close(open[open.size() / 2]);
                    open.erase(open.begin() + std::ptrdiff_t(open.size() / 2));
                }
            }
            for (InStream* in : open)
                fs.close(in);
        };
        std::thread other(work, 3u, 3u);
        work(0u, 1u);
        other.join();
        return bad.load();
    }

    bool close_refused() {
        for (const std::string& line : log.lines())
            if (line.find("not open") != std::string::npos)
                return true;
        return false;
    }

    test::LogSession log;
    std::string root;
    FileSystemHDD disk;
    FileSystem* previous_disk = nullptr;
};

TEST_F(FileSystemThreads, DiskOpensAndClosesFromTwoThreads) {
    EXPECT_EQ(hammer(disk, root + "/"), 0);
    EXPECT_EQ(disk.open_count(), 0u);
    EXPECT_FALSE(close_refused());
}

TEST_F(FileSystemThreads, ArchiveOpensAndClosesFromTwoThreads) {
    // Stored and unpacked entries alternate, so that both the blob and the decompression region are shared.
    std::vector<tarc::Record> records;
    for (u32 n = 0; n < FileCount; ++n) {
        tarc::Record r;
        std::string error;
        ASSERT_TRUE(tarc::pack(name_of(n), contents(n), n % 2 ? tarc::MethodLZ4 : tarc::MethodStored, r, error))
            << error;
        records.push_back(r);
    }
    Bytes archive;
    std::string error;
    ASSERT_TRUE(tarc::assemble(records, archive, error)) << error;
    std::ofstream(root + "/data.arc", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    {
        ArchiveFS fs;
        fs.bind((root + "/data.arc").c_str(), "", 1 << 20);
        ASSERT_TRUE(fs.is_bound());
        // The look-up index is built by whichever thread looks up first.
        EXPECT_EQ(hammer(fs, ""), 0);
        EXPECT_EQ(disk.open_count(), 1u) << "only the archive itself stays open";
    }
    EXPECT_EQ(disk.open_count(), 0u);
    EXPECT_FALSE(close_refused());
}

TEST_F(FileSystemThreads, ArchivePassingOnToTheDiskOpensAndClosesFromTwoThreads) {
    ArchiveFS fs;
    fs.bind("", root.c_str(), 1 << 20);
    ASSERT_FALSE(fs.is_bound());
    EXPECT_EQ(hammer(fs, ""), 0);
    EXPECT_EQ(disk.open_count(), 0u);
    EXPECT_FALSE(close_refused());
}

} // namespace fs_threads
