/*
 * Tests the message history store CFileDbMsg and the queued writer CHistoryWriter against real
 * database files. The History fixture connects a store for user 77 inside a fresh ProgramFolder.
 * Its helpers work on that store: page reads one page of getMsgRecords into rows, dayStart
 * computes local day bounds with SQLite itself, and count counts history_msg rows that match a
 * condition. The cases cover the exact table layout, pages of 10 lines newest first, many lines in
 * one second, literal keyword search, the age buckets 10 to 15, deletions, time groups, unread
 * lines, a refused line, and damaged and older files. The last case checks how the writer holds
 * refused changes and retries them.
 */
#include "Common/records/Data.h"
#include "Common/stores/FileDbMsg.h"
#include "Common/stores/HistoryWriter.h"
#include "platform/codepage.h"
#include "tests/Common/FixedClock.h"
#include "tests/Common/ProgramFolder.h"
#include "tests/platform/ReadOnlyFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// One history line, in the column order getMsgRecords returns.
struct Row {
    std::string rtime, tagmsg;
    int id, gid, type, gtype;
};

class History : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(store.Connect(77), 1); }

    std::vector<Row> page(int id, int code, int gtype, const char* keyword, int pageIndex)
    {
        char** table = nullptr;
        int rows = -1, cols = -1;
        store.getMsgRecords(id, code, gtype, keyword, pageIndex, &table, &rows, &cols);
        std::vector<Row> out;
        // No table means no page, returned as an empty list.
        if (!table) return out;
        EXPECT_EQ(cols, 6);
        EXPECT_STREQ(table[0], "rtime");
        EXPECT_STREQ(table[1], "tagmsg");
        EXPECT_STREQ(table[5], "gtype");
        // The table is a header row of column names followed by rows data rows, each cols wide:
        // cell (r, c) sits at table[r * cols + c].
        for (int r = 1; r <= rows; ++r) {
            char** v = table + r * cols;
            out.push_back({v[0], v[1], atoi(v[2]), atoi(v[3]), atoi(v[4]), atoi(v[5])});
        }
        // The table comes from the store and goes back through FreeRecord.
        CFileDB::FreeRecord(table);
        return out;
    }

    // A local time text `days` days and `seconds` seconds after the start of
    // the current local day (the bucket bounds are local day starts).
    std::string dayStart(int days, int seconds = 0)
    {
        char sql[200];
        // SQLite computes the bound, so it is the same local time the store uses: dayStart(-1,
        // 86399) is the last second of yesterday, and dayStart(-7, -1) is the last second eight
        // days back.
        snprintf(sql, sizeof sql, "select datetime('now','localtime','start of day','%+d day','%+d second')", days,
                 seconds);
        return queryText(store.db, sql);
    }

    int count(const char* where)
    {
        return queryInt(store.db, (std::string("select count(*) from history_msg where ") + where).c_str());
    }

    ProgramFolder folder;
    CFileDbMsg store;
};

}  // namespace

TEST_F(History, CreatesTheTableExactly)
{
    // The exact CREATE text, including the primary key (id, rtime).
    EXPECT_EQ(schemaOf(store.db, "history_msg"),
              "CREATE TABLE history_msg(id INTEGER,gid INTEGER,tagmsg TEXT,type INTEGER,rtime TEXT,gtype "
              "INTEGER,msg TEXT,PRIMARY KEY(id,rtime))");
    // An empty store has no pages for a contact.
    EXPECT_EQ(store.GetRecordCount(5, 0, 1, ""), 0);
    // User 0 is refused.
    EXPECT_EQ(store.Connect(0), 0);
}

TEST_F(History, PagesHoldTenLinesNewestFirst)
{
    CDataUser friend5;
    friend5.m_nId = 5;
    friend5.m_nGroupId = 1;
    for (int i = 1; i <= 25; ++i) {
        char t[32], body[32];
        snprintf(t, sizeof t, "2024-05-01 10:00:%02d", i);
        snprintf(body, sizeof body, "line %d", i);
        ASSERT_EQ(friend5.UpdateMsgToHistory(body, body, i % 2, t, &store), 1);
    }
    // GetRecordCount answers the number of pages and keeps the line count: 25 lines make pages of
    // 10, 10 and 5.
    EXPECT_EQ(store.GetRecordCount(5, 0, 1, ""), 3);
    EXPECT_EQ(store.m_nRecordCount, 25);
    auto first = page(5, 0, 1, "", 0);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front().tagmsg, "line 25");
    EXPECT_EQ(first.back().tagmsg, "line 16");
    EXPECT_EQ(first.front().gid, 1);
    EXPECT_EQ(first.front().gtype, 1);
    EXPECT_EQ(first.front().type, 1);
    auto last = page(5, 0, 1, "", 2);
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(last.front().tagmsg, "line 5");
    EXPECT_EQ(last.back().tagmsg, "line 1");
    // Other codes up to 10000 look the contact up as friend or stranger.
    EXPECT_EQ(store.GetRecordCount(5, 1, 1, ""), 3);
    // A code above that range still gives the contact's full first page.
    EXPECT_EQ(page(5, 20000, 1, "", 0).size(), 10u);
}

TEST_F(History, EveryLineOfOneSecondIsKeptInOrder)
{
    for (int n : {2, 10}) {
        const int id = 100 + n;
        for (int i = 0; i < n; ++i) {
            char body[32];
            snprintf(body, sizeof body, "burst %d", i);
            // All lines share one second, though (id, rtime) is the primary key; none is refused.
            ASSERT_EQ(store.InsertMsg(id, 1, body, 0, dayStart(0, 3600), 1, body), 1) << "line " << i;
        }
        EXPECT_EQ(count(("id=" + std::to_string(id)).c_str()), n);
        auto rows = page(id, 0, 1, "", 0);
        ASSERT_EQ(rows.size(), static_cast<size_t>(n));
        // Newest first even within the one second.
        EXPECT_EQ(rows.front().tagmsg, "burst " + std::to_string(n - 1));
        EXPECT_EQ(rows.back().tagmsg, "burst 0");
        // The page shows the time to the second for every line.
        for (const Row& r : rows) EXPECT_EQ(r.rtime, dayStart(0, 3600));  // shown to the second
        // The lines stay in today's bucket.
        EXPECT_EQ(store.GetRecordCount(id, 10, 1, ""), 1);
        EXPECT_EQ(store.m_nRecordCount, n);
    }
    // Another contact in the same second is unaffected.
    EXPECT_EQ(store.InsertMsg(300, 1, "x", 0, dayStart(0, 3600), 1, "x"), 1);
    // The stored rtime of this contact's only line is the text given, unchanged.
    EXPECT_EQ(queryText(store.db, "select rtime from history_msg where id=300"), dayStart(0, 3600));
}

TEST_F(History, KeywordsAreFoundLiterallyInUtf8)
{
    ASSERT_EQ(store.InsertMsg(1, 1, "<msg>明天考试</msg>", 0, "2024-05-01 08:00:00", 1, "明天考试"), 1);
    ASSERT_EQ(store.InsertMsg(1, 1, "<msg>it's 100% done</msg>", 1, "2024-05-01 08:00:01", 1, "it's 100% done"), 1);
    ASSERT_EQ(store.InsertMsg(2, 1, "<msg>1000 done</msg>", 0, "2024-05-01 08:00:02", 1, "1000 done"), 1);
    ASSERT_EQ(store.InsertMsg(3, 2, "<msg>a_b</msg>", 0, "2024-05-01 08:00:03", 2, "a_b"), 1);
    ASSERT_EQ(store.InsertMsg(4, 2, "<msg>axb</msg>", 0, "2024-05-01 08:00:04", 2, "axb'); delete from x;--"), 1);

    // Non-ASCII words match in UTF-8.
    auto chinese = page(0, 0, 0, "考试", 0);
    ASSERT_EQ(chinese.size(), 1u);
    EXPECT_EQ(chinese[0].tagmsg, "<msg>明天考试</msg>");
    EXPECT_EQ(page(0, 0, 0, "100%", 0).size(), 1u);
    // A percent sign taken as a wildcard would also match "1000 done"; the single result shows it
    // is matched literally.
    EXPECT_EQ(page(0, 0, 0, "0%", 0).size(), 1u);  // "1000 done" has no percent sign
    // Likewise, an underscore taken as a wildcard would also find "axb".
    EXPECT_EQ(page(0, 0, 0, "a_b", 0).size(), 1u);
    EXPECT_EQ(page(0, 0, 0, "it's", 0).size(), 1u);
    // Quotes and SQL text in the keyword are searched as text; the row whose msg holds them is
    // found and the table stays.
    EXPECT_EQ(page(0, 0, 0, "'); delete", 0).size(), 1u);
    // Two lines hold "done", and they fill one page.
    EXPECT_EQ(store.GetRecordCount(0, 0, 0, "done"), 1);
    EXPECT_EQ(store.m_nRecordCount, 2);
    // Searching one folder: strangers only.
    EXPECT_EQ(store.GetRecordCount(0, 2, 0, "a"), 1);
    EXPECT_EQ(store.m_nRecordCount, 2);
}

TEST_F(History, KeywordSearchWorksWithAGbkCodePage)
{
    // Keyword and line go in as GBK under a GBK ANSI code page.
    ASSERT_TRUE(SetAnsiCodePage(CP_GBK));
    const std::string gbkLine = ConvertCodePage(CP_UTF8, CP_GBK, "明天考试");
    const std::string gbkWord = ConvertCodePage(CP_UTF8, CP_GBK, "考试");
    EXPECT_EQ(store.InsertMsg(1, 1, gbkLine.c_str(), 0, "2024-05-01 08:00:00", 1, gbkLine.c_str()), 1);
    auto rows = page(0, 0, 0, gbkWord.c_str(), 0);
    // The code page is put back before the assertions, since a failing ASSERT returns at once and
    // would leave GBK for later tests.
    SetAnsiCodePage(CP_UTF8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tagmsg, "明天考试");  // stored and handed out as UTF-8
}

TEST_F(History, AgeBucketsStartAtDayBoundaries)
{
    // Each case is a time relative to today's start and the one bucket that must hold it: 10
    // today, 11 from seven days back through yesterday, 12 from 38 days back, 13 from 219 days
    // back, 14 from 585 days back, 15 before that. For example, dayStart(-7, -1), the last second
    // of the eighth day back, falls just outside 11 and into 12.
    struct Case {
        int days, seconds, bucket;
    } cases[] = {
        {0, 0, 10}, {0, 86399, 10}, {-1, 86399, 11}, {-7, 0, 11}, {-7, -1, 12},
        {-38, 0, 12}, {-38, -1, 13}, {-219, -1, 14}, {-585, 0, 14}, {-585, -1, 15},
    };
    int id = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(store.InsertMsg(id, 1, "x", 0, dayStart(c.days, c.seconds), 1, "x"), 1);
        // Every bucket is asked, so a line must be in its own bucket and in no other.
        for (int bucket = 10; bucket <= 15; ++bucket) {
            store.GetRecordCount(id, bucket, 1, "");
            EXPECT_EQ(store.m_nRecordCount, bucket == c.bucket ? 1 : 0)
                << dayStart(c.days, c.seconds) << " in bucket " << bucket;
        }
        ++id;
    }
    // A time after today falls in no bucket.
    ASSERT_EQ(store.InsertMsg(id, 1, "x", 0, dayStart(1), 1, "x"), 1);  // tomorrow: no bucket
    for (int bucket = 10; bucket <= 15; ++bucket) {
        store.GetRecordCount(id, bucket, 1, "");
        EXPECT_EQ(store.m_nRecordCount, 0);
    }
}

TEST(HistoryDays, TodayIsTheLocalDayEastOfUtc)
{
    // 03:00 on 10 March 2026 at UTC+8, still 9 March in UTC.
    struct tm at = {};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 2;
    at.tm_mday = 9;
    at.tm_hour = 19;
    // 19:00 UTC is 03:00 of the next day at UTC+8, so the local today has begun while UTC still
    // counts the day before.
    const time_t now = timegm(&at);
    // "CST-8" is the POSIX form of the zone eight hours east of UTC.
    FixedClock clock(now, "CST-8");
    ProgramFolder folder;
    CFileDbMsg store;
    ASSERT_EQ(store.Connect(78), 1);
    struct Case {
        const char* rtime;
        int bucket;
    } cases[] = {
        {"2026-03-10 00:00:05", 10}, {"2026-03-10 02:59:59", 10}, {"2026-03-09 23:59:59", 11},
        {"2026-03-09 00:00:00", 11}, {"2026-03-03 00:00:00", 11}, {"2026-03-02 23:59:59", 12},
    };
    // The first hours of the local day are today (10) though UTC still places them a day earlier;
    // bucket 11 reaches back to seven local days before today's start, and the second before that
    // is in 12.
    int id = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(store.InsertMsg(id, 1, "x", 0, c.rtime, 1, "x"), 1);
        for (int bucket = 10; bucket <= 15; ++bucket) {
            store.GetRecordCount(id, bucket, 1, "");
            EXPECT_EQ(store.m_nRecordCount, bucket == c.bucket ? 1 : 0) << c.rtime << " in bucket " << bucket;
        }
        ++id;
    }
}

TEST_F(History, OneContactsLinesOfOneSecondNeverRunOutOfPlaces)
{
    // More lines than three digits of a second can tell apart.
    const int lines = 1205;
    // 1205 lines of one contact in the same second.
    for (int i = 0; i < lines; ++i) {
        char body[32];
        snprintf(body, sizeof body, "burst %d", i);
        ASSERT_EQ(store.InsertMsg(9, 1, body, 0, "2024-05-01 10:00:00", 1, body), 1) << "line " << i;
    }
    EXPECT_EQ(count("id=9"), lines);
    // Newest first, across the place where the suffixes grow longer.
    EXPECT_EQ(store.GetRecordCount(9, 0, 1, ""), (lines + 9) / 10);
    for (int p : {0, 20, 120}) {
        auto rows = page(9, 0, 1, "", p);
        ASSERT_FALSE(rows.empty());
        for (size_t i = 0; i < rows.size(); ++i) {
            // For p 20 and i 0 the expected line is 1205 − 1 − 200 − 0 = 1004.
            EXPECT_EQ(rows[i].tagmsg, "burst " + std::to_string(lines - 1 - p * 10 - static_cast<int>(i)));
            EXPECT_EQ(rows[i].rtime, "2024-05-01 10:00:00");
        }
    }
}

TEST_F(History, ARefusedLineIsReportedWithItsContact)
{
    // A trigger makes the store refuse, with an abort, any insert whose msg is 'refused'.
    ASSERT_EQ(sqlite3_exec(store.db,
                           "create trigger refuse before insert on history_msg when new.msg='refused' "
                           "begin select raise(abort,'full'); end",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    CDataUser friend42;
    friend42.m_nId = 42;
    friend42.m_nGroupId = 1;
    // Captures what the refusal writes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(friend42.UpdateMsgToHistory("<msg>refused</msg>", "refused", 0, "2024-05-01 10:00:00", &store), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("contact 42"), std::string::npos) << said;
    EXPECT_NE(said.find("2024-05-01 10:00:00"), std::string::npos) << said;
    // Lines the store takes say nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(friend42.UpdateMsgToHistory("<msg>kept</msg>", "kept", 0, "2024-05-01 10:00:00", &store), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(History, GroupsOfEveryStyleAreFoundByGroupId)
{
    CDataGroup discussion;
    discussion.m_nId = 900;
    discussion.m_nStyle = 4;
    CDataGroup classGroup;
    classGroup.m_nId = 901;
    classGroup.m_nStyle = 8;
    ASSERT_EQ(discussion.UpdateMsgToHistory(31, "a", "a", 0, dayStart(0, 10), &store), 1);
    ASSERT_EQ(discussion.UpdateMsgToHistory(32, "b", "b", 0, dayStart(0, 11), &store), 1);
    ASSERT_EQ(classGroup.UpdateMsgToHistory(31, "c", "c", 0, dayStart(0, 12), &store), 1);
    // Style 4 is stored with gtype 4, and style 8 with gtype 3.
    EXPECT_EQ(count("gid=900 and gtype=4"), 2);
    EXPECT_EQ(count("gid=901 and gtype=3"), 1);

    // Today's lines of the discussion group, whoever sent them.
    store.GetRecordCount(900, 10, 4, "");
    // Both senders' lines count for the group id with gtype 4.
    EXPECT_EQ(store.m_nRecordCount, 2);
    // Not the lines that sender 31 wrote elsewhere.
    store.GetRecordCount(31, 10, 4, "");
    // Sender id 31 with gtype 4 finds nothing, though 31 wrote in both groups.
    EXPECT_EQ(store.m_nRecordCount, 0);
    // Code 6 pages the same two lines.
    EXPECT_EQ(page(900, 6, 4, "", 0).size(), 2u);

    // Deleting the discussion group's lines by contact takes its lines only.
    EXPECT_EQ(store.DeleteTimeGroupMsg(900, 10, 4), 1);
    // Only group 900's lines go; group 901 keeps its line.
    EXPECT_EQ(count("gid=900"), 0);
    EXPECT_EQ(count("gid=901"), 1);
}

TEST_F(History, DeletionsByCategoryAndBucket)
{
    // Resets the table to six lines: two of friend 5, one of stranger 6, and three group lines
    // with gtype 3, 4 and 3.
    auto fill = [&] {
        sqlite3_exec(store.db, "delete from history_msg", nullptr, nullptr, nullptr);
        store.InsertMsg(5, 1, "f", 0, dayStart(0, 1), 1, "f");           // friend 5, today
        store.InsertMsg(5, 1, "f", 0, dayStart(-20), 1, "f");            // friend 5, a month bucket
        store.InsertMsg(6, 2, "s", 0, dayStart(-20), 2, "s");            // stranger 6
        store.InsertMsg(40, 3, "g", 0, dayStart(0, 2), 3, "g");          // a real group with id 3
        store.InsertMsg(41, 4, "g", 0, dayStart(0, 3), 4, "g");          // a style-4 group with id 4
        store.InsertMsg(42, 700, "g", 0, dayStart(0, 4), 3, "g");        // group 700
    };
    fill();
    // Friend 5 loses both lines, today's and the month bucket's: 6 − 2 = 4 remain.
    EXPECT_EQ(store.DeleteTimeGroupMsg(5, 12, 1), 1);  // the whole contact, not only bucket 12
    EXPECT_EQ(count("id=5"), 0);
    EXPECT_EQ(count("1"), 4);

    fill();
    // Code 5 removes the gtype 3 lines, those of gid 3 and 700, and leaves the gtype 4 line: 4
    // remain.
    EXPECT_EQ(store.DeleteAllGroupMsg(0, 5, 0), 1);
    EXPECT_EQ(count("gtype=3"), 0);
    EXPECT_EQ(count("1"), 4);

    fill();
    // The black-list and notice folders hold no group history.
    EXPECT_EQ(store.DeleteAllGroupMsg(0, 3, 0), 1);
    EXPECT_EQ(store.DeleteAllGroupMsg(0, 4, 0), 1);
    // The lines with gid 3 and gid 4 survive codes 3 and 4, so these codes are not read as group
    // ids: all 6 remain.
    EXPECT_EQ(count("1"), 6);
    // Code 1 removes the friend lines: 4 remain.
    EXPECT_EQ(store.DeleteAllGroupMsg(0, 1, 0), 1);
    EXPECT_EQ(count("1"), 4);

    // An unknown code returns 0 and removes nothing.
    EXPECT_EQ(store.DeleteAllGroupMsg(0, -1, 0), 0);
    EXPECT_EQ(count("1"), 4);
    // Id 6 with code 2 removes stranger 6 alone: 3 remain.
    EXPECT_EQ(store.DeleteAllGroupMsg(6, 2, 0), 1);  // one contact of a list
    EXPECT_EQ(count("1"), 3);

    fill();
    // Bucket 12 holds the two lines from 20 days back, friend 5's and stranger 6's: 4 remain.
    EXPECT_EQ(store.DeleteTimeGroupMsg(0, 12, 0), 1);  // the month bucket
    EXPECT_EQ(count("1"), 4);
    // Code 9 empties the table.
    EXPECT_EQ(store.DeleteAllGroupMsg(0, 9, 0), 1);  // everything
    EXPECT_EQ(count("1"), 0);
}

TEST_F(History, TimeGroupsNameTheKnownContactsWithLines)
{
    CDataUser f1, f2, s1;
    f1.m_nId = 1;
    f2.m_nId = 2;
    s1.m_nId = 3;
    CDataGroup g1, d1;
    g1.m_nId = 500;
    d1.m_nId = 600;
    // Sets of known contacts; id 9 has lines but is in none of them.
    std::set<CDataUser*> friends{&f1, &f2}, strangers{&s1};
    std::set<CDataGroup*> groups{&g1}, discussions{&d1};
    store.InsertMsg(1, 1, "x", 0, dayStart(0, 5), 1, "x");
    store.InsertMsg(1, 1, "x", 0, dayStart(0, 6), 1, "x");
    store.InsertMsg(3, 2, "x", 0, dayStart(-3), 2, "x");
    store.InsertMsg(9, 1, "x", 0, dayStart(0, 7), 1, "x");  // unknown contact
    store.InsertMsg(77, 500, "x", 0, dayStart(0, 8), 3, "x");
    store.InsertMsg(78, 600, "x", 0, dayStart(0, 9), 4, "x");

    std::set<CDataUser*> users;
    std::set<CDataGroup*> found;
    // Today's bucket gives friend 1, who has two lines, and groups 500 and 600 by their gid; f2
    // has no line and id 9 is unknown.
    store.getTimeGroup(store.TimeCondition(10), &friends, &strangers, &groups, &discussions, &users, &found);
    EXPECT_EQ(users, std::set<CDataUser*>{&f1});
    EXPECT_EQ(found, (std::set<CDataGroup*>{&g1, &d1}));
    users.clear();
    found.clear();
    // Bucket 11, three days back, gives stranger 3 only and no group.
    store.getTimeGroup(store.TimeCondition(11), &friends, &strangers, &groups, &discussions, &users, &found);
    EXPECT_EQ(users, std::set<CDataUser*>{&s1});
    EXPECT_TRUE(found.empty());
}

TEST_F(History, ReopensAndReportsRefusedWrites)
{
    ASSERT_EQ(store.InsertMsg(1, 1, "<msg>旧消息</msg>", 1, "2023-01-01 00:00:00", 1, "旧消息"), 1);
    {
        // A second connection to the same file sees the line, so it was stored in the file.
        CFileDbMsg again;
        ASSERT_EQ(again.Connect(77), 1);
        char** table = nullptr;
        int rows = 0, cols = 0;
        again.getMsgRecords(1, 0, 1, "", 0, &table, &rows, &cols);
        ASSERT_EQ(rows, 1);
        // Row 1, column 1 holds the tagmsg of the only line.
        EXPECT_STREQ(table[cols + 1], "<msg>旧消息</msg>");
        CFileDB::FreeRecord(table);
    }
    // Without its table, the store must fail both writes and reads.
    sqlite3_exec(store.db, "drop table history_msg", nullptr, nullptr, nullptr);
    CDataUser u;
    u.m_nId = 1;
    u.m_nGroupId = 1;
    EXPECT_EQ(u.UpdateMsgToHistory("x", "x", 0, "2024-01-01 00:00:00", &store), 0);
    // Non-null and non-zero starting values, so the checks show that getMsgRecords clears them.
    char** table = reinterpret_cast<char**>(1);
    int rows = 5, cols = 5;
    store.getMsgRecords(1, 0, 1, "", 0, &table, &rows, &cols);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 0);
    // The page count still answers 1 when there is no table.
    EXPECT_EQ(store.GetRecordCount(1, 0, 1, ""), 1);
}

// A store whose file is no longer a database (its schema page overwritten)
// is set aside under a name with the time, bytes intact, and a new store
// takes its place; a store that opens is never moved.
TEST(DamagedStore, IsSetAsideWithItsBytesAndANewOneTakesItsPlace)
{
    ProgramFolder folder;
    const std::string path = folder.path() + "77/MsgRecords.dll";
    {
        CFileDbMsg store;
        ASSERT_EQ(store.Connect(77), 1);
        EXPECT_EQ(store.InsertMsg(5, 1, "<p>旧的</p>", 0, "2024-05-01 08:00:00", 1, "旧的"), 1);
    }
    {
        CFileDbMsg again;
        ASSERT_EQ(again.Connect(77), 1);
        EXPECT_TRUE(again.SetAsidePath().IsEmpty());
        EXPECT_EQ(again.GetCount("history_msg"), 1);
    }
    std::string bytes;
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good());
        // Offset 100 is where SQLite's 100-byte header ends and the first page's content, with the
        // schema, begins; 3000 bytes of 0x5A overwrite it.
        f.seekp(100);
        f << std::string(3000, '\x5A');
        f.close();
        std::ifstream in(path, std::ios::binary);
        // The damaged bytes, to compare with the file set aside.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    CFileDbMsg store;
    ASSERT_EQ(store.Connect(77), 1);
    const std::string kept = store.SetAsidePath().str();
    // The set-aside name is the store's file name plus a stamp of 8 and 6 digits, an optional
    // -number, and .bad.
    EXPECT_TRUE(std::regex_match(kept, std::regex(".*/77/MsgRecords\\.dll\\.\\d{8}-\\d{6}(-\\d+)?\\.bad"))) << kept;
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // The new store is empty and takes writes.
    EXPECT_EQ(store.GetCount("history_msg"), 0);
    EXPECT_EQ(store.InsertMsg(5, 1, "<p>新的</p>", 0, "2024-05-01 08:00:01", 1, "新的"), 1);
    EXPECT_EQ(store.GetCount("history_msg"), 1);
    EXPECT_EQ(schemaOf(store.db, "history_msg").empty(), false);
}

namespace {

// An unread line to user 77 with a fixed group, type and send time.
UnreadLine Unread(int from, const std::string& content, std::map<std::string, std::string> params = {})
{
    UnreadLine line;
    line.fromid = from;
    line.toid = 77;
    line.gid = 1;
    line.msgType = 0;
    line.sendTime = "2024-05-01 10:00:00";
    line.content = content;
    line.params = std::move(params);
    return line;
}

std::vector<std::string> Contents(CFileDbMsg& store)
{
    std::vector<UnreadLine> lines;
    EXPECT_TRUE(store.GetUnread(&lines));
    std::vector<std::string> out;
    // "from:content", so the lists compare as text.
    for (const UnreadLine& line : lines) out.push_back(std::to_string(line.fromid) + ":" + line.content);
    return out;
}

}  // namespace

// Lines kept unread come back as the service handed them over (every byte
// of the body and of the key/value map), oldest first; a line shown takes
// one mark away, of two alike the older, and a line never kept none.
TEST_F(History, UnreadLinesComeBackWholeAndGoOneByOneAsTheyAreShown)
{
    HistoryChange kept;
    kept.rows.push_back(HistoryEntry{5, 1, "<msg>你好</msg>", 0, "2024-05-01 10:00:00", 1, "你好"});
    // Percent-encoded text, a map with colons and an empty key, a 12-byte body holding a NUL and
    // quotes, and two identical lines.
    kept.unread = {Unread(5, "%3Cspan%3E%E4%BD%A0%E5%A5%BD%3C%2Fspan%3E", {{"a:1", "2:b"}, {"", "x"}}),
                   Unread(6, std::string("it's \0 \"two\"", 12)), Unread(5, "same"), Unread(5, "same")};
    ASSERT_EQ(store.Apply(kept), SQLITE_OK);
    std::vector<UnreadLine> lines;
    ASSERT_TRUE(store.GetUnread(&lines));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].content, kept.unread[0].content);
    EXPECT_EQ(lines[0].params, kept.unread[0].params);
    EXPECT_EQ(lines[0].toid, 77);
    EXPECT_EQ(lines[0].sendTime, "2024-05-01 10:00:00");
    EXPECT_EQ(lines[1].content, kept.unread[1].content);
    // Only the rows entry became a history line; unread lines add none.
    EXPECT_EQ(count("id=5 and type=0"), 1);

    HistoryChange shown;
    // One "same" mark, a line that was never kept, and contact 6's line.
    shown.shown = {Unread(5, "same"), Unread(9, "never kept"), kept.unread[1]};
    ASSERT_EQ(store.Apply(shown), SQLITE_OK);
    // Left: the first line and one of the two "same" lines.
    EXPECT_EQ(Contents(store), (std::vector<std::string>{"5:" + kept.unread[0].content, "5:same"}));
    // Shown lines take marks, never history rows.
    EXPECT_EQ(count("id=5 and type=0"), 1);
}

// A history written by an earlier version (the history table only) keeps
// its lines and its table as they were, and gains the unread table.
TEST(HistoryFormat, AnOlderStoreGainsTheUnreadTableAndKeepsItsLines)
{
    ProgramFolder folder;
    // The store's per-user folder is made by hand, since the file is created before any Connect.
    ASSERT_EQ(mkdir((folder.path() + "77").c_str(), 0700), 0);
    const std::string path = folder.path() + "77/MsgRecords.dll";
    const std::string created =
        "CREATE TABLE history_msg(id INTEGER,gid INTEGER,tagmsg TEXT,type INTEGER,rtime TEXT,gtype INTEGER,msg "
        "TEXT,PRIMARY KEY(id,rtime))";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The older layout: history_msg alone, with one line.
        ASSERT_EQ(sqlite3_exec(db, (created + ";insert into history_msg values (5,1,'<msg>旧</msg>',0,'2020-01-01 08:00:00',1,'旧')").c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    CFileDbMsg store;
    ASSERT_EQ(store.Connect(77), 1);
    // Connect leaves the table's CREATE text as it was.
    EXPECT_EQ(schemaOf(store.db, "history_msg"), created);
    EXPECT_EQ(queryText(store.db, "select tagmsg from history_msg where id=5"), "<msg>旧</msg>");
    EXPECT_FALSE(schemaOf(store.db, "unread_msg").empty());
    std::vector<UnreadLine> lines;
    EXPECT_TRUE(store.GetUnread(&lines));
    EXPECT_TRUE(lines.empty());
}

// The writer: a change the store refuses (a read-only file, then a lock
// another connection holds past the store's wait) waits in memory in its
// order, later changes behind it; the refusal is said once for each
// stretch of refusals; once the store takes them every change is written,
// once, in order.
TEST(HistoryWriter, RefusedChangesWaitInOrderAreSaidOnceAndAreWrittenWhenTheStoreTakesThem)
{
    ProgramFolder folder;
    // The reader's Connect creates the file; the reader also checks what the writer stored and
    // later holds a lock.
    CFileDbMsg reader;
    ASSERT_EQ(reader.Connect(77), 1);
    std::atomic<int> said{0};
    std::atomic<int> lastStatus{0};
    // Called for each reported refusal, with the user, the status and the file.
    CHistoryWriter writer([&](int userId, int status, const CString& file) {
        EXPECT_EQ(userId, 77);
        EXPECT_NE(file.Find("77/MsgRecords.dll"), -1) << file.GetString();
        lastStatus = status;
        ++said;
    });
    // Retries come 20 ms apart, so the test does not wait long.
    writer.SetRetryPause(std::chrono::milliseconds(20));
    auto line = [](int n) {
        HistoryChange change;
        change.rows.push_back(HistoryEntry{5, 1, ("<msg>" + std::to_string(n) + "</msg>").c_str(), 0,
                                           "2024-05-01 10:00:00", 1, std::to_string(n).c_str()});
        change.unread.push_back(Unread(5, std::to_string(n)));
        return change;
    };
    auto stored = [&] {
        // All msg values joined in one comma-separated text.
        return queryText(reader.db, "select group_concat(msg, ',') from (select msg from history_msg order by rtime)");
    };

    {
        // The file is read-only until the end of this block.
        ReadOnlyFile readOnly(folder.path() + "77/MsgRecords.dll");
        ASSERT_TRUE(readOnly.ok());
        EXPECT_FALSE(writer.Write(77, line(1)));
        writer.Queue(77, line(2));
        EXPECT_FALSE(writer.Write(77, line(3)));  // behind the others, untried
        // 300 ms of retries still fail on the read-only file.
        EXPECT_FALSE(writer.Flush(300));
        EXPECT_GT(writer.Waiting(), 0u);
        std::vector<UnreadLine> unread, shown;
        writer.WaitingLines(77, &unread, &shown);
        // The unread entries of all three waiting changes can be read back while they are held.
        EXPECT_EQ(unread.size(), 3u);
        // The retries within one stretch of refusals report only once.
        EXPECT_EQ(said.load(), 1);
        // The low byte of an extended SQLite result code is its primary code.
        EXPECT_EQ(lastStatus.load() & 0xFF, SQLITE_READONLY);
        EXPECT_EQ(stored(), "");
    }
    // The file is writable again, and the waiting changes go in, in order.
    ASSERT_TRUE(writer.Flush(5000));
    EXPECT_EQ(stored(), "1,2,3");
    EXPECT_EQ(Contents(reader), (std::vector<std::string>{"5:1", "5:2", "5:3"}));
    // Nothing waits now, so a write goes straight in and reports nothing.
    EXPECT_TRUE(writer.Write(77, line(4)));
    EXPECT_EQ(said.load(), 1);

    // Another connection holds the write lock past the store's wait.
    ASSERT_EQ(sqlite3_exec(reader.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock outlasts the store's wait, which starts a new stretch and is reported once more.
    EXPECT_FALSE(writer.Write(77, line(5)));
    EXPECT_EQ(said.load(), 2);
    EXPECT_EQ(lastStatus.load() & 0xFF, SQLITE_BUSY);
    ASSERT_EQ(sqlite3_exec(reader.db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(writer.Flush(5000));
    EXPECT_EQ(stored(), "1,2,3,4,5");
    EXPECT_EQ(said.load(), 2);
}
