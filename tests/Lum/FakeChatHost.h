// A host for chat windows and panes without a main window: what they ask of
// it the test sets, what they hand it (history rows, friends taken off the
// friend list) the test reads back.
#pragma once

#include "Common/stores/HistoryWriter.h"
#include "Lum/ChatHost.h"
#include "Lum/chat/ReceivedLines.h"

#include <memory>
#include <vector>

class FakeChatHost final : public ChatHost {
public:
    int status = 1;
    CString folder;
    int storeUserId = 0;
    std::shared_ptr<CHistoryWriter> history = std::make_shared<CHistoryWriter>();
    // The contacts and groups the book looks in; the test fills them and
    // frees what it put there.
    std::map<int, CDataUser*> friends;
    std::map<int, CDataGroup*> groups;
    std::vector<int> removedFriends;

    FakeChatHost() { book_.SetShelves(&friends, nullptr, &groups); }

    int OwnStatus() const override { return status; }
    CString FilesFolder() const override { return folder; }
    KivContactBook& Book() override { return book_; }
    void RemoveFriend(int id) override
    {
        removedFriends.push_back(id);
        friends.erase(id);
    }
    CFileDbUser* UserStore() override { return nullptr; }
    std::shared_ptr<CHistoryWriter> History() const override { return history; }
    int StoreUserId() const override { return storeUserId; }
    ReceivedPlace PlaceOfReceived(const lum_thrift::StructMessage&, ReceivedKind) override { return {}; }
    HWND NoticeWindow() const override { return nullptr; }
    Gdiplus::Font* TitleFont() const override { return nullptr; }
    Gdiplus::Brush* TitleBrush() const override { return nullptr; }

private:
    KivContactBook book_;
};
