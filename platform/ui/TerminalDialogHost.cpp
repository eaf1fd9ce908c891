/*
 * Shows a DialogModel as text on one descriptor and reads answers from another, acting on the
 * model only through the calls a person makes (TypeText, Click, SelectListItem, Close). RunModal
 * prints the header, then uses RunLists when the template has any list box, else RunForm. Either
 * returns false when input ends, and RunModal then closes the dialog. Output gathers in output_
 * and ReadByte flushes it just before each blocking read, so a prompt is visible while waiting.
 * Input passes through pending_, which is wiped on refill and in the destructor because it may
 * hold a password.
 */
#include "platform/ui/TerminalDialogHost.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/SecureClear.h"
#include "platform/WideText.h"
#include "platform/ui/DialogModel.h"

namespace platform::ui {
namespace {

// Control bytes acted on only in ReadLine's masked path, where NoEchoTerminal has turned off line
// editing and signals.
constexpr char kCtrlC = 0x03;
constexpr char kCtrlD = 0x04;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;

bool IsLabelCandidate(const ControlTemplate& control) {
    return control.controlClass == ControlClass::kStatic && !control.text.empty();
}

// Edges are exclusive: a control at y=10, cy=10 and one at y=20 share no row, since 20 < 10+10
// fails.
bool RowsOverlap(const ControlTemplate& a, const ControlTemplate& b) {
    return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

bool ColumnsOverlap(const ControlTemplate& a, const ControlTemplate& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx;
}

// The static text that labels `control`: the nearest one to its left on the same row, else the
// nearest one just above it.
const ControlTemplate* LabelOf(const DialogTemplate& dialog, const ControlTemplate& control) {
    constexpr int kMaxGapAbove = 16;  // dialog units
    const ControlTemplate* left = nullptr;
    const ControlTemplate* above = nullptr;
    for (const ControlTemplate& candidate : dialog.controls) {
        if (!IsLabelCandidate(candidate) || &candidate == &control) continue;
        // The +2 lets a label end slightly inside the control: a label ending at 45 still counts
        // for a control at x=44.
        if (RowsOverlap(candidate, control) && candidate.x + candidate.cx <= control.x + 2) {
            // Strict comparison keeps the rightmost candidate, and the earlier one in template
            // order on a tie; the same holds for the lowest candidate above.
            if (left == nullptr || candidate.x > left->x) left = &candidate;
        }
        // Gap from the label's bottom to the control's top: a label at y=10, cy=8 over an edit at
        // y=30 gives 12, within 16.
        const int gap = control.y - (candidate.y + candidate.cy);
        if (gap >= 0 && gap <= kMaxGapAbove && ColumnsOverlap(candidate, control)) {
            if (above == nullptr || candidate.y > above->y) above = &candidate;
        }
    }
    // A label on the same row wins even when one above is closer.
    return left != nullptr ? left : above;
}

bool IsInput(const ControlTemplate& control) {
    return control.controlClass == ControlClass::kEdit ||
           control.controlClass == ControlClass::kListBox || control.IsCheckBox();
}

// The statics that label no input control, top to bottom, left to right.
std::vector<const ControlTemplate*> FreeTexts(const DialogTemplate& dialog) {
    std::vector<const ControlTemplate*> labels;
    for (const ControlTemplate& control : dialog.controls) {
        // LabelOf gives null for an unlabelled input; a null entry never matches a static's
        // address below.
        if (IsInput(control)) labels.push_back(LabelOf(dialog, control));
    }
    std::vector<const ControlTemplate*> texts;
    for (const ControlTemplate& control : dialog.controls) {
        if (control.controlClass != ControlClass::kStatic) continue;
        if (std::find(labels.begin(), labels.end(), &control) != labels.end()) continue;
        texts.push_back(&control);
    }
    // Stable, so statics at the same place keep template order.
    std::stable_sort(texts.begin(), texts.end(), [](const auto* a, const auto* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    return texts;
}

// A button's text without its '&' mnemonic markers.
std::u16string ButtonText(const ControlTemplate& button) {
    std::u16string text;
    // Every '&' is dropped, so "&OK" is offered as "OK" and matched by PressButton against a typed
    // "ok".
    for (const char16_t unit : button.text) {
        if (unit != u'&') text += unit;
    }
    return text;
}

std::vector<const ControlTemplate*> PushButtons(const DialogTemplate& dialog) {
    std::vector<const ControlTemplate*> buttons;
    for (const ControlTemplate& control : dialog.controls) {
        if (control.IsPushButton()) buttons.push_back(&control);
    }
    return buttons;
}

std::u16string Trim(std::u16string_view text) {
    const auto first = text.find_first_not_of(u" \t\r");
    if (first == std::u16string_view::npos) return {};
    const auto last = text.find_last_not_of(u" \t\r");
    return std::u16string(text.substr(first, last - first + 1));
}

std::optional<int> ParseNumber(std::u16string_view token) {
    // At most six digits keeps the value below 1000000, so the int cannot overflow; leading zeros
    // are accepted ("007" is 7).
    if (token.empty() || token.size() > 6) return std::nullopt;
    int value = 0;
    for (const char16_t unit : token) {
        if (unit < u'0' || unit > u'9') return std::nullopt;
        value = value * 10 + (unit - u'0');
    }
    return value;
}

// Turns the terminal's echo and line editing off for as long as it lives (ISIG too, so Ctrl-C
// reaches the reader instead of ending the process with the echo still off).
class NoEchoTerminal {
public:
    explicit NoEchoTerminal(int fd) : fd_(fd) {
        // If the attributes cannot be read, active_ stays false and the destructor restores
        // nothing.
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        // Without ICANON, bytes arrive as typed, so ReadLine does its own backspacing; VMIN 1 with
        // VTIME 0 makes each read block until at least one byte is there.
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // TCSAFLUSH discards input the terminal holds but has not delivered; bytes already in
        // pending_ are kept.
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &raw) == 0;
    }
    ~NoEchoTerminal() {
        if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    NoEchoTerminal(const NoEchoTerminal&) = delete;
    NoEchoTerminal& operator=(const NoEchoTerminal&) = delete;

private:
    const int fd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace

TerminalDialogHost::TerminalDialogHost(int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd) {}

// pending_ can still hold bytes typed past the last line that was read.
TerminalDialogHost::~TerminalDialogHost() { SecureClear(pending_); }

void TerminalDialogHost::Write(std::string_view text) { output_ += text; }

void TerminalDialogHost::Write(std::u16string_view text) { Write(Utf16ToUtf8(text)); }

// Partial writes are resumed and EINTR retried; any other failure drops the rest, and output_ is
// cleared either way.
void TerminalDialogHost::FlushOutput() {
    std::string_view text = output_;
    while (!text.empty()) {
        const ssize_t written = ::write(outputFd_, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    output_.clear();
}

bool TerminalDialogHost::ReadByte(char& byte) {
    // The buffer is refilled only once every pending byte is used; the used bytes are wiped first.
    if (pendingUsed_ == pending_.size()) {
        SecureClear(pending_);
        pendingUsed_ = 0;
        FlushOutput();
        // A terminal gives at most what was typed (one line while it edits lines).
        char buffer[256];
        ssize_t got = 0;
        do {
            got = ::read(inputFd_, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        // End of input and read errors other than EINTR both end the input.
        if (got <= 0) return false;
        pending_.assign(buffer, static_cast<std::size_t>(got));
        // The stack copy may hold password bytes, so it is wiped once copied.
        SecureClearBytes(buffer, sizeof buffer);
    }
    byte = pending_[pendingUsed_++];
    return true;
}

bool TerminalDialogHost::ReadLine(std::string& line, bool masked) {
    line.clear();
    std::optional<NoEchoTerminal> noEcho;
    // Masking and control-byte handling apply only to a terminal; a pipe's bytes are taken
    // verbatim.
    const bool echoStars = masked && ::isatty(inputFd_) == 1;
    if (echoStars) noEcho.emplace(inputFd_);
    char byte = 0;
    for (;;) {
        // A last line without a line end still counts; only an empty one reports the end of input.
        if (!ReadByte(byte)) return !line.empty();
        if (byte == '\n' || byte == '\r') break;
        if (!echoStars) {
            line += byte;
            continue;
        }
        // Ctrl-C at any point, or Ctrl-D on an empty line, wipes the line and returns false, which
        // every caller treats as the end of input.
        if (byte == kCtrlC || (byte == kCtrlD && line.empty())) {
            SecureClear(line);
            Write("\n");
            return false;
        }
        if (byte == kDelete || byte == kBackspace) {
            if (line.empty()) continue;
            // Remove one whole UTF-8 character and its star.
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
                line.pop_back();
            }
            if (!line.empty()) line.pop_back();
            // Moves back, overwrites the star with a space, and moves back again.
            Write("\b \b");
            continue;
        }
        // Other control bytes, such as tab or escape, are dropped.
        if (static_cast<unsigned char>(byte) < 0x20) continue;
        line += byte;
        // Only bytes that start a character print a star, so a two-byte "é" shows one '*'.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) Write("*");
    }
    // The terminal's echo is off, so the Enter itself was not shown.
    if (echoStars) Write("\n");
    return true;
}

void TerminalDialogHost::ShowHeader(const DialogModel& dialog) {
    Write("\n== ");
    Write(dialog.Template().caption);
    Write(" ==\n");
    // An empty free text takes no line.
    for (const ControlTemplate* text : FreeTexts(dialog.Template())) {
        const std::u16string line = dialog.ShownText(*text);
        if (line.empty()) continue;
        Write(line);
        Write("\n");
    }
}

bool TerminalDialogHost::PressButton(DialogModel& dialog, std::u16string_view answer) {
    const std::vector<const ControlTemplate*> buttons = PushButtons(dialog.Template());
    for (const ControlTemplate* button : buttons) {
        // An empty answer picks the first BS_DEFPUSHBUTTON in template order; a text picks the
        // first button whose text without '&' equals it, ignoring case. False when none matches,
        // as for Enter in a dialog without a default button.
        const bool isDefault = answer.empty() && button->ButtonKind() == BS_DEFPUSHBUTTON;
        if (isDefault || (!answer.empty() && EqualsNoCase(answer, ButtonText(*button)))) {
            // The procedure decides on BN_CLICKED whether the dialog ends; true means only that a
            // button was pressed.
            dialog.Click(button->id);
            return true;
        }
    }
    return false;
}

bool TerminalDialogHost::RunForm(DialogModel& dialog) {
    const DialogTemplate& form = dialog.Template();
    for (const ControlTemplate& control : form.controls) {
        // An earlier TypeText or Click may have made the procedure end the dialog; the remaining
        // controls are then skipped.
        if (dialog.Ended()) return true;
        if (control.controlClass == ControlClass::kEdit) {
            const ControlTemplate* label = LabelOf(form, control);
            Write(label != nullptr ? label->text : u"Text:");
            const std::u16string shown = dialog.ShownText(control.id);
            // A password edit's present text appears only as stars.
            if (!shown.empty()) {
                Write(" [");
                Write(shown);
                Write("]");
            }
            Write(" ");
            std::string line;
            const bool masked = (control.style & ES_PASSWORD) != 0;
            if (!ReadLine(line, masked)) return false;
            if (!line.empty()) dialog.TypeText(control.id, Utf8ToUtf16(line));
            // The UTF-8 copy is wiped; TypeText has received its own UTF-16 copy.
            SecureClear(line);
        } else if (control.IsCheckBox()) {
            Write(control.text);
            Write(dialog.IsChecked(control.id) ? " [x]" : " [ ]");
            Write(" (y/n): ");
            std::string line;
            if (!ReadLine(line, /*masked=*/false)) return false;
            // " Yes" counts after trimming and folding; any other answer leaves the box as it is
            // without asking again.
            const std::u16string answer = FoldCase(Trim(Utf8ToUtf16(line)));
            const bool wanted = answer == u"y" || answer == u"yes";
            const bool unwanted = answer == u"n" || answer == u"no";
            // Click only when the state must change: a checked box answered "n" gives wanted
            // false, unlike true, so it is clicked once.
            if ((wanted || unwanted) && wanted != dialog.IsChecked(control.id)) {
                dialog.Click(control.id);
            }
        }
    }
    while (!dialog.Ended()) {
        std::u16string choices;
        for (const ControlTemplate* button : PushButtons(form)) {
            if (!choices.empty()) choices += u" / ";
            choices += ButtonText(*button);
        }
        Write(choices);
        Write(" (Enter: default) ");
        std::string line;
        if (!ReadLine(line, /*masked=*/false)) return false;
        // Returns after any press, ended or not; RunModal closes a dialog the procedure left open.
        if (PressButton(dialog, Trim(Utf8ToUtf16(line)))) return true;
        // Unknown text, or Enter without a default button.
        Write("?\n");
    }
    return true;
}

bool TerminalDialogHost::RunLists(DialogModel& dialog) {
    const DialogTemplate& form = dialog.Template();
    struct Entry {
        int listId;
        int index;
    };
    // Every round reprints every list, since the procedure may have changed items or selections.
    while (!dialog.Ended()) {
        std::vector<Entry> entries;
        for (const ControlTemplate& control : form.controls) {
            if (control.controlClass != ControlClass::kListBox) continue;
            const ControlTemplate* label = LabelOf(form, control);
            Write(label != nullptr ? label->text : u"List");
            Write(":\n");
            for (int index = 0; index < dialog.ListCount(control.id); ++index) {
                // Numbers run from 1 across all lists in template order: with two items in the
                // first list, the second list starts at 3.
                entries.push_back(Entry{control.id, index});
                std::ostringstream number;
                number << "  " << (dialog.IsListItemSelected(control.id, index) ? '*' : ' ')
                       << entries.size() << ' ';
                Write(number.str());
                Write(dialog.ListText(control.id, index));
                Write("\n");
            }
        }
        std::u16string buttons;
        for (const ControlTemplate* button : PushButtons(form)) {
            buttons += u" ";
            buttons += ButtonText(*button);
        }
        Write(u"Numbers select or deselect, then a button:" + buttons + u" (Enter: default) ");
        std::string line;
        if (!ReadLine(line, /*masked=*/false)) return false;
        std::u16string button;
        const std::u16string text = Utf8ToUtf16(line);
        std::size_t start = 0;
        bool understood = true;
        bool anyToken = false;
        while (start < text.size()) {
            // Tokens are split on spaces only; find gives npos after the last space, and min turns
            // that into the end of the text.
            const std::size_t end = std::min(text.find(u' ', start), text.size());
            const std::u16string token = Trim(std::u16string_view(text).substr(start, end - start));
            start = end + 1;
            if (token.empty()) continue;
            anyToken = true;
            // A number in range toggles its item; 0 or one past the last falls through and is
            // taken as button text.
            if (const std::optional<int> number = ParseNumber(token);
                number && *number >= 1 && static_cast<std::size_t>(*number) <= entries.size()) {
                const Entry& entry = entries[static_cast<std::size_t>(*number - 1)];
                dialog.SelectListItem(entry.listId, entry.index,
                                      !dialog.IsListItemSelected(entry.listId, entry.index));
            } else if (button.empty()) {
                button = token;
            } else {
                understood = false;
            }
        }
        // A line of numbers only changes the selection; an empty line presses the default.
        if (!understood || (!button.empty() && !PressButton(dialog, button))) {
            Write("?\n");
        } else if (!anyToken) {
            // Enter alone presses the default; without one, the lists are simply shown again.
            PressButton(dialog, u"");
        }
    }
    return true;
}

void TerminalDialogHost::RunModal(DialogModel& dialog) {
    ShowHeader(dialog);
    bool hasLists = false;
    // Any list box selects list mode, in which edits and check boxes are not asked.
    for (const ControlTemplate& control : dialog.Template().controls) {
        hasLists = hasLists || control.controlClass == ControlClass::kListBox;
    }
    const bool finished = hasLists ? RunLists(dialog) : RunForm(dialog);
    // Close sends IDCANCEL after the input ended, after a Ctrl-C, or after a button press that did
    // not end the dialog.
    if (!finished || !dialog.Ended()) dialog.Close();
    FlushOutput();
}

int TerminalDialogHost::MessageBox(std::u16string_view text, std::u16string_view caption,
                                   UINT /*type*/) {
    Write("\n[");
    Write(caption);
    Write("] ");
    Write(text);
    Write("\nPress Enter to continue. ");
    std::string line;
    // The end of the input dismisses the box as well; the answer is always IDOK.
    ReadLine(line, /*masked=*/false);
    FlushOutput();
    return IDOK;
}

}  // namespace platform::ui
