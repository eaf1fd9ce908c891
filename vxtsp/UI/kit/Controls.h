// The controls of a running dialog, as a dialog class holds them: each is bound to one control
// id of its dialog (DDX_Control) and acts on that control while the dialog is shown. Unbound, or
// once the dialog has ended, they read as empty and change nothing.
//
// Thread-compatible, bound to the dialog's thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::ui {
class DialogWindow;
}

namespace uikit {

class CDialog;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    void Attach(CDialog& dialog, int id);
    int Id() const { return id_; }

    std::u16string GetWindowText() const;
    void SetWindowText(std::u16string_view text);

protected:
    // The running dialog's window, or null.
    platform::ui::DialogWindow* Window() const;

private:
    CDialog* dialog_ = nullptr;
    int id_ = 0;
};

class CEdit : public CWnd {};
class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    // BST_CHECKED (1) or BST_UNCHECKED (0).
    int GetCheck() const;
    void SetCheck(int check);
};

class CListBox : public CWnd {
public:
    void ResetContent();
    // The new item's index (sorted list boxes insert in order); -1 when not shown.
    int AddString(std::u16string_view text);
    int GetCount() const;
    int GetSelCount() const;
    // The selected items' indexes in increasing order.
    std::vector<int> GetSelItems() const;
    std::u16string GetText(int index) const;
};

}  // namespace uikit
