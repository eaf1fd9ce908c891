/*
 * Implements the DDX helpers; each reads or writes the exchange's window in the direction set by
 * saveAndValidate.
 */
#include "vxtsp/UI/kit/DataExchange.h"

#include "platform/SecureClear.h"
#include "vxtsp/UI/kit/Controls.h"

namespace uikit {

void DDX_Text(CDataExchange& exchange, int id, std::u16string& value) {
    if (!exchange.saveAndValidate) {
        exchange.window.SetItemText(id, value);
        return;
    }
    // The control's text goes into a local first, so the member's old text is cleared before being
    // overwritten, and the local copy is cleared afterwards.
    std::u16string text = exchange.window.ItemText(id);
    platform::SecureClear(value);
    value = text;
    platform::SecureClear(text);
}

void DDX_Check(CDataExchange& exchange, int id, bool& value) {
    if (exchange.saveAndValidate) {
        value = exchange.window.IsChecked(id);
    } else {
        exchange.window.SetChecked(id, value);
    }
}

void DDX_Control(CDataExchange& exchange, int id, CWnd& control) {
    // Binds the control whichever way the exchange runs.
    control.Attach(exchange.dialog, id);
}

}  // namespace uikit
