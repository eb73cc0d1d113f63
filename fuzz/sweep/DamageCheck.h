// What one archive gives through the program's own lister and extractor,
// and the rule that tells whether a damaged copy of a sound archive loses
// members without a word. The damage sweep and the archive tests judge
// their copies by this one rule.
//
// The listing runs as arclist runs it and the extraction as arcextract -k
// does (every member, stored folders kept, into a folder of the caller's).
// Said: for a listing, an error or a notice of damage (any notice but the
// next-volume one: what makes a scan name the archive); for an extraction,
// an outcome that makes arcextract exit 1 (an error, a member left out, a
// notice that a member did not come out whole). The extraction asks no
// question about files that exist, as arcextract asks none: a member
// written over one of the same name that this run wrote first is lost.
#pragma once

#include "archive/ArcTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The part of an outcome that the sweep carries from a child process to
// the parent: plain values of fixed size.
struct TOutcomeCounts {
    TArcType Kind = TArcType::NA; // as detection reports it
    bool Rar5 = false;            // a RAR archive in the RAR 5 format
    bool Extractable = false;     // the program extracts this kind
    // The listing: members reported, a digest of their names in order, and
    // the first error or notice of damage (0: none, the listing was silent).
    int Listed = 0;
    uint64_t ListedDigest = 0;
    int ListingCode = 0;
    bool ListingRaised = false;
    // The extraction (when asked for and the kind is extractable): files
    // and links below the output folder, a digest of their paths in order,
    // and the code that fails the run (0: none, the run succeeded).
    bool Extracted = false;
    int Written = 0;
    uint64_t WrittenDigest = 0;
    int ExtractionCode = 0;

    bool ListingSaid() const { return ListingRaised || ListingCode != 0; }
    bool ExtractionSaid() const { return ExtractionCode != 0; }
};

struct TArchiveOutcome : TOutcomeCounts {
    std::vector<std::string> ListedNames;  // stored paths, "/" between folders
    std::vector<std::string> WrittenPaths; // below the output folder, sorted
};

// Lists archive, and when extract is set and the kind has an extractor,
// extracts all of it below outDir (made when missing; best empty).
TArchiveOutcome RunArchive(const std::string& archive, const std::string& outDir, bool extract);

// How a damaged copy fares against its sound archive.
struct TSilentLoss {
    bool Listing = false;    // fewer members listed, nothing said
    bool Extraction = false; // fewer files written, nothing said
    explicit operator bool() const { return Listing || Extraction; }
};
TSilentLoss SilentLoss(const TOutcomeCounts& sound, const TOutcomeCounts& damaged);

// As many members listed (or files written) as the sound archive gives, but
// under other names, with nothing said: a damaged name passed off as sound.
// Not a loss; the sweep counts it apart.
TSilentLoss SilentRenaming(const TOutcomeCounts& sound, const TOutcomeCounts& damaged);

// A copy that gives what the sound archive gives: the same members listed
// and written, under the same names, with the same outcome (a sound archive
// with padding after its end is such a copy).
bool GivesAsSound(const TOutcomeCounts& sound, const TOutcomeCounts& copy);

// The sweep's name of an archive kind: the Exe and 250 variants with their
// family, RAR 2 to 4 and RAR 5 apart ("ZIP", "LHA", "RAR 4", "RAR 5", ...).
std::string KindLabel(const TOutcomeCounts& outcome);
