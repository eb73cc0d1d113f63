// Whole reports of a generated catalog, byte for byte: the text export in
// its three layouts and the text of the printed PDF, against files kept in
// tests/results/data/generated. The catalog mixes disks, folders, archives
// and files with ties, case variants, names without extension, commas and
// TABs in texts, multi-line and long descriptions, so that a change in how
// the rows reach the file or the page shows as a difference.
// Set CARTOVANE_WRITE_GOLDEN=1 to rewrite the files.
#include "results/TextExport.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"
#include "platform/Seams.h"
#include "support/TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

const QString GoldenDir = QStringLiteral(CARTOVANE_SOURCE_DIR "/tests/results/data/generated/");

class TFixedClock final : public TClock {
public:
    TFixedClock() { SetClock(this); }
    ~TFixedClock() override { SetClock(nullptr); }
    QDateTime Now() const override { return QDateTime(QDate(2026, 12, 12), QTime(17, 5, 9)); }
};

// A catalog of three disks, each with folders (some of them archives) full
// of files, and the list a search over all of it would show.
struct TGeneratedCatalog {
    TTreeNodes tree;
    TCatalogRecord* catalog = NewCatalogRecord();
    std::vector<TDiskRecord*> disks;
    std::vector<TFolderRecord*> folders;
    std::vector<TFileRecord*> files;
    std::vector<TItemHeader*> list;

    explicit TGeneratedCatalog(int fileCount) {
        std::mt19937 random(2026);
        auto pick = [&](size_t n) { return size_t(random() % n); };
        catalog->KindFlags = ikCatalog;
        TTreeNode* catalogNode = tree.AddChild(nullptr, "Generated", catalog);
        catalog->Node = catalogNode;
        static const char* const diskNames[] = {"Backup 2019", "CD, Music", "Photos"};
        std::vector<TTreeNode*> folderNodes;
        for (int d = 0; d < 3; ++d) {
            TDiskRecord* disk = NewDiskRecord();
            disk->KindFlags = ikDisk;
            disk->MediaType = uint8_t(d == 1 ? mtCDROM : mtHardDisk);
            disk->BytesPerSector = 512;
            disk->SectorsPerCluster = 8;
            disk->TotalClusters = 256 << (4 * d);
            disk->FreeClusters = 100 << (3 * d);
            disk->LastUpdated = 45000.0 + d * 10.25;
            disk->VolumeLabel.Assign(std::string("VOL") + char('A' + d));
            if (d == 2) SetRecordText(disk->Description, "Holiday pictures,\r\nsorted by year");
            disk->Node = tree.AddChild(catalogNode, diskNames[d], disk);
            disks.push_back(disk);
            list.push_back(disk);
            for (int f = 0; f < 4; ++f) {
                static const char* const folderNames[] = {"Docs", "old.zip", "My Music",
                                                          "src\tcode"};
                TFolderRecord* folder = NewFolderRecord();
                folder->KindFlags = ikFolder | (f == 1 ? kfArchive : 0);
                folder->Size = int64_t(1000 + 977 * (d * 4 + f)) * 10000 + f;
                folder->Modified = PackDosDateTime({2018 + d, 1 + f, 9, 12, 30, 4});
                folder->DiskNode = disk->Node;
                TTreeNode* parent = f == 3 ? folderNodes.back() : disk->Node;
                folder->Node = tree.AddChild(parent, folderNames[f], folder);
                folderNodes.push_back(folder->Node);
                folders.push_back(folder);
                list.push_back(folder);
            }
        }
        static const char* const stems[] = {"readme", "README", "Setup", "a,b", "track 01",
                                            "IMG_0042", "x", "Vacation photo from the beach",
                                            "notes"};
        static const char* const exts[] = {".txt", ".TXT", ".exe", "", ".tar.gz", ".mp3", ".",
                                           ".jpeg"};
        static const char* const descriptions[] = {
            "",
            "Plain",
            "First line\r\nSecond line",
            "Lines\nwith LF only\nthree of them",
            "Comma, and\ttab inside",
            ("A description long enough to pass the eighty columns of the frame around the "
             "report, on one line"),
            "plain"};
        for (int i = 0; i < fileCount; ++i) {
            // One pick a statement: the order of the operands of one
            // expression is the compiler's choice, and the golden files were
            // made with the picks in this order.
            const char* const ext = exts[pick(std::size(exts))];
            std::string number;
            if (pick(3) != 0) number = std::to_string(pick(40));
            const std::string name = stems[pick(std::size(stems))] + number + ext;
            TFileRecord* file = NewFileRecord(name);
            file->KindFlags = ikFile;
            static const uint32_t sizes[] = {0, 5, 1023, 1024, 123456789, 4000000000u};
            uint32_t size = sizes[pick(std::size(sizes))];
            if (pick(2) == 0) size += uint32_t(pick(1000));
            file->Size = int32_t(size);
            file->Modified = PackDosDateTime({int(1990 + pick(40)), int(1 + pick(12)),
                                              int(1 + pick(28)), int(pick(24)), int(pick(60)),
                                              int(2 * pick(30))});
            file->Attributes = uint8_t(pick(64) & 0x27);
            if (const char* text = descriptions[pick(std::size(descriptions))]; *text)
                SetRecordText(file->Description, text);
            file->Node = folderNodes[pick(folderNodes.size())];
            files.push_back(file);
            list.push_back(file);
        }
        // Folders and disks among the files, as a search lists them.
        std::shuffle(list.begin(), list.end(), std::mt19937(7));
    }
    ~TGeneratedCatalog() {
        for (TFileRecord* file : files)
            FreeFileRecord(file);
        for (TFolderRecord* folder : folders)
            FreeFolderRecord(folder);
        for (TDiskRecord* disk : disks)
            FreeDiskRecord(disk);
        FreeCatalogRecord(catalog);
    }
    TReportSource Source() {
        TReportSource source;
        source.Records = &list;
        source.Kind = TRecordListKind::SearchResults;
        return source;
    }
};

// The search results' nine columns, one of them centred.
std::vector<TReportColumn> SearchColumns() {
    return {{QStringLiteral("Name"), 0, Qt::AlignLeft},
            {QStringLiteral("Ext"), 1, Qt::AlignLeft},
            {QStringLiteral("Size"), 2, Qt::AlignRight},
            {QStringLiteral("Date"), 3, Qt::AlignLeft},
            {QStringLiteral("Time"), 4, Qt::AlignHCenter},
            {QStringLiteral("Disk"), 5, Qt::AlignLeft},
            {QStringLiteral("Media"), 6, Qt::AlignLeft},
            {QStringLiteral("Path"), 7, Qt::AlignLeft},
            {QStringLiteral("Description"), 8, Qt::AlignLeft}};
}

// Rewrites the golden file when asked, then compares.
void ExpectGolden(const QByteArray& actual, const QString& name) {
    const QString golden = GoldenDir + name;
    if (qEnvironmentVariableIsSet("CARTOVANE_WRITE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual);
    }
    QFile in(golden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << golden.toStdString();
    const QByteArray expected = in.readAll();
    if (actual == expected) return;
    // Name the first line that differs rather than print both files.
    const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
    qsizetype line = 0;
    while (line < a.size() && line < e.size() && a[line] == e[line])
        ++line;
    ADD_FAILURE() << name.toStdString() << " differs at line " << line + 1 << ":\n  actual:   "
                  << a.value(line).toStdString() << "\n  expected: "
                  << e.value(line).toStdString();
}

class ReportGolden : public ::testing::Test {
protected:
    TEnglishLocale locale;
    TFixedClock clock;
    TGeneratedCatalog generated{200};
    TTestDir dir;

    QByteArray Export(QChar separator) {
        const auto columns = SearchColumns();
        const QString title = QStringLiteral("Search Results");
        const TReportSourceData source = ReportSourceData(generated.Source());
        TTextExportOptions options;
        options.Separator = separator;
        options.Title = title;
        options.Now = Clock().Now();
        const QString file = dir.File(QStringLiteral("report.txt"));
        EXPECT_EQ(
            ExportToTextFile(file, source, columns, MeasureReport(source, columns), options).Result,
            TTextExportResult::Written);
        return ReadAll(file);
    }
};

} // namespace

TEST_F(ReportGolden, TextExportInEachLayout) {
    ExpectGolden(Export(u' '), QStringLiteral("spaces.txt"));
    ExpectGolden(Export(u'\t'), QStringLiteral("tabs.txt"));
    ExpectGolden(Export(u','), QStringLiteral("commas.txt"));
}

// The printed report: every page's text as the PDF holds it, laid out as
// on the page, with the page breaks.
TEST_F(ReportGolden, PrintedReportText) {
    TReportJob job;
    job.Data = ReportSourceData(generated.Source());
    job.Columns = SearchColumns();
    job.Title = QStringLiteral("Search Results");
    job.Settings.Portrait = false;
    job.Settings.PaperIndex = 9; // A4
    const QString pdf = dir.File(QStringLiteral("report.pdf"));
    TPdfPrintDialog dialog(pdf);
    TQRForm form;
    form.SetJob(job);
    ASSERT_TRUE(form.PrintReport());
    const QString text =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    ExpectGolden(text.toUtf8(), QStringLiteral("printed.txt"));
}
