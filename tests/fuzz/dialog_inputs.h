// Damaged dialogs of the three generations, as fuzz inputs: 6.x templates held in script variables, 4.0/5.0
// templates, and DialogBox forms read from a file. Each input is a script and the files it reads. A 6.x dialog's
// procedure ends it during its initialisation, after a few live requests with hostile arguments, each of which
// runs whatever the one before it answered; the older forms
// have no procedure, so the driver answers their windows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/mutation.h"

namespace tav::test {

struct DialogInput {
    std::string script;
    std::vector<std::pair<std::string, std::string>> files;
    std::string shown;  // what a report of the input shows
};

// A value as a script expression: quoted runs, with the bytes that a script line cannot hold (line ends, NUL, and
// the percent sign that would substitute a variable) spliced in by code.
inline std::string Literal(std::string_view value) {
    std::string out;
    bool open = false;
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0' || c == '%') {
            if (open) out += "'";
            open = false;
            out += (out.empty() ? "" : " : ") + std::string("Num2Char(") +
                   std::to_string(static_cast<unsigned char>(c)) + ")";
        } else {
            if (!open) out += out.empty() ? "'" : " : '";
            open = true;
            out += c == '\'' ? std::string("''") : std::string(1, c);
        }
    }
    return open ? out + "'" : out.empty() ? "''" : out;
}

// Assigns a value in pieces, so that no script line grows past what a line may hold.
inline std::string Assign(std::string_view name, std::string_view value) {
    constexpr size_t kPiece = 200;
    std::string lines = std::string(name) + " = " + Literal(value.substr(0, kPiece)) + "\n";
    for (size_t at = kPiece; at < value.size(); at += kPiece) {
        lines += std::string(name) + " = " + std::string(name) + " : " + Literal(value.substr(at, kPiece)) + "\n";
    }
    return lines;
}

// A template as pairs of suffix and value; each value is damaged now and then, a few are left out. The variables of
// the template before are dropped first, as they outlive their script.
using TemplateVariables = std::vector<std::pair<std::string, std::string>>;

inline std::string AssignTemplate(Rng& rng, std::string_view name, const TemplateVariables& variables) {
    std::string lines;
    for (const auto& [suffix, value] : variables) {
        const int roll = Below(rng, 40);
        if (roll == 0) continue;
        lines += Assign(std::string(name) + suffix, roll < 5 ? Mutate(rng, value) : value);
    }
    return lines;
}

// A small bitmap: 4 by 4 pixels of 8 bits with a palette of four colours, or of 24 bits without one.
inline std::string Bitmap(bool palette) {
    const uint32_t colors = palette ? 4 : 0, row = palette ? 4 : 12, bits = 14 + 40 + colors * 4;
    const uint32_t size = bits + row * 4;
    std::string bytes = "BM";
    const auto put = [&](uint32_t value, int width) {
        bytes.append(reinterpret_cast<const char*>(&value), static_cast<size_t>(width));
    };
    put(size, 4), put(0, 4), put(bits, 4);
    put(40, 4), put(4, 4), put(4, 4), put(1, 2), put(palette ? 8 : 24, 2), put(0, 4), put(row * 4, 4);
    put(2835, 4), put(2835, 4), put(colors, 4), put(0, 4);
    for (uint32_t i = 0; i < colors; ++i) put(0x00102030u * (i + 1), 4);
    for (uint32_t i = 0; i < row * 4; ++i) bytes += static_cast<char>(i * 37);
    return bytes;
}

inline void AddPicture(Rng& rng, DialogInput& input) {
    const std::string picture = Bitmap(Below(rng, 2) == 0);
    input.files.emplace_back("f.bmp", Below(rng, 4) == 0 ? Mutate(rng, picture) : picture);
}

// Definitions of every kind, in the 6.2 form; the name is the sixth field, which 6.1 lacks. The COMCONTROLs host
// the web browser, and a name that no control has.
inline constexpr std::string_view kControls6[] = {
    "8,8,100,12,STATICTEXT,st,DEFAULT,\"Static, text\",DEFAULT,1,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "8,24,100,12,EDITBOX,ed,edit,\"start\",DEFAULT,2,@cspassword,Arial|8192|40|0,255|0|0,H00FF00",
    "8,40,60,12,RADIOBUTTON,r1,radio,\"One\",1,3,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "70,40,60,12,RADIOBUTTON,r2,radio,\"Two\",2,4,@csdisabled | @csinvisible,DEFAULT,DEFAULT,DEFAULT",
    "8,56,60,12,CHECKBOX,cb,check,\"Check\",1,5,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "8,72,60,12,VARYTEXT,vt,vary,\"shown\",DEFAULT,6,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "8,88,100,40,FILELISTBOX,fl,files,DEFAULT,DEFAULT,7,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "8,130,40,14,PUSHBUTTON,ok,DEFAULT,\"&OK\",1,8,@csdefbutton,DEFAULT,DEFAULT,DEFAULT",
    "50,130,40,14,PUSHBUTTON,cancel,DEFAULT,\"&Cancel\",0,9,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "110,8,80,40,ITEMBOX,ib,items,\"a\tb\t\tc\",DEFAULT,10,@csasort,DEFAULT,DEFAULT,DEFAULT",
    "110,50,80,30,DROPLISTBOX,dl,pick,\"x\ty\",DEFAULT,11,@cslistonly,DEFAULT,DEFAULT,DEFAULT",
    "110,82,80,30,MULTILINEBOX,ml,lines,DEFAULT,DEFAULT,12,@csreadonly,DEFAULT,DEFAULT,DEFAULT",
    "100,0,100,100,GROUPBOX,gb,DEFAULT,\"Group\",DEFAULT,13,DEFAULT,Courier|9000|1190|0,0|0|255,H102030",
    "8,150,120,80,CALENDAR,cal,when,DEFAULT,DEFAULT,14,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "8,8,60,12,SPINNER,sp,range,\"1|10|2\",DEFAULT,15,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "1,2,3,4,MENUBAR,mb",
    "1,2,3,4,MENUITEM,mi,mb,\"&File\",DEFAULT,DEFAULT,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
    "1,2,3,4,MENUITEM,mj,mi,\"&Open\tCtrl+O\",DEFAULT,DEFAULT,@csmenucheck,DEFAULT,DEFAULT,DEFAULT",
    "8,8,150,60,REPORTVIEW,rv,rows,DEFAULT,DEFAULT,16,@csfirstheader|@csgrid,DEFAULT,DEFAULT,DEFAULT",
    "8,8,100,12,DATETIME,dt,moment,DEFAULT,DEFAULT,17,@cscheckbox,DEFAULT,DEFAULT,DEFAULT",
    "8,8,40,40,PICTURE,pic,DEFAULT,\"Pic\",DEFAULT,18,DEFAULT,DEFAULT,DEFAULT,f.bmp",
    "8,8,40,40,PICTUREBUTTON,pb,DEFAULT,\"Pic\",3,19,DEFAULT,DEFAULT,DEFAULT,f.bmp",
    "8,8,180,100,COMCONTROL,web,DEFAULT,\"about:blank\",DEFAULT,20,DEFAULT,DEFAULT,255|255|0,DEFAULT",
    "8,8,80,40,COMCONTROL,cc,DEFAULT,\"No.Such.Control\",DEFAULT,21,DEFAULT,DEFAULT,DEFAULT,DEFAULT",
};

// The variables the controls show.
inline constexpr std::string_view kControlValues =
    "edit = 'typed'\nradio = 2\ncheck = 1\nvary = 'v'\nfiles = '*.*'\nitems = 'a' : @TAB : 'b'\n"
    "pick = 'x'\nlines = 'one' : @CRLF : 'two'\nwhen = '2026:01:02'\nrange = 4\nmoment = '2026:01:02:03:04:05'\n"
    "rows = 'h1' : @TAB : 'h2' : @LF : 'a' : @TAB : 'b'\n";

inline constexpr std::string_view kLiveNames[] = {
    "'st'", "'ed'", "'fl'", "'ib'", "'dl'", "'rv'", "'web'",  "'cc'", "'mi'",
    "'mb'", "1",    "2",    "9",    "0",    "-1",   "'nope'", "''",
};
inline constexpr std::string_view kLiveRequests[] = {
    "@dctext",       "@dcstate",     "@dctitle",     "@dcselect",    "@dccontents", "@dcposition", "@dcbackcolor",
    "@dctextcolor",  "@dcadditem",   "@dcremitem",   "@dcitemtext",  "@dcfind",     "@dchwnd",     "@dcsgetstyle",
    "@dcsaddstyle",  "@dcsremstyle", "@dcssetfocus", "@dcdate",      "@dcspin",     "@dcbitmap",   "@dccolwidth",
    "@dcheadertext", "@dcappendcol", "@dcremovecol", "@dcmenunames", "@dcscroll",   "0",           "-1",
    "9999",
};
inline constexpr std::string_view kObjectRequests[] = {
    "@dogetobject",
    "@doaddevent, 'OnVisible', 7",
    "@doremevent, 'onvisible'",
    "@doaddevent, 'NoSuchEvent', 8",
    "@dogetpicture, 'f.bmp'",
    "@dogetpicture, ''",
    "0",
    "99",
};
inline constexpr std::string_view kProcOptions[] = {
    "@detimer",    "@dpodisable",   "@dpobkground", "@dposysmenu", "@dpotitle", "@dpoclientsize",
    "@dpoctlname", "@dpoctlnumber", "@deinit",      "@declose",    "23",        "24",
    "-5",          "1007",
};

// One hostile live request of the procedure on its own dialog.
inline std::string LiveRequest(Rng& rng) {
    const std::string control = Pick(rng, kLiveNames), request = Pick(rng, kLiveRequests);
    switch (Below(rng, 5)) {
        case 0: return "x = DialogControlGet(h, " + control + ", " + request + ")\n";
        case 4: return "x = DialogObject(h, " + control + ", " + Pick(rng, kObjectRequests) + ")\n";
        case 1: return "x = DialogControlSet(h, " + control + ", " + request + ", " + Pick(rng, kHostile) + ")\n";
        case 2: return "x = DialogControlState(h, " + control + ", " + request + ", " + Pick(rng, kHostile) + ")\n";
        default: return "x = DialogProcOptions(h, " + Pick(rng, kProcOptions) + ", " + Pick(rng, kHostile) + ")\n";
    }
}

// Drops the name field of a 6.2 definition.
inline std::string To61(std::string_view definition) {
    std::string line(definition);
    size_t at = 0;
    for (int commas = 0; commas < 5 && at != std::string::npos; ++commas) at = line.find(',', at + 1);
    if (at == std::string::npos) return line;
    const size_t next = line.find(',', at + 1);
    return next == std::string::npos ? line.substr(0, at) : line.erase(at, next - at);
}

inline DialogInput Dialog6Input(Rng& rng) {
    const bool v61 = Below(rng, 3) == 0;
    TemplateVariables t = {
        {"Format", v61 ? "TMDLGEDT,6.1" : "TMDLGEDT,6.2"},
        {"Caption", "Fuzz"},
        {"X", std::to_string(Below(rng, 3) - 1)},
        {"Y", "20"},
        {"Width", "220"},
        {"Height", "240"},
        {"Procedure", "FzProc"},
    };
    if (Below(rng, 2)) t.emplace_back("Font", "Arial|8192|40|0");
    if (Below(rng, 3) == 0) t.emplace_back("TextColor", "0|128|0");
    if (Below(rng, 3) == 0) t.emplace_back("Background", Below(rng, 2) ? "f.bmp,H0000FF" : "DEFAULT,200|200|200");
    if (Below(rng, 4) == 0) t.emplace_back("MinWidth", "100"), t.emplace_back("MinHeight", "100");
    if (Below(rng, 4) == 0) t.emplace_back("DPI", "144,7,15");
    const int count = Below(rng, 9);
    for (int n = 1; n <= count; ++n) {
        const std::string definition = Pick(rng, kControls6);
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03d", n);
        t.emplace_back(suffix, v61 ? To61(definition) : definition);
    }
    t.emplace_back("NumControls", std::to_string(Below(rng, 12) == 0 ? count + 1 : count));

    DialogInput input;
    // At the initialisation the procedure makes a few requests, then mostly ends the dialog with a result of its
    // own; now and then it lets the window show, for the driver to close.
    std::string procedure = "#DefineSubroutine FzProc(h, e, c, z, info)\nIf e != @deinit Then Return @retdefault\n";
    procedure += "ErrorMode(@OFF)\n";
    for (int i = Below(rng, 4); i > 0; --i) procedure += LiveRequest(rng);
    procedure += "ErrorMode(@CANCEL)\nReturn answer\n#EndSubroutine\n";
    const char* answers[] = {"7", "7", "7", "0", "@retdefault", "@retnoexit"};
    input.script = procedure + std::string(kPrelude) + std::string(kControlValues) +
                   "answer = " + answers[Below(rng, 6)] + "\nDropWild('FzD*')\n" + AssignTemplate(rng, "FzD", t) +
                   "r = Dialog('FzD')\n";
    AddPicture(rng, input);
    input.shown = input.script;
    return input;
}

inline constexpr std::string_view kControls5[] = {
    "8,8,100,12,STATICTEXT,s,\"Static, text\"",
    "8,24,100,12,EDITBOX,edit,\"start\"",
    "8,24,100,12,EDITBOX,pw_secret,\"hidden\"",
    "8,40,60,12,RADIOBUTTON,radio,\"One\",1",
    "70,40,60,12,RADIOBUTTON,radio,\"Two\",2",
    "8,56,60,12,CHECKBOX,check,\"Check\",1",
    "70,56,60,12,CHECKBOX,check,\"Four\",4",
    "8,72,60,12,VARYTEXT,files,\"where\"",
    "8,88,100,40,FILELISTBOX,files,\"Files\"",
    "8,24,100,12,EDITBOX,files,\"mask\"",
    "110,8,80,40,ITEMBOX,items,\"Items\"",
    "8,130,40,14,PUSHBUTTON,ok,\"DEFAULT\",1",
    "50,130,40,14,PUSHBUTTON,cancel,\"\",0",
    "90,130,40,14,PUSHBUTTON,other,\"Other\",300",
    "DEFAULT,DEFAULT,DEFAULT,DEFAULT,PUSHBUTTON,d,DEFAULT,5",
};

inline DialogInput Template5Input(Rng& rng) {
    TemplateVariables t = {
        {"Format", Below(rng, 2) ? "TMDLGEDT,5.0" : "TMDLGEDT,4.0"},
        {"Caption", "Fuzz"},
        {"x", std::to_string(Below(rng, 3) - 1)},
        {"y", "10"},
        {"width", "200"},
        {"height", "160"},
    };
    const int count = Below(rng, 9);
    for (int n = 1; n <= count; ++n) {
        t.emplace_back(n < 10 ? "0" + std::to_string(n) : std::to_string(n), Pick(rng, kControls5));
    }
    t.emplace_back("NumControls", std::to_string(Below(rng, 12) == 0 ? count + 1 : count));
    DialogInput input;
    input.script =
        std::string(kControlValues) + "DropWild('FzL*')\n" + AssignTemplate(rng, "FzL", t) + "r = Dialog('FzL')\n";
    input.shown = input.script;
    return input;
}

inline constexpr std::string_view kForms[] = {
    "Name: [name#          ]\r\n"
    "Color: [color^rRed] [color^gGreen]\n"
    "[agree+yI agree]   plain\r\n",
    "Folder [where$                    ]\n"
    "[files\\               ] [files#        ]\n"
    "[files\\               ]\n"
    "[files\\               ]\n"
    "Password [pw_word#     ]   [unclosed\n",
    "\t[a+1 tab]\x1a ignored\n[b^x]\n"
    "                                                            [edge#]\n",
};

inline DialogInput FormInput(Rng& rng) {
    const std::string form = Mutate(rng, Pick(rng, kForms));
    DialogInput input;
    input.files.emplace_back("f.frm", form);
    input.script =
        "name = 'Bob'\ncolor = 'g'\nagree = 0\nfiles = '*.*'\nwhere = ''\n"
        "r = DialogBox('Fuzz', 'f.frm')\n";
    input.shown = "form: " + form;
    return input;
}

}  // namespace tav::test
