// Member names as the program shows them, and the one member a user chose.
//
// The listers report a member's stored name as the archive holds it: bytes,
// "\" between folders. The scan records it under a name made from those
// bytes: an absolute folder before it that is the archive's own folder is
// removed, the rest is read as text (MemberNameText), re-cased, and cut to
// the catalog's name length. A member chosen in the catalog is asked for by
// that name, so the extractors compare stored names the same way
// (MemberChoiceRank); a user's mask goes through MatchesFileSpec instead.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The stored name as text (UTF-8): the bytes themselves where they are
// valid UTF-8 (also when only a last character was cut short, which is then
// left out), else each byte read in the DOS code page 437.
std::string MemberNameText(const std::string& stored);

// A path without the leading "\" or ".\" that only say "at the archive's
// root" ("/" counts as "\").
std::string RootRelative(const std::string& path);

// The name length of the catalog: a chosen name that long may be the start
// of a longer stored one.
inline constexpr size_t CatalogNameBytes = 255;

// Ranks of MemberChoiceRank.
inline constexpr int ChoiceNone = -1;
inline constexpr int ChoiceExact = INT_MAX;
inline constexpr int ChoiceCut = INT_MAX - 1;
inline constexpr int ChoiceBelow = INT_MAX - 2;

// How well a stored name names the chosen member, whose path ("docs\a.txt",
// "\a.txt" or "a.txt" for the root; "\" or "/") is the one the catalog
// shows. Taken literally: '*' and '?' are characters like any other, on
// both sides; case does not count, in any script.
// - ChoiceExact: the stored path, read as text or as its very bytes.
// - ChoiceCut: the stored path begins with the chosen one, which fills the
//   catalog's name length.
// - 0 and above: the stored path is the chosen one behind an absolute
//   folder ("\..." or "X:\...") that the scan removed as the archive's own
//   folder; the rank counts how many of that folder's last names are those
//   of archiveFolder (the archive's folder now, "/" or "\"), so that of two
//   such members the one stored under the archive's own folder wins.
// - ChoiceBelow: the chosen path ends in "\" or "/" and names a folder
//   that holds the stored path (a folder the user chose, with all it holds).
// - ChoiceNone: another member.
int MemberChoiceRank(const std::string& stored, const std::string& chosen,
                     const std::string& archiveFolder);

// True when chosen names a folder (it ends in "\" or "/") and stored, the
// path of a folder entry (with or without its closing separator), is that
// folder, compared as MemberChoiceRank compares: an empty folder is in the
// archive though no member lies below it.
bool IsChosenFolder(const std::string& stored, const std::string& chosen);

// The chosen paths of one extraction, looked up by the name they give, so
// that each member of the archive is ranked against the few paths that may
// name it rather than against every one: thousands of members chosen from
// one archive cost one look-up each, not one comparison per pair.
class TMemberChoices {
public:
    TMemberChoices() = default;
    explicit TMemberChoices(const std::vector<std::string>& chosen);
    // Calls visit(index, rank) for each chosen path (its index) whose rank
    // for stored is not ChoiceNone, the rank as MemberChoiceRank gives it.
    template <class Visit>
    void Rank(const std::string& stored, const std::string& archiveFolder, Visit visit) const {
        for (const size_t i : Candidates(stored)) {
            const int rank = MemberChoiceRank(stored, m_chosen[i], archiveFolder);
            if (rank != ChoiceNone) visit(i, rank);
        }
    }

private:
    // The paths that may name stored, each once, in the order chosen.
    std::vector<size_t> Candidates(const std::string& stored) const;

    std::vector<std::string> m_chosen;
    // By the path read as text without case, and by its bytes without case.
    std::unordered_map<std::u32string, std::vector<size_t>> m_byText;
    std::unordered_map<std::string, std::vector<size_t>> m_byBytes;
    // Folders, and paths the catalog may have cut: tried for every member.
    std::vector<size_t> m_always;
};
