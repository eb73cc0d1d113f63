/*
 * Lists an archive through TZipTV and, when asked, extracts it through the extractor for its kind,
 * keeping counts, first codes and order-sensitive digests of names. RunArchive calls List first,
 * because the kind List stores decides whether Extract runs. SilentLoss, SilentRenaming and
 * GivesAsSound compare only the fixed-size TOutcomeCounts part, so only digests stand in for the
 * name lists. KindLabel groups kinds by family tests in a fixed order.
 */
#include "DamageCheck.h"

#include "archive/ArcBase.h"
#include "archive/Extractors.h"
#include "archive/ZipTV.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// FNV-1a over each string's length and bytes, so that no two lists share
// a digest by where their strings split.
class TDigest {
public:
    // The length goes in first as 8 little-endian bytes. So {"ab","c"} and {"a","bc"} feed
    // different byte streams.
    void Add(const std::string& s) {
        const uint64_t n = s.size();
        for (int i = 0; i < 8; ++i)
            Byte(uint8_t(n >> (8 * i)));
        for (char c : s)
            Byte(uint8_t(c));
    }
    uint64_t Value() const { return m_value; }

private:
    // This is a 64-bit FNV-1a step: xor the byte, then multiply by the FNV prime. The start value
    // is the offset basis.
    void Byte(uint8_t b) { m_value = (m_value ^ b) * 0x100000001B3ull; }
    uint64_t m_value = 0xCBF29CE484222325ull;
};

// Order counts, and an empty list digests to the offset basis.
uint64_t DigestOf(const std::vector<std::string>& list) {
    TDigest d;
    for (const std::string& s : list)
        d.Add(s);
    return d.Value();
}

void List(const std::string& archive, TArchiveOutcome& out) {
    TZipTV tv;
    tv.Loaded();
    tv.OnRead = [&out](TZipTV& t, int64_t, int) {
        std::string name = t.FileName;
        // Backslashes become slashes, so names are digested with one separator.
        std::replace(name.begin(), name.end(), '\\', '/');
        out.ListedNames.push_back(std::move(name));
    };
    tv.OnError = [&out](TZipCommon& sender, const std::string&, const std::string&, int code) {
        // A volume notice tells of no damage: the scan does not name the
        // archive for it either.
        if (out.ListingCode == 0 && (sender.ErrorIsFatal || code != ArcErr::NextVolume))
            out.ListingCode = code;
    };
    tv.SetArchiveFile(archive);
    // The kind is read after SetArchiveFile and before Activate.
    out.Kind = tv.ArcType();
    if (IsRarKind(out.Kind)) {
        TArcFile f;
        // Rar5 stays false when the file cannot be opened.
        out.Rar5 = f.Open(archive) && IsRar5Archive(f, tv.StartOffset);
    }
    try {
        tv.Activate();
    } catch (const E_RAISE& e) {
        // A raised error is always said through ListingRaised. Its code fills ListingCode only if
        // no callback set one.
        out.ListingRaised = true;
        if (out.ListingCode == 0) out.ListingCode = e.Code();
    }
}

void Extract(const std::string& archive, const std::string& outDir, TArchiveOutcome& out) {
    namespace fs = std::filesystem;
    // The extractor comes from a fresh DetectArchive of the file, not from out.Kind.
    std::unique_ptr<TUnBase> x = NewExtractor(DetectArchive(archive).Type);
    if (!x) {
        // arcextract refuses the kind: a failed run.
        out.ExtractionCode = ArcErr::InvalidArchive;
        return;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    x->SetArchiveFile(archive);
    x->SetFileSpec("*.*");
    x->SetExtractDir(outDir);
    x->UseStoredDirs = true;
    auto fail = [&out](int code) {
        if (out.ExtractionCode == 0) out.ExtractionCode = code;
    };
    x->OnError = [&fail](TZipCommon& sender, const std::string&, const std::string&, int code) {
        // Keeps the first code that fails the run. Other notices leave ExtractionCode at 0.
        if (sender.ErrorIsFatal || sender.ErrorSkipsMember || ArcErr::IsFailureCode(code))
            fail(code);
    };
    try {
        x->Extract();
    } catch (const E_RAISE& e) {
        fail(e.Code());
    }
    // This is set even after a failure, so a failed run's written files still compare.
    out.Extracted = true;
    for (auto it = fs::recursive_directory_iterator(outDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Records every entry that is not a directory, and every symlink, as a path relative to
        // outDir.
        if (!it->is_directory(ec) || it->is_symlink(ec))
            out.WrittenPaths.push_back(fs::relative(it->path(), outDir, ec).string());
    }
    // Sorting makes the digest independent of directory iteration order.
    std::sort(out.WrittenPaths.begin(), out.WrittenPaths.end());
}

} // namespace

TArchiveOutcome RunArchive(const std::string& archive, const std::string& outDir, bool extract) {
    TArchiveOutcome out;
    List(archive, out);
    out.Listed = int(out.ListedNames.size());
    out.ListedDigest = DigestOf(out.ListedNames);
    out.Extractable = NewExtractor(out.Kind) != nullptr;
    if (extract && out.Extractable) {
        Extract(archive, outDir, out);
        out.Written = int(out.WrittenPaths.size());
        out.WrittenDigest = DigestOf(out.WrittenPaths);
    }
    return out;
}

TSilentLoss SilentLoss(const TOutcomeCounts& sound, const TOutcomeCounts& damaged) {
    TSilentLoss loss;
    // Only fewer members with nothing said counts. More members is never a loss.
    loss.Listing = damaged.Listed < sound.Listed && !damaged.ListingSaid();
    // Compared only when both runs extracted. For example, sound 5 written and damaged 3 with code
    // 0 is a loss.
    loss.Extraction = sound.Extracted && damaged.Extracted && damaged.Written < sound.Written &&
                      !damaged.ExtractionSaid();
    return loss;
}

TSilentLoss SilentRenaming(const TOutcomeCounts& sound, const TOutcomeCounts& damaged) {
    TSilentLoss renamed;
    renamed.Listing = damaged.Listed == sound.Listed &&
                      damaged.ListedDigest != sound.ListedDigest && !damaged.ListingSaid();
    renamed.Extraction = sound.Extracted && damaged.Extracted && damaged.Written == sound.Written &&
                         damaged.WrittenDigest != sound.WrittenDigest && !damaged.ExtractionSaid();
    return renamed;
}

bool GivesAsSound(const TOutcomeCounts& sound, const TOutcomeCounts& copy) {
    // Rar5 and Extractable are not compared.
    if (copy.Kind != sound.Kind || copy.Listed != sound.Listed ||
        copy.ListedDigest != sound.ListedDigest || copy.ListingCode != sound.ListingCode ||
        copy.ListingRaised != sound.ListingRaised || copy.Extracted != sound.Extracted)
        return false;
    // When the sound copy did not extract, the copy's extraction fields are ignored.
    return !sound.Extracted ||
           (copy.Written == sound.Written && copy.WrittenDigest == sound.WrittenDigest &&
            copy.ExtractionCode == sound.ExtractionCode);
}

std::string KindLabel(const TOutcomeCounts& outcome) {
    const TArcType t = outcome.Kind;
    // The first matching family wins. GZip gets its own label, and other kinds use ArcTypeName.
    if (IsZipKind(t)) return "ZIP";
    if (IsArjKind(t)) return "ARJ";
    if (IsArcKind(t)) return "ARC";
    if (IsPakKind(t)) return "PAK";
    if (IsLhaKind(t)) return "LHA";
    if (IsBhKind(t)) return "BH";
    if (IsRarKind(t)) return outcome.Rar5 ? "RAR 5" : "RAR 4";
    return t == TArcType::GZip ? "GZIP" : ArcTypeName(t);
}
