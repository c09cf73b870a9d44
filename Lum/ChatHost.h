// What the chat windows, their panes, the peer transfer, the plug-in hooks
// of the lists and chat windows and the heartbeat's filing of received
// lines need of the window that hosts them (the main window). It is handed
// to them when they are made: the lists hand it to the chat windows they
// open, a chat window to its pane, the main window to the transfer when it
// starts it. None of them knows the main window's class or looks it up.
//
// Everything here is used on the UI thread.
#pragma once

#include "Common/records/Data.h"
#include "Lum/contacts/KivRecords.h"
#include "platform/afx.h"
#include "platform/gdiplus.h"

#include <memory>

class CFileDbUser;
class CHistoryWriter;
struct ReceivedPlace;
enum class ReceivedKind;

class ChatHost {
public:
    // The own status: 1 online, 2 away, 3 offline.
    virtual int OwnStatus() const = 0;
    // The own files folder: received pictures and files, and the pictures
    // typed into a chat ("<program folder><own id>/" after login).
    virtual CString FilesFolder() const = 0;
    // The friends, strangers, groups and members shown, looked up by id, and
    // the black list.
    virtual KivContactBook& Book() = 0;
    // Takes a friend off the friend list: its row, its stored row and its
    // record (and the chat window the record holds).
    virtual void RemoveFriend(int id) = 0;
    // The user store (contacts and groups) of the own user, lent to the
    // plug-ins.
    virtual CFileDbUser* UserStore() = 0;
    // The history writer every write of the history goes through, and the
    // user whose stores are open (0: none).
    virtual std::shared_ptr<CHistoryWriter> History() const = 0;
    virtual int StoreUserId() const = 0;
    // Where the history files a line the heartbeat brings.
    virtual ReceivedPlace PlaceOfReceived(const lum_thrift::StructMessage& line, ReceivedKind kind) = 0;
    // The window the plug-ins and the transfer report to; null once it is
    // gone.
    virtual HWND NoticeWindow() const = 0;
    // The font and brush the chat windows paint their titles with (null:
    // the window's own).
    virtual Gdiplus::Font* TitleFont() const = 0;
    virtual Gdiplus::Brush* TitleBrush() const = 0;

protected:
    ~ChatHost() = default;
};
