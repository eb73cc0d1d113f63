// The per-format header walkers behind TZipTV. Each knows its header size,
// what precedes the first member, and how to read one header at the
// lister's CurrentPos. The table MakeListFormat maps a TArcType to one.
#pragma once

#include "archive/ZipTV.h"

class TListFormat {
public:
    explicit TListFormat(TZipTV& tv) : tv(tv) {}
    virtual ~TListFormat() = default;
    virtual int32_t HeaderSize() const = 0;
    // Prepares the walk: sets tv.CurrentPos (and tv.EndPos when the walk
    // ends before the file does), reads archive comments.
    virtual void InitRead() = 0;
    // Reads one header at tv.CurrentPos, fills the fields, reports the
    // member, moves tv.CurrentPos on (tv.EndPos to end the walk).
    virtual void ProcessHeader() = 0;
    // The walk ran out of bytes without a header ending it: a format whose
    // own headers promised more members than were reached says so.
    virtual void RanOut() {}
    // A header ended the walk (EndWalk), the end of the bytes did not.
    bool Ended = false;

protected:
    // Ends the walk.
    void EndWalk() {
        tv.CurrentPos = tv.EndPos;
        Ended = true;
    }
    // A member cut short by the end of the file: notice, then the walk ends.
    void Truncated() {
        tv.DoError(tv.ArchiveFile(), "0", ArcErr::ReadError);
        EndWalk();
    }
    // Reads a zero-terminated string of at most maxLen bytes at pos; sets
    // consumed to the bytes used including the zero (0 when no zero was
    // found within maxLen and the file).
    std::string ReadZString(int64_t pos, size_t maxLen, size_t& consumed);

    TZipTV& tv;
};

std::unique_ptr<TListFormat> MakeZipFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeArjFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeLhaFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeZooFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeArcFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeCabFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeHaFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeBhFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeTarFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeGzipFormat(TZipTV& tv);
std::unique_ptr<TListFormat> MakeRarFormat(TZipTV& tv);

// The walker for a kind; nullptr for kinds that are not archives.
std::unique_ptr<TListFormat> MakeListFormat(TArcType type, TZipTV& tv);
