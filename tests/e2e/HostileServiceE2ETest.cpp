// The real program against a service that answers with a reply built to
// cost memory: the reply is refused within a bound and the program goes on
// answering a person's clicks.
#include "tests/e2e/TwoClients.h"
#include "tests/standin/StandinService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using e2e::waitFor;

// A line of /proc/<pid>/status in kB ("VmRSS:", "VmHWM:"); -1 when unread.
long StatusKb(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    long kb = -1;
    while (status >> word)
        if (word == key && status >> kb) return kb;
    return -1;
}

class HostileServiceTest : public e2e::TwoClientsTest {};

}  // namespace

TEST_F(HostileServiceTest, AGroupListOfNestedEmptyListsIsRefusedWithinTheBound)
{
    // What the program holds at its peak with the service's own replies:
    // B logs in, and its lists are in.
    ASSERT_NO_FATAL_FAILURE(LogIn(b_, "13800000002", 10002));
    ASSERT_TRUE(waitFor([&] { return service_.Answered("getGroupList") == 1 && service_.ConnectionCount() == 0; },
                        15000));
    ASSERT_TRUE(e2e::ClickControl(b_.main, IDC_BTN_TAB_FRIENDS));
    ASSERT_TRUE(e2e::WaitForItem(b_.main, IDC_LIST_FRIENDS, [](const e2e::Item&) { return true; }, 10000, nullptr));
    const long own = StatusKb(b_.pid, "VmHWM:");
    ASSERT_GT(own, 0);

    // A group list of one megabyte that holds nothing but empty members:
    // a byte on the wire each, a whole record in memory.
    standin::Fault nested;
    nested.kind = standin::Fault::Raw;
    nested.text = standin::NestedGroupListReply(1 << 20);
    service_.SetFault("getGroupList", nested);
    ASSERT_NO_FATAL_FAILURE(LogIn(a_, "13800000001", 10001));
    // The reply went out, and the program has read it and hung up.
    ASSERT_TRUE(waitFor([&] { return service_.Answered("getGroupList") == 2 && service_.ConnectionCount() == 0; },
                        30000))
        << "the program did not finish reading the group list";

    // A person's clicks are answered: the group tab shows its list, empty
    // (the reply was refused), and the friend tab its friends.
    ASSERT_TRUE(e2e::ClickControl(a_.main, IDC_BTN_TAB_GROUPS));
    e2e::Control groups;
    ASSERT_TRUE(e2e::FindControl(a_.main, IDC_LIST_GROUPS, &groups, 10000)) << "the group list did not show";
    EXPECT_TRUE(e2e::Items(a_.main, IDC_LIST_GROUPS).empty());
    ASSERT_TRUE(e2e::ClickControl(a_.main, IDC_BTN_TAB_FRIENDS));
    EXPECT_TRUE(e2e::WaitForItem(
        a_.main, IDC_LIST_FRIENDS, [](const e2e::Item& i) { return i.text.find("娜") != std::string::npos; }, 10000,
        nullptr))
        << "the friend list did not show its rows";
    Screenshot("hostile-nested-lists.png");
    EXPECT_TRUE(e2e::IsRunning(a_.pid));

    // At its peak the program held no more than 300 MB beyond what the same
    // program held with the service's own replies.
    const long peak = StatusKb(a_.pid, "VmHWM:");
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - own, 300 * 1024) << "peak " << peak / 1024 << " MB, " << own / 1024 << " MB with real replies";
}
