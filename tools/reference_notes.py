"""What the rows of the reference pages say in words; tools/reference_pages writes the pages from these entries
and the project's own lists. One entry a name: a name that the lists gain needs an entry here before the pages
can be written."""

STATE_REQUESTS = ("dcssetfocus", "dcsgetstyle", "dcsaddstyle", "dcsremstyle", "dcsgetfocus", "dcsmouseover")

# The families of the @constants, in the order of the page, each with the heading of its words column and the
# test that puts a constant into it. The first family whose test holds takes the constant.
CONSTANT_FAMILIES = [
    ("numbers", "what it is", lambda name, kind: kind == "float"),
    ("texts", "taken by", lambda name, kind: kind == "text"),
    ("control-styles", None, lambda name, kind: name.startswith("cs")),
    ("control-state-requests", "what `DialogControlState` does", lambda name, kind: name in STATE_REQUESTS),
    ("control-requests", None, lambda name, kind: name.startswith("dc")),
    ("dialog-events", "when the dialog procedure receives it", lambda name, kind: name.startswith("de")
     and name != "descending"),
    ("object-requests", "what `DialogObject` does", lambda name, kind: name.startswith("do")),
    ("procedure-options", "what `DialogProcOptions` sets or asks", lambda name, kind: name.startswith("dpo")),
    ("procedure-answers", "what the dialog procedure's answer does", lambda name, kind: name.startswith("ret")),
    ("mouse-play", "what the `MousePlay` flag does", lambda name, kind: name.startswith("mplay")),
    ("registry", "the key it stands for", lambda name, kind: name.startswith("reg")),
    ("others", "taken by, and what it means there", lambda name, kind: True),
]

# Where the window states stand.
DISPLAY = "the display of `RunShell`, `RunEnviron`, `RunWithLogon`, `Print`, `ShellExecute`, `ShellExecuteWait`"
SHOW = " and the show mode of `ShortcutMake`, `ShortcutEdit`"

# The words of every constant of a family with a words column.
CONSTANTS = {
    # numbers
    "pi": "the ratio of a circle's circumference to its diameter",
    "e": "the base of the natural logarithm (`LogE`, `Exp`)",
    "deg2rad": "degrees to radians: multiply an angle in degrees by it before `Sin`, `Cos` or `Tan`",
    "rad2deg": "radians to degrees: multiply what `ASin`, `ACos` or `ATan` gives by it",
    "planckjoules": "Planck's constant in joule seconds",
    "planckergs": "Planck's constant in erg seconds",
    "gftsec": "the acceleration of gravity in feet per second squared",
    "gmtsec": "the acceleration of gravity in metres per second squared",
    "amc": "the atomic mass constant in kilograms",
    "avogadro": "Avogadro's number, particles in a mole",
    "boltzmann": "Boltzmann's constant in joules per kelvin",
    "electric": "the electric constant (permittivity of free space) in farads per metre",
    "eulers": "the Euler-Mascheroni constant",
    "faraday": "Faraday's constant in coulombs per mole",
    "goldenratio": "the golden ratio",
    "gravitation": "the gravitational constant in newton square metres per square kilogram",
    "lightmtps": "the speed of light in metres per second",
    "magfield": "the magnetic constant (permeability of free space), in millionths of a henry per metre",
    "parsec": "a parsec in thousands of astronomical units",
    "lightmps": "the speed of light in miles per second",
    # texts
    "crlf": "any text: the line break of Windows files; `FileWrite` ends lines with it unless `IntControl` 53 says"
    " otherwise; a delimiter is one character, so `ItemCount(list, @CRLF)` is error 1705: `ItemCount(list, @LF)`"
    " counts the lines of a text with no line break at its end",
    "tab": "any text: the delimiter of the lists that `WinItemize` and `IntControl` 31 and 84 give, and of those"
    " of `FileItemize` and `DirItemize` unless `IntControl` 29 chose another",
    "cr": "any text: a carriage return alone",
    "lf": "any text: a line feed alone; `FileWrite` ends lines with it after `IntControl(53, 2, ...)`",
    # DialogControlState
    "dcssetfocus": "gives the control the keyboard focus; 1 when another control had it",
    "dcsgetstyle": "answers the control's `@cs` style bits",
    "dcsaddstyle": "adds the `@cs` bits of the fourth argument to the control and redraws it",
    "dcsremstyle": "removes the `@cs` bits of the fourth argument from the control and redraws it",
    "dcsgetfocus": "answers the control that has the focus: its name in a dialog of format 6.2, its number in 6.1;"
    " \"\" or 0 when none has",
    "dcsmouseover": "moves the mouse pointer to the centre of the control",
    # dialog events
    "deinit": "once, before the dialog shows; always on",
    "detimer": "each time the interval set with `DialogProcOptions(dialog, @DETIMER, ms)` passes",
    "depbpush": "a PUSHBUTTON or PICTUREBUTTON was pushed",
    "derbpush": "a RADIOBUTTON was chosen",
    "decbcheck": "a CHECKBOX was checked or cleared",
    "deedtext": "the text of an EDITBOX or MULTILINEBOX changed",
    "deflselect": "an entry of a FILELISTBOX was selected",
    "deibselect": "an entry of an ITEMBOX was selected",
    "dedlchange": "the choice or the text of a DROPLISTBOX changed",
    "decachange": "the date of a CALENDAR changed",
    "despchange": "the value of a SPINNER changed",
    "declose": "the user closes the dialog from its system menu, its close box or Alt+F4",
    "defldblclick": "an entry of a FILELISTBOX was double-clicked",
    "deibdblclick": "an entry of an ITEMBOX was double-clicked",
    "decomevent": "an event of a COMCONTROL's object that `DialogObject(..., @DOADDEVENT, ...)` asked for; the fourth"
    " argument is an object that describes the event",
    "demiselect": "a MENUITEM was chosen",
    "demiinit": "a menu of the dialog is about to open",
    "deresize": "a resizable dialog changed its size",
    "dervrselect": "a row of a REPORTVIEW was selected",
    "dervrdblclick": "a row of a REPORTVIEW was double-clicked",
    "dervicheck": "the check box of a REPORTVIEW row was checked or cleared",
    "dervitext": "the text of a REPORTVIEW cell was edited",
    "dervhclick": "a column header of a REPORTVIEW was clicked",
    "dedtchange": "the date or time of a DATETIME changed",
    # DialogObject
    "doaddevent": "binds an event of a COMCONTROL's object, by name, to the dialog procedure, with a number of the"
    " script's own that the procedure receives",
    "doremevent": "ends the binding of an event of a COMCONTROL's object",
    "dogetobject": "answers the object that a COMCONTROL hosts, for member calls",
    "dogetpicture": "loads a picture file as a picture object, for a COMCONTROL's picture properties",
    # DialogProcOptions
    "dpodisable": "0 enables the dialog, 1 disables it, 2 disables it and shows the wait cursor; -1 only asks",
    "dpobkground": "the dialog's background: a colour, a picture file or \"DEFAULT\"; -1 only asks",
    "dposysmenu": "the title bar's menu and buttons: 0 none, 1 the system menu, 2 with minimise (and a taskbar"
    " button), 3 with maximise, 4 with both; -1 only asks",
    "dpotitle": "the dialog's title; -1 only asks",
    "dpoctlname": "the name of the control with the number given (format 6.2)",
    "dpoctlnumber": "the number of the control with the name given (format 6.2)",
    "dpoclientsize": "with -1, the width and height of the dialog's inside in dialog units, as \"WIDTH HEIGHT\""
    " (format 6.2)",
    # the procedure's answer
    "retcancel": "the dialog ends with 0, as after Cancel",
    "retdefault": "the dialog does what it does without a procedure, such as ending after a push button",
    "retnoexit": "the dialog stays open after a push button or a close",
    # MousePlay
    "mplaylbutton": "holds the left button down during the move (a drag)",
    "mplayrbutton": "holds the right button down during the move",
    "mplaymbutton": "holds the middle button down during the move",
    "mplaylclk": "clicks the left button at the end",
    "mplayldblck": "double-clicks the left button at the end",
    "mplaymclk": "clicks the middle button at the end",
    "mplaymdblck": "double-clicks the middle button at the end",
    "mplayrclk": "clicks the right button at the end",
    "mplayrdblck": "double-clicks the right button at the end",
    # registry
    "regclasses": "HKEY\\_CLASSES\\_ROOT, for every `Reg...` function that takes a key handle",
    "regcurrent": "HKEY\\_CURRENT\\_USER",
    "regmachine": "HKEY\\_LOCAL\\_MACHINE",
    "regusers": "HKEY\\_USERS",
    "regroot": "the number 1, handed to the `Reg...` functions as a key like any other; it names no root key of"
    " its own",
    # the others
    "aboveicons": "`WinPlace`: as the bottom coordinate, the window reaches down to where a new window's default"
    " size ends",
    "arrange": "`WinArrange`: the windows side by side, as `@TILE`",
    "ascending": "`BinarySort`: the order from the smallest key, as without `@DESCENDING`",
    "backscan": "`StrIndex`, `StrIndexNc`, `StrScan`: search backwards from the start position",
    "cancel": "`ErrorMode`: an error shows its box and stops the script (the default)",
    "capslock": "`KeyToggleGet`, `KeyToggleSet`: the Caps Lock key",
    "check": "the number 2; no built-in gives this name a meaning of its own",
    "columns": "`WinArrange`: the windows in columns",
    "ctrl": "`IsKeyDown`: the Ctrl key; `MouseClick`, `MousePlay`: with Ctrl held down (add to the other modifiers)",
    "descending": "`ArraySort`, `BinarySort`: the order from the largest (add to the other flags)",
    "disable": "the number 4; no built-in gives this name a meaning of its own",
    "enable": "the number 8; no built-in gives this name a meaning of its own",
    "extended": "`AskItemList`: several items may be chosen, with Shift and Ctrl",
    "false": "any truth value: false",
    "float8": "`BinarySort`: the key is an 8-byte floating-point number",
    "fwdscan": "`StrIndex`, `StrIndexNc`, `StrScan`: search forwards from the start position",
    "getexitcode": "`RunShell`, `RunEnviron`, `RunWithLogon`: wait for the program and give its exit code",
    "getprocid": "`RunShell`, `RunEnviron`, `RunWithLogon`: do not wait, give the new process's id",
    "hidden": DISPLAY + ": hidden; what `WinState` gives for a hidden window",
    "icon": DISPLAY + SHOW + ": minimised; what `WinState` gives for a minimised window",
    "lbutton": "`MouseClick`: with the left button held down (a modifier)",
    "lclick": "`MouseClick`: a click of the left button",
    "ldblclick": "`MouseClick`: a double-click of the left button",
    "logicalsort": "`ArraySort`: texts in the order of the shell, with numbers inside them compared as numbers",
    "major": "`DosVersion`: the major Windows version number",
    "mbutton": "`MouseClick`: with the middle button held down (a modifier)",
    "mclick": "`MouseClick`: a click of the middle button",
    "mdblclick": "`MouseClick`: a double-click of the middle button",
    "minor": "`DosVersion`: the minor Windows version number",
    "multiple": "`AskItemList`: several items may be chosen, each click switching one",
    "no": "`AskYesNo` gives it for No; any truth value: false",
    "noactivate": DISPLAY + ": shown without taking the focus",
    "noresize": "`WinPlace`, `WinPlaceChild`: as the right or bottom coordinate, keep the width or height",
    "normal": DISPLAY + SHOW + ": in the normal size; what `WinState` gives for such a window",
    "notify": "`ErrorMode`: an error's box lets the user go on after a minor or moderate error",
    "nowait": "`RunShell`, `RunEnviron`, `RunWithLogon`: start the program and go on at once",
    "numlock": "`KeyToggleGet`, `KeyToggleSet`: the Num Lock key",
    "off": "`ErrorMode`: minor errors pass unseen, `LastError()` tells them; any on/off switch such as `Debug` or"
    " `Sounds`: off",
    "on": "any on/off switch such as `Debug` or `Sounds`: on",
    "open": "`AskFileName`: the box opens one existing file",
    "parseonly": "the number 2; no built-in gives this name a meaning of its own",
    "rbutton": "`MouseClick`: with the right button held down (a modifier)",
    "rclick": "`MouseClick`: a click of the right button",
    "rdblclick": "`MouseClick`: a double-click of the right button",
    "rows": "`WinArrange`: the windows in rows",
    "save": "`AskFileName`: the box saves a file, asking before it replaces one",
    "scrolllock": "`KeyToggleGet`, `KeyToggleSet`: the Scroll Lock key",
    "shift": "`IsKeyDown`: the Shift key; `MouseClick`, `MousePlay`: with Shift held down (a modifier or flag)",
    "single": "`AskItemList`: one item may be chosen",
    "sorted": "`AskItemList`: the items are shown sorted",
    "stack": "`WinArrange`: the windows overlapping, cascaded",
    "string": "`BinarySort`: the key is text of the key size",
    "stringsort": "`ArraySort`: texts by their character codes, the upper case first",
    "tile": "`WinArrange`: the windows side by side",
    "true": "any truth value: true; `FileCopy`, `FileMove`: ask before replacing a file",
    "uncheck": "the number 1; no built-in gives this name a meaning of its own",
    "unsorted": "`AskItemList`: the items are shown in the order given",
    "wait": "`RunShell`, `RunEnviron`, `RunWithLogon`: wait until the program ends",
    "wholesection": "`IniDelete`, `IniDeletePvt`: as the key, the whole section",
    "word1": "`BinarySort`: the key is one unsigned byte",
    "word2": "`BinarySort`: the key is an unsigned 16-bit number",
    "word4": "`BinarySort`: the key is an unsigned 32-bit number",
    "yes": "`AskYesNo` gives it for Yes; any truth value: true",
    "zoomed": DISPLAY + SHOW + ": maximised; what `WinState` gives for a maximised window",
}

# request: (p1 to p4, what it does, answer). "old" is the option's value before the call, in decimal. An argument
# that a request does not name is not read.
INT_CONTROL = {
    1: ("p1 caption, p2 text, p3 caption, p4 text", "shows two message boxes, one after the other", "1"),
    4: ("p1 0 or not", "whether a dialog's FILELISTBOX insists on a file before the dialog closes (default 1);"
        " with 0 it stores \"NOFILESELECTED\" and lets the dialog close", "old, one digit"),
    5: ("p1 0 or not", "whether file lists (`FileItemize`, the file list boxes) show hidden and system files"
        " (default 0)", "old, one digit"),
    7: ("p1 0 or not", "writes every line that runs to the debugger output between \">>>>>\" and \"<<<<<\", unless"
        " error-log mode (request 38) is on", "old, one digit"),
    8: ("", "calls the host's first function (row 0) and ends the script without a box", "none: the script ends"),
    12: ("p1 bits, p2 text", "how the script may be ended: the bits 1 and 2 are for the host; when they hold 2 alone (not"
         " 3) a p2 that is neither \"\" nor \"0\" becomes the host's termination text (256 characters); 4 keeps away the box"
         " \"Execution terminated by user request\"; 8 makes Ctrl+Break do nothing", "old"),
    13: ("p1 subrequest, p2", "p1 6666: writes the whole string heap to the file p2; 7777: runs the text in binary"
         " buffer p2 as a script that shares the caller's variables (error 3023 for no buffer); 8888: p2 not 0"
         " starts programs in a console of their own; 0 to 10: keeps the number p2 in slot p1 of a table of"
         " debugging values, where 12 in slot 0 makes the tokenizer show its lookups in boxes; p1 to p4 beginning"
         " with 1, 2, 3 and 4: the about box", "1; for 7777 the script's result, 0 when it gives none"),
    20: ("", "the host's main window", "its window handle, in decimal"),
    21: ("p1 title", "the first window whose title matches p1 as the Win functions match titles", "its handle, or 0"),
    22: ("p1 window, p2 message, p3 wParam, p4 text", "sends the message with a copy of the text as lParam",
         "what the window answers"),
    23: ("p1 window, p2 message, p3 wParam, p4 lParam", "posts the message; -1 or 65535 as p1 posts it to every top"
         " window; only the low 16 bits of p3 go; after a post it waits the window-action delay (request 70)",
         "1 when posted, 0 when not; 1 and nothing posted when p1 is no window"),
    24: ("p1 window", "the window's parent", "its handle; 0 when p1 is no window"),
    25: ("p1 class, p2, p3, p4 class names", "finds the first top window of class p1 and looks for a child of each of"
         " the three classes", "three digits with a blank between: 0 none, 1 hidden, 2 visible; \"0 0 0\" without"
         " the window"),
    26: ("", "reads the language setting again and looks for the language file anew", "1"),
    28: ("p1 0, 1 or 2", "the font of the item-list and line boxes: 0 the system font, 1 a fixed-pitch font, 2 the"
         " default GUI font", "old, one digit"),
    29: ("p1 one character or \"\"", "the delimiter of the file lists (`FileItemize`, `DirItemize`; default a"
         " tab); \"\" only asks", "the old delimiter; error 1407 for a longer p1"),
    30: ("p1 file, p2 new name or \"\"", "moves or renames p1 when the system starts again; an empty p2 deletes it"
         " then. Error 1426 when p1 is not found, 1427 for a bad p2, 1428 when p2 is on another drive",
         "1 when noted for the restart, 2 when moved at once because the system cannot wait, 0 when it failed"),
    31: ("p1 1 or not", "the windows of the Explorer: of class \"CabinetWClass\" for 1, else \"ExploreWClass\"",
         "their window ids, separated by tabs"),
    32: ("p1 address, p2 \"BYTE\", \"WORD\", \"LONG\", \"LONG64\" or \"LONG\\_PTR\", p3 0 read or 1 write,"
         " p4 value", "reads or writes memory of the script's process; BYTE and LONG read signed, WORD unsigned."
         " Error 1448 for another p2, 1595 for another p3, 1596 or 1597 when the memory cannot be read or"
         " written", "the value read, or 1 after a write"),
    33: ("p1 0 or not", "whether an ITEMBOX of a dialog lets the user choose several entries (default 1)",
         "old, one digit"),
    34: ("p1 number, p2 1 or not", "an error text: for p2 1 the system's text of Windows error p1 (-1: the last"
         " one); else the interpreter's text of message p1, or for -1 the text that the last `ErrorEvent` or"
         " extender error brought (\"\" before any; an ordinary error does not change it)", "the text"),
    35: ("p1 key delay, p2 mouse delay", "the pause after each key of `SendKey` in ms (default 25) when p1 is 0 or"
         " more; how long the mouse functions hold a button down in ms (default 0) when p2 is 0 or more",
         "the old key delay"),
    36: ("p1 title, p2 time-out in ms", "waits until the program of the window p1 is ready for input",
         "1 when it was, 0 after the time-out"),
    37: ("p1 program, p2 icon file, p3 index, p4 flags", "replaces icons in the program file, as `IconReplace`",
         "what `IconReplace` gives"),
    38: ("p1 0 or 1, p2 file", "error-log mode: 1 writes the error boxes, and the other boxes that"
         " [errors.md](errors.md#the-error-box-and-the-log) names, to the log file instead of showing them, each"
         " answered as Cancel, while `Message`, `Pause`, `AskYesNo` and the other boxes that ask the user still show"
         " and wait; p1 of another value only asks; a p2 that is not \"\" becomes the"
         " log's name", "old, one digit"),
    39: ("p1 0 to 3", "the sharing of files opened for reading (0 none, 1 reading, 2 writing, 3 both; default 1);"
         " below 0 only asks", "old; error 1471 above 3"),
    40: ("p1 0 to 3", "the same for files opened for writing (default 0)", "old; error 1471 above 3"),
    41: ("p1 0 or 1", "whether `YmdHms` texts that the time and dialog functions write have four-digit years"
         " (default 1); another p1 only asks", "old, one digit"),
    42: ("p1 buffer", "the address of a binary buffer's data, for DLL calls", "the address, 0 for no buffer"),
    43: ("p1 0 or 1", "whether `SendKey` and `SendMenusTo` wait until the target program is ready for input"
         " (default 1); another p1 only asks", "old, one digit"),
    44: ("p1 window", "the window's class name", "the name; \"\" when p1 is no window"),
    45: ("p1 0 or 1", "whether `SendKey` sends keys to console windows their own way (default 1); another p1 only"
         " asks", "old, one digit"),
    46: ("p1 count", "how many times the Win functions look again, a second apart, for a window that is not"
         " there yet (default 9), when p1 is 0 or more", "old"),
    47: ("p1 title", "asks the program of the window p1 to quit, with the system command 0x540 (WM\\_SYSCOMMAND);"
         " closing the script's own window ends the script; error 1464 when no window has the title p1",
         "1 when the window is gone a moment later, 0 when not"),
    48: ("p1 title", "the same with the message WM\\_USER + 24 instead",
         "1 when the window is gone a moment later, 0 when not"),
    49: ("p1 bits, p2 value", "options of the interpreter's dialogs and boxes when p1 is 0 or more: 1 gives them a"
         " system menu, 2 gives item lists the title bar's buttons; p2, which every call sets, also one that only"
         " asks, is what `Dialog` answers when the user closes a dialog from its title bar (default 1)", "old"),
    50: ("p1 0 or 1, p2 address", "whether the error box offers a button for the support page; a p2 that is"
         " neither \"\" nor \"0\" becomes its address (255 characters)", "old, one digit"),
    51: ("p1 flags", "the creation flags of the processes that the Run functions start (default 32, normal"
         " priority); always set", "old"),
    52: ("p1 0 or 1", "whether `Display` and the timed boxes use the default GUI font rather than the system font"
         " (default 1)", "old, one digit"),
    53: ("p1 0 to 4", "what `FileWrite` ends each line with: 1 CR LF (default), 2 LF, 3 CR, 4 a tab, 0 nothing;"
         " another p1 only asks", "old"),
    54: ("p1 title, p2 mode", "keeps the window p1 above all others or not, as `WindowOnTop`",
         "what `WindowOnTop` gives"),
    56: ("p1 title or program, p2 0 or 1, p3 0 or 1", "ends a process at once: p2 0 the process of the window"
         " p1 (error 1464 when there is none); p2 1 the program whose file is p1 (a process id is no name and ends"
         " nothing), looked for first in the current session when p3 is 1",
         "1 when ended, 0 when not"),
    57: ("p1 0 or 1", "tells the system whether a screen saver runs", "1 when told; 0 for another p1"),
    58: ("p1 `YmdHms`", "sets the computer's clock to the local time p1; error 1575 for a bad time, 1576 when the"
         " right to set the clock is refused", "1 when set, 0 when not"),
    59: ("p1 window or -1, p2 section", "tells the window, or with -1 every top window, that a section of the"
         " settings changed (WM\\_WININICHANGE), waiting at most 5 seconds for each; error 1464 when p1 is no"
         " window", "what the window answers"),
    60: ("p1 window or -1, p2 device", "the same for a changed device mode (WM\\_DEVMODECHANGE); error 1577 for"
         " an empty p2", "what the window answers"),
    61: ("p1 0 to 5", "how the Win functions bring a window to the foreground; another p1 only asks", "old"),
    62: ("p1 0 to 5 or -2", "the same for the interpreter's own boxes and dialogs; a positive value makes them force"
         " themselves to the front", "old"),
    63: ("p1 left, p2 top, p3 right, p4 bottom", "where the next item-list or text box appears; used once",
         "1"),
    64: ("", "the exit code of the last program that a Run function waited for (99999 before any)", "the code"),
    65: ("p1 size", "how `FileOpen` reads: 0 byte by byte, -2 the whole file within limits (default), a positive"
         " number buffers of that size; another p1 only asks", "old"),
    66: ("p2 0 or not", "logs the user off, forced when p2 is not 0; then the script stops without a box",
         "0 when the system refused"),
    67: ("p2 0 or not", "restarts the system, forced when p2 is not 0; then the script stops without a box; error"
         " 1388 when the right to shut down is refused", "0 when the system refused"),
    68: ("p2 0 or not, p3 0 to 2", "shuts the system down, forced when p2 is not 0, and switches it off when p3 is"
         " 0 or 2; then the script stops without a box; error 1388 when the right is refused",
         "0 when the system refused"),
    69: ("p1 suspend, p2 force", "sends the computer to sleep: p1 1 suspends, 0 hibernates; error 1576 when the"
         " right is refused", "1 when done, 0 when not"),
    70: ("p1 ms, p2 1 or not", "p2 1: the pause after window actions (default 100); else how often the WinWait"
         " functions look (default 500); set when p1 is 0 or more", "old"),
    71: ("p1 1 to 3, p2 0 or 1", "p1 1 writes the function table to the trace file, 3 the variable table; p1 2 with"
         " p2 1 writes the keyword index when it is built, with 0 stops that. The dumps need an open trace file",
         "1; 0 for another p1"),
    72: ("p1 mode, p2 1 or not, p3 function", "the handler of the user's Cancel: -1, the mode before any call, jumps to a"
         " `:CANCEL` label whenever there is one; 0 none, 1 `goto :CANCEL` once, 2 `gosub :CANCEL` once, 3 the"
         " user-defined function p3 (31 characters), whose error array holds 0 in cell 0; set when p1 is 0 to 3,"
         " so -1 only asks and cannot be set again; p2 1 also clears the notes of the last error",
         "old: -1 the first time"),
    73: ("p1 mode, p2 1 or not, p3 function", "the handler of the next error: 0 none, 1 `goto :TMERRORHANDLER`, 2"
         " `gosub :TMERRORHANDLER`, 3 the user-defined function p3; as 72", "old"),
    74: ("p1 ms", "how long the Run functions wait for a started program to be ready for input (default 10000),"
         " when p1 is 0 or more", "old"),
    75: ("p1 1 or 2", "where the last dialog stood, in dialog units: 1 its left, 2 its top",
         "the position; -1 for another p1"),
    76: ("p1 name", "sets the computer's name, as `ComputerNameSet`; an error of it is dropped",
         "1 when set, 0 when not"),
    77: ("p1 query, p2 text", "asks the interpreter about its inner state: p1 is the query, p2 what it is about;"
         " error 1622 for a p1 below 0", "the text that the query gives, else its number"),
    78: ("p1 1 or not, p2 function", "p1 1: removes the user-defined function p2; any other p1 removes all of them"
         " and frees the DLL callbacks. Error 1665 while a callback, or for all of them a user-defined function,"
         " runs; 1606 when the one named is running", "1 or 0 for one; the count removed for all"),
    79: ("p1 severity, p2 code, p3 text", "raises an error of the script's own, as `ErrorEvent`", "1"),
    80: ("", "waits while any key is held down, looking every quarter second", "1"),
    81: ("p1 seed", "seeds `Random` with p1 when p1 is 0 or more, with the clock for -1", "1"),
    82: ("p1 seed", "the same as 81", "1"),
    83: ("", "nothing: gives error 1748 (use `BinaryAllocArray`)", "none"),
    84: ("p1 desktop or \"\"", "\"\": the desktops of the interpreter's window station; else the top windows of"
         " the desktop p1", "names or window ids separated by tabs; \"\" where the system has no desktops"),
    85: ("p1 0 to 2", "keeps a number of the script's own; another p1 only asks", "old"),
    87: ("p1 0 to 2", "what a failed `Execute` line shows: 0 a box with OK and Cancel (default), 1 a box with OK, 2 no"
         " box; another p1 only asks", "old"),
    88: ("p1 0 or 1", "1 sends keys through SendInput, 0 through the older keybd\\_event", "1"),
    89: ("p1 variable", "the variable's value as text", "the text; \"\" for no such variable"),
    90: ("p1 character", "the largest block of the string heap that can be had now, up to 65535 bytes, by trial (each"
         " trial block is filled with the first character of p1)", "the size in bytes, 65535 at most"),
    91: ("p1 0 to 2", "how file names are matched with wildcards: 0 the interpreter's own rule (default), 1 as the"
         " system finds them, 2 as PathMatchSpec matches; another p1 only asks", "old"),
    92: ("p1 \"Disable\" or \"Revert\", p2 value", "switches the WOW64 redirection of the system folder off, or"
         " back with the value that \"Disable\" gave", "\"Disable\": the value to revert with; -1 outside WOW64"),
    93: ("p1 0 to 3, p2 file or thumbprint, p3 name", "code signing: 0 signs the file p2 with the system's wizard;"
         " 1 the signer's certificate of p2; 2 gives the certificate with thumbprint p2 the friendly name p3; 3"
         " signs p2 with a time stamp (1253 before Windows 8); error 1809 for another p1, 1825 when it fails",
         "the result; the certificate's text for 1"),
    94: ("p1 handle", "whether p1 is a file that `FileOpen` opened and that is still open", "p1, or 0"),
    96: ("", "frees every DLL callback; error 1842 while one runs", "the number freed"),
    97: ("", "frees every DLL structure of `DllStructAlloc`", "the number freed"),
    98: ("p1 structure, p2 1 or 2", "a DLL structure's size in bytes (1) or address (2); error 1809 for another p2",
         "the number"),
    99: ("p1 extender", "unloads the extender that `AddExtender` loaded from p1", "1 when unloaded, 0 when not"),
    100: ("p1 size", "the number of buckets that new maps start with (default 64), clamped to 32 to 262144; always"
          " set", "old"),
    101: ("", "nothing", "1"),
}

# The error rows that no code raises by name, with what the page says instead.
NOT_RAISED = "not raised: no code of this version names it; the number keeps its text"
UNRAISED_ERRORS = {
    "FunctionFrameLockFailed": NOT_RAISED,
    "IconTooLarge": NOT_RAISED,
    "MathPartialLoss": NOT_RAISED,
    "MathTotalLoss": NOT_RAISED,
    "MathUnknown": NOT_RAISED,
    "NullTextPointer": NOT_RAISED,
    "PortCopyFileAccess": "not raised: there is no built-in that copies a file to a port",
    "PortCopyPortAccess": "not raised: there is no built-in that copies a file to a port",
    "PortCopyReadFailed": "not raised: there is no built-in that copies a file to a port",
    "PortCopyWriteFailed": "not raised: there is no built-in that copies a file to a port",
}
