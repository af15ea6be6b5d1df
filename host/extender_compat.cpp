// The records of levels 2 and 3: scalars, and arrays as global blocks of scalar records whose texts are heap
// offsets. An array goes out as a copy and comes back cell by cell: only the cells that the extender changed change.
#include <unordered_set>

#include "engine/array_block.h"
#include "engine/conversions.h"
#include "host/extender_call.h"

namespace tav {
namespace {

constexpr uint32_t kCompatForms = VF_INT | VF_STRING | VF_FLOAT;
constexpr uint32_t kLargestCompatDimension = 0xFFFF;

// The form that a cell goes out in: a VARIANT by its natural type (a COM array as a script array), a wide text as a
// narrow one. Works on the cell itself, which must be a temporary. An object has no such form.
bool ToCompatForms(Context& ctx, Value& cell) {
    if (cell.Has(VF_VARIANT)) {
        if (!ComVariantToNative(ctx, cell) || cell.Has(VF_OBJECT) || !cell.Has(kCompatForms | VF_WIDE | VF_ARRAY))
            return ctx.FailUnlessFailed(Error::VariantNotConvertible);
    }
    return cell.Has(VF_ARRAY) || !cell.Has(VF_WIDE) || cell.Has(VF_STRING) || ConvertToString(ctx, cell);
}

CompatValue ScalarRecord(const Value& cell) {
    return {.real = cell.real, .integer = cell.integer, .flags = cell.flags & kCompatForms, .textOffset = cell.text};
}

// The text that went out for a cell: its own narrow form, or one made for the call.
std::string SentText(const Context& ctx, const Value& cell) {
    if (cell.Has(VF_STRING)) return std::string(TextOf(ctx, cell));
    return Narrow(TextOf<wchar_t>(ctx, cell), ctx.options.codePage);
}

uint32_t SentFlags(const Value& cell) {
    return (cell.flags & kCompatForms) | (cell.Has(VF_WIDE) ? uint32_t{VF_STRING} : 0u);
}

// Whether the element holds a text that the interpreter made for the call.
bool HoldsMadeText(const Value& cell, const CompatValue& element) {
    return (element.flags & VF_STRING) && !(cell.Has(VF_STRING) && cell.text == element.textOffset);
}

// A VARIANT cell goes out as the scalar it stands for, in `converted`; false, with 1811, when there is none.
bool ConvertVariantCell(Context& ctx, const Value& cell, Value& converted) {
    return CopyValue(ctx, cell, converted) && ToCompatForms(ctx, converted);
}

// The element of a VARIANT cell, with a text that is the element's own.
bool VariantElement(Context& ctx, const Value& cell, CompatValue& element) {
    ScopedCell converted(ctx);
    if (!ConvertVariantCell(ctx, cell, converted)) return false;
    if (converted.Has(VF_ARRAY)) return ctx.Fail(Error::EmbeddedArray);
    element = ScalarRecord(converted);
    converted.flags &= ~VF_STRING;
    return true;
}

// Fills the record with a copy of the array's cells.
bool ArrayToCompatRecord(Context& ctx, const Value& value, CompatValue& record) {
    if (!value.Has(VF_ARRAY) || !value.block) return ctx.Fail(Error::NotAnArray);
    const ArrayBlock& array = *value.block;
    record = {.flags = VF_ARRAY};
    if (array.IsMap()) return ctx.Fail(Error::NotAnArray);
    if (array.dimensionCount == 0) return true;
    for (int d = 0; d < array.dimensionCount; ++d) {
        if (static_cast<uint32_t>(array.dims[d]) > kLargestCompatDimension) {
            return ctx.Fail(Error::ArrayTooLargeForExtender);
        }
        record.array.dims[d] = static_cast<uint16_t>(array.dims[d]);
    }
    record.array.dimensionCount = array.dimensionCount;
    record.array.kind = array.flags;
    const std::span<Value> cells = array.Cells();
    if (ProbeRead(cells.data(), cells.size_bytes())) return ctx.Fail(Error::ArrayAccess);
    GlobalBlock block(GlobalAlloc(GHND, std::max<uint64_t>(cells.size(), 1) * sizeof(CompatValue)));
    const GlobalLocked<CompatValue> elements(block.get());
    if (!elements) return ctx.Fail(Error::ArrayCopyNoMemory);
    size_t done = 0;
    ScopeExit undo([&] {
        for (size_t i = 0; !record.cells && i < done; ++i) {
            if (HoldsMadeText(cells[i], elements.get()[i])) VFree(ctx, elements.get()[i].textOffset);
        }
    });
    for (; done < cells.size(); ++done) {
        const Value& cell = cells[done];
        CompatValue& element = elements.get()[done];
        if (cell.Has(VF_ARRAY)) return ctx.Fail(Error::EmbeddedArray);
        if (cell.Has(VF_VARIANT)) {
            if (!VariantElement(ctx, cell, element)) return false;
            continue;
        }
        element = ScalarRecord(cell);
        if (cell.Has(VF_WIDE) && !cell.Has(VF_STRING)) {
            Value copy{};
            if (!SetText(ctx, copy, SentText(ctx, cell))) return false;
            element.textOffset = copy.text;
            element.flags |= VF_STRING;
        }
    }
    record.cells = block.release();
    return true;
}

bool SameAsSent(const Context& ctx, const Value& cell, const CompatValue& element) {
    if ((element.flags & kCompatForms) != SentFlags(cell) || element.integer != cell.integer) return false;
    if (memcmp(&element.real, &cell.real, sizeof cell.real) != 0) return false;
    return !(element.flags & VF_STRING) || CStr(ctx.heap.base() + element.textOffset) == SentText(ctx, cell);
}

void CopyBackArray(Context& ctx, ArrayBlock& array, const CompatValue& record) {
    const GlobalLocked<CompatValue> elements(record.cells);
    if (!elements) return;
    const std::span<Value> cells = array.Cells();
    bool agrees = !array.IsMap() && record.array.dimensionCount == array.dimensionCount &&
                  record.array.kind == array.flags && GlobalSize(record.cells) >= cells.size() * sizeof(CompatValue);
    for (int d = 0; agrees && d < array.dimensionCount; ++d) agrees = record.array.dims[d] == array.dims[d];
    if (!agrees) return;
    for (size_t i = 0; i < cells.size(); ++i) {
        Value& cell = cells[i];
        const CompatValue& element = elements.get()[i];
        const bool made = HoldsMadeText(cell, element);
        // A VARIANT cell is compared with the scalar that went out for it; one that no longer gives it stays.
        ScopedCell converted(ctx);
        const Value* sent = &cell;
        if (cell.Has(VF_VARIANT)) {
            const Restore pending(ctx.error.number);
            sent = ConvertVariantCell(ctx, cell, converted) ? &converted : nullptr;
        }
        if (!sent || SameAsSent(ctx, *sent, element)) {
            if (made) VFree(ctx, element.textOffset);
            continue;
        }
        // The element's text, made for the call or by the extender, becomes the cell's.
        const uint32_t text = element.flags & VF_STRING ? element.textOffset : 0;
        if (cell.Has(VF_STRING) && cell.text == text) cell.flags &= ~VF_STRING;
        FreeValue(ctx, cell);
        InitValue(cell, element.integer);
        cell.real = element.real;
        cell.flags = element.flags & kCompatForms;
        cell.text = text;
    }
}

}  // namespace

bool ArgsToCompatRecords(Context& ctx, std::span<ValueCell> arguments, CompatRecords& records) {
    for (size_t n = 0; n < arguments.size(); ++n) {
        ValueCell& cell = arguments[n];
        if (!ToCompatForms(ctx, cell)) return false;
        if (cell.Has(VF_ARRAY)) {
            if (!ArrayToCompatRecord(ctx, cell, records[n])) return false;
            continue;
        }
        records[n] = ScalarRecord(cell);
        if (cell.Has(VF_STRING)) records[n].text = TextOf(ctx, cell).c_str();
    }
    return true;
}

void CopyBackCompatArrays(Context& ctx, std::span<ValueCell> arguments, const CompatRecords& records) {
    for (size_t n = 0; n < arguments.size(); ++n) {
        if (arguments[n].Has(VF_ARRAY) && arguments[n].block && records[n].flags == VF_ARRAY && records[n].cells) {
            CopyBackArray(ctx, *arguments[n].block, records[n]);
        }
    }
}

void FreeCompatArgArrays(CompatRecords& records) {
    for (CompatValue& record : records) {
        if (record.flags == VF_ARRAY && record.cells) GlobalFree(std::exchange(record.cells, nullptr));
    }
}

// The heap texts of the elements that went out to the extender.
std::unordered_set<uint32_t> SentTexts(std::span<const CompatValue> sent) {
    std::unordered_set<uint32_t> texts;
    for (const CompatValue& record : sent) {
        if (record.flags != VF_ARRAY || !record.cells) continue;
        const GlobalLocked<CompatValue> elements(record.cells);
        if (!elements) continue;
        const size_t count = GlobalSize(record.cells) / sizeof(CompatValue);
        for (size_t i = 0; i < count; ++i) {
            if (elements.get()[i].flags & VF_STRING) texts.insert(elements.get()[i].textOffset);
        }
    }
    return texts;
}

bool CompatResultToArray(Context& ctx, const CompatValue& record, ValueCell& result,
                         std::span<const CompatValue> sent) {
    Dimensions sizes{};
    uint64_t count = record.array.dimensionCount ? 1 : 0;
    for (int d = 0; d < std::min<int>(record.array.dimensionCount, kMaxDimensions); ++d) {
        sizes[d] = record.array.dims[d];
        count *= sizes[d];
    }
    const GlobalLocked<CompatValue> elements(record.cells);
    if (count > 0 && (!elements || ProbeRead(elements.get(), count * sizeof(CompatValue)))) return false;
    ArrayRef array = CreateMyArray(ctx, sizes);
    if (!array || array->cellCount != count) return false;
    // An extender that hands back what it was given must not make two owners of one text.
    const std::unordered_set<uint32_t> borrowed = SentTexts(sent);
    const std::span<Value> cells = array->Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
        const CompatValue& element = elements.get()[i];
        InitValue(cells[i], element.integer);
        cells[i].real = element.real;
        cells[i].flags = element.flags & kCompatForms;
        cells[i].text = element.flags & VF_STRING ? element.textOffset : 0;
        if ((element.flags & VF_STRING) && borrowed.contains(element.textOffset)) {
            cells[i].flags &= ~VF_STRING;
            cells[i].text = 0;
            const std::string text(CStr(ctx.heap.base() + element.textOffset));
            if (!SetText(ctx, cells[i], text)) return false;
        }
    }
    SetArray(ctx, result, std::move(array));
    return true;
}

}  // namespace tav
