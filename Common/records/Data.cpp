/*
 * Implements contact and group records: copies between records with deep copies of head images and
 * group members, the unread message queue, writes and deletes through the stores, head image
 * downloads and the building of history rows. Both record kinds share the base's name, signature
 * and head copying. Each store arrives as a void pointer and is cast to the store type that the
 * operation needs. A group owns its member records: FromGroup replaces them with fresh copies, and
 * ClearMembers and the destructor delete them.
 */
#include "Common/records/Data.h"

#include "Common/Common.h"
#include "Common/stores/FileDbMsg.h"
#include "Common/stores/FileDbUser.h"

#include <exception>

namespace {

// The signature each new user record starts with, passed to the CData constructor.
const char* kUserSign = "这个人很神秘";
// The signature each new group record starts with.
const char* kGroupSign = "群主很低调";

// A new ARGB bitmap of `src`'s size with `src` drawn at 0,0.
Gdiplus::Bitmap* copyBitmap(const Gdiplus::Bitmap* src)
{
    // The copy is always 32-bit ARGB at the source's size whatever the source's format; the caller
    // owns it.
    auto* copy = new Gdiplus::Bitmap(static_cast<int>(src->GetWidth()), static_cast<int>(src->GetHeight()),
                                     Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(copy);
    g.DrawImage(const_cast<Gdiplus::Bitmap*>(src), 0, 0);
    return copy;
}

// Draws a freshly downloaded 40x40 head into the record's image (made when
// missing). Returns the download result.
int downloadHead(Gdiplus::Bitmap*& head, int id, int isUser, const CString& dir)
{
    // Downloads into a temporary image, so a failed download leaves the record's head untouched.
    Gdiplus::Bitmap temp(40, 40, Gdiplus::PixelFormat32bppARGB);
    int result = CCommon::DownLoadHeaderImage(id, &temp, isUser, dir);
    if (result == 1) {
        // An existing head is drawn over in place and keeps its pointer; one is made only when
        // missing.
        if (!head) head = new Gdiplus::Bitmap(40, 40, Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics g(head);
        g.DrawImage(&temp, 0, 0);
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------- CData

CData::~CData()
{
    delete m_imgHead;
    m_imgHead = nullptr;
    // The chat window is destroyed but not deleted, because the record does not own it.
    if (m_dlgChat) {
        try {
            m_dlgChat->DestroyWindow();
        } catch (const std::exception& e) {
            CString text;
            // A std::exception thrown while the window is destroyed is shown in a message box
            // rather than leaving the destructor.
            text.Format("~CData delete m_dlgChat err:%s", e.what());
            AfxMessageBox(text);
        }
        m_dlgChat = nullptr;
    }
}

CString NameOf(const CData* record)
{
    return record ? CString(static_cast<const char*>(record->m_bstrName)) : CString();
}

int CData::AddMsgToUnreadNews(__StructMessage msg)
{
    // The count and the queue grow together; ClearUnreadNews resets both.
    ++m_nUnreadCount;
    m_vecUnread.push_back(std::move(msg));
    return 1;
}

void CData::ClearUnreadNews()
{
    m_vecUnread.clear();
    m_nUnreadCount = 0;
}

void CData::CopyNameAndSign(const CData* src)
{
    // An unnamed record shows its id; an empty signature keeps this one's.
    if (src->m_bstrName.length() == 0)
        m_bstrName = IdText(src->m_nId);
    else
        m_bstrName = src->m_bstrName;
    if (src->m_bstrSign.length() != 0) m_bstrSign = src->m_bstrSign;
}

void CData::CopyHead(const Gdiplus::Bitmap* src)
{
    if (!src) return;
    // The copy is made before the old head is deleted, so passing the record's own head still
    // works.
    Gdiplus::Bitmap* copy = copyBitmap(src);
    delete m_imgHead;
    m_imgHead = copy;
}

// ---------------------------------------------------------------- CDataUser

CDataUser::CDataUser() : CData(kUserSign)
{
    // Initialized for the record's whole lifetime and deleted in the destructor.
    InitializeCriticalSection(&m_cs);
}

CDataUser::~CDataUser()
{
    delete m_pTransMap;
    m_pTransMap = nullptr;
    // Array delete, because the buffer comes from new[].
    delete[] m_pTransBuffer;
    m_pTransBuffer = nullptr;
    DeleteCriticalSection(&m_cs);
}

int CDataUser::FromUser(const CDataUser* src)
{
    // A null or self source changes nothing and still reports 1.
    if (!src || src == this) return 1;
    m_nId = src->m_nId;
    m_nStatus = src->m_nStatus;
    m_nReserved1 = src->m_nReserved1;
    m_nReserved2 = src->m_nReserved2;
    m_nReserved3 = src->m_nReserved3;
    CopyNameAndSign(src);
    m_nAux = src->m_nAux;
    m_strPhone = src->m_strPhone;
    m_strPwd = src->m_strPwd;
    m_strRTime = src->m_strRTime;
    m_nFlag = src->m_nFlag;
    m_strCity = src->m_strCity;
    m_strRemark = src->m_strRemark;
    m_nGroupId = src->m_nGroupId;
    m_nMemberRole = src->m_nMemberRole;
    // The unread count is copied as it stands, not recounted from the queue.
    m_nUnreadCount = src->m_nUnreadCount;
    m_vecUnread = src->m_vecUnread;
    // When the source has no head image this record keeps its own.
    CopyHead(src->m_imgHead);
    return 1;
}

int CDataUser::FromUserHead(const CDataUser* src)
{
    if (src && src != this) CopyHead(src->m_imgHead);
    return 1;
}

int CDataUser::Update(void* store)
{
    // Without a store nothing is written and 0 is returned.
    return store ? static_cast<CFileDB*>(store)->InsertUser(this) : 0;
}

void CDataUser::Delete(void* store)
{
    if (store) static_cast<CFileDB*>(store)->DeleteUser(m_nId, m_nGroupId);
    // The head image is dropped even when no store is given.
    delete m_imgHead;
    m_imgHead = nullptr;
}

int CDataUser::UpdateHead(CString dir)
{
    // Ids below 1 are not real, so nothing is downloaded and 0 is returned.
    if (m_nId < 1) return 0;
    return downloadHead(m_imgHead, m_nId, 1, dir);
}

int CDataUser::UpdateMsgToHistory(CString tagmsg, CString msg, int type, CString rtime, void* store)
{
    if (!store) return 0;
    const HistoryEntry row = HistoryEntryOf(tagmsg, msg, type, rtime);
    return static_cast<CFileDbMsg*>(store)->InsertMsg(row.id, row.gid, row.tagmsg, row.type, row.rtime, row.gtype, row.msg);
}

HistoryEntry CDataUser::HistoryEntryOf(CString tagmsg, CString msg, int type, CString rtime) const
{
    // Filed under the contact and the list (or group) it is in, which is
    // its category as well.
    return HistoryEntry{m_nId, m_nGroupId, tagmsg, type, rtime, m_nGroupId, msg};
}

// ---------------------------------------------------------------- CDataGroup

CDataGroup::CDataGroup() : CData(kGroupSign)
{
    // Marks the record as a group for code that holds it as CData.
    m_nIsGroup = 1;
}

CDataGroup::~CDataGroup()
{
    ClearMembers();
}

void CDataGroup::ClearMembers()
{
    for (auto& kv : m_mapMembers) delete kv.second;
    m_mapMembers.clear();
}

int CDataGroup::FromGroup(CDataGroup* src)
{
    if (!src || src == this) return 1;
    m_nId = src->m_nId;
    CopyNameAndSign(src);
    m_nAux = src->m_nAux;
    m_nIsMaster = src->m_nIsMaster;
    m_nStyle = src->m_nStyle;
    m_nGroupType = src->m_nGroupType;
    m_nCapacity = src->m_nCapacity;
    m_nReserved = src->m_nReserved;
    m_vecUnread = src->m_vecUnread;
    m_strClass = src->m_strClass;
    CopyHead(src->m_imgHead);
    // Done after the other fields; the self check above keeps this from deleting the source's
    // members before they are copied.
    ClearMembers();
    for (const auto& kv : src->m_mapMembers) {
        auto* member = new CDataUser;
        // A null source member still gives a default member record under the same key.
        if (kv.second) member->FromUser(kv.second);
        // Each copied member is tied to this group's id.
        member->m_nGroupId = m_nId;
        m_mapMembers[kv.first] = member;
    }
    return 1;
}

int CDataGroup::Update(void* userStore, int withMembers)
{
    if (!userStore) return 0;
    auto* store = static_cast<CFileDbUser*>(userStore);
    // The group row is written first; after that the result can only drop to 0.
    int result = store->InsertGroup(this);
    if (withMembers == 1) {
        // An empty member list deletes nothing and still succeeds.
        if (!store->DeleteGroupUser(m_nId) && m_nId >= 1) result = 0;
        for (auto& kv : m_mapMembers) {
            // A failing member sets the result to 0 but the remaining members are still written.
            if (!store->InsertUser(kv.second)) result = 0;
        }
    }
    return result;
}

void CDataGroup::Delete(void* userStore)
{
    if (userStore) static_cast<CFileDbUser*>(userStore)->DeleteGroup(m_nId);
    delete m_imgHead;
    m_imgHead = nullptr;
}

int CDataGroup::UpdateHead(CString dir)
{
    // Unlike the user record, the id is not checked before downloading.
    return downloadHead(m_imgHead, m_nId, 0, dir);
}

int CDataGroup::UpdateMsgToHistory(int senderId, CString tagmsg, CString msg, int type, CString rtime, void* store)
{
    if (!store) return 0;
    const HistoryEntry row = HistoryEntryOf(senderId, tagmsg, msg, type, rtime);
    return static_cast<CFileDbMsg*>(store)->InsertMsg(row.id, row.gid, row.tagmsg, row.type, row.rtime, row.gtype, row.msg);
}

HistoryEntry CDataGroup::HistoryEntryOf(int senderId, CString tagmsg, CString msg, int type, CString rtime) const
{
    // The sender becomes the row's id and the group its gid; the category is 4 when the style is 4
    // and 3 for any other style.
    return HistoryEntry{senderId, m_nId, tagmsg, type, rtime, m_nStyle == 4 ? 4 : 3, msg};
}
