// The main window as the host of the chat windows, their panes, the peer
// transfer and the plug-in hooks (ChatHost): what they need of it, handed to
// them when they are made. And the application's step that runs the main
// window.
#include "Lum/KivDlg.h"

#include "Lum/KivApp.h"
#include "Lum/transfer/PeerTransfer.h"

// ---------------------------------------------------------------- application

void CKivApp::RunMainWindow()
{
    CKivDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // InitInstance runs on the UI thread, where workers read this pointer.
    m_pMainWnd = nullptr;
}

// ---------------------------------------------------------------- host

int CKivDlg::OwnStatus() const
{
    return m_nStatus;
}

CString CKivDlg::FilesFolder() const
{
    CKivApp* app = GetKivApp();
    return app ? app->m_strUserPath : CString();
}

KivContactBook& CKivDlg::Book()
{
    return m_book;
}

void CKivDlg::RemoveFriend(int id)
{
    m_listFriend.RemoveUser(id);
}

CFileDbUser* CKivDlg::UserStore()
{
    return &m_dbUser;
}

std::shared_ptr<CHistoryWriter> CKivDlg::History() const
{
    return m_history;
}

int CKivDlg::StoreUserId() const
{
    return m_nStoreUserId;
}

ReceivedPlace CKivDlg::PlaceOfReceived(const lum_thrift::StructMessage& line, ReceivedKind kind)
{
    return m_routing.PlaceOf(line, kind);
}

HWND CKivDlg::NoticeWindow() const
{
    return m_hWnd;
}

Gdiplus::Font* CKivDlg::TitleFont() const
{
    return m_pFont;
}

Gdiplus::Brush* CKivDlg::TitleBrush() const
{
    return m_pBrushWhite;
}

// ---------------------------------------------------------------- transfer messages

LRESULT CKivDlg::OnPeerHole(WPARAM, LPARAM lParam)
{
    return PeerTakeHoleNotice(lParam);
}

LRESULT CKivDlg::OnPeerAddress(WPARAM, LPARAM lParam)
{
    return PeerTakeAddress(*this, lParam);
}

LRESULT CKivDlg::OnFileProgress(WPARAM wParam, LPARAM lParam)
{
    return PeerTakeServeProgress(*this, wParam, lParam);
}

LRESULT CKivDlg::OnPeerNotice(WPARAM wParam, LPARAM)
{
    return PeerTakeNotice(*this, wParam);
}
