// The column setup: for each of the five record lists the order of its
// columns and which of them are shown, kept in the registry's "Columns"
// sub-key, put onto the list views, and changed by the user in the
// "Columns Setup" dialog. It is the only keeper of column layouts; the list
// views save none of their own.
//
// Lists: 0 the main list while it shows disks, 1 the main list while it
// shows folders and files, 2 the search results, 3 the user list, 4 the
// comparison results. The windows owning lists 2 to 4 tell the setup where
// their view is through ColumnListHooks(); a list whose window is not part
// of the program keeps its stored layout and is shown in the dialog with
// its own captions.
#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QListWidget;
class QPushButton;
class TExtListView;

constexpr int ColumnListCount = 5;
constexpr int MaxLayoutColumns = 11;

enum TColumnList : int {
    clMainDisks = 0,
    clMainFiles = 1,
    clSearchResults = 2,
    clUserList = 3,
    clCompareResults = 4,
};

// A list's layout as the registry keeps it: 56 bytes, little-endian.
struct TColumnState {
    // Order[i]: the view column shown at position i.
    std::array<int32_t, MaxLayoutColumns> Order{};
    // Visible[i]: 1 shown, 0 hidden (by position).
    std::array<uint8_t, MaxLayoutColumns> Visible{};

    static TColumnState Default();
    QByteArray Encode() const;
    // Only a value of exactly 56 bytes whose order is a permutation of the
    // eleven columns decodes; anything else keeps the default.
    static std::optional<TColumnState> Decode(const QByteArray& bytes);
    bool operator==(const TColumnState&) const = default;
};

// Where the lists of the windows built apart live.
struct TColumnListHooks {
    // The main list (lists 0 and 1).
    std::function<TExtListView*()> MainList;
    // Lists 2 to 4: the view, or nullptr while the window does not exist;
    // with create the window is made first when it can be.
    std::array<std::function<TExtListView*(bool create)>, ColumnListCount> ListView;
    // The comparison window compares files with the catalog (its column 4
    // shows only then).
    std::function<bool()> CompareChecksFiles;
};
TColumnListHooks& ColumnListHooks();

class TColumnsForm : public QDialog {
    Q_OBJECT
public:
    explicit TColumnsForm(QWidget* parent = nullptr);
    ~TColumnsForm() override; // saves lists 0 and 1

    // n negative: all five.
    void LoadColumns(int n);
    // False (nothing written) while the dialog is on screen or when the key
    // cannot be made.
    bool SaveColumns(int n);
    // Puts list n's layout onto its view; any other n: the list bound to
    // the dialog, when it was changed.
    void ApplyColumns(int n);
    // Binds the dialog to list n (negative: the list box's choice) and reads
    // the layout back from its view.
    void ReadColumnState(int n, bool interactive);

    // Runs the dialog on list n (modal); its result.
    int Execute(int n);

    TColumnState States[ColumnListCount];
    int BoundList = 0;
    TExtListView* BoundView = nullptr;
    int BoundColumnCount = 0;
    bool Modified() const { return m_modified; }

    // Controls.
    QListWidget* ListBox = nullptr;    // "List View to modify:"
    QListWidget* CheckList = nullptr;  // the columns
    QPushButton* UpButton = nullptr;   // Tag -1
    QPushButton* DownButton = nullptr; // Tag +1
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* RevertButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetModified(bool modified);
    void MoveSelected(int delta);
    void StateFromView(int n, TExtListView* view);
    void FillCheckList(const QStringList& captions);
    TExtListView* ViewOf(int n, bool create) const;
    bool m_modified = false;
    bool m_filling = false;
};

// The program's column setup; nullptr before it is made.
extern TColumnsForm* ColumnsForm;

// The main list's layout number (0 disks, 1 folders and files) read from its
// columns; -1 while it has none.
int MainListLayout(const TExtListView* view);

// The captions a list shows when its window is not there.
QStringList FixedColumnCaptions(int n);
