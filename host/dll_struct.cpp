// DllStructAlloc, DllStructFree, DllStructPeek and DllStructPoke, and what IntControl and DllCall ask of a structure.
//
// A descriptor is "type:name" or "type:name[count]" items separated by blanks, tabs, semicolons or line feeds. Each
// member lies at the next multiple of its element size; there is no padding after the last one.
#include "host/dll_struct.h"

#include <cfloat>
#include <cmath>

#include "base/number_text.h"
#include "builtins/data/binary_buffer.h"
#include "engine/builtin.h"
#include "engine/conversions.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestDimension = 31;

struct TypeName {
    const wchar_t* name;
    MemberKind kind;
};

constexpr TypeName kTypeNames[] = {
    {L"byte", MemberKind::Byte},          {L"char", MemberKind::Char},       {L"uchar", MemberKind::Char},
    {L"unsigned char", MemberKind::Char}, {L"wchar", MemberKind::WideChar},  {L"atom", MemberKind::Word},
    {L"short", MemberKind::Word},         {L"ushort", MemberKind::Word},     {L"unsigned short", MemberKind::Word},
    {L"word", MemberKind::Word},          {L"bool", MemberKind::Long},       {L"boolean", MemberKind::Long},
    {L"colorref", MemberKind::Long},      {L"dword", MemberKind::Long},      {L"dword_ptr", MemberKind::Long},
    {L"hresult", MemberKind::Long},       {L"int", MemberKind::Long},        {L"int_ptr", MemberKind::Long},
    {L"long", MemberKind::Long},          {L"long_ptr", MemberKind::Long},   {L"lparam", MemberKind::Long},
    {L"uint", MemberKind::Long},          {L"ulong", MemberKind::Long},      {L"unsigned int", MemberKind::Long},
    {L"unsigned long", MemberKind::Long}, {L"wndproc", MemberKind::Long},    {L"wparam", MemberKind::Long},
    {L"dwordlong", MemberKind::Int64},    {L"int64", MemberKind::Int64},     {L"long64", MemberKind::Int64},
    {L"ulong64", MemberKind::Int64},      {L"float", MemberKind::Float},     {L"double", MemberKind::Double},
    {L"lpstr", MemberKind::Lpstr},        {L"lpcstr", MemberKind::Lpstr},    {L"lpwstr", MemberKind::Lpwstr},
    {L"lpcwstr", MemberKind::Lpwstr},     {L"lptr", MemberKind::Pointer},    {L"lpvoid", MemberKind::Pointer},
    {L"handle", MemberKind::Handle},      {L"hbitmap", MemberKind::Handle},  {L"hbrush", MemberKind::Handle},
    {L"hcursor", MemberKind::Handle},     {L"hdesk", MemberKind::Handle},    {L"hfile", MemberKind::Handle},
    {L"hfont", MemberKind::Handle},       {L"hglobal", MemberKind::Handle},  {L"hicon", MemberKind::Handle},
    {L"hinstance", MemberKind::Handle},   {L"hkey", MemberKind::Handle},     {L"hmenu", MemberKind::Handle},
    {L"hmodule", MemberKind::Handle},     {L"hmonitor", MemberKind::Handle}, {L"hpen", MemberKind::Handle},
    {L"hrgn", MemberKind::Handle},        {L"hwnd", MemberKind::Handle},
};

std::optional<MemberKind> KindOf(std::wstring_view name) {
    if (name.ends_with(L'*')) {
        name.remove_suffix(1);
        if (KindOf(TrimRight(name))) return MemberKind::Pointer;
        return std::nullopt;
    }
    for (const TypeName& row : kTypeNames) {
        if (EqualsNoCase(name, row.name)) return row.kind;
    }
    return std::nullopt;
}

constexpr int32_t ElementSize(MemberKind kind) {
    switch (kind) {
        case MemberKind::Byte:
        case MemberKind::Char: return 1;
        case MemberKind::WideChar:
        case MemberKind::Word: return 2;
        case MemberKind::Int64:
        case MemberKind::Double: return 8;
        default: return 4;
    }
}

constexpr bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L';' || c == L'\n'; }
constexpr bool EndsName(wchar_t c) { return c == 0 || c == L' ' || c == L'\t' || c == L'[' || c == L';' || c == L'\n'; }

bool BadDescriptor(Context& ctx, const std::string& note) {
    AppendErrorInfo(ctx, note);
    return ctx.Fail(Error::DllStructBadDescriptor);
}

bool BadForm(Context& ctx) { return BadDescriptor(ctx, LoadMyString(Msg::HintStructMemberForm)); }

bool UnsupportedType(Context& ctx, const char* format, std::wstring_view text) {
    return BadDescriptor(ctx, Format(format, LoadMyString(Msg::HintUnsupportedDataType).c_str(), Narrow(text).c_str()));
}

// The count in a member's brackets: blanks and a sign allowed around the digits. A count of more digits than 64 bits
// hold is given as one too large for any layout.
std::optional<int64_t> DimensionOf(std::wstring_view text) {
    constexpr int64_t kTooLarge = int64_t{1} << 40;
    std::wstring_view digits = Trim(text);
    if (!digits.empty() && (digits[0] == L'+' || digits[0] == L'-')) digits = TrimLeft(digits.substr(1));
    if (digits.empty() || !IsIntString(digits)) return std::nullopt;
    digits.remove_prefix(std::min(digits.find_first_not_of(L'0'), digits.size() - 1));
    const int64_t magnitude = digits.size() > 18 ? kTooLarge : StringToInt64(digits);
    return Trim(text)[0] == L'-' ? -magnitude : magnitude;
}

DllStructure* StructureOf(Context& ctx, int32_t handle) {
    const int64_t slot = int64_t{handle} - kDllStructHandleBase;
    DllStructure* structure = slot >= 0 && slot < kDllStructSlots ? ctx.dllStructs->slots[slot].get() : nullptr;
    if (!structure) ctx.Fail(Error::DllStructBadHandle);
    return structure;
}

// An impossible layout: the box that says so, and 1425.
bool InvalidCase(Context& ctx, const char* routine) {
    MessageBoxOrLog(ctx, ctx.host.window, Format("Invalid case in %s", routine), LoadMyString(Error::Internal),
                    MB_SETFOREGROUND | MB_ICONEXCLAMATION);
    return ctx.Fail(Error::Internal);
}

void FreeText(HGLOBAL& block) {
    if (block) GlobalFree(std::exchange(block, nullptr));
}

}  // namespace

std::optional<std::vector<StructMember>> ParseStructDescriptor(Context& ctx, std::wstring_view text, int32_t& size) {
    size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t' || text[at] == L'\n')) ++at;
    const auto members = std::ranges::count(text, L':');
    if (at == text.size() || members == 0) {
        ctx.Fail(Error::DllStructBadDescriptor);
        return std::nullopt;
    }
    std::vector<StructMember> layout;
    int64_t running = 0;
    for (int64_t m = 0; m < members; ++m) {
        const size_t colon = text.find(L':', at);
        if (colon == std::wstring_view::npos) return BadForm(ctx), std::nullopt;
        const std::wstring_view typeText = text.substr(at, colon - at);
        const auto kind = KindOf(typeText);
        if (!kind) return UnsupportedType(ctx, "%.127s  %.127s", typeText), std::nullopt;

        StructMember member{.kind = *kind, .elementSize = ElementSize(*kind)};
        at = colon + 1;
        size_t nameEnd = at;
        while (nameEnd < text.size() && !EndsName(text[nameEnd])) ++nameEnd;
        member.name = text.substr(at, nameEnd - at);
        if (member.name.empty()) return BadForm(ctx), std::nullopt;
        at = nameEnd;

        if (at < text.size() && text[at] == L'[') {
            const size_t close = text.find(L']', at + 1);
            const std::wstring_view dimensionText =
                close == std::wstring_view::npos ? std::wstring_view() : text.substr(at + 1, close - at - 1);
            const auto dimension = close == std::wstring_view::npos || dimensionText.size() > kLongestDimension
                                       ? std::nullopt
                                       : DimensionOf(dimensionText);
            if (!dimension) {
                ctx.Fail(Error::SubscriptNotNumeric);
                return std::nullopt;
            }
            if (*dimension <= 0 || *dimension * member.elementSize > INT32_MAX) {
                return UnsupportedType(ctx, "%.127s  [%.127s]", dimensionText), std::nullopt;
            }
            member.isArray = true;
            member.count = static_cast<int32_t>(*dimension);
            at = close + 1;
        }
        const int64_t offset = (running + member.elementSize - 1) / member.elementSize * member.elementSize;
        running = offset + int64_t{member.elementSize} * member.count;
        if (running > INT32_MAX) return BadForm(ctx), std::nullopt;
        member.offset = static_cast<int32_t>(offset);
        if (member.kind == MemberKind::Lpstr || member.kind == MemberKind::Lpwstr) {
            member.ownedTexts.assign(member.count, nullptr);
        }
        layout.push_back(std::move(member));
        while (at < text.size() && IsSeparator(text[at])) ++at;
    }
    if (at < text.size()) return BadForm(ctx), std::nullopt;
    size = static_cast<int32_t>(running);
    return layout;
}

namespace {

// The structure leaves its slot first, so that the buffer no longer counts as one that a structure holds.
void FreeSlot(Context& ctx, DllStructState& state, int slot) {
    std::unique_ptr<DllStructure> structure = std::move(state.slots[slot]);
    if (!structure) return;
    for (StructMember& member : structure->members) std::ranges::for_each(member.ownedTexts, FreeText);
    if (const int32_t buffer = std::exchange(structure->buffer, 0)) {
        const Error pending = std::exchange(ctx.error.number, Error::None);
        BinaryFree(ctx, buffer);
        ctx.error.number = pending;
    }
}

int32_t FreeAll(Context& ctx, DllStructState& state) {
    int32_t freed = 0;
    for (int slot = 0; slot < state.slotCount; ++slot) {
        if (state.slots[slot]) {
            FreeSlot(ctx, state, slot);
            ++freed;
        }
    }
    state.slotCount = 0;
    return freed;
}

}  // namespace

DllStructState::~DllStructState() { FreeAll(ctx, *this); }

bool DllStructOwnsBuffer(Context& ctx, int32_t handle) {
    const DllStructState* state = ctx.dllStructs.get();
    if (!state || handle == 0) return false;
    return std::ranges::any_of(state->slots, [&](const auto& s) { return s && s->buffer == handle; });
}

void FreeDllStructSlot(Context& ctx, int slot) { FreeSlot(ctx, *ctx.dllStructs, slot); }

int32_t FreeAllDllStructs(Context& ctx) { return FreeAll(ctx, *ctx.dllStructs); }

int32_t DllStructSize(Context& ctx, int32_t handle) {
    const DllStructure* structure = StructureOf(ctx, handle);
    return structure ? structure->size : 0;
}

int32_t DllStructAddress(Context& ctx, int32_t handle) {
    const DllStructure* structure = StructureOf(ctx, handle);
    if (!structure) return 0;
    const Error pending = std::exchange(ctx.error.number, Error::None);
    const BinarySlot* buffer = structure->buffer ? FindBuffer(ctx, structure->buffer) : nullptr;
    ctx.error.number = pending;
    return buffer ? PointerToInt(buffer->data) : 0;
}

namespace {

// Where element `index` of the member lies; null with an error when the buffer is gone.
uint8_t* ElementAt(Context& ctx, const DllStructure& structure, const StructMember& member, int32_t index) {
    const BinarySlot* buffer = FindBuffer(ctx, structure.buffer);
    if (!buffer) return nullptr;
    return buffer->data + member.offset + int64_t{index} * member.elementSize;
}

template <class Char>
bool PeekForeignText(Context& ctx, const Char* text, Value& out) {
    if (!text) return SetText(ctx, out, TextView<Char>());
    size_t length = 0;
    for (;; ++length) {
        if (ProbeRead(text + length, sizeof(Char))) return ctx.Fail(Error::MemoryUnreadable);
        if (text[length] == 0) break;
    }
    return SetText(ctx, out, TextView<Char>(text, length));
}

template <class Char>
TextView<Char> UpToNul(const uint8_t* at, int32_t bytes) {
    const auto* text = reinterpret_cast<const Char*>(at);
    const size_t limit = bytes / sizeof(Char);
    return {text, static_cast<size_t>(std::find(text, text + limit, Char{0}) - text)};
}

bool PeekElement(Context& ctx, const DllStructure& structure, const StructMember& member, int32_t index, Value& out) {
    const uint8_t* at = ElementAt(ctx, structure, member, index);
    if (!at) return false;
    const int32_t size = member.elementSize;
    const auto load = [at]<class T>(T) {
        T value;
        memcpy(&value, at, sizeof value);
        return value;
    };
    switch (member.kind) {
        case MemberKind::Byte: SetInt(ctx, out, *at); return true;
        case MemberKind::Char: return SetText(ctx, out, UpToNul<char>(at, size));
        case MemberKind::WideChar: return SetText(ctx, out, UpToNul<wchar_t>(at, size));
        case MemberKind::Word: SetInt(ctx, out, load(uint16_t{})); return true;
        case MemberKind::Long:
        case MemberKind::Pointer:
        case MemberKind::Handle: SetInt(ctx, out, load(int32_t{})); return true;
        case MemberKind::Int64: return SetText(ctx, out, Int64ToString(load(int64_t{})));
        case MemberKind::Float: SetFloat(ctx, out, load(float{})); return true;
        case MemberKind::Double: SetFloat(ctx, out, load(double{})); return true;
        case MemberKind::Lpstr: return PeekForeignText(ctx, IntToPointer<const char*>(load(int32_t{})), out);
        case MemberKind::Lpwstr: return PeekForeignText(ctx, IntToPointer<const wchar_t*>(load(int32_t{})), out);
    }
    return InvalidCase(ctx, "DllStructPeek");
}

// A copy of the text in a fixed block; the block's address, or null with 1588.
template <class Char>
HGLOBAL TextBlock(Context& ctx, TextView<Char> text) {
    const HGLOBAL block = GlobalAlloc(GPTR, (text.size() + 1) * sizeof(Char));
    if (!block) {
        ctx.Fail(Error::NoMemory);
        return nullptr;
    }
    memcpy(block, text.data(), text.size() * sizeof(Char));
    return block;
}

bool PokeText(Context& ctx, StructMember& member, int32_t index, uint8_t* at, Value& value) {
    HGLOBAL block = nullptr;
    if (member.kind == MemberKind::Lpstr) {
        if (!ConvertToString(ctx, value)) return ctx.FailUnlessFailed(Error::NotConvertibleToString);
        block = TextBlock<char>(ctx, TextOf<char>(ctx, value));
    } else {
        if (!ConvertToWide(ctx, value)) return ctx.FailUnlessFailed(Error::NotConvertibleToWide);
        block = TextBlock<wchar_t>(ctx, TextOf<wchar_t>(ctx, value));
    }
    if (!block) return false;
    const int32_t address = PointerToInt(block);
    memcpy(at, &address, sizeof address);
    HGLOBAL& owned = member.ownedTexts[index];
    FreeText(owned);
    owned = block;
    return true;
}

bool PokeElement(Context& ctx, const DllStructure& structure, StructMember& member, int32_t index, Value& value) {
    uint8_t* at = ElementAt(ctx, structure, member, index);
    if (!at) return false;
    const auto store = [at](auto stored) {
        memcpy(at, &stored, sizeof stored);
        return true;
    };
    switch (member.kind) {
        case MemberKind::Char: {
            if (!ConvertToString(ctx, value)) return ctx.FailUnlessFailed(Error::NotConvertibleToString);
            const CStr text = TextOf<char>(ctx, value);
            return store(text.empty() ? '\0' : text[0]);
        }
        case MemberKind::WideChar: {
            if (!ConvertToWide(ctx, value)) return ctx.FailUnlessFailed(Error::NotConvertibleToWide);
            const CWStr text = TextOf<wchar_t>(ctx, value);
            return store(text.empty() ? L'\0' : text[0]);
        }
        case MemberKind::Lpstr:
        case MemberKind::Lpwstr: return PokeText(ctx, member, index, at, value);
        case MemberKind::Float:
        case MemberKind::Double: {
            if (!ConvertToFloat(ctx, value)) return ctx.FailUnlessFailed(Error::NotConvertibleToNumber);
            const double real = value.real;
            if (member.kind == MemberKind::Double) return store(real);
            if (std::fabs(real) > FLT_MAX) return ctx.Fail(Error::MathOverflow);
            if (real != 0 && std::fabs(real) < FLT_MIN) return ctx.Fail(Error::MathUnderflow);
            return store(static_cast<float>(real));
        }
        case MemberKind::Int64: {
            const auto integer = ConvertToInt64(ctx, value, true);
            if (!integer) return ctx.FailUnlessFailed(Error::InvalidValue);
            return store(*integer);
        }
        default: break;
    }
    if (!ConvertToInt(ctx, value, true) && !(ConvertToFloat(ctx, value) && ConvertToInt(ctx, value, true))) {
        return ctx.FailUnlessFailed(Error::NotConvertibleToNumber);
    }
    const int32_t integer = value.integer;
    switch (member.kind) {
        case MemberKind::Byte:
        case MemberKind::Word: {
            const int32_t offset = static_cast<int32_t>(member.offset + int64_t{index} * member.elementSize);
            return BinaryPeekPokeIncr(ctx, structure.buffer, true, offset, integer, false, member.elementSize) ||
                   !ctx.Failed();
        }
        case MemberKind::Long:
        case MemberKind::Pointer:
        case MemberKind::Handle: return store(integer);
        default: return InvalidCase(ctx, "DllStructPoke");
    }
}

// Peek and Poke keep an error that was pending before them, unless they fail themselves.
class KeptError : Pinned {
public:
    explicit KeptError(Context& ctx) : ctx_(ctx), saved_(std::exchange(ctx.error.number, Error::None)) {}
    ~KeptError() {
        if (!ctx_.Failed()) ctx_.error.number = saved_;
    }

private:
    Context& ctx_;
    Error saved_;
};

StructMember* FindDllStructMember(Context& ctx, DllStructure& structure, std::wstring_view name) {
    for (StructMember& member : structure.members) {
        if (EqualsNoCase(std::wstring_view(member.name), name)) return &member;
    }
    ctx.Fail(Error::DllStructMemberNotFound);
    return nullptr;
}

bool DllStructAlloc(Call& call) {
    Context& ctx = call.ctx;
    int32_t address = 0;
    if (call.Has(2)) {
        if (!ConvertIntArgument(ctx, call.Arg(2), 2)) return false;
        address = call.Arg(2).integer;
    }
    int32_t size = 0;
    auto members = ParseStructDescriptor(ctx, call.Wide(1), size);
    if (!members) return false;
    const void* source = IntToPointer<const void*>(address);
    if (source && ProbeRead(source, size)) return call.Fail(Error::MemoryUnreadable);

    const int32_t buffer = BinaryAlloc(ctx, size);
    if (!buffer) return ctx.error.number == Error::TooManyBinaryBuffers ? call.Fail(Error::TooManyDllStructs) : false;
    auto structure = std::make_unique<DllStructure>(DllStructure{buffer, size, std::move(*members)});
    if (source) {
        BinarySlot* slot = FindBuffer(ctx, buffer);
        memcpy(slot->data, source, size);
        slot->endOfData = size;
    }
    DllStructState& state = *ctx.dllStructs;
    const auto free = std::ranges::find_if(state.slots, [](const auto& s) { return !s; });
    if (free == state.slots.end()) {
        BinaryFree(ctx, buffer);
        return call.Fail(Error::TooManyDllStructs);
    }
    *free = std::move(structure);
    const int slot = static_cast<int>(free - state.slots.begin());
    state.slotCount = std::max(state.slotCount, slot + 1);
    return call.Return(kDllStructHandleBase + slot);
}

bool DllStructFree(Call& call) {
    const int64_t slot = int64_t{call.Int(1)} - kDllStructHandleBase;
    if (!StructureOf(call.ctx, call.Int(1))) return false;
    FreeDllStructSlot(call.ctx, static_cast<int>(slot));
    return call.Return(1);
}

bool DllStructPeek(Call& call) {
    Context& ctx = call.ctx;
    const KeptError kept(ctx);
    DllStructure* structure = StructureOf(ctx, call.Int(1));
    const StructMember* member = structure ? FindDllStructMember(ctx, *structure, call.Wide(2)) : nullptr;
    if (!member) return false;
    if (!member->isArray) return PeekElement(ctx, *structure, *member, 0, call.result);
    ArrayRef array = CreateMyArray(ctx, {member->count});
    if (!array) return false;
    for (int32_t i = 0; i < member->count; ++i) {
        if (!PeekElement(ctx, *structure, *member, i, array->cells[i])) return false;
    }
    return call.Return(std::move(array));
}

bool DllStructPoke(Call& call) {
    Context& ctx = call.ctx;
    const KeptError kept(ctx);
    DllStructure* structure = StructureOf(ctx, call.Int(1));
    StructMember* member = structure ? FindDllStructMember(ctx, *structure, call.Wide(2)) : nullptr;
    if (!member) return false;
    ValueCell& value = call.Arg(3);
    if (!member->isArray) return PokeElement(ctx, *structure, *member, 0, value) && call.Return(1);

    if (!value.Has(VF_ARRAY)) return call.Fail(Error::NotAnArray);
    if (!value.block || value.block->IsMap()) return call.Fail(Error::ArrayAccess);
    const ArrayBlock& array = *value.block;
    if (array.dimensionCount != 1) return call.Fail(Error::ArrayBadDimensionCount);
    const int32_t n = std::min<int64_t>(member->count, array.dims[0]);
    for (int32_t i = 0; i < n; ++i) {
        ScopedCell element(ctx);
        if (!CopyValue(ctx, array.cells[i], element) || !PokeElement(ctx, *structure, *member, i, element)) {
            return false;
        }
    }
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kDllStructBuiltins = {
    {Keyword::DllStructAlloc, DllStructAlloc},
    {Keyword::DllStructFree, DllStructFree},
    {Keyword::DllStructPeek, DllStructPeek},
    {Keyword::DllStructPoke, DllStructPoke},
};

}  // namespace tav
