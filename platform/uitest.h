// What tests of the program ask the window layer about: the top-level windows
// on the screen, the popup menu that is open and the toolkit's own dialogs
// (message boxes, file and folder choosers). Not for the program itself.
#pragma once

#include "platform/CString.h"
#include "platform/window.h"

#include <utility>
#include <vector>

namespace lumui {
// The top-level windows (those without a parent) shown on the screen now,
// in the order they were made.
std::vector<HWND> VisibleTopLevelWindows();
// The windows inside `parent` (children, their children and so on), in the
// order they were made.
std::vector<HWND> DescendantWindows(HWND parent);
// The command ids the open popup menu offers, its submenus included, in
// order (separators, submenu entries and disabled items left out); empty
// when no menu is open.
std::vector<UINT> OpenPopupMenuCommands();
// Ends the open popup menu with `id` chosen, as a click on that item does
// (the item may lie in a submenu). False when the open menu does not offer it.
bool ChooseOpenMenuCommand(UINT id);
// The entries of the open popup menu window `popup`, in order: each one's
// command id (0 for a separator, -1 for a submenu) and its place in the
// menu's window; empty when `popup` is no open menu.
std::vector<std::pair<UINT, CRect>> PopupMenuPlaces(HWND popup);

// A dialog of the toolkit's own shown now (a message box, a file or folder
// chooser), as a person sees it.
struct ToolkitDialog {
    CString title;                 // its window's title
    CString text;                  // a message box's text
    std::vector<CString> buttons;  // the labels of its buttons as shown, in order
    bool chooser = false;          // a file or folder chooser
    CString folder;                // the folder a chooser shows
};
// The toolkit dialog shown now; false when none is.
bool ShownToolkitDialog(ToolkitDialog* dialog);
// Picks the file `path` in the chooser shown now: true once the chooser
// shows it picked (ask again until then).
bool PickInToolkitChooser(const CString& path);
// Ends the toolkit dialog shown now as a click on the button whose label
// begins with `label` does; false when it shows no such button.
bool AnswerToolkitDialog(const CString& label);
}  // namespace lumui
