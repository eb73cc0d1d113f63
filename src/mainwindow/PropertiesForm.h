// "Properties": one item of a catalog (file, folder or archive, disk,
// catalog) on the sheet for its kind, with its description and, for files
// and folders, its category and flags. "Advanced Disk Info": a disk's
// file-system figures and a pie of its used and free space.
#pragma once

#include "mainwindow/CategoryLogic.h"

#include <QDialog>
#include <QWidget>

#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TTreeNode;

// The pie: slices as values with their labels and colours, and a footer.
class TPieChart final : public QWidget {
    Q_OBJECT
public:
    explicit TPieChart(QWidget* parent = nullptr);
    void Clear();
    void AddSlice(const TPieSlice& slice);
    void SetFooter(const QString& text);
    const std::vector<TPieSlice>& Slices() const { return m_slices; }
    const QString& Footer() const { return m_footer; }
    QSize sizeHint() const override { return {300, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TPieSlice> m_slices;
    QString m_footer;
};

class TAdvDiskForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAdvDiskForm(QWidget* parent = nullptr);
    QLabel* DiskName;
    QLabel* DiskIcon;
    QLabel* FileSystem;
    QLabel* MaxNameLength;
    QLabel* TotalFiles;
    QLabel* TotalFolders;
    QLabel* ClusterSize;
    QLabel* BytesPerSector;
    QLabel* SectorsPerCluster;
    QLabel* LostSpace;
    TPieChart* PieChart;

    void LoadDisk(const TDiskRecord* disk, const QString& name, bool inCatalog);
};

// What the dialog hands back on OK.
struct TPropertiesEdits {
    std::optional<uint8_t> CategoryFlags; // files and folders
    std::optional<QString> Description;   // nothing when unchanged
};

class TPropertiesForm final : public QDialog {
    Q_OBJECT
public:
    explicit TPropertiesForm(QWidget* parent = nullptr);

    enum TSheet { FileSheet = 1, DirectorySheet = 2, DiskSheet = 3, CatalogSheet = 4 };

    // node: the item's tree node (nullptr for a file, found through its
    // owner, and for a disk not in a catalog); record: the item. For a disk
    // not in a catalog, diskName and catalogName fill the sheet's rows.
    void LoadItem(TTreeNode* node, TItemHeader* record, const QString& diskName = {},
                  const QString& catalogName = {});
    TPropertiesEdits Edits() const;

    int ShownSheet() const { return m_sheet; }
    QTabWidget* Pages;
    QPlainTextEdit* Memo[4];
    QComboBox* CategoryList[2];
    QPushButton* EditBtn[2];
    QToolButton* FlagsBtn[2];
    QMenu* FlagsMenu[2];
    QPushButton* AdvancedBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The value labels by caption, of the shown sheet.
    QString Value(const QString& caption) const;
    bool RowShown(const QString& caption) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* MakeSheet(int sheet, const QStringList& rows);
    void SetRow(int sheet, const QString& caption, const QString& value, bool shown = true);
    void FillCategories(int which, TCatalogRecord* catalog, uint8_t value);
    void LoadFile(TFileRecord* file);
    void LoadFolder(TFolderRecord* folder);
    void LoadDisk(TDiskRecord* disk, const QString& diskName, const QString& catalogName);
    void LoadCatalog(TCatalogRecord* catalog);
    void EditCategoriesClick();

    struct TRow {
        QLabel* Caption;
        QLabel* Value;
    };
    std::map<QString, TRow> m_rows[5];
    QFormLayout* m_forms[5] = {};
    QLabel* m_names[5] = {};
    QLabel* m_icons[5] = {};
    QLabel* m_descLabels[5] = {};
    QCheckBox* m_attributes[3][4] = {};
    QCheckBox* m_compressed = nullptr;
    QWidget* m_sheets[5] = {};
    int m_sheet = 0;
    TTreeNode* m_node = nullptr;
    TItemHeader* m_record = nullptr;
    QString m_diskName;
    QString m_catalogName;
    QString m_loadedDescription;
};

extern TPropertiesForm* PropertiesForm;
extern TAdvDiskForm* AdvDiskForm;

void CreateAdvDiskForm(QWidget* parent);
void FreePropertiesForms();

// Runs the properties dialog for an item (node, or the file record); the
// edits on OK.
std::optional<TPropertiesEdits> ShowPropertiesDialog(TTreeNode* node, TFileRecord* file);
// The properties of a disk that is not in a catalog yet.
void ShowNewDiskProperties(TDiskRecord* disk, const QString& diskName, const QString& catalogName);
