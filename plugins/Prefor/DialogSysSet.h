// The settings window: the frame CDialogSysSet with its OK, Cancel and Apply
// buttons, and the page CHTMLSysSet that shows the seven settings pages
// (basic, hotkey, status, sound, block, password, trans).
#pragma once

#include "Common/controls/CustomPngButton.h"
#include "plugins/Prefor/PreforResource.h"
#include "plugins/common/PluginFrame.h"
#include "plugins/common/PluginPage.h"

#include <map>

class CHTMLSysSet : public CPluginPage {
    DECLARE_DYNCREATE(CHTMLSysSet)

public:
    CHTMLSysSet();

    void OnDocumentComplete(LPDISPATCH browser, LPCTSTR url) override;

    // Methods the page reaches through window.external.
    void SetSysProp(const VARIANT& isPublic, const VARIANT& key, const VARIANT& value);
    void SelectSavePath();
    void SelectSoundPath(const VARIANT& type);
    void RefreshWindow();
    void SendRemoveBlackToMain(const VARIANT& ids);

    // Asks the page to save (OK: every page; Apply: the page shown); the
    // settings it writes are in the store when these return. Settings the
    // store refused before are written again first. False when the store
    // refused a setting (each is kept to be written at the next save).
    bool SubmitAll();
    bool SubmitCurrent();
    // Whether the last save wrote at least one setting.
    bool SavedAny() const { return m_bSavedAny; }
    // Says, in a box, that the store refused settings and why.
    void TellRefused();
    // Web requests of the page that have not been answered yet.
    int PendingRequests();

    // The stored settings as the page got them.
    std::map<CString, CString> m_mapProps;

    DECLARE_DISPATCH_MAP()
    DECLARE_DHTML_EVENT_MAP()

private:
    // Writes one setting as the page gave it; false when the store refused
    // it (it is then kept in m_refused).
    bool WriteSetting(const CString& pub, const CString& name, const CString& text);
    bool Submit(const char* script);

    struct Refused {
        CString pub;
        CString value;
    };
    // Settings the store refused, by key, to be written at the next save.
    std::map<CString, Refused> m_refused;
    int m_nRefusedStatus = 0;
    bool m_bSavedAny = false;
};

class CDialogSysSet : public CPluginFrame {
public:
    CDialogSysSet();
    CString Caption() const override { return "系统设置"; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    // Apply: saves the page shown and tells the main window.
    void OnBnClickedApply();

    CHTMLSysSet m_html;
    CCustomPngButton m_btnOk;
    CCustomPngButton m_btnCancel;
    CCustomPngButton m_btnApply;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    // Page and buttons for a client area of cx x cy.
    void Layout(int cx, int cy);
    // Closes the window once the page's web requests are answered: now, or
    // from a timer that looks again while they are not. The UI thread goes
    // on meanwhile.
    void CloseWhenAnswered();
    void OnTimer(UINT_PTR id) override;
    static const UINT_PTR kCloseTimer = 1;

    DECLARE_MESSAGE_MAP()
};

// Registers the frame's and the page's templates with the plug-in module.
void RegisterSysSetTemplates();
