// The application's step that runs the main window.
#include "Lum/KivDlg.h"

#include "Lum/KivApp.h"

// ---------------------------------------------------------------- application

void CKivApp::RunMainWindow()
{
    CKivDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // InitInstance runs on the UI thread, where workers read this pointer.
    m_pMainWnd = nullptr;
}
