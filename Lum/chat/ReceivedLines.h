// The lines of a heartbeat reply, on disk before anything else happens to
// them.
//
// The heartbeat worker hands its reply here before it dispatches it: every
// chat line (one-to-one and group) is written to the history as the row its
// chat window would have written, and every line and request to join a
// group is kept unread, all in one transaction, on the worker, through the
// history writer's own connection. Routing then never writes a line:
// showing it, replaying it when its chat opens, the message centre and the
// next login only take its unread mark away or bring it back, so that each
// line is stored exactly once.
#pragma once

#include "Common/stores/FileDbMsg.h"
#include "Lum/protocol/LumService_types.h"

// What a received item is to the history.
enum class ReceivedKind {
    kOther,        // a notice the history does not keep (group changes,
                   // invitations, friend requests)
    kUserLine,     // a one-to-one line
    kGroupLine,    // a line of a group
    kJoinRequest,  // a request to join a group: kept unread until shown
};
// Read as the main window's handlers read the item (a group message whose
// body carries a notice the client acts on is a notice).
ReceivedKind ReceivedKindOf(const lum_thrift::StructMessage& msg);

// Where the history files a received item: `taken` when it is kept at all
// (unread), `history` when it is a row of the history as well, with its id,
// gid and gtype.
struct ReceivedPlace {
    bool taken = false;
    bool history = false;
    int id = 0;
    int gid = 0;
    int gtype = 0;
};
// The stranger list's number, under which a line of somebody nobody knew is
// filed (the sender is listed there as the line comes).
const int kStrangerList = 2;

// A received line as the history keeps it unread, and back.
UnreadLine UnreadLineOf(const lum_thrift::StructMessage& msg);
lum_thrift::StructMessage LineOfUnread(const UnreadLine& line);
// The history row of a received line: received (type 0) at its send time,
// its body decoded with pictures pointing into the own files folder, and
// its plain text (empty when the body is not XML).
HistoryEntry ReceivedRowOf(const lum_thrift::StructMessage& msg, const ReceivedPlace& place, const CString& filesFolder);

// Stores the lines of a reply, on the heartbeat worker, before the reply is
// dispatched. Returns once they are on disk or, when the history refuses
// them, wait in memory to be written again (and the user is told).
void StoreReceivedLines(const lum_thrift::StructOnlineResp& reply);
