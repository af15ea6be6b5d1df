// What every kind of fuzz input is made of: a seeded generator, the hostile values a careless caller passes, and
// the byte- and token-level edits that damage a seed.
#pragma once

#include <random>
#include <span>
#include <string>
#include <string_view>

namespace tav::test {

using Rng = std::mt19937;

inline int Below(Rng& rng, int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }

inline std::string Pick(Rng& rng, std::span<const std::string_view> from) {
    return std::string(from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)]);
}

// Every value a careless or hostile caller might pass, as script text. `stale`, `closed` and `gone` are handles
// that were valid once. The variables outlive a script, so the buffers that the input before left in them are
// freed first: a context has only 128.
inline constexpr std::string_view kPrelude =
    "fzok = 0\nIf IsDefined(live) Then fzok = BinaryBufInfo(live, -1)\nIf fzok Then BinaryFree(live)\n"
    "fzok = 0\nIf IsDefined(r) Then fzok = BinaryBufInfo(r, -1)\nIf fzok Then BinaryFree(r)\n"
    "fzok = 0\nIf IsDefined(r2) Then fzok = BinaryBufInfo(r2, -1)\nIf fzok Then BinaryFree(r2)\n"
    "stale = BinaryAlloc(16)\nBinaryFree(stale)\n"
    "live = BinaryAlloc(64)\nBinaryPokeStr(live, 0, 'abc,def|ghi')\n"
    "closed = FileOpen('seed.txt', 'READ')\nFileClose(closed)\n"
    "gone = MapCreate()\ngrid = ArrDimension(3, 2)\ngrid[0, 0] = 'x'\nempty = ArrDimension(0)\n"
    "huge = StrFill('ab', 70000)\n";
inline constexpr std::string_view kHostile[] = {
    "0",
    "-1",
    "1",
    "2",
    "-2147483648",
    "2147483647",
    "65536",
    "4294967296",
    "255",
    "-0.0",
    "1.5",
    "-1.0e308",
    "1.0e308",
    "1.0e-308",
    "''",
    "' '",
    "'0'",
    "'-1'",
    "'abc'",
    "'*'",
    "'?*'",
    "'|'",
    "'a|b|'",
    "','",
    "'%%'",
    "'%x%'",
    "@TAB",
    "@CRLF",
    "'seed.txt'",
    "'seed.csv'",
    "'nope'",
    "'.'",
    "'\"'",
    "'\"\"\"'",
    "'1:2:3'",
    "'2026:13:40:25:61:61'",
    "'ÿ'",
    "'\\'",
    "stale",
    "live",
    "closed",
    "gone",
    "grid",
    "empty",
    "huge",
    "huge:huge",
    "StrFill('x', 2000)",
    "ArrDimension(1)",
    "ArrDimension(2,2,2,2,2)",
    "MapCreate('a,1,b,2', ',', ',')",
    "live + 1000",
    "-live",
};

// A few byte-level and token-level edits.
inline constexpr std::string_view kTokens[] = {
    "(",
    ")",
    "[",
    "]",
    ",",
    "'",
    "\"",
    "`",
    ":",
    "=",
    "+",
    "**",
    "<<",
    "%",
    "&",
    "\r\n",
    "\n",
    "#EndFunction",
    "EndWhile",
    "While 1\n",
    "EndIf",
    "If ",
    "Then",
    "Switch 1\n",
    "EndSwitch",
    "Case ",
    "Break\n",
    "Continue\n",
    "Return ",
    "For i = 1 To ",
    "Next\n",
    "GoSub x\n",
    ":x\n",
    "Select",
    "#DefineFunction f(a)\n",
    "f(f(f(1)))",
    "@TAB",
    "%%v%%",
    "\x81",
    "\xff",
    "\0",
    "9999999999999",
    "1e400",
    "0x",
    "ArrDimension(",
    "MapCreate(",
    "StrFill('y', 99999)",
};

inline std::string Mutate(Rng& rng, std::string bytes) {
    for (int edits = 1 + Below(rng, 4); edits > 0; --edits) {
        const size_t at = bytes.empty() ? 0 : static_cast<size_t>(Below(rng, static_cast<int>(bytes.size()) + 1));
        const size_t span = 1 + static_cast<size_t>(Below(rng, 16));
        switch (Below(rng, 6)) {
            case 0:
                if (at < bytes.size()) bytes[at] = static_cast<char>(Below(rng, 256));
                break;
            case 1: bytes.insert(at, Pick(rng, kTokens)); break;
            case 2:
                if (at < bytes.size()) bytes.erase(at, span);
                break;
            case 3:
                if (at < bytes.size()) bytes.insert(at, bytes.substr(at, span));
                break;
            case 4:
                if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ 1 << Below(rng, 8));
                break;
            default: bytes.insert(at, std::string(1 + Below(rng, 3), static_cast<char>(Below(rng, 256)))); break;
        }
    }
    return bytes;
}

}  // namespace tav::test
