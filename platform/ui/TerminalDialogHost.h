// A dialog host for a person at a terminal: dialogs and message boxes as text, answered by
// typing.
//
// A dialog is shown under its caption with its free texts (statics that label no control),
// then worked through:
// - a dialog of edits and check boxes asks for each in the template's order, each edit under its
//   label ("Username: "), showing the present text in brackets; Enter alone keeps it. A password
//   edit echoes one '*' per character typed (the terminal's own echo is off meanwhile) and never
//   shows its text. A check box asks y or n. Then the push buttons are offered by their texts
//   ("OK / Cancel"); Enter alone presses the default button.
// - a dialog with list boxes shows each list under its label, its items numbered across all lists
//   (a '*' marks the selected ones), and reads one line at a time: numbers select or deselect
//   items, and a button's text (">>", "OK") presses it after the selections of that line.
// The end of the input, or Ctrl-C during a password, closes the dialog (a cancel).
// A message box prints its caption and text and waits for Enter.
//
// Input that is not a terminal (a pipe) is read line by line without masking, since nothing is
// echoed then. Texts are UTF-8 on the terminal.
//
// Thread-compatible: one dialog at a time, on the thread that runs it. The descriptors are not
// owned and must stay open while the host is used.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/DialogHost.h"

namespace platform::ui {

class TerminalDialogHost final : public DialogHost {
public:
    TerminalDialogHost(int inputFd, int outputFd);
    // Clears what was read and not used (it may hold a password).
    ~TerminalDialogHost() override;

    // Interface
    void RunModal(DialogModel& dialog) override;
    int MessageBox(std::u16string_view text, std::u16string_view caption, UINT type) override;

private:
    bool RunForm(DialogModel& dialog);
    bool RunLists(DialogModel& dialog);
    bool PressButton(DialogModel& dialog, std::u16string_view answer);
    void ShowHeader(const DialogModel& dialog);

    // Output is gathered and written out before each read and at the end of a dialog or box.
    void Write(std::string_view text);
    void Write(std::u16string_view text);
    void FlushOutput();
    // One line of input without its end; false at the end of the input. With `masked`, a
    // terminal echoes '*' per character and Ctrl-C ends the input.
    bool ReadLine(std::string& line, bool masked);
    bool ReadByte(char& byte);

    const int inputFd_;
    const int outputFd_;
    std::string pending_;         // bytes read and still unused, from pendingUsed_ on
    std::size_t pendingUsed_ = 0;
    std::string output_;  // written at the next FlushOutput
};

}  // namespace platform::ui
