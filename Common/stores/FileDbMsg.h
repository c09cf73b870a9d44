// The per-user message history MsgRecords.dll (table history_msg).
//
// Every chat line sent or received is one row: `id` the contact (or, in a
// group, the sender), `gid` the contact's list (1 friends, 2 strangers) or
// the group id, `tagmsg` the body with its markup, `type` 1 sent / 0
// received, `rtime` the local time "%Y-%m-%d %H:%M:%S", `gtype` the category
// (1 friend, 2 stranger, 3 group, 4 group of style 4), `msg` the plain text
// searched by keyword. Texts are stored as UTF-8; rows handed out are UTF-8.
//
// The table's key is (id, rtime). A second line of the same contact in the
// same second is stored with a sub-second suffix on its time
// ("2024-05-01 10:00:00.001", ".002", ...): SQLite's datetime() reads it as
// the same second, so the age buckets are unchanged, and the text still sorts
// in time order. Rows handed out carry the time without the suffix.
//
// Received lines not yet shown are kept unread in a table of their own,
// unread_msg, as the service handed them over (body undecoded), so that the
// next login shows their senders unread again after an exit, a log-out or a
// crash. Older stores gain the table when they are opened; history_msg is
// unchanged.
#pragma once

#include "Common/records/Data.h"
#include "Common/stores/FileDB.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CDataGroup;

// One row of history_msg (texts in the ANSI code page).
struct HistoryEntry {
    int id = 0;
    int gid = 0;
    CString tagmsg;
    int type = 0;
    CString rtime;
    int gtype = 0;
    CString msg;
};

// A received line as the service handed it over, kept while it is unread:
// the copy a record's unread queue holds.
using UnreadLine = __StructMessage;

// What one transaction writes to the history: rows, the unread marks of
// lines received, and the marks of lines shown since, which go (one mark
// for each line shown: of lines alike in sender, kind, time and body the
// oldest).
struct HistoryChange {
    std::vector<HistoryEntry> rows;
    std::vector<UnreadLine> unread;
    std::vector<UnreadLine> shown;

    bool Empty() const { return rows.empty() && unread.empty() && shown.empty(); }
    size_t Size() const { return rows.size() + unread.size() + shown.size(); }
    // The other change's writes after this one's.
    void Append(HistoryChange&& other);
};

class CFileDbMsg : public CFileDB {
public:
    CFileDbMsg();
    ~CFileDbMsg() = default;

    // The history holds no user records: both do nothing and return 0.
    int InsertUser(CDataUser* user) override;
    int DeleteUser(int id, int gid) override;
    int Connect(int userId);

    // Stores one line (texts in the ANSI code page). 1 when stored, 0 when
    // SQLite refused it.
    int InsertMsg(int id, int gid, CString tagmsg, int type, CString rtime, int gtype, CString msg);
    // Writes the change in one transaction: all of it, or nothing. SQLite's
    // result: SQLITE_OK when written, else why the store refused it.
    int Apply(const HistoryChange& change);
    // The unread lines, oldest first; false when they cannot be read.
    bool GetUnread(std::vector<UnreadLine>* lines);
    // Deletes by contact or by category. 1 when the statement ran; 0 when it
    // failed or `code` is negative.
    int DeleteAllGroupMsg(int id, int code, int gtype);
    // Deletes a contact's lines, or an age bucket (codes 10 to 15).
    int DeleteTimeGroupMsg(int id, int code, int gtype);
    // One page of at most 10 lines, newest first, in SQLite's table layout
    // with the columns rtime, tagmsg, id, gid, type, gtype. Free the table
    // with FreeRecord. On failure the table is null and both counts 0.
    void getMsgRecords(int id, int code, int gtype, CString keyword, int page, char*** table, int* rows, int* cols);
    // Pages of 10 that getMsgRecords would page through (the line count is
    // kept in m_nRecordCount); 1 when the count fails.
    int GetRecordCount(int id, int code, int gtype, CString keyword);
    // Which of the given contacts and groups have lines matching `condition`
    // (one of the age-bucket conditions).
    void getTimeGroup(CString condition, std::set<CDataUser*>* friends, std::set<CDataUser*>* strangers,
                      std::set<CDataGroup*>* groups, std::set<CDataGroup*>* discussions,
                      std::set<CDataUser*>* outUsers, std::set<CDataGroup*>* outGroups);

    // The age-bucket condition of codes 10 to 15 ("" for other codes).
    CString TimeCondition(int code) const;

    int m_nRecordCount = 0;
    CString m_strTime[6];

private:
    // Stores one row; SQLite's result (SQLITE_DONE when stored).
    int InsertRow(const HistoryEntry& row);
    struct Selection;
    Selection Select(int id, int code, int gtype, const CString& keyword) const;
    CString ContactCondition(int id, int gtype) const;
};
