#include "Lum/chat/ReceivedLines.h"

#include "Common/stores/HistoryWriter.h"
#include "Lum/ChatHost.h"
#include "Lum/chat/MessageBody.h"
#include "Lum/session/Workers.h"
#include "platform/codepage.h"
#include "platform/uiapp.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The UI thread is given back after this long while the lines' places are
// looked up, as while a reply is dispatched.
const auto kSliceBudget = std::chrono::milliseconds(4);

// The host the heartbeat's reply goes to: the application's main window,
// asked on the UI thread as the reply's dispatch asks it (null when there
// is none, or it is gone).
ChatHost* ReplyHost()
{
    CWinApp* app = AfxGetApp();
    auto* host = app ? dynamic_cast<ChatHost*>(app->m_pMainWnd) : nullptr;
    return host && host->NoticeWindow() ? host : nullptr;
}

}  // namespace

ReceivedKind ReceivedKindOf(const lum_thrift::StructMessage& msg)
{
    switch (MessageKindOf(msg)) {
    case lum_thrift::MsgType::IsUserMessage:
        return ReceivedKind::kUserLine;
    case lum_thrift::MsgType::IsGroupMessage: {
        if (msg.fromid <= 0 || msg.gid <= 0) return ReceivedKind::kGroupLine;
        const XMLNode info = NoticeInfoOf(msg.content);
        if (info.isEmpty()) return ReceivedKind::kGroupLine;
        const CString cmd = AttributeText(info, "cmd");
        if (cmd == "join") return ReceivedKind::kJoinRequest;
        if (cmd == "invite" || cmd == "joined" || cmd == "newgroup") return ReceivedKind::kOther;
        return ReceivedKind::kGroupLine;
    }
    default:
        return ReceivedKind::kOther;
    }
}

UnreadLine UnreadLineOf(const lum_thrift::StructMessage& msg)
{
    UnreadLine line;
    line.fromid = msg.fromid;
    line.toid = msg.toid;
    line.gid = msg.gid;
    line.msgType = MessageKindOf(msg);
    line.sendTime = msg.sendTime;
    line.content = msg.content;
    line.params = msg.params;
    return line;
}

lum_thrift::StructMessage LineOfUnread(const UnreadLine& line)
{
    lum_thrift::StructMessage msg;
    msg.fromid = line.fromid;
    msg.toid = line.toid;
    msg.gid = line.gid;
    msg.sendTime = line.sendTime;
    msg.content = line.content;
    msg.params = line.params;
    msg.msgType = static_cast<lum_thrift::MsgType::type>(line.msgType);
    return msg;
}

HistoryEntry ReceivedRowOf(const lum_thrift::StructMessage& msg, const ReceivedPlace& place, const CString& filesFolder)
{
    HistoryEntry row;
    row.id = place.id;
    row.gid = place.gid;
    row.gtype = place.gtype;
    row.type = 0;
    row.rtime = CString(msg.sendTime.c_str());
    CString text = Utf8ToAnsi(CString(PercentDecode(msg.content).c_str()));
    XMLResults results{};
    XMLNode root = XMLNode::parseString(text, nullptr, &results);
    XMLNode top = root;
    if (!top.isEmpty() && (!top.getName() || !*top.getName())) top = root.getChildNode(0);
    if (results.error == eXMLErrorNone || results.error == eXMLErrorMissingEndTag) row.msg = PlainTextOf(top);
    text.Replace("file:///", "file:///" + filesFolder);
    row.tagmsg = text;
    return row;
}

void StoreReceivedLines(const lum_thrift::StructOnlineResp& reply)
{
    // What each item is, read here, away from the window.
    std::vector<std::pair<size_t, ReceivedKind>> items;
    for (size_t i = 0; i < reply.msgList.size(); ++i) {
        const ReceivedKind kind = ReceivedKindOf(reply.msgList[i]);
        if (kind != ReceivedKind::kOther) items.emplace_back(i, kind);
    }
    if (items.empty()) return;

    // Where each goes: the contact book is the host's, asked on the UI
    // thread a slice at a time.
    std::vector<ReceivedPlace> places(items.size());
    std::shared_ptr<CHistoryWriter> writer;
    int userId = 0;
    CString filesFolder;
    size_t next = 0;
    bool gone = false;
    while (next < items.size() && !gone) {
        auto slice = [&] {
            ChatHost* host = ReplyHost();
            if (!host) {
                gone = true;  // the window went: nothing will be shown either
                return;
            }
            if (!writer) {
                writer = host->History();
                userId = host->StoreUserId();
                filesFolder = host->FilesFolder();
            }
            const auto start = std::chrono::steady_clock::now();
            do {
                places[next] = host->PlaceOfReceived(reply.msgList[items[next].first], items[next].second);
                ++next;
            } while (next < items.size() && std::chrono::steady_clock::now() - start < kSliceBudget);
        };
        if (lumui::IsUiThread())
            slice();
        else
            lumui::RunOnUiThread(slice);
    }
    if (gone || !writer || userId <= 0) return;

    // The rows are made here: decoding a body of megabytes takes a while.
    HistoryChange change;
    for (size_t k = 0; k < items.size(); ++k) {
        if (!places[k].taken) continue;
        const lum_thrift::StructMessage& msg = reply.msgList[items[k].first];
        if (places[k].history) change.rows.push_back(ReceivedRowOf(msg, places[k], filesFolder));
        change.unread.push_back(UnreadLineOf(msg));
    }
    writer->Write(userId, std::move(change));
}
