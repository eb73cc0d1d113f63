/*
 * Tests TReadAheadStream, a buffered file reader: open failures, the buffer size cap, named pipes,
 * seeks served from the buffer, short reads at end of file, and CopyTo into a TWriteStream.
 * TVectorSink collects what CopyTo writes. Pattern fills n bytes with i*7+3, so a byte read from
 * the wrong offset shows up as a mismatch.
 */
#include "core/ReadAhead.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TVectorSink : TWriteStream {
    std::vector<uint8_t> Bytes;
    void WriteBuffer(const void* data, size_t count) override {
        auto* p = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + count);
    }
};

QByteArray Pattern(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}

} // namespace

TEST(ReadAhead, OpenErrorsAndBufferCap) {
    TTestDir dir;
    try {
        // A missing file makes the constructor throw EReadBufferError with the text "File open
        // error".
        TReadAheadStream s(dir.StdFile("missing.ctf"), 0, 16384);
        FAIL() << "expected EReadBufferError";
    } catch (const EReadBufferError& e) {
        EXPECT_STREQ(e.what(), "File open error");
    }
    dir.Write("f", Pattern(10));
    TReadAheadStream s(dir.StdFile("f"), 0, 1'000'000);
    // A request for 1,000,000 bytes is capped to a 262143-byte buffer.
    EXPECT_EQ(s.BufferSize, 262143);
    EXPECT_EQ(s.Size(), 10);
}

// A catalog name may lead to a named pipe: opening it must not wait for a
// writer that never comes, and it reads as no catalog.
TEST(ReadAhead, NamedPipeNeitherWaitsNorReads) {
    TTestDir dir;
    const std::string fifo = dir.StdFile("pipe.ctf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The open runs on another thread, so an open that blocks cannot hang the test. The main
    // thread gives it 5 seconds.
    auto read = std::async(std::launch::async, [&] {
        TReadAheadStream s(fifo, 0, 16384);
        char b[13];
        return s.Read(b, 13);
    });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Release the waiting open: a writer comes and goes.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (w >= 0) ::close(w);
        read.wait();
        FAIL() << "opening a named pipe waited for a writer";
    }
    // The pipe reads as 0 bytes.
    EXPECT_EQ(read.get(), 0);
}

TEST(ReadAhead, SeekInsideBufferNeedsNoFileAccess) {
    TTestDir dir;
    const QByteArray data = Pattern(1000);
    dir.Write("f", data);
    TReadAheadStream s(dir.StdFile("f"), 0, 100);
    uint8_t b[4];
    ASSERT_EQ(s.Read(b, 4), 4);
    EXPECT_EQ(s.FileReads(), 1);
    // The first read filled bytes 0..99, so offset 50 is served from the buffer, and the file-read
    // count stays at 1.
    s.Seek(50);
    ASSERT_EQ(s.Read(b, 1), 1);
    EXPECT_EQ(b[0], uint8_t(data[50]));
    EXPECT_EQ(s.FileReads(), 1);
    EXPECT_EQ(s.Position(), 51);
    // One past the buffer empties it: the next read goes to the file.
    s.Seek(s.BufferStart + s.BufferCount);
    EXPECT_EQ(s.BufferCount, 0);
    ASSERT_EQ(s.Read(b, 1), 1);
    EXPECT_EQ(b[0], uint8_t(data[100]));
    EXPECT_EQ(s.FileReads(), 2);
    // A read across buffer fills delivers every byte in order.
    std::vector<uint8_t> all(990);
    s.Seek(5);
    // 990 bytes read from offset 5 through a 100-byte buffer take many fills and must come out
    // contiguous.
    ASSERT_EQ(s.Read(all.data(), 990), 990);
    EXPECT_EQ(0, memcmp(all.data(), data.constData() + 5, 990));
}

TEST(ReadAhead, ShortReadsAtEndOfFile) {
    TTestDir dir;
    dir.Write("f", Pattern(20));
    TReadAheadStream s(dir.StdFile("f"), 0, 8);
    s.Seek(16);
    uint8_t b[10];
    EXPECT_FALSE(s.Eof());
    // 20-byte file, position 16: only 4 bytes remain, and then Eof turns true.
    EXPECT_EQ(s.Read(b, 10), 4);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Read(b, 10), 0);
    // A seek beyond the end reads nothing.
    s.Seek(100);
    EXPECT_EQ(s.Read(b, 1), 0);
}

TEST(ReadAhead, CopyTo) {
    TTestDir dir;
    const QByteArray data = Pattern(300);
    dir.Write("f", data);
    TReadAheadStream s(dir.StdFile("f"), 0, 64);
    TVectorSink sink;
    s.Seek(10);
    // 200 bytes from offset 10 pass through a 64-byte buffer into the sink.
    EXPECT_TRUE(s.CopyTo(sink, 200));
    ASSERT_EQ(sink.Bytes.size(), 200u);
    EXPECT_EQ(0, memcmp(sink.Bytes.data(), data.constData() + 10, 200));
    TVectorSink rest;
    // Only 300 - 210 = 90 bytes remain. They are still copied, but CopyTo returns false.
    EXPECT_FALSE(s.CopyTo(rest, 500)); // more than remains
    EXPECT_EQ(rest.Bytes.size(), 90u);
}
