#include "results/SearchEngine.h"

#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/MessageService.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

// A blocking call of the worker into the GUI thread. The worker waits until
// it is Done; when the search is stopped before the GUI thread took it, the
// worker marks it Cancelled and never waits for it again.
struct TSearchEngine::TRequest {
    enum TState { Pending, Running, Done, Cancelled };
    std::function<void()> Work;
    TState State = Pending;
};

namespace {

bool FilesLoaded(const TItemHeader* rec) {
    switch (ItemKind(rec->KindFlags)) {
    case ikFolder:
        return static_cast<const TFolderRecord*>(rec)->FilesLoaded != 0;
    case ikDisk:
        return static_cast<const TDiskRecord*>(rec)->FilesLoaded != 0;
    default:
        return true;
    }
}

int64_t ListLength(const TItemHeader* rec) {
    const int32_t n = ItemKind(rec->KindFlags) == ikFolder
                          ? static_cast<const TFolderRecord*>(rec)->FileCount
                          : static_cast<const TDiskRecord*>(rec)->FileCount;
    return std::max<int64_t>(n, 1);
}

bool IsWalked(const TTreeNode* node) {
    if (!node->Data) return false;
    const uint8_t kind = ItemKind(node->Data->KindFlags);
    return kind == ikFolder || kind == ikDisk;
}

constexpr std::chrono::milliseconds StatusInterval{15};

// Every folder level of node's subtree into memory; the disk and folder
// nodes in walk order (a folder before its children) into nodes.
void LoadAllLevels(TTreeNode* node, std::vector<TTreeNode*>& nodes) {
    if (!IsWalked(node)) return;
    if (ItemKind(node->Data->KindFlags) == ikFolder &&
        static_cast<TFolderRecord*>(node->Data)->SubfolderOffset > 0)
        ReadShowingErrors([node] { LoadSubfolders(node, true, false); });
    nodes.push_back(node);
    for (int i = 0; i < node->Count(); ++i)
        LoadAllLevels(node->Item(i), nodes);
}

// The first record of rec's file list that the walk visits: a disk's chain
// may begin with records that are no files.
TFileRecord* FirstFile(const TItemHeader* rec) {
    TFileRecord* f = rec->Next;
    if (ItemKind(rec->KindFlags) == ikDisk)
        while (f && ItemKind(f->KindFlags) != ikFile)
            f = f->Next;
    return f;
}

} // namespace

// ---------------------------------------------------------------------------
// The worker

class TSearchEngine::TWalker {
public:
    TWalker(TSearchEngine& engine, const TSearchCriteria& criteria, std::vector<TTreeNode*> disks,
            const TDuplicateKeys* duplicates = nullptr)
        : m_e(engine), m_c(criteria), m_disks(std::move(disks)), m_match(m_c),
          m_slot(engine.CurrentSlot), m_dup(duplicates != nullptr),
          m_keys(duplicates ? *duplicates : TDuplicateKeys{}), m_grouper(m_keys) {}

    // GUI thread, before the worker starts: every folder level of the disks
    // into memory (the views hear of each disk's once) and the number of
    // items the walk will visit, disk by disk; returns their sum.
    int64_t Plan();
    void Run();

private:
    bool Stopped() const { return m_e.m_stop.load(std::memory_order_relaxed); }
    bool Enter();
    void Leave();
    // Between two items: lets the GUI thread in when it waits; false when
    // the search is to stop.
    bool Checkpoint() {
        if (m_e.m_guiWants.load(std::memory_order_relaxed)) {
            Leave();
            if (!Enter()) return false;
        }
        return !Stopped();
    }
    bool Call(std::function<void()> work);
    void Flush();
    void FlushLocked();
    void Advance(int64_t count);
    void AddHit(TItemHeader* rec);
    bool IsFree(const TItemHeader* rec) const { return !InList(rec, m_slot); }
    // The folder itself is tested (and counted).
    bool FolderTested(const TItemHeader* rec) const;
    // The walk goes through rec's files once they are loaded.
    bool FilesWanted(const TItemHeader* rec) const;
    bool NeedsList(const TTreeNode* node) const;
    // The items of one disk the walk will visit, from what is loaded and,
    // for lists not loaded yet, their stored lengths.
    int64_t ItemsOf(const TTreeNode* diskNode, const std::vector<TTreeNode*>& nodes) const;
    void SearchDisk(const std::vector<TTreeNode*>& nodes);
    bool Visit(TTreeNode* node);
    // The duplicate search: candidates instead of tests, then the grouping.
    void Collect(TItemHeader* rec);
    bool CollectFrom(TTreeNode* node);
    void GroupDuplicates();

    TSearchEngine& m_e;
    const TSearchCriteria m_c;
    const std::vector<TTreeNode*> m_disks;
    TRecordMatcher m_match;
    const int m_slot;
    bool m_holds = false;
    int64_t m_checked = 0;
    int m_hits = 0;
    std::vector<TItemHeader*> m_batch;
    // Per disk of m_disks: its disk and folder nodes in walk order, and the
    // items the walk visits there.
    std::vector<std::vector<TTreeNode*>> m_nodes;
    std::vector<int64_t> m_shares;
    std::chrono::steady_clock::time_point m_lastFlush{};
    const bool m_dup;
    const TDuplicateKeys m_keys;
    TDuplicateGrouper m_grouper;
};

bool TSearchEngine::TWalker::Enter() {
    std::unique_lock lock(m_e.m_mutex);
    m_e.m_cv.wait(lock, [this] {
        return Stopped() || (!m_e.m_guiHolds && !m_e.m_guiWants.load(std::memory_order_relaxed));
    });
    if (Stopped()) return false;
    m_e.m_workerHolds = m_holds = true;
    return true;
}

void TSearchEngine::TWalker::Leave() {
    if (!m_holds) return;
    {
        std::lock_guard lock(m_e.m_mutex);
        m_e.m_workerHolds = m_holds = false;
    }
    m_e.m_cv.notify_all();
}

bool TSearchEngine::TWalker::Call(std::function<void()> work) {
    Leave();
    auto request = std::make_shared<TRequest>();
    request->Work = std::move(work);
    {
        std::unique_lock lock(m_e.m_mutex);
        // Hits and status go with the call: the GUI thread takes them first.
        FlushLocked();
        if (Stopped()) return false;
        m_e.m_request = request;
        m_e.m_cv.notify_all();
        // A call the GUI thread already runs is waited for: it may use this
        // thread's locals.
        m_e.m_cv.wait(lock, [&] {
            return request->State == TRequest::Done ||
                   (Stopped() && request->State == TRequest::Pending);
        });
        if (request->State != TRequest::Done) {
            request->State = TRequest::Cancelled;
            if (m_e.m_request == request) m_e.m_request.reset();
            return false;
        }
    }
    return Enter();
}

void TSearchEngine::TWalker::FlushLocked() {
    if (!m_e.m_dropHits) m_e.m_outbox.insert(m_e.m_outbox.end(), m_batch.begin(), m_batch.end());
    m_batch.clear();
    m_e.m_outChecked = int(std::min<int64_t>(m_checked, INT32_MAX));
    m_e.m_outCandidates = int(std::min<size_t>(m_grouper.Count(), INT32_MAX));
    m_e.m_statusDue = true;
    if (!m_e.m_servePosted) {
        m_e.m_servePosted = true;
        m_e.PostServe();
    }
}

void TSearchEngine::TWalker::Flush() {
    {
        std::lock_guard lock(m_e.m_mutex);
        FlushLocked();
    }
    m_e.m_cv.notify_all();
}

void TSearchEngine::TWalker::Advance(int64_t count) {
    m_checked += count;
    if (count >= 2) {
        Flush();
    } else if (m_checked % 128 == 0) {
        // Every 128 items, but not more often than the window can show:
        // each hand-over briefly stops the walk.
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastFlush >= StatusInterval) {
            m_lastFlush = now;
            Flush();
        }
    }
}

void TSearchEngine::TWalker::AddHit(TItemHeader* rec) {
    if (Stopped()) return;
    m_batch.push_back(rec);
    ++m_hits;
    if (m_c.MaxFound > 0 && m_hits >= m_c.MaxFound) m_e.m_stop.store(true);
}

bool TSearchEngine::TWalker::FolderTested(const TItemHeader* rec) const {
    if (ItemKind(rec->KindFlags) != ikFolder) return false;
    return (rec->KindFlags & kfArchive) ? m_c.SearchFiles : m_c.SearchFolders;
}

bool TSearchEngine::TWalker::FilesWanted(const TItemHeader* rec) const {
    if (!m_c.SearchFiles) return false;
    const bool archive = ItemKind(rec->KindFlags) == ikFolder && (rec->KindFlags & kfArchive);
    // The box off takes what archives hold as well as every other file.
    if (m_dup) return !(m_keys.SkipArchiveContents && archive);
    if (m_c.DescriptionOnly && !(rec->KindFlags & kfDescribed)) return false;
    return !(m_c.SkipArchiveContents && archive);
}

bool TSearchEngine::TWalker::NeedsList(const TTreeNode* node) const {
    const TItemHeader* rec = node->Data;
    if (!m_c.SearchFiles || FilesLoaded(rec)) return false;
    // A disk's own list is read whatever its stored flag says: reading it
    // sets the flag as the list holds described files.
    return (!m_dup && ItemKind(rec->KindFlags) == ikDisk) || FilesWanted(rec);
}

int64_t TSearchEngine::TWalker::ItemsOf(const TTreeNode* diskNode,
                                        const std::vector<TTreeNode*>& nodes) const {
    int64_t n = m_c.SearchDisks && diskNode->Data ? 1 : 0;
    for (const TTreeNode* node : nodes) {
        const TItemHeader* rec = node->Data;
        if (FolderTested(rec)) ++n;
        if (!FilesWanted(rec)) continue;
        if (FilesLoaded(rec)) {
            for (const TFileRecord* f = FirstFile(rec); f; f = f->Next)
                ++n;
        } else {
            const int32_t stored = ItemKind(rec->KindFlags) == ikFolder
                                       ? static_cast<const TFolderRecord*>(rec)->FileCount
                                       : static_cast<const TDiskRecord*>(rec)->FileCount;
            n += std::max(stored, 0);
        }
    }
    return n;
}

void TSearchEngine::TWalker::Collect(TItemHeader* rec) {
    if (!Stopped()) m_grouper.Add(rec);
}

bool TSearchEngine::TWalker::CollectFrom(TTreeNode* node) {
    TItemHeader* rec = node->Data;
    if (FolderTested(rec)) {
        Advance(1);
        if (IsFree(rec) && m_match.MatchName(node->Text())) Collect(rec);
    }
    if (!FilesLoaded(rec) || !FilesWanted(rec)) return !Stopped();
    for (TFileRecord* f = FirstFile(rec); f; f = f->Next) {
        if (!Checkpoint()) return false;
        Advance(1);
        if (IsFree(f) && m_match.MatchName(f->Name())) Collect(f);
    }
    return !Stopped();
}

bool TSearchEngine::TWalker::Visit(TTreeNode* node) {
    TItemHeader* rec = node->Data;
    if (!rec) return true;
    if (m_dup) return CollectFrom(node);
    if (FolderTested(rec)) {
        Advance(1);
        if (IsFree(rec) && m_match.MatchFolder(node)) AddHit(rec);
    }
    if (!FilesLoaded(rec) || !FilesWanted(rec)) return !Stopped();
    for (TFileRecord* f = FirstFile(rec); f; f = f->Next) {
        if (!Checkpoint()) return false;
        Advance(1);
        if (IsFree(f) && m_match.MatchFile(f)) AddHit(f);
    }
    return !Stopped();
}

void TSearchEngine::TWalker::SearchDisk(const std::vector<TTreeNode*>& nodes) {
    size_t i = 0;
    std::vector<TTreeNode*> wanted, loaded;
    while (i < nodes.size() && !Stopped()) {
        // The next chunk: nodes up to about FilesPerLoad files to load.
        wanted.clear();
        int64_t files = 0;
        size_t j = i;
        while (j < nodes.size() && files < FilesPerLoad) {
            if (NeedsList(nodes[j])) {
                wanted.push_back(nodes[j]);
                files += ListLength(nodes[j]->Data);
            }
            ++j;
        }
        loaded.clear();
        if (!wanted.empty() && !Call([this, &wanted, &loaded] {
                for (TTreeNode* node : wanted)
                    if (node->Data && !FilesLoaded(node->Data)) {
                        ReadShowingErrors([node] { LoadFileList(node); });
                        loaded.push_back(node);
                        m_e.m_loadedBySearch.push_back(node);
                    }
            }))
            return;
        for (; i < j; ++i)
            if (!Checkpoint() || !Visit(nodes[i])) break;
        // The duplicate search keeps its lists until it ends: the candidates
        // point into them.
        if (!m_dup && !loaded.empty() && !Call([this, &loaded] { m_e.ReleaseLoadedLists(loaded); }))
            return;
        i = j;
    }
}

int64_t TSearchEngine::TWalker::Plan() {
    m_nodes.assign(m_disks.size(), {});
    m_shares.assign(m_disks.size(), 0);
    int64_t total = 0;
    for (size_t i = 0; i < m_disks.size(); ++i) {
        TTreeNode* diskNode = m_disks[i];
        if (!diskNode || !diskNode->Data || ItemKind(diskNode->Data->KindFlags) != ikDisk) continue;
        if (m_c.SearchFiles || m_c.SearchFolders) {
            TTreeUpdate batch(*diskNode->Owner());
            LoadAllLevels(diskNode, m_nodes[i]);
        }
        m_shares[i] = ItemsOf(diskNode, m_nodes[i]);
        total += m_shares[i];
    }
    return total;
}

void TSearchEngine::TWalker::Run() {
    for (size_t d = 0; d < m_disks.size(); ++d) {
        TTreeNode* diskNode = m_disks[d];
        // The disk loop stops too: no disk is tested after Cancel.
        if (Stopped() || !Enter()) break;
        auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
        if (disk && ItemKind(disk->KindFlags) == ikDisk) {
            m_match.SetCatalog(CatalogRecordOf(diskNode));
            const int64_t remembered = m_checked;
            // The disk is searched as every item is: counted before its test.
            if (m_c.SearchDisks) ++m_checked;
            if (m_dup) {
                // The name filter is not applied to disks.
                if (m_c.SearchDisks && IsFree(disk)) Collect(disk);
            } else if (m_c.SearchDisks && IsFree(disk) && m_match.MatchDisk(diskNode)) {
                AddHit(disk);
            }
            SearchDisk(m_nodes[d]);
            // The disk's share, or what the walk met when a list held more
            // than its stored length: the count never goes back below the
            // hits.
            const int64_t walked = m_checked - remembered;
            m_checked = remembered;
            if (m_holds) Advance(std::max({m_shares[d], walked, int64_t(0)}));
        }
        Leave();
    }
    if (m_dup && !Stopped()) GroupDuplicates();
    Leave();
    Flush();
    {
        std::lock_guard lock(m_e.m_mutex);
        m_e.m_workerDone = true;
        if (!m_e.m_servePosted) {
            m_e.m_servePosted = true;
            m_e.PostServe();
        }
    }
    m_e.m_cv.notify_all();
}

void TSearchEngine::TWalker::GroupDuplicates() {
    // The sort reads only the keys taken while collecting: the GUI thread
    // goes on meanwhile.
    Leave();
    m_grouper.Sort();
    if (!Enter()) return;
    m_checked = 0;
    {
        std::lock_guard lock(m_e.m_mutex);
        m_e.m_outTotal = int(std::min<size_t>(m_grouper.Count(), INT32_MAX));
    }
    Flush();
    m_grouper.Emit([this] { return !Checkpoint(); },
                   [this](const std::vector<TItemHeader*>& group) {
                       // A group goes into the list whole or not at all;
                       // nil after it marks where it ends.
                       if (Stopped()) return;
                       m_batch.insert(m_batch.end(), group.begin(), group.end());
                       m_batch.push_back(nullptr);
                       m_hits += int(group.size());
                       if (m_c.MaxFound > 0 && m_hits >= m_c.MaxFound) m_e.m_stop.store(true);
                   },
                   [this](int64_t handled) {
                       m_checked += handled;
                       Flush();
                   });
}

// ---------------------------------------------------------------------------
// The GUI side

TSearchEngine::TSearchEngine(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(
                dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ReleaseEventHold(); }, Qt::DirectConnection);
    }
}

TSearchEngine::~TSearchEngine() {
    Cancel();
    if (m_thread.joinable()) m_thread.join();
}

TFoundList* TSearchEngine::ListBySlot(int slot) {
    return slot == 0 ? &NormalList : slot == 2 ? &DuplicatesList : nullptr;
}

std::vector<TTreeNode*> TSearchEngine::ScopeOf(const TTreeNodes& tree) {
    std::vector<TTreeNode*> disks;
    for (TTreeNode* cat : tree.TopLevel())
        for (TTreeNode* node : cat->Children())
            if (node->Data && ItemKind(node->Data->KindFlags) == ikDisk &&
                (node->Data->KindFlags & kfInScope))
                disks.push_back(node);
    return disks;
}

bool TSearchEngine::Start(const TSearchCriteria& criteria, std::vector<TTreeNode*> disks) {
    if (m_searching || !criteria.Active) return false;
    CurrentSlot = 0;
    return Launch(criteria, std::move(disks), nullptr);
}

bool TSearchEngine::StartDuplicates(const TSearchCriteria& criteria, const TDuplicateKeys& keys,
                                    std::vector<TTreeNode*> disks) {
    if (m_searching) return false;
    if (!keys.Any()) {
        MessageBox(QStringLiteral("Please select at least one criteria for duplicate files."),
                   QStringLiteral("Error"), TMsgIcon::Warning);
        return false;
    }
    CurrentSlot = 2;
    return Launch(criteria, std::move(disks), &keys);
}

bool TSearchEngine::Launch(const TSearchCriteria& criteria, std::vector<TTreeNode*> disks,
                           const TDuplicateKeys* duplicates) {
    if (m_thread.joinable()) m_thread.join();
    auto walker = std::make_unique<TWalker>(*this, criteria, std::move(disks), duplicates);
    // The total counts what the walk will visit; the disks' stored folder
    // counts stop at 65535.
    m_itemsTotal = int(std::min<int64_t>(walker->Plan(), INT32_MAX));
    m_statusChecked = 0;
    m_hitCount = 0;
    m_firstNewHit = -1;
    m_wasStopped = false;
    m_syncCalls = 0;
    m_grouping = false;
    m_candidates = 0;
    m_groupEnds.clear();
    m_groupsFrom = CurrentList().Count();
    m_loadedBySearch.clear();
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(false);
        m_dropHits = false;
        m_workerDone = false;
        m_outbox.clear();
        m_outChecked = 0;
        m_outCandidates = 0;
        m_outTotal = -1;
        m_statusDue = false;
        m_request.reset();
    }
    m_searching = true;
    m_walker = std::move(walker);
    m_thread = std::thread([this] { m_walker->Run(); });
    return true;
}

void TSearchEngine::TakeProgressLocked() {
    m_statusChecked = m_outChecked;
    m_itemsTotal = std::max(m_itemsTotal, m_statusChecked);
    m_candidates = m_outCandidates;
    if (m_outTotal >= 0) {
        // The grouping counts the candidates.
        m_grouping = true;
        m_itemsTotal = m_outTotal;
    }
}

void TSearchEngine::PostServe() {
    // Called by the worker under m_mutex; the engine outlives every post it
    // makes (the destructor joins the worker first, and a queued call to a
    // destroyed object is dropped).
    QMetaObject::invokeMethod(
        this, [this] { ServePending(); }, Qt::QueuedConnection);
}

void TSearchEngine::GuiAcquire() {
    if (m_guiDepth++ > 0) return;
    std::unique_lock lock(m_mutex);
    m_guiWants.store(true);
    m_cv.wait(lock, [this] { return !m_workerHolds; });
    m_guiHolds = true;
    m_guiWants.store(false);
}

void TSearchEngine::GuiRelease() {
    if (m_guiDepth <= 0 || --m_guiDepth > 0) return;
    {
        std::lock_guard lock(m_mutex);
        m_guiHolds = false;
    }
    m_cv.notify_all();
}

void TSearchEngine::ReleaseEventHold() {
    if (!m_eventHold) return;
    m_eventHold = false;
    GuiRelease();
}

bool TSearchEngine::eventFilter(QObject* watched, QEvent* event) {
    // Every event handled on the GUI thread during a search runs with the
    // gate held; the worker goes on while the thread waits for events.
    if (m_searching && !m_eventHold && QThread::currentThread() == thread()) {
        m_eventHold = true;
        GuiAcquire();
    }
    return QObject::eventFilter(watched, event);
}

void TSearchEngine::AppendHits(const std::vector<TItemHeader*>& hits) {
    TFoundList& list = CurrentList();
    // Each record's slot is read and written; duplicates come in an order
    // that jumps all over the heap, so ask the memory for them ahead.
    constexpr size_t Ahead = 16;
    for (size_t i = 0; i < std::min(Ahead, hits.size()); ++i)
        __builtin_prefetch(hits[i]);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (i + Ahead < hits.size()) __builtin_prefetch(hits[i + Ahead]);
        TItemHeader* rec = hits[i];
        if (!rec) {
            // A group of records the list holds already adds nothing.
            if (list.Count() > (m_groupEnds.empty() ? m_groupsFrom : m_groupEnds.back()))
                m_groupEnds.push_back(list.Count());
        } else if (list.Append(rec)) {
            ++m_hitCount;
            if (m_firstNewHit < 0 && ItemKind(rec->KindFlags) != ikDisk)
                m_firstNewHit = list.Count() - 1;
        }
    }
}

void TSearchEngine::ServePending() {
    if (!m_searching) return;
    std::vector<TItemHeader*> hits;
    bool statusDue = false, request = false, ended = false;
    {
        std::lock_guard lock(m_mutex);
        m_servePosted = false;
        hits.swap(m_outbox);
        statusDue = m_statusDue;
        m_statusDue = false;
        TakeProgressLocked();
        request = m_request != nullptr;
        ended = m_workerDone;
    }
    // The gate only when records are written or GUI code runs: a bare
    // status of a headless search does not stop the walk.
    std::optional<TGuiHold> hold;
    if (!hits.empty() || request || ended || (statusDue && OnStatus)) hold.emplace(*this);
    AppendHits(hits);
    // The status first: what it runs may stop the search, and the worker's
    // call is not taken yet then.
    if (statusDue && OnStatus) OnStatus(m_statusChecked, m_itemsTotal);
    if (!m_searching) return;
    std::shared_ptr<TRequest> call;
    bool done = false;
    {
        std::lock_guard lock(m_mutex);
        done = m_workerDone;
        // After a stop the worker cancels its call itself.
        if (m_request && m_request->State == TRequest::Pending && !m_stop.load()) {
            call = m_request;
            call->State = TRequest::Running;
            m_request.reset();
            // The hits handed over with the call, taken under the same lock.
            hits.clear();
            hits.swap(m_outbox);
        }
    }
    if (call) {
        if (!hold) hold.emplace(*this);
        // Into the list before the call runs: it may free the file lists
        // they point into.
        AppendHits(hits);
        ++m_syncCalls;
        ++m_servingDepth;
        call->Work();
        --m_servingDepth;
        {
            std::lock_guard lock(m_mutex);
            call->State = TRequest::Done;
        }
        m_cv.notify_all();
    }
    if (done && m_servingDepth == 0) Finish();
}

void TSearchEngine::WaitForEnd() {
    while (m_searching) {
        // Widgets told of new rows see events, which take the gate: let it go
        // before waiting for the worker.
        ReleaseEventHold();
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] {
                return m_workerDone || m_statusDue || !m_outbox.empty() ||
                       (m_request && m_request->State == TRequest::Pending);
            });
        }
        ServePending();
    }
}

void TSearchEngine::Cancel() {
    if (!m_searching) return;
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true);
        m_wasStopped = true;
        // Hits handed over before now still count; later ones are dropped.
        m_dropHits = true;
    }
    m_cv.notify_all();
    ServePending();
    // Inside a blocking call of the worker (a message box of a load, for
    // example) the worker waits for that call: the search ends when it
    // returns.
    if (!m_searching || m_servingDepth > 0) return;
    if (m_thread.joinable()) m_thread.join();
    Finish();
}

void TSearchEngine::ReleaseLoadedLists(std::vector<TTreeNode*>& nodes) {
    // Off the books in one pass (a chunk may hold tens of thousands of
    // lists): nodes were listed in the order they were loaded.
    size_t kept = 0, next = 0;
    for (TTreeNode* node : m_loadedBySearch) {
        if (next < nodes.size() && node == nodes[next])
            ++next;
        else
            m_loadedBySearch[kept++] = node;
    }
    m_loadedBySearch.resize(kept);
    // A list stays when one of its records is in a result list (a hit, or
    // taken into the user list) or the main list shows it.
    TTreeNode* shown = hooks::SelectedNode();
    for (TTreeNode* node : nodes) {
        if (!node->Data || node == shown) continue;
        bool held = false;
        for (const TFileRecord* f = node->Data->Next; f && !held; f = f->Next)
            held = InList(f, 0) || InList(f, 1) || InList(f, 2);
        if (!held) FreeRecordChain(node, false, true);
    }
}

void TSearchEngine::Finish() {
    if (!m_searching) return;
    if (m_thread.joinable()) m_thread.join();
    {
        // What the worker handed over last.
        std::lock_guard lock(m_mutex);
        m_servePosted = false;
        m_request.reset();
        TakeProgressLocked();
    }
    std::vector<TItemHeader*> hits;
    {
        std::lock_guard lock(m_mutex);
        hits.swap(m_outbox);
    }
    AppendHits(hits);
    if (m_stop.load()) m_wasStopped = true;
    std::vector<TTreeNode*> left;
    left.swap(m_loadedBySearch);
    ReleaseLoadedLists(left);
    m_walker.reset();
    m_searching = false;
    ReleaseEventHold();
    if (OnStatus) OnStatus(m_statusChecked, m_itemsTotal);
    if (OnFinished) OnFinished();
}

// ---------------------------------------------------------------------------
// Hooks

TSearchEngine& SearchEngine() {
    static TSearchEngine* engine = new TSearchEngine;
    return *engine;
}

void InstallSearchHooks() {
    TMainWindowHooks& mw = MainWindowHooks();
    mw.SearchRunning = [] { return SearchEngine().Searching(); };
    mw.CancelSearch = [] { SearchEngine().Cancel(); };
    CommandHooks().NormalSearchRunning = [] {
        return SearchEngine().Searching() && SearchEngine().CurrentSlot == 0;
    };

    // Exit empties the result lists (after the search was stopped).
    auto hideAndEmpty = mw.HideAndEmptyResultWindows;
    mw.HideAndEmptyResultWindows = [hideAndEmpty] {
        if (hideAndEmpty) hideAndEmpty();
        SearchEngine().Cancel();
        SearchEngine().NormalList.Clear();
        SearchEngine().DuplicatesList.Clear();
    };

    TCatalogHooks& h = CatalogHooks();
    h.StopSearch = [] { SearchEngine().Cancel(); };
    // The user list (slot 1) keeps whatever hook it has.
    auto count = h.ResultListCount;
    h.ResultListCount = [count](int list) {
        if (TFoundList* l = SearchEngine().ListBySlot(list)) return l->Count();
        return count ? count(list) : -1;
    };
    auto at = h.ResultListAt;
    h.ResultListAt = [at](int list, int index) -> TItemHeader* {
        if (TFoundList* l = SearchEngine().ListBySlot(list))
            return index >= 0 && index < l->Count() ? l->At(index) : nullptr;
        return at ? at(list, index) : nullptr;
    };
    auto clear = h.ClearResultListEntry;
    h.ClearResultListEntry = [clear](int list, int index) {
        if (TFoundList* l = SearchEngine().ListBySlot(list))
            l->ClearEntry(index);
        else if (clear)
            clear(list, index);
    };
    auto set = h.SetResultListEntry;
    h.SetResultListEntry = [set](int list, int index, TItemHeader* record) {
        if (TFoundList* l = SearchEngine().ListBySlot(list))
            l->SetEntry(index, record);
        else if (set)
            set(list, index, record);
    };
    auto pack = h.PackResultList;
    h.PackResultList = [pack](int list, int start) {
        if (TFoundList* l = SearchEngine().ListBySlot(list)) {
            if (l->Pack(start) && SearchEngine().OnListPacked) SearchEngine().OnListPacked(list);
        } else if (pack) {
            pack(list, start);
        }
    };
}
