/*
 * The settings window: a frame with OK, Cancel and Apply buttons over an HTML page whose script
 * reads and writes the settings. When the page loads it receives the user, the program folder and
 * every stored setting. When asked to save, the script calls SetSysProp for each changed key; that
 * writes through the store and keeps any refused key in m_refused for the next save. OK and Apply
 * retry those keys, run the page's save script, tell the main window by kSettingsChangedMessage
 * when anything was saved, and warn in a box when something was refused. After a successful OK the
 * frame hides and is destroyed only once the page reports no pending web requests, checked every
 * 100 ms.
 */
#include "plugins/Prefor/DialogSysSet.h"

#include "Common/stores/FileDbSys.h"
#include "plugins/Prefor/PreforApp.h"
#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/uiapp.h"

#include <cstdlib>

namespace {

// A function, not a constant: the frame is built while the module loads.
CRect Placement()
{
    // 500 by 400 at (250, 250); the same size feeds the frame template.
    return CRect(250, 250, 250 + 500, 250 + 400);
}

const int kButtonWidth = 70;
const int kButtonHeight = 26;

DialogItemTemplate PngButton(UINT id, int x, int y)
{
    // Owner-drawn, so CCustomPngButton paints its PNG images.
    return DialogItem("Button", id, x, y, kButtonWidth, kButtonHeight, WS_TABSTOP | BS_OWNERDRAW);
}

void LoadButton(CCustomPngButton& button, UINT png)
{
    // The PNG resources are looked up with the plug-in module's instance handle in scope.
    CResourceScope scope(AfxGetInstanceHandle());
    button.SetButtonImage(png);
}

// The program folder as the page shows it: without a trailing separator.
CString ProgramFolderText()
{
    CString folder = GetProgramFolder();
    while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

}  // namespace

// ---------------------------------------------------------------- the frame

BEGIN_MESSAGE_MAP(CDialogSysSet, CPluginFrame)
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_BTN_SYS_SET_APPLY, OnBnClickedApply)
END_MESSAGE_MAP()

CDialogSysSet::CDialogSysSet() : CPluginFrame(IDD_DLG_SYS_SET, m_html, IDB_PNG_SYS_SET_TITLE, Placement(), 500)
{
}

void RegisterSysSetTemplates()
{
    static bool registered = false;
    // Registration runs once per process; later calls return at once.
    if (registered) return;
    registered = true;
    HINSTANCE module = AfxGetInstanceHandle();
    DialogTemplate frame;
    frame.id = IDD_DLG_SYS_SET;
    frame.cx = Placement().Width();
    frame.cy = Placement().Height();
    frame.style = WS_POPUP;
    frame.caption = "系统设置";
    // At the 500 by 400 size these are the places Layout gives: 500 − 310 = 190, 500 − 200 = 300,
    // 500 − 90 = 410, and 400 − 28 = 372.
    frame.items = {PngButton(IDC_BTN_SYS_SET_OK, 190, 372), PngButton(IDC_BTN_SYS_SET_CANCEL, 300, 372),
                   PngButton(IDC_BTN_SYS_SET_APPLY, 410, 372)};
    RegisterDialogTemplate(module, frame);
    DialogTemplate page;
    page.id = IDD_HTML_SYS_SET;
    // Matches Layout's page size at that frame size: 500 − 8 = 492 and 400 − 60 = 340.
    page.cx = 492;
    page.cy = 340;
    page.style = WS_CHILD;
    RegisterDialogTemplate(module, page);
}

void CDialogSysSet::DoDataExchange(CDataExchange* dx)
{
    CPluginFrame::DoDataExchange(dx);
    // Binds the buttons to their controls, so OnInitDialog can load their images.
    DDX_Control(dx, IDC_BTN_SYS_SET_OK, m_btnOk);
    DDX_Control(dx, IDC_BTN_SYS_SET_CANCEL, m_btnCancel);
    DDX_Control(dx, IDC_BTN_SYS_SET_APPLY, m_btnApply);
}

BOOL CDialogSysSet::OnInitDialog()
{
    CPluginFrame::OnInitDialog();
    LoadButton(m_btnOk, IDB_PNG_SYS_SET_OK);
    LoadButton(m_btnCancel, IDB_PNG_SYS_SET_CANCEL);
    LoadButton(m_btnApply, IDB_PNG_SYS_SET_APPLY);
    // Sized from the frame's client rectangle, which the base class keeps in m_rcClient.
    Layout(m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top);
    return TRUE;
}

void CDialogSysSet::OnSize(UINT type, int cx, int cy)
{
    CPluginFrame::OnSize(type, cx, cy);
    Layout(m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top);
}

void CDialogSysSet::Layout(int cx, int cy)
{
    // OnSize can come before the window or its children exist, and a zero size, as when minimized,
    // is not laid out.
    if (!m_hWnd || cx <= 0 || cy <= 0) return;
    // Leaves margins of 4 at the sides, 30 above the page and 30 below it, where the buttons sit
    // 28 above the bottom.
    if (m_html.m_hWnd) m_html.MoveWindow(4, 30, cx - 8, cy - 60);
    const int y = cy - 28;
    const int xs[3] = {cx - 310, cx - 200, cx - 90};
    CCustomPngButton* buttons[3] = {&m_btnOk, &m_btnCancel, &m_btnApply};
    for (int i = 0; i < 3; ++i) {
        if (!buttons[i]->m_hWnd) continue;
        buttons[i]->MoveWindow(xs[i], y, kButtonWidth, kButtonHeight);
        // Each button is handed the frame's background bitmap together with its own position.
        if (m_pBgBitmap) buttons[i]->SetButtonBackImage(m_pBgBitmap, xs[i], y);
    }
}

void CDialogSysSet::CloseWhenAnswered()
{
    // The page still waits for web answers, so it is checked again in 100 ms.
    if (m_html.m_hWnd && m_html.PendingRequests() > 0) {
        SetTimer(kCloseTimer, 100, nullptr);
        return;
    }
    KillTimer(kCloseTimer);
    // Calls the page made in its last answers run before the page goes.
    if (m_html.m_hWnd) m_html.DispatchPendingCalls();
    DestroyWindow();
}

void CDialogSysSet::OnTimer(UINT_PTR id)
{
    if (id != kCloseTimer) {
        CPluginFrame::OnTimer(id);
        return;
    }
    // Shown again meanwhile: the window is the user's again and stays.
    if (IsWindowVisible()) {
        KillTimer(kCloseTimer);
        return;
    }
    // Still hidden: closes now, or waits once more.
    CloseWhenAnswered();
}

void CDialogSysSet::OnOK()
{
    // SubmitAll is false when the store refused any setting, including one retried from an earlier
    // save.
    if (!m_html.SubmitAll()) {
        // Refused: the window stays, with the values the user chose; what
        // was written still reaches the main window.
        if (m_html.SavedAny()) ::SendMessage(Prefor().mainWnd, kSettingsChangedMessage, 0, 0);
        m_html.TellRefused();
        return;
    }
    ::SendMessage(Prefor().mainWnd, kSettingsChangedMessage, 0, 0);
    // The window goes from the screen at once; it lives on, hidden, until
    // the web server has answered the page's saves, however long that
    // takes, so that a refusal is still said in a box and a black-list
    // removal still reaches the main window.
    ShowWindow(SW_HIDE);
    // Closes now when nothing is pending; otherwise the timer keeps checking.
    CloseWhenAnswered();
}

void CDialogSysSet::OnCancel()
{
    // Settings written by an earlier Apply stay written.
    DestroyWindow();
}

void CDialogSysSet::OnBnClickedApply()
{
    const bool saved = m_html.SubmitCurrent();
    // Retried keys may have been saved even when the shown page's keys were refused, so the main
    // window hears of it either way.
    if (saved || m_html.SavedAny()) ::SendMessage(Prefor().mainWnd, kSettingsChangedMessage, 0, 0);
    if (!saved) m_html.TellRefused();
}

// ---------------------------------------------------------------- the page

IMPLEMENT_DYNCREATE(CHTMLSysSet, CDHtmlDialog)

BEGIN_DISPATCH_MAP(CHTMLSysSet, CDHtmlDialog)
    DISP_FUNCTION(CHTMLSysSet, "SetSysProp", SetSysProp, VT_EMPTY, VTS_VARIANT VTS_VARIANT VTS_VARIANT)
    DISP_FUNCTION(CHTMLSysSet, "SelectSavePath", SelectSavePath, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CHTMLSysSet, "SelectSoundPath", SelectSoundPath, VT_EMPTY, VTS_VARIANT)
    DISP_FUNCTION(CHTMLSysSet, "RefreshWindow", RefreshWindow, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CHTMLSysSet, "SendRemoveBlackToMain", SendRemoveBlackToMain, VT_EMPTY, VTS_VARIANT)
END_DISPATCH_MAP()

BEGIN_DHTML_EVENT_MAP(CHTMLSysSet)
    DHTML_EVENT_ONCLICK("ButtonOK", OnButtonOK)
    DHTML_EVENT_ONCLICK("ButtonCancel", OnButtonCancel)
END_DHTML_EVENT_MAP()

CHTMLSysSet::CHTMLSysSet() : CPluginPage(IDD_HTML_SYS_SET, IDR_HTML_SYS_SET) {}

void CHTMLSysSet::OnDocumentComplete(LPDISPATCH browser, LPCTSTR url)
{
    CPluginPage::OnDocumentComplete(browser, url);
    const PreforGlobals& g = Prefor();
    // Values go in before initAllPage, so the script starts with the stored settings.
    InvokeScriptMethod("setUserID", {IdText(g.userId)});
    InvokeScriptMethod("setCurPath", {ProgramFolderText()});
    // Cleared so a reloaded document does not keep keys that are no longer stored; with no store,
    // or a failed read, the page gets no setting.
    m_mapProps.clear();
    if (g.store && g.store->GetSysSet(g.userId, &m_mapProps)) {
        for (const auto& entry : m_mapProps) InvokeScriptMethod("setProp", {entry.first, entry.second});
    }
    InvokeScriptMethod("initAllPage");
    // The black-list part is shown only when blackList is exactly 1.
    if (g.blackList == 1) InvokeScriptMethod("showBlackListDiv");
}

void CHTMLSysSet::SetSysProp(const VARIANT& isPublic, const VARIANT& key, const VARIANT& value)
{
    const CString name = VariantToText(key);
    // A setting with no key is dropped without being stored or kept.
    if (name.IsEmpty()) return;
    WriteSetting(VariantToText(isPublic), name, VariantToText(value));
}

bool CHTMLSysSet::WriteSetting(const CString& pub, const CString& name, const CString& text)
{
    const PreforGlobals& g = Prefor();
    // With no store nothing is written, and nothing is kept for a retry.
    if (!g.store) return false;
    int written = 0;
    // Any pub other than "0" is stored under the user's id; "0" stores it under id 0.
    if (pub != "0") {
        written = g.store->InsertSysSet(g.userId, name, text);
    } else if (name == "Basic_AutoLogin" && text == "1") {
        // The account that logs in automatically: its id and one blank.
        CString own;
        own.Format("%d ", g.userId);
        // For user 1234 the stored value is "1234 ".
        written = g.store->InsertSysSet(0, name, own);
    } else {
        written = g.store->InsertSysSet(0, name, text);
    }
    if (written) {
        // A success clears an earlier refusal of the same key.
        m_refused.erase(name);
        m_bSavedAny = true;
        return true;
    }
    // The page counts it as saved: it is kept here for the next save.
    m_refused[name] = Refused{pub, text};
    // Kept for TellRefused, which names the reason.
    m_nRefusedStatus = g.store->LastStatus();
    return false;
}

bool CHTMLSysSet::Submit(const char* script)
{
    // Reset for each save, so SavedAny speaks of this save only.
    m_bSavedAny = false;
    if (!m_hWnd) return true;
    // Iterates a copy, since WriteSetting erases entries from m_refused.
    const std::map<CString, Refused> again = m_refused;
    for (const auto& entry : again) WriteSetting(entry.second.pub, entry.first, entry.second.value);
    InvokeScriptMethod(script);
    // Runs the SetSysProp calls the script made now, so m_refused is final before it is read.
    DispatchPendingCalls();
    return m_refused.empty();
}

void CHTMLSysSet::TellRefused()
{
    const PreforGlobals& g = Prefor();
    CString file = g.store ? g.store->Folder() : CString();
    // The box names this file in the store's folder, or only the file name when there is no store.
    file += "KivSys.dll";
    CString text;
    text.Format("设置未能保存：本地设置%s（%s）。\n设置窗口保持打开，可以稍后再点“确定”或“应用”重试。",
                filedb::RefusalReason(m_nRefusedStatus).GetString(), file.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

void CHTMLSysSet::SelectSavePath()
{
    const CString folder = BrowseForFolder(m_hWnd, "请选择文件存储目录：");
    // Also reached when the user cancels the folder box, which gives an empty text.
    if (!folder.IsEmpty() && PathFileExists(folder))
        InvokeScriptMethod("setFileSavePath", {folder});
    else
        AfxMessageBox("无效的目录，请重新选择");
    // Repaints what the modal box covered.
    RefreshWindow();
}

void CHTMLSysSet::SelectSoundPath(const VARIANT& type)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Sound Files (*.mp3;*.wav)|*.mp3;*.wav||", this);
    CString path;
    if (dlg.DoModal() == IDOK) path = dlg.GetPathName();
    RefreshWindow();
    // A cancelled choice still reaches the script, as an empty path.
    InvokeScriptMethod("setSoundFile", {VariantToText(type), path});
}

void CHTMLSysSet::RefreshWindow()
{
    if (m_hWnd) UpdateWindow();
}

void CHTMLSysSet::SendRemoveBlackToMain(const VARIANT& ids)
{
    // SendMessage returns only after the main window has handled the message, so the address of
    // the local text stays valid for it.
    HWND main = Prefor().mainWnd;
    if (!main) return;
    CString text = VariantToText(ids);
    ::SendMessage(main, kBlackListRemovedMessage, reinterpret_cast<WPARAM>(&text), 0);
}

// The page writes each changed key through SetSysProp while it saves; those
// writes are done before the save returns, so that the main window, told
// next, reads the new values.
bool CHTMLSysSet::SubmitAll()
{
    return Submit("submitAllChange");
}

bool CHTMLSysSet::SubmitCurrent()
{
    return Submit("submitCurChange");
}

int CHTMLSysSet::PendingRequests()
{
    CString result;
    // No window, or a script call that fails, counts as nothing pending, which lets the window
    // close; a text that is not a number reads as 0.
    if (!m_hWnd || InvokeScriptMethod("pendingRequests", {}, &result) != S_OK) return 0;
    return std::atoi(result.GetString());
}
