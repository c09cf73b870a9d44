/*
 * Keeps history changes in order under m_lock and writes them through one connection. Write tries
 * the disk on the caller's thread only when nothing waits and the background thread is idle; Queue
 * and every refused write go into m_waiting for the thread started here. Run merges the front
 * change with the following changes of the same user into m_writing and writes them with m_lock
 * released, while m_busy marks m_writing as in use. A refused batch goes back to the front and
 * waits until m_nextTry, which Flush moves up to now. Apply holds m_io, so Write and Run never use
 * the connection at once.
 */
#include "Common/stores/HistoryWriter.h"

#include "Common/Common.h"

namespace {

// Changes waiting for one user are written together, up to this many
// writes in one transaction.
const size_t kMergedWrites = 5000;

}  // namespace

CHistoryWriter::CHistoryWriter(Refused refused) : m_refused(std::move(refused))
{
    // The thread starts in the constructor's body, so every member it reads already exists.
    m_thread = std::thread([this] { Run(); });
}

CHistoryWriter::~CHistoryWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Setting the flag under the lock means Run cannot miss it between its check and its wait;
        // the join must come before the members the thread uses are destroyed.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CHistoryWriter::SetRetryPause(std::chrono::milliseconds pause)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pause = pause;
}

size_t CHistoryWriter::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A merged batch in hand counts as one, however many changes went into it.
    return m_waiting.size() + (m_busy ? 1 : 0);
}

void CHistoryWriter::WaitingLines(int userId, std::vector<UnreadLine>* unread, std::vector<UnreadLine>* shown) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto copy = [&](const Pending& pending) {
        if (pending.userId != userId) return;
        if (unread) unread->insert(unread->end(), pending.change.unread.begin(), pending.change.unread.end());
        if (shown) shown->insert(shown->end(), pending.change.shown.begin(), pending.change.shown.end());
    };
    // The batch being written comes first because it came before everything still waiting.
    if (m_busy) copy(m_writing);
    for (const Pending& pending : m_waiting) copy(pending);
}

bool CHistoryWriter::Write(int userId, HistoryChange change)
{
    // A change with no user or nothing in it counts as already on disk.
    if (userId <= 0 || change.Empty()) return true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_waiting.empty() || m_busy) {
            // Earlier changes are not written yet: this one keeps its place
            // behind them.
            m_waiting.push_back(Pending{userId, std::move(change)});
            m_wake.notify_all();
            return false;
        }
    }
    CString file;
    // The write runs without m_lock, so Queue, Waiting and the window never wait for the disk.
    const int status = Apply(userId, change, &file);
    if (status == SQLITE_OK) return true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Before whatever was handed over while it was tried: it came first.
        m_waiting.push_front(Pending{userId, std::move(change)});
        m_nextTry = std::chrono::steady_clock::now() + m_pause;
    }
    // The callback runs outside m_lock, so it may call back into the writer.
    Refusal(userId, status, file);
    m_wake.notify_all();
    return false;
}

void CHistoryWriter::Queue(int userId, HistoryChange change)
{
    if (userId <= 0 || change.Empty()) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_waiting.push_back(Pending{userId, std::move(change)});
    }
    m_wake.notify_all();
}

bool CHistoryWriter::Flush(int ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Moving the next try to now cancels a retry pause that is running.
    m_nextTry = std::chrono::steady_clock::now();
    m_wake.notify_all();
    // m_done is signalled by Run after each batch it writes; while the store keeps refusing, this
    // times out and returns false.
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_waiting.empty() && !m_busy; });
}

void CHistoryWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_stop) return;
        if (m_waiting.empty()) {
            // This wait and the next have no predicate; the continue checks every condition again,
            // so an early wake-up does nothing.
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_nextTry) {
            m_wake.wait_until(lock, m_nextTry);
            continue;
        }
        // The first waiting change with those of the same user after it.
        const int userId = m_waiting.front().userId;
        m_writing = Pending{userId, HistoryChange()};
        // The merge stops at the first change of another user. For example, users 7, 7, 9, 7 give
        // one batch of the first two, so the last change of user 7 cannot overtake user 9's. The
        // limit is checked before each append, so the last change added can carry a batch past
        // 5000.
        while (!m_waiting.empty() && m_waiting.front().userId == userId && m_writing.change.Size() < kMergedWrites) {
            m_writing.change.Append(std::move(m_waiting.front().change));
            m_waiting.pop_front();
        }
        m_busy = true;
        lock.unlock();
        CString file;
        // Nobody else touches m_writing while m_busy is set.
        const int status = Apply(userId, m_writing.change, &file);
        lock.lock();
        m_busy = false;
        if (status == SQLITE_OK) {
            m_writing = Pending();
            // The stretch of refusals ends only when the queue has drained, so the next refusal
            // after that is reported again.
            if (m_waiting.empty()) m_refusing = false;
            m_done.notify_all();
            continue;
        }
        // The refused batch returns as one merged entry, ahead of anything queued meanwhile.
        m_waiting.push_front(std::move(m_writing));
        m_writing = Pending();
        m_nextTry = std::chrono::steady_clock::now() + m_pause;
        lock.unlock();
        Refusal(userId, status, file);
        lock.lock();
    }
}

int CHistoryWriter::Apply(int userId, const HistoryChange& change, CString* file)
{
    std::lock_guard<std::mutex> io(m_io);
    const CString folder = CCommon().GetAppPath();
    // For example, folder "/app/" and user 12 give "/app/12/MsgRecords.dll". The path is built
    // before the file is opened, so a refusal to open still reports it.
    file->Format("%s%d/MsgRecords.dll", folder.GetString(), userId);
    // The connection is opened again when there is none, or when the user or the program folder
    // has changed since it was opened.
    if (!m_store.db || m_storeUser != userId || m_storeFolder != folder) {
        m_store.Close();
        m_storeUser = userId;
        m_storeFolder = folder;
        m_store.Connect(userId);
    }
    const int status = m_store.db ? m_store.Apply(change) : SQLITE_CANTOPEN;
    // Anything but a lock another program holds: the file is opened anew at
    // the next try, so that a file made writable meanwhile is written.
    const int primary = status & 0xFF;
    if (status != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) m_store.Close();
    return status;
}

void CHistoryWriter::Refusal(int userId, int status, const CString& file)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only the call that turns the flag from false to true reports the refusal.
        first = !m_refusing;
        m_refusing = true;
    }
    if (first && m_refused) m_refused(userId, status, file);
}
