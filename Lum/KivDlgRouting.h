// The main window's side of the router of received lines: the chat windows
// that show lines, the history that keeps them, the records lines wait in
// and the stack of unread senders, the message sounds, and the stranger and
// group lists that take senders nobody knew. It also takes the heartbeat's
// group messages apart: their notices are carried out here, their lines go
// to the router. And it tells the heartbeat where the history files the
// lines of a reply, brings back at login the lines that were still unread,
// and lets the history know which lines have been shown.
#pragma once

#include "Lum/contacts/KivRecords.h"
#include "Lum/chat/MessageBody.h"
#include "Lum/chat/ReceivedLines.h"
#include "platform/afx.h"

#include <vector>

class CKivDlg;

class CKivRouting : public RouterObserver<KivRecords> {
public:
    explicit CKivRouting(CKivDlg& main) : m_main(main) {}

    // A group message of the heartbeat (UM_GROUP_MESSAGE): 1 when it was a
    // notice (an invitation, a request to join, a member who joined, a new
    // group), else 0.
    LRESULT TakeGroupMessage(const lum_thrift::StructMessage& msg);

    bool ChatShown(const CData* rec) override;
    bool HasWaiting(const CData* rec) override;
    std::vector<lum_thrift::StructMessage> WaitingLines(const CData* rec) override;
    CData* NewestWaiting() override;
    void ListStranger(int id) override;
    void ListMember(CDataGroup* group, int id) override;
    // The message sound of the settings, unless sounds are off.
    void PlaySound(bool group) override;
    void ShowLine(CDataUser* rec, const lum_thrift::StructMessage& line) override;
    void ShowLine(CDataGroup* group, const lum_thrift::StructMessage& line, bool newMember) override;
    void ShowJoinRequest(CDataGroup* group, const lum_thrift::StructMessage& line) override;
    void Wait(CData* rec, const lum_thrift::StructMessage& line) override;
    void StopWaiting(CData* rec) override;
    bool OpenChatWindow(CData* rec) override;
    void Deliver(const lum_thrift::StructMessage& line) override;

    // Where the history files a line the heartbeat brings (asked before the
    // line is routed, on the UI thread).
    ReceivedPlace PlaceOf(const lum_thrift::StructMessage& line, ReceivedKind kind);
    // The lines the history keeps unread (after an exit, a log-out or a
    // crash) wait again in their records, without a sound; lines that still
    // wait in a record are not brought twice.
    void RestoreUnread();

private:
    // How received bodies are rewritten for display on this machine.
    DisplayRewrite Rewrite(int gid);
    // The line was shown: the history keeps it unread no more.
    void Shown(const lum_thrift::StructMessage& line);

    CKivDlg& m_main;
    bool m_bRestoring = false;
};
