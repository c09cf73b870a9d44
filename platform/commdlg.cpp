/*
 * Shows the program's folder, file and colour choosers as toolkit dialogs, and lets tests inspect
 * and answer those dialogs. Each chooser runs inside RunOnUiThread, and the program's ANSI text is
 * converted to and from UTF-8 whenever it crosses into the toolkit. The file and folder dialogs
 * share g_lastFolder: each successful choice sets it, and StartFolder reads it, so the next dialog
 * opens where the last one ended. The test helpers at the end look through GTK's visible top-level
 * windows for a message or file-chooser dialog. They can read its title, text, folder and answer
 * buttons, pick a file in it, or press a button.
 */
#include "platform/commdlg.h"

#include "platform/codepage.h"
#include "platform/services.h"
#include "platform/uiapp.h"
#include "platform/uitest.h"
#include "platform/window_internal.h"

#include <wx/colordlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

namespace {

// The program's strings are in the ANSI code page and the toolkit's are UTF-8, so every text shown
// in or read from a dialog goes through this pair.
wxString ToWx(const CString& ansi)
{
    return wxString::FromUTF8(AnsiToUtf8(ansi).GetString());
}

CString FromWx(const wxString& text)
{
    return Utf8ToAnsi(CString(text.utf8_str().data()));
}

wxWindow* OwnerWidget(HWND owner)
{
    // A null owner, or a handle with no window record, gives a dialog with no parent.
    lumui::WindowRecord* rec = owner ? lumui::Find(owner) : nullptr;
    return rec ? rec->widget : nullptr;
}

HWND OwnerOf(CWnd* parent)
{
    return parent ? parent->GetSafeHwnd() : nullptr;
}

// The name of the file `path` names, with its extension.
CString FileNameOf(const CString& path)
{
    // Only '/' counts as a separator. "/home/a/b.txt" gives "b.txt", and a path with no slash is
    // returned whole.
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// The extension of the file `path` names, without its dot ("" when none).
CString ExtensionOf(const CString& path)
{
    const CString name = FileNameOf(path);
    // The dot is searched for in the name only, so "/x.d/file" gives "". "a.tar.gz" gives "gz",
    // and ".bashrc" gives "bashrc".
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// The folder in which the person last chose a file or a folder, this run
// (UI thread only).
CString g_lastFolder;

// Where the file and folder dialogs open: the folder last chosen in, while
// it is there, else the person's home folder (never the program's own). The
// home folder is the one HOME names now, as the shell's is.
wxString StartFolder()
{
    // The remembered folder is used only while it still exists. After that comes a non-empty HOME
    // that exists, and last the toolkit's own idea of home.
    if (!g_lastFolder.IsEmpty() && wxDirExists(ToWx(g_lastFolder))) return ToWx(g_lastFolder);
    const char* home = getenv("HOME");
    if (home && *home && wxDirExists(wxString::FromUTF8(home))) return wxString::FromUTF8(home);
    return wxGetHomeDir();
}

// "text|pattern|text|pattern||" as the toolkit's wildcard "text|pattern|...".
wxString Wildcard(CString filter)
{
    while (filter.Right(1) == "|") filter = filter.Left(filter.GetLength() - 1);
    // The loop above strips every trailing bar, so "Text|*.txt||" reaches the toolkit as
    // "Text|*.txt".
    return ToWx(filter);
}

}  // namespace

CString BrowseForFolder(HWND owner, LPCTSTR title)
{
    // A null title is shown as an empty one.
    return lumui::GetServices()->ChooseFolder(owner, title ? title : "");
}

CString lumui::SystemServices::ChooseFolder(HWND owner, const CString& title)
{
    CString chosen;
    lumui::RunOnUiThread([&] {
        lumui::WindowRecord* rec = lumui::Find(owner);
        wxDirDialog dialog(rec ? rec->widget : nullptr, ToWx(title), StartFolder());
        // On cancel, chosen stays empty, and callers read an empty result as cancel.
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = FromWx(dialog.GetPath());
        // For a folder dialog, the folder chosen is itself the one to remember.
        if (!chosen.IsEmpty()) g_lastFolder = chosen;
    });
    return chosen;
}

// ---------------------------------------------------------------- files

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : m_bOpenFileDialog(openFileDialog),
      m_dwFlags(flags),
      m_strFilter(filter ? filter : ""),
      m_strDefaultExt(defaultExt ? defaultExt : ""),
      m_strFileName(fileName ? fileName : ""),
      m_pParentWnd(parent)
{
}

INT_PTR CFileDialog::DoModal()
{
    m_strPath = lumui::GetServices()->ChooseFile(*this);
    // An empty path is taken as cancel, whatever the dialog returned.
    return m_strPath.IsEmpty() ? IDCANCEL : IDOK;
}

CString lumui::SystemServices::ChooseFile(const CFileDialog& d)
{
    CString path;
    lumui::RunOnUiThread([&] {
        long style = d.m_bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
        // OFN_FILEMUSTEXIST applies only to open dialogs and OFN_OVERWRITEPROMPT only to save
        // dialogs; other flags are ignored.
        if (d.m_bOpenFileDialog && (d.m_dwFlags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
        if (!d.m_bOpenFileDialog && (d.m_dwFlags & OFN_OVERWRITEPROMPT)) style |= wxFD_OVERWRITE_PROMPT;
        // The caption is fixed by the dialog's kind (open or save). An empty filter falls back to
        // the toolkit's match-all wildcard.
        wxFileDialog dialog(OwnerWidget(OwnerOf(d.m_pParentWnd)),
                            d.m_bOpenFileDialog ? wxString::FromUTF8("打开") : wxString::FromUTF8("另存为"),
                            StartFolder(), ToWx(d.m_strFileName),
                            d.m_strFilter.IsEmpty() ? wxString(wxFileSelectorDefaultWildcardStr) : Wildcard(d.m_strFilter),
                            style);
        if (dialog.ShowModal() != wxID_OK) return;
        path = FromWx(dialog.GetPath());
        // For files, the remembered folder is the chosen file's directory, not the file.
        if (!path.IsEmpty()) g_lastFolder = FromWx(wxFileName(dialog.GetPath()).GetPath());
        // A save with a default extension gets it only when the chosen name has none. For example,
        // "report" with "csv" becomes "report.csv", while "report.txt" stays as it is.
        if (!d.m_bOpenFileDialog && !d.m_strDefaultExt.IsEmpty() && ExtensionOf(path).IsEmpty())
            path += "." + d.m_strDefaultExt;
    });
    return path;
}

CString CFileDialog::GetFileName() const
{
    return FileNameOf(m_strPath);
}

CString CFileDialog::GetFileExt() const
{
    return ExtensionOf(m_strPath);
}

// ---------------------------------------------------------------- colours

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : m_dwFlags(flags), m_pParentWnd(parent), m_color(initial)
{
}

INT_PTR CColorDialog::DoModal()
{
    // m_color is changed only when the person confirms. On cancel it keeps its initial value.
    return lumui::GetServices()->ChooseColor(OwnerOf(m_pParentWnd), m_color) == IDOK ? IDOK : IDCANCEL;
}

int lumui::SystemServices::ChooseColor(HWND owner, COLORREF& color)
{
    int result = IDCANCEL;
    lumui::RunOnUiThread([&] {
        wxColourData data;
        // The COLORREF is split into its red, green and blue bytes, and rebuilt the same way from
        // the dialog's answer.
        data.SetColour(wxColour(GetRValue(color), GetGValue(color), GetBValue(color)));
        wxColourDialog dialog(OwnerWidget(owner), &data);
        if (dialog.ShowModal() != wxID_OK) return;
        const wxColour c = dialog.GetColourData().GetColour();
        color = RGB(c.Red(), c.Green(), c.Blue());
        result = IDOK;
    });
    return result;
}

// ---------------------------------------------------------------- for tests

namespace {

// The toolkit's message box or chooser shown now (null when none).
GtkDialog* shownToolkitDialog()
{
    // When several such dialogs are visible, the last one in the top-level list wins.
    GtkDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* widget = GTK_WIDGET(w->data);
        if (!gtk_widget_get_visible(widget)) continue;
        if (GTK_IS_MESSAGE_DIALOG(widget) || GTK_IS_FILE_CHOOSER_DIALOG(widget)) found = GTK_DIALOG(widget);
    }
    g_list_free(windows);
    return found;
}

// The text of the first label inside `widget`, as shown.
const char* labelText(GtkWidget* widget)
{
    // Searches depth-first and returns the first label found, or null when the widget holds none.
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    const char* text = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !text; c = c->next) text = labelText(GTK_WIDGET(c->data));
    g_list_free(children);
    return text;
}

// The dialog's answer buttons (those that give it a response), in order.
void answerButtons(GtkDialog* dialog, GtkWidget* widget, std::vector<GtkWidget*>* out)
{
    // A button that gives a response is collected and not searched further. Hidden buttons, and
    // those with no response, are skipped.
    if (GTK_IS_BUTTON(widget) && gtk_widget_get_visible(widget) &&
        gtk_dialog_get_response_for_widget(dialog, widget) != GTK_RESPONSE_NONE) {
        out->push_back(widget);
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) answerButtons(dialog, GTK_WIDGET(c->data), out);
    g_list_free(children);
}

CString fromUtf8(const char* text)
{
    // A null text from GTK becomes an empty string.
    return Utf8ToAnsi(CString(text ? text : ""));
}

}  // namespace

namespace lumui {

bool ShownToolkitDialog(ToolkitDialog* out)
{
    bool shown = false;
    RunOnUiThread([&] {
        GtkDialog* dialog = shownToolkitDialog();
        // A null out gives false even while a dialog is shown.
        if (!dialog || !out) return;
        shown = true;
        *out = ToolkitDialog();
        out->title = fromUtf8(gtk_window_get_title(GTK_WINDOW(dialog)));
        if (GTK_IS_MESSAGE_DIALOG(dialog)) {
            gchar* text = nullptr;
            g_object_get(dialog, "text", &text, nullptr);
            out->text = fromUtf8(text);
            g_free(text);
        }
        if (GTK_IS_FILE_CHOOSER(dialog)) {
            out->chooser = true;
            gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
            out->folder = fromUtf8(folder);
            g_free(folder);
        }
        std::vector<GtkWidget*> buttons;
        answerButtons(dialog, GTK_WIDGET(dialog), &buttons);
        for (GtkWidget* button : buttons) out->buttons.push_back(fromUtf8(labelText(button)));
    });
    return shown;
}

bool PickInToolkitChooser(const CString& path)
{
    bool picked = false;
    RunOnUiThread([&] {
        GtkDialog* dialog = shownToolkitDialog();
        if (!dialog || !GTK_IS_FILE_CHOOSER(dialog)) return;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        const CString wanted = AnsiToUtf8(path);
        gchar* now = gtk_file_chooser_get_filename(chooser);
        // True only once the chooser already reports exactly this file, so a test calls again
        // until it answers true.
        picked = now && wanted == now;
        g_free(now);
        // Asked once: the chooser goes to the file's folder and picks it
        // when the folder has been read.
        const char* asked = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), "lum-picked"));
        // The path asked for is stored on the dialog, so repeated polls do not set the filename
        // again while the chooser is still reading the folder. A different path is asked for anew.
        if (picked || (asked && wanted == asked)) return;
        // The stored copy is freed with the dialog.
        g_object_set_data_full(G_OBJECT(dialog), "lum-picked", g_strdup(wanted.GetString()), g_free);
        gtk_file_chooser_set_filename(chooser, wanted.GetString());
    });
    return picked;
}

bool AnswerToolkitDialog(const CString& label)
{
    bool answered = false;
    RunOnUiThread([&] {
        GtkDialog* dialog = shownToolkitDialog();
        if (!dialog) return;
        std::vector<GtkWidget*> buttons;
        answerButtons(dialog, GTK_WIDGET(dialog), &buttons);
        const CString wanted = AnsiToUtf8(label);
        for (GtkWidget* button : buttons) {
            const char* text = labelText(button);
            // This is a prefix match: "Save" presses a button labelled "Save As", and an empty
            // label presses the first answer button.
            if (!text || std::strncmp(text, wanted.GetString(), static_cast<size_t>(wanted.GetLength())) != 0) continue;
            gtk_button_clicked(GTK_BUTTON(button));
            answered = true;
            return;
        }
    });
    return answered;
}

}  // namespace lumui
