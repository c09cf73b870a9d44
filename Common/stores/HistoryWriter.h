// The writer of the history that never drops a line.
//
// A change to a user's history (the lines of one heartbeat reply with their
// unread marks, a line sent, the marks of lines shown) is written either at
// once on the thread that has it (Write: the heartbeat worker, which must
// know its lines are on disk before it shows them) or by the writer's own
// thread (Queue: what the window hands over, which must never wait for the
// disk). A change the store refuses (another program holds the file past
// the store's wait, a read-only file, a folder where the file cannot be
// made, a full disk) stays in memory, in its order, and is written again in
// the background until the store takes it. The writer says that the store
// refuses once for each stretch of refusals, not once per line.
//
// The writer has a connection of its own to the history file (the program
// folder's as it is when a change is written, and the user's of that
// change), so that it never shares a statement with the window's store.
#pragma once

#include "Common/stores/FileDbMsg.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CHistoryWriter {
public:
    // Told that the store refuses a change (on the thread that found it):
    // the user, SQLite's result and the history file's path.
    using Refused = std::function<void(int userId, int status, const CString& file)>;

    explicit CHistoryWriter(Refused refused = nullptr);
    // Stops the writer's thread; what is still waiting is lost (Flush first).
    ~CHistoryWriter();
    CHistoryWriter(const CHistoryWriter&) = delete;
    CHistoryWriter& operator=(const CHistoryWriter&) = delete;

    // Writes the change to the user's history before returning, unless
    // changes written earlier still wait (it then waits behind them). True
    // when it is on disk; false when it waits in memory for the background.
    bool Write(int userId, HistoryChange change);
    // Hands the change to the writer's thread.
    void Queue(int userId, HistoryChange change);
    // Waits up to `ms` for every waiting change to be written, trying again
    // at once; true when nothing waits any more.
    bool Flush(int ms);
    // How many changes wait.
    size_t Waiting() const;
    // Copies of what waits to be written for the user: lines to be kept
    // unread, and lines shown whose marks are to go, in their order.
    void WaitingLines(int userId, std::vector<UnreadLine>* unread, std::vector<UnreadLine>* shown) const;
    // The pause between two tries of a refused change (for tests).
    void SetRetryPause(std::chrono::milliseconds pause);

private:
    struct Pending {
        int userId = 0;
        HistoryChange change;
    };

    void Run();
    // Writes on the writer's connection (under m_io). SQLite's result.
    int Apply(int userId, const HistoryChange& change, CString* file);
    // A write was refused or taken; says the first refusal of a stretch.
    void Refusal(int userId, int status, const CString& file);

    Refused m_refused;
    mutable std::mutex m_lock;  // m_waiting, m_busy, m_refusing, m_stop, m_nextTry
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Pending> m_waiting;
    Pending m_writing;        // what the writer's thread writes while m_busy
    bool m_busy = false;
    bool m_refusing = false;  // the store refused the last try
    bool m_stop = false;
    std::chrono::milliseconds m_pause{500};
    std::chrono::steady_clock::time_point m_nextTry;

    std::mutex m_io;  // the connection
    CFileDbMsg m_store;
    int m_storeUser = 0;
    CString m_storeFolder;

    std::thread m_thread;
};
