// The search: one worker thread walks the disks in scope and tests disks,
// folders and files against a TSearchCriteria captured before it starts.
//
// Threads. The worker never touches a widget and never loads or frees a
// record itself. Before it starts, the GUI thread reads every folder level
// of the disks in scope and counts the items the walk will visit (the
// progress total); then the worker asks it through blocking calls (file
// lists in chunks of about FilesPerLoad files, and the freeing of what gave
// no hit). It reads the tree only while it holds the engine's gate; the GUI
// thread takes the gate whenever it handles an event during a search (and
// through TGuiHold where GUI-thread code runs outside an event), so nothing
// the worker reads changes under it. Hits reach the result list in batches
// that the GUI thread appends, with the status, every 128 visited items.
//
// Order. A hit points into a file list, and a blocking call may free file
// lists. So the worker hands over its waiting hits with every blocking call
// (under the same lock), and the GUI thread appends every hit handed over
// before it runs any call, and before it frees what a finished search left
// loaded. A hit is thus in the result list, which keeps its list loaded,
// or dropped (after Cancel), before any list it points into can be freed.
//
// Cancel and every way of ending the search (result limit, closing a
// catalog, exit) set the stop flag; the worker tests it at every item, at
// every disk and while it waits for a blocking call, so Cancel returns at
// once and no hit is added after it.
#pragma once

#include "results/Duplicates.h"
#include "results/FoundList.h"
#include "results/SearchCriteria.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TTreeNode;
class TTreeNodes;

class TSearchEngine : public QObject {
    Q_OBJECT
public:
    explicit TSearchEngine(QObject* parent = nullptr);
    ~TSearchEngine() override;

    // File records loaded by one blocking call at most (a list is never split).
    static constexpr int64_t FilesPerLoad = 32768;

    // The two result lists; CurrentSlot chooses the one searches fill.
    TFoundList NormalList{0};
    TFoundList DuplicatesList{2};
    int CurrentSlot = 0;
    TFoundList& CurrentList() { return CurrentSlot == 2 ? DuplicatesList : NormalList; }
    TFoundList* ListBySlot(int slot);

    // The disks included in the search (flag 0x20), in tree order.
    static std::vector<TTreeNode*> ScopeOf(const TTreeNodes& tree);

    // GUI thread. Starts a search of disks into NormalList (CurrentSlot
    // becomes 0), after reading their folder levels; false when one runs
    // already or the criteria hold no active criterion.
    bool Start(const TSearchCriteria& criteria, std::vector<TTreeNode*> disks);
    // GUI thread. Starts a duplicate search into DuplicatesList (CurrentSlot
    // becomes 2): only criteria's name condition and its files / folders /
    // disks choice filter the candidates. Shows a message and returns false
    // when no key is checked; false too when a search runs.
    bool StartDuplicates(const TSearchCriteria& criteria, const TDuplicateKeys& keys,
                         std::vector<TTreeNode*> disks);
    // A duplicate search is grouping its candidates (after collecting).
    bool Grouping() const { return m_grouping; }
    // Candidates collected by the running or last duplicate search.
    int Candidates() const { return m_candidates; }
    // Where the groups the last duplicate search appended end in
    // DuplicatesList: the index past each group's last entry, in order
    // (empty after a normal search). Good until the list changes otherwise.
    const std::vector<int>& GroupEnds() const { return m_groupEnds; }
    bool Searching() const { return m_searching; }
    // Stops the search and waits for the worker (it ends at its next item);
    // hits found after this call are dropped. Returns at once when no
    // search runs.
    void Cancel();
    // Appends handed-over hits, reports the status, answers a blocking call
    // of the worker and finishes an ended search. The event loop calls it;
    // headless callers may call it themselves.
    void ServePending();
    // Serves the worker until the search has ended (headless use).
    void WaitForEnd();

    // Results of the running or last search.
    int HitCount() const { return m_hitCount; }
    int FirstNewHit() const { return m_firstNewHit; }
    bool WasStopped() const { return m_wasStopped; }
    int ItemsChecked() const { return m_statusChecked; }
    int ItemsTotal() const { return m_itemsTotal; }
    // Blocking calls answered for the last search (tests and benchmarks).
    int SyncCalls() const { return m_syncCalls; }

    // GUI-thread notifications: status every 128 items and at every
    // blocking call, at most every 15 ms (new rows are in the list by then;
    // a window shows them as often as it likes); the search ended.
    std::function<void(int checked, int total)> OnStatus;
    std::function<void()> OnFinished;
    // A result list was packed (entries removed while records were freed).
    std::function<void(int slot)> OnListPacked;

    // Holds the gate on the GUI thread while code that changes records runs
    // outside an event handler during a search.
    class TGuiHold {
    public:
        explicit TGuiHold(TSearchEngine& engine) : m_engine(engine) { m_engine.GuiAcquire(); }
        ~TGuiHold() { m_engine.GuiRelease(); }
        TGuiHold(const TGuiHold&) = delete;
        TGuiHold& operator=(const TGuiHold&) = delete;

    private:
        TSearchEngine& m_engine;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRequest;
    class TWalker;
    friend class TWalker;

    bool Launch(const TSearchCriteria& criteria, std::vector<TTreeNode*> disks,
                const TDuplicateKeys* duplicates);
    void TakeProgressLocked();
    void GuiAcquire();
    void GuiRelease();
    void ReleaseEventHold();
    void PostServe();
    void AppendHits(const std::vector<TItemHeader*>& hits);
    void Finish();
    // Frees the lists of nodes (in the order they were loaded) that hold no
    // record of a result list and that the main list does not show.
    void ReleaseLoadedLists(std::vector<TTreeNode*>& nodes);

    // GUI-thread state.
    bool m_searching = false;
    bool m_eventHold = false;
    int m_guiDepth = 0;
    int m_servingDepth = 0;
    std::thread m_thread;
    int m_hitCount = 0;
    int m_firstNewHit = -1;
    bool m_wasStopped = false;
    int m_itemsTotal = 0;
    int m_statusChecked = 0;
    int m_syncCalls = 0;
    bool m_grouping = false;
    int m_candidates = 0;
    std::vector<int> m_groupEnds;
    int m_groupsFrom = 0;                     // the list's count when the search started
    std::vector<TTreeNode*> m_loadedBySearch; // file lists loaded and not yet released

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_guiHolds = false;
    bool m_workerHolds = false;
    bool m_servePosted = false;
    bool m_workerDone = false;
    bool m_dropHits = false;
    std::vector<TItemHeader*> m_outbox;
    int m_outChecked = 0;
    int m_outCandidates = 0;
    int m_outTotal = -1; // the grouping's total once it starts
    bool m_statusDue = false;
    std::shared_ptr<TRequest> m_request;
    std::atomic<bool> m_guiWants{false};
    std::atomic<bool> m_stop{false};

    std::unique_ptr<TWalker> m_walker;
};

// The program's engine, made on first use on the GUI thread.
TSearchEngine& SearchEngine();

// Fills the main window's and the catalog code's search hooks from the
// engine: a search runs / cancel it, the result lists by slot, and the stop
// before records are freed. Call after the main window installed its own.
void InstallSearchHooks();
