// Search criteria and the three record tests. The search window fills a
// TCriteriaInput from its controls on the GUI thread, CheckCriteriaValues
// refuses values that are not numbers or dates, and PrepareCriteria turns
// the input into a TSearchCriteria: a plain value the search thread reads
// and nothing else. The tests read only that value and the records.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTreeNode;
struct TFileRecord;
struct TCatalogRecord;

// Name modes of the name page.
enum TNameMode : uint8_t { nmPart = 0, nmMask = 1, nmExact = 2, nmExtension = 3, nmFileType = 4 };
// Size modes (0: none chosen).
enum TSizeMode : uint8_t {
    smNone = 0,
    smEqual = 1,
    smSmaller = 2,
    smLarger = 3,
    smBetween = 4,
    smNotBetween = 5
};
// Date and time modes.
enum TDateMode : uint8_t { dmOn = 0, dmBefore = 1, dmAfter = 2, dmBetween = 3, dmNotBetween = 4 };
// Three-state attribute boxes.
enum TAttrState : uint8_t { asClear = 0, asSet = 1, asEither = 2 };

// What the window's controls hold, as the user left them.
struct TCriteriaInput {
    bool SearchFiles = true, SearchFolders = true, SearchDisks = true;
    uint8_t SearchType = 0; // 0 all conditions, 1 at least one
    int MaxFound = 0;       // 0: no limit

    bool ByName = false;
    uint8_t NameMode = nmPart;
    QString NameText;
    QString FileTypeExtensions; // mode 4: ".ext" + 0x01 for each extension of the type
    bool NameCaseSensitive = false;
    uint8_t AttrArchive = asEither, AttrHidden = asEither, AttrSystem = asEither,
            AttrReadOnly = asEither;

    bool ByDescription = false;
    uint8_t DescMode = 2; // 1 any description, 2 text, 3 none
    QString DescText;
    bool DescCaseSensitive = false;

    bool ByCategory = false;
    QStringList CheckedCategories, CheckedFlags;

    bool BySize = false;
    uint8_t SizeMode = smNone;
    // Value texts and unit indexes (0 Bytes, 1 KB, 2 MB, 3 GB, 4 TB).
    QString SizeValue1 = QStringLiteral("0"), SizeValue2 = QStringLiteral("0"),
            SizeTolerance = QStringLiteral("0");
    int SizeUnit1 = 0, SizeUnit2 = 0, SizeToleranceUnit = 0;
    bool SizeAllowTolerance = false;

    bool ByDate = false;
    uint8_t DateKind = 0; // 1 created, 2 modified, 3 accessed
    uint8_t DateMode = dmOn;
    QDate Date1, Date2;
    bool DateAllowTolerance = false;
    int DateTolerance = 0; // days
    uint8_t TimeKind = 0;  // 1 created, 2 modified
    uint8_t TimeMode = dmOn;
    QTime Time1, Time2;
    bool TimeAllowTolerance = false;
    int TimeTolerance = 0; // minutes

    // Files inside archives (folders with the archive flag) are not searched.
    bool SkipArchiveContents = false;
};

struct TSearchCriteria {
    bool SearchFiles = true, SearchFolders = true, SearchDisks = true;
    uint8_t SearchType = 0;
    int MaxFound = 0;

    bool ByName = false;
    uint8_t NameMode = nmPart;
    std::string NameText; // UTF-8, upper-cased unless NameCaseSensitive
    bool NameCaseSensitive = false;
    uint8_t AttrArchive = asEither, AttrHidden = asEither, AttrSystem = asEither,
            AttrReadOnly = asEither;
    bool AttrActive = false;

    bool ByDescription = false;
    uint8_t DescMode = 2;
    std::string DescText;
    bool DescCaseSensitive = false;

    bool ByCategory = false;
    std::vector<std::string> CategoryNames, FlagNames;

    bool SizeActive = false;
    uint8_t SizeMode = smNone;
    int64_t SizeLow = 0, SizeHigh = 0; // bytes, both inclusive

    bool ByDate = false;
    uint8_t DateKind = 0, DateMode = dmOn;
    uint32_t DateLow = 0, DateHigh = 0; // packed DOS date-times
    uint8_t TimeKind = 0, TimeMode = dmOn;
    double TimeLow = 0, TimeHigh = 0; // fractions of a day

    bool DescriptionOnly = false;
    bool SkipArchiveContents = false;
    // At least one criterion is active: a search runs only then.
    bool Active = false;
};

// Bytes of a value text in a unit (0 Bytes .. 4 TB). A value with a
// fraction in a unit above Bytes is taken one unit lower (x 1024); value and
// unit are updated so the window shows what was used. -1 when the text is
// not a non-negative number or the result does not fit 63 bits.
int64_t GetSizeValue(QString& value, int& unit);

// Empty when every value the input's active groups use can be read; else a
// message that says which value is wrong.
QString CheckCriteriaValues(const TCriteriaInput& input);

// The criteria of input; may move a size unit one step (see GetSizeValue).
// Call CheckCriteriaValues first.
TSearchCriteria PrepareCriteria(TCriteriaInput& input);

// Locale upper case of UTF-8 text (ASCII without allocating a QString).
std::string UpperText(std::string_view text);

// The tests. A folder's and a disk's name is its node's text.
class TRecordMatcher {
public:
    explicit TRecordMatcher(const TSearchCriteria& criteria);
    // The catalog whose records are tested (categories and flag names).
    void SetCatalog(const TCatalogRecord* catalog) { m_catalog = catalog; }

    bool MatchFile(const TFileRecord* file);
    bool MatchFolder(const TTreeNode* node);
    bool MatchDisk(const TTreeNode* node);
    // The name condition alone (no attribute conditions); true when no name
    // is asked for. The duplicate search filters its candidates by it.
    bool MatchName(std::string_view name) const {
        return !m_c.ByName || m_c.NameText.empty() || NameMatches(name);
    }

private:
    void Outcome(bool passed) { ++(passed ? m_passed : m_failed); }
    bool NameMatches(std::string_view name) const;
    bool DescriptionMatches(const char* description) const;
    bool CategoryMatches(uint8_t categoryFlags) const;
    bool SizeMatches(int64_t size, int64_t scale) const;
    bool DateMatches(uint32_t value) const;
    bool TimeMatches(uint32_t value) const;
    void TestDates(uint32_t created, uint32_t modified, uint32_t accessed, bool inArchive);

    bool MaskMayMatch(std::string_view name) const;

    const TSearchCriteria& m_c;
    const TCatalogRecord* m_catalog = nullptr;
    // An ASCII mask cut at its "*": the parts (literals and "?") stand in
    // every name it matches in order, the first at the name's start and the
    // last at its end unless the mask begins or ends with "*". They are
    // looked for before the full match.
    bool m_asciiMask = false;
    std::vector<std::string> m_maskParts;
    bool m_firstAtStart = false, m_lastAtEnd = false;
    // The mask has "*.": a name without "." is matched as if it ended in one.
    bool m_starDot = false;
    int m_passed = 0, m_failed = 0;
    std::string m_scratch;
};
