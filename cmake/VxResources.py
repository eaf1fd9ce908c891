#!/usr/bin/env python3
"""Build-time compiler of a library's resources for the platform stand-in.

    VxResources.py dialogs SCRIPT.rc OUTPUT.cpp FUNCTION
        Writes the dialog templates of a resource script as constant platform::ui templates and
        a function FUNCTION() that returns them as the library's ModuleResources.
    VxResources.py messages SCRIPT.mc OUTPUT.messages
        Writes the message table of a message script as the event log's message-table file
        ("<id> <text>" per line, platform/EventMessageTable.h).
    VxResources.py messagetable SCRIPT.mc OUTPUT.rc
        Writes the message table as Windows keeps it in a library: OUTPUT.bin, the binary
        MESSAGETABLE resource (blocks of consecutive ids, UTF-16 entries, each text ending in
        CR LF as Windows' message compiler ends each line), and OUTPUT.rc, which names it as
        resource 1 in the script's language.

Only what the project's scripts use is understood: #include of a header of #defines, LANGUAGE,
DIALOGEX with STYLE, EXSTYLE, CAPTION and FONT, and the controls DEFPUSHBUTTON, PUSHBUTTON,
EDITTEXT, LTEXT, RTEXT, CTEXT, LISTBOX and CONTROL with the window classes "Button", "Edit",
"Static" and "ListBox". Anything else stops the build with the line it could not read, so a
script never means one thing to Windows' resource compiler and another here. Each control gets
the default styles Windows' resource compiler gives it.
"""
import pathlib
import re
import struct
import sys

STYLES = {
    "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_VISIBLE": 0x10000000,
    "WS_DISABLED": 0x08000000, "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000,
    "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000,
    "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000, "WS_EX_APPWINDOW": 0x00040000,
    "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_CHECKBOX": 0x2, "BS_AUTOCHECKBOX": 0x3,
    "ES_LEFT": 0x0, "ES_PASSWORD": 0x20, "ES_AUTOHSCROLL": 0x80,
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2,
    "LBS_NOTIFY": 0x1, "LBS_SORT": 0x2, "LBS_MULTIPLESEL": 0x8, "LBS_NOINTEGRALHEIGHT": 0x100,
}
IDS = {"IDOK": 1, "IDCANCEL": 2, "IDC_STATIC": -1}
BASE = STYLES["WS_CHILD"] | STYLES["WS_VISIBLE"]
# statement: (class, default style, whether the statement has a text)
CONTROLS = {
    "DEFPUSHBUTTON": ("kButton", BASE | STYLES["BS_DEFPUSHBUTTON"] | STYLES["WS_TABSTOP"], True),
    "PUSHBUTTON": ("kButton", BASE | STYLES["BS_PUSHBUTTON"] | STYLES["WS_TABSTOP"], True),
    "EDITTEXT": ("kEdit", BASE | STYLES["WS_BORDER"] | STYLES["WS_TABSTOP"], False),
    "LTEXT": ("kStatic", BASE | STYLES["SS_LEFT"] | STYLES["WS_GROUP"], True),
    "RTEXT": ("kStatic", BASE | STYLES["SS_RIGHT"] | STYLES["WS_GROUP"], True),
    "CTEXT": ("kStatic", BASE | STYLES["SS_CENTER"] | STYLES["WS_GROUP"], True),
    "LISTBOX": ("kListBox", BASE | STYLES["LBS_NOTIFY"] | STYLES["WS_BORDER"], False),
}
CLASSES = {"button": "kButton", "edit": "kEdit", "static": "kStatic", "listbox": "kListBox"}
TOKEN = re.compile(r'\s*("(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_.]*|0[xX][0-9A-Fa-f]+|-?\d+|\||,)')


class ScriptError(Exception):
    pass


def tokens(text, where):
    result, position = [], 0
    text = text.strip()
    while position < len(text):
        match = TOKEN.match(text, position)
        if not match:
            raise ScriptError(f"{where}: cannot read {text[position:]!r}")
        result.append(match.group(1))
        position = match.end()
    return result


def string(token, where):
    if not (token.startswith('"') and token.endswith('"')):
        raise ScriptError(f"{where}: expected a text, found {token}")
    return token[1:-1].replace('""', '"')


def number(token, defines, where):
    if token in defines:
        return defines[token]
    if token in IDS:
        return IDS[token]
    try:
        return int(token, 0)
    except ValueError:
        raise ScriptError(f"{where}: unknown name {token}") from None


def style(parts, where):
    value = 0
    for index, part in enumerate(parts):
        if index % 2 == 1:
            if part != "|":
                raise ScriptError(f"{where}: styles are joined by '|'")
            continue
        if part in STYLES:
            value |= STYLES[part]
        else:
            try:
                value |= int(part, 0)
            except ValueError:
                raise ScriptError(f"{where}: unknown style {part}") from None
    return value


def split_commas(items):
    fields, current = [], []
    for item in items:
        if item == ",":
            fields.append(current)
            current = []
        else:
            current.append(item)
    fields.append(current)
    return fields


def read_defines(header):
    defines = {}
    for line in header.read_text(encoding="utf-8").splitlines():
        match = re.match(r"\s*#\s*define\s+(\w+)\s+(-?\w+)\s*$", line)
        if match:
            defines[match.group(1)] = int(match.group(2), 0)
    return defines


def control(statement, fields, defines, where):
    if statement == "CONTROL":
        if len(fields) not in (8, 9):
            raise ScriptError(f"{where}: CONTROL text, id, class, style, x, y, cx, cy [, exstyle]")
        text = string(fields[0][0], where)
        class_name = string(fields[2][0], where).lower()
        if class_name not in CLASSES:
            raise ScriptError(f"{where}: unknown window class {class_name}")
        control_class, control_style = CLASSES[class_name], BASE | style(fields[3], where)
        place = fields[4:8]
        ident = fields[1]
        extra = fields[8:]
    else:
        control_class, control_style, has_text = CONTROLS[statement]
        text = ""
        if has_text:
            text = string(fields[0][0], where)
            fields = fields[1:]
        if len(fields) not in (5, 6, 7):
            raise ScriptError(f"{where}: {statement} id, x, y, cx, cy [, style [, exstyle]]")
        ident, place = fields[0], fields[1:5]
        if len(fields) >= 6:
            control_style |= style(fields[5], where)
        extra = fields[6:]
    ex_style = style(extra[0], where) if extra else 0
    values = [number(field[0], defines, where) for field in place]
    return {"id": number(ident[0], defines, where), "class": control_class, "text": text,
            "place": values, "style": control_style, "exstyle": ex_style}


def parse_script(path):
    defines, dialogs, current = {}, [], None
    lines = path.read_text(encoding="utf-8").splitlines()
    for number_, raw in enumerate(lines, 1):
        where = f"{path.name}:{number_}"
        line = raw.split("//")[0].strip() if '"' not in raw else raw.strip()
        if not line or line.startswith("//"):
            continue
        include = re.match(r'#\s*include\s+"([^"]+)"', line)
        if include:
            defines.update(read_defines(path.parent / include.group(1)))
            continue
        if line.startswith("#"):
            continue
        words = tokens(line, where)
        head = words[0]
        if head == "LANGUAGE":
            continue
        if len(words) > 1 and words[1] == "DIALOGEX":
            size = [f[0] for f in split_commas(words[2:])]
            if len(size) != 4:
                raise ScriptError(f"{where}: DIALOGEX x, y, cx, cy")
            current = {"id": number(head, defines, where), "size": [int(s, 0) for s in size[2:]],
                       "style": 0, "exstyle": 0, "caption": "", "font": (0, "", 0, 0, 0),
                       "controls": [], "open": False}
            dialogs.append(current)
            continue
        if current is None:
            raise ScriptError(f"{where}: statement outside a dialog: {line}")
        fields = split_commas(words[1:])
        if head == "STYLE":
            current["style"] = style(words[1:], where)
        elif head == "EXSTYLE":
            current["exstyle"] = style(words[1:], where)
        elif head == "CAPTION":
            current["caption"] = string(words[1], where)
        elif head == "FONT":
            values = [f[0] for f in fields]
            if len(values) != 5:
                raise ScriptError(f"{where}: FONT size, face, weight, italic, charset")
            current["font"] = (int(values[0], 0), string(values[1], where), int(values[2], 0),
                               int(values[3], 0), int(values[4], 0))
        elif head == "BEGIN":
            current["open"] = True
        elif head == "END":
            current = None
        elif head in CONTROLS or head == "CONTROL":
            if not current["open"]:
                raise ScriptError(f"{where}: control before BEGIN")
            current["controls"].append(control(head, fields, defines, where))
        else:
            raise ScriptError(f"{where}: cannot read {line}")
    return dialogs


def cpp_text(text):
    out = []
    for char in text:
        code = ord(char)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= code < 0x7F:
            out.append(char)
        else:
            out.append(f"\\u{code:04X}" if code <= 0xFFFF else f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def write_dialogs(dialogs, output, function, source):
    lines = [f"// Generated from {source} by cmake/VxResources.py; do not edit.",
             '#include "platform/ui/DialogTemplate.h"', "", "namespace {", "",
             "using platform::ui::ControlClass;", "using platform::ui::ControlTemplate;",
             "using platform::ui::DialogTemplate;", ""]
    for dialog in dialogs:
        lines.append(f"constexpr ControlTemplate kControls{dialog['id']}[] = {{")
        for item in dialog["controls"]:
            x, y, cx, cy = item["place"]
            lines.append(f"    {{{item['id']}, ControlClass::{item['class']}, {cpp_text(item['text'])}, "
                         f"{x}, {y}, {cx}, {cy}, 0x{item['style']:08X}u, 0x{item['exstyle']:X}u}},")
        lines.append("};")
    lines.append("constexpr DialogTemplate kDialogs[] = {")
    for dialog in dialogs:
        size, face, weight, _italic, charset = dialog["font"]
        cx, cy = dialog["size"]
        lines.append(f"    {{{dialog['id']}, {cpp_text(dialog['caption'])}, {cx}, {cy}, "
                     f"0x{dialog['style']:08X}u, 0x{dialog['exstyle']:X}u, {size}, "
                     f"{cpp_text(face)}, {weight}, {charset}, kControls{dialog['id']}}},")
    lines += ["};", "", "}  // namespace", "",
              f"const platform::ui::ModuleResources& {function}() {{",
              "    static constexpr platform::ui::ModuleResources resources{kDialogs};",
              "    return resources;", "}", ""]
    output.write_text("\n".join(lines), encoding="utf-8")


def read_messages(script):
    """The script's messages as (id, text, language id), in the script's order."""
    languages, entries, ident, language, text, in_text = {}, [], None, None, [], False
    for number_, raw in enumerate(script.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.rstrip("\r")
        if in_text:
            if line == ".":
                if len(text) != 1:
                    raise ScriptError(f"{script.name}:{number_}: one line of text per message")
                entries.append((ident, text[0], language))
                in_text, text = False, []
            else:
                text.append(line)
            continue
        names = re.match(r"\s*LanguageNames\s*=\s*\((\w+)\s*=\s*(0[xX][0-9A-Fa-f]+|\d+)", line)
        match = re.match(r"\s*MessageId\s*=\s*(\w+)", line)
        if names:
            languages[names.group(1)] = int(names.group(2), 0)
        elif match:
            ident = int(match.group(1), 0)
        elif re.match(r"\s*Language\s*=", line):
            if ident is None:
                raise ScriptError(f"{script.name}:{number_}: Language before MessageId")
            name = line.split("=", 1)[1].strip()
            if name not in languages:
                raise ScriptError(f"{script.name}:{number_}: language {name} not in LanguageNames")
            language, in_text = languages[name], True
    return entries


def write_messages(script, output):
    entries = read_messages(script)
    output.write_text("".join(f"{ident} {text}\n" for ident, text, _ in entries), encoding="utf-8")


def message_table_bytes(entries):
    """MESSAGE_RESOURCE_DATA: the block count, one {low id, high id, offset} per run of
    consecutive ids, then each entry: its length and flags (1: UTF-16) as two WORDs, the text
    with CR LF and NUL, padded to a multiple of four bytes."""
    entries = sorted(entries)
    blocks = []
    for ident, text in entries:
        if blocks and blocks[-1][1] == ident - 1:
            blocks[-1][1] = ident
            blocks[-1][2].append(text)
        else:
            blocks.append([ident, ident, [text]])
    offset = 4 + 12 * len(blocks)
    head, body = struct.pack("<I", len(blocks)), b""
    for low, high, texts in blocks:
        head += struct.pack("<III", low, high, offset + len(body))
        for text in texts:
            encoded = (text + "\r\n\0").encode("utf-16-le")
            encoded += b"\0" * (-(4 + len(encoded)) % 4)
            body += struct.pack("<HH", 4 + len(encoded), 1) + encoded
    return head + body


def write_message_table(script, output):
    entries = read_messages(script)
    languages = {language for _, _, language in entries}
    if len(languages) != 1:
        raise ScriptError(f"{script.name}: the messages must share one language")
    language = languages.pop()
    table = output.with_suffix(".bin")
    table.write_bytes(message_table_bytes([(ident, text) for ident, text, _ in entries]))
    path = str(table).replace("\\", "\\\\")
    output.write_text(f"LANGUAGE {language & 0x3FF}, {language >> 10}\n"
                      f"1 MESSAGETABLE \"{path}\"\n", encoding="utf-8")


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "dialogs":
            script = pathlib.Path(argv[2])
            write_dialogs(parse_script(script), pathlib.Path(argv[3]), argv[4], script.name)
        elif len(argv) == 4 and argv[1] == "messages":
            write_messages(pathlib.Path(argv[2]), pathlib.Path(argv[3]))
        elif len(argv) == 4 and argv[1] == "messagetable":
            write_message_table(pathlib.Path(argv[2]), pathlib.Path(argv[3]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except ScriptError as error:
        print(f"VxResources: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
