// Making, inspecting, resizing and rearranging arrays. An array keeps its address whatever its shape becomes, so
// every holder sees the change. Rows are inserted and removed where they lie; other reshaping builds the new cells
// beside the old ones and then exchanges the two. A failure leaves the array as it was.
#include "builtins/data/array_access.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

enum Axis : int32_t { kRows = 1, kColumns = 2 };

// The sizes given from argument `first` on; the rest are 0.
Dimensions SizesFrom(const Call& call, int first) {
    Dimensions sizes{};
    for (int d = 0; d < kMaxDimensions; ++d) sizes[d] = call.Int(first + d);
    return sizes;
}

// The form that a cell takes of a value used to fill it: an integer, a float, or a text of the width it has.
// Nothing for arrays, objects, handles and any other kind.
std::optional<ValueFlags> FillFormOf(const Value& value) {
    uint32_t flags = value.flags & ~VF_TEMP;
    if (flags & kTextForms) flags = (flags & ~kTextForms) | VF_STRING;
    if ((flags & VF_INT) && !(flags & ~(VF_INT | VF_STRING | VF_FLOAT))) return VF_INT;
    if (flags == VF_FLOAT || flags == (VF_FLOAT | VF_STRING)) return VF_FLOAT;
    if (flags == VF_STRING) return value.Has(VF_WIDE) ? VF_WIDE : VF_STRING;
    return std::nullopt;
}

std::optional<ValueFlags> RequireFillForm(Context& ctx, const Value& value) {
    const auto form = FillFormOf(value);
    if (!form) ctx.Fail(Error::BadElementType);
    return form;
}

// The cell holds that one form of the value, and nothing else.
bool SetCellOfType(Context& ctx, Value& cell, const Value& value, ValueFlags form) {
    switch (form) {
        case VF_INT: SetInt(ctx, cell, value.integer); return true;
        case VF_FLOAT: SetFloat(ctx, cell, value.real); return true;
        case VF_WIDE: return SetText(ctx, cell, TextOf<wchar_t>(ctx, value));
        default: return SetText(ctx, cell, TextOf<char>(ctx, value));
    }
}

bool FillCells(Context& ctx, std::span<Value*> cells, const Value& value, ValueFlags form) {
    for (Value* cell : cells) {
        if (!SetCellOfType(ctx, *cell, value, form)) return ctx.FailUnlessFailed(Error::OutOfStringMemory);
    }
    return true;
}

// A cell number as a row and a column; an array of one dimension has one column.
struct RowColumn {
    uint32_t row;
    uint32_t column;
};

uint32_t ColumnCount(const ArrayBlock& array) { return array.dimensionCount == 2 ? array.dims[1] : 1; }

RowColumn PlaceOf(const ArrayBlock& array, uint32_t index) {
    const uint32_t columns = ColumnCount(array);
    return {index / columns, index % columns};
}

// Where the column `at` is removed (shift -1) or a new one is inserted (shift +1): each old cell moves to its place
// in the new shape, and those of a removed column stay behind.
void MoveAroundColumn(ArrayBlock& array, ArrayBlock& reshaped, uint32_t at, int shift) {
    const uint32_t newColumns = ColumnCount(reshaped);
    for (uint32_t i = 0; i < array.cellCount; ++i) {
        RowColumn place = PlaceOf(array, i);
        if (shift < 0 && place.column == at) continue;
        if (place.column >= at) place.column += shift;
        std::swap(reshaped.cells[place.row * newColumns + place.column], array.cells[i]);
    }
}

// The checks that ArrayRemove and ArrayInsert share. `last` is the highest subscript that the operation takes
// beyond the line count: 0 to remove, 1 to insert.
std::optional<Axis> LineAxis(Call& call, const ArrayBlock& array, uint32_t last) {
    const auto fail = [&](Error error) {
        call.Fail(error);
        return std::nullopt;
    };
    const int32_t subscript = call.Int(2);
    Axis axis = kRows;
    if (array.dimensionCount == 1) {
        if (call.Has(3) && call.Int(3) != kRows) return fail(Error::ArrayBadRowColumn);
    } else if (array.dimensionCount == 2) {
        if (!call.Has(3) || (call.Int(3) != kRows && call.Int(3) != kColumns)) return fail(Error::ArrayBadRowColumn);
        axis = static_cast<Axis>(call.Int(3));
    } else {
        return fail(Error::ArrayBadDimensionCount);
    }
    const uint32_t lines = array.dims[axis - 1];
    if (subscript < 0 || static_cast<uint32_t>(subscript) >= lines + last) return fail(Error::SubscriptOutOfBounds);
    return axis;
}

bool ArrDimension(Call& call) { return call.Return(CreateMyArray(call.ctx, SizesFrom(call, 1))); }

bool ArrInfo(Call& call) {
    const Value& value = call.Arg(1);
    const int32_t request = call.Int(2);
    if (value.IsSafeArray()) {
        const int32_t answer = ComSafeArrayInfo(call.ctx, value, request);
        return !call.ctx.Failed() && call.Return(answer);
    }
    const bool isArray = value.Has(VF_ARRAY);
    if (request == kIsArray) return call.Return(isArray);
    if (!isArray) return call.Fail(Error::ParameterNotArray);
    if (!value.block) return call.Fail(Error::ArrayAccess);
    const ArrayBlock& array = *value.block;
    if (request == kIsMap) return call.Return(array.IsMap());
    if (request == kIsComArray) return call.Return(0);
    if (request == kDimensionCount) return call.Return(array.dimensionCount);
    if (request > kDimensionCount && request <= kLastDimension) {
        return call.Return(request <= array.dimensionCount ? array.dims[request - 1] : 0);
    }
    if (request == kCellCount) return call.Return(array.cellCount);
    return call.Fail(Error::ArrInfoBadRequest);
}

bool ArrayRedim(Call& call) {
    ArrayBlock* array = CellsOf(call, 1);
    if (!array) return false;
    const int given = call.count() - 1;
    Dimensions sizes{};
    for (int d = 0; d < given; ++d) sizes[d] = call.Int(d + 2) == -1 ? array->dims[d] : call.Int(d + 2);
    // Only growing a growable list at its end keeps it growable.
    const bool staysGrowable =
        (array->flags & ArrayBlock::kGrowable) && array->dimensionCount == 1 && given == 1 && sizes[0] > array->dims[0];
    if (!ResizeArray(call.ctx, *array, sizes)) return false;
    if (!staysGrowable) array->flags &= ~ArrayBlock::kGrowable;
    BindToOrigin(call.ctx, call.Arg(1));
    return call.Return(1);
}

// Rows lie one after the other, so one is inserted or removed where it is, and appending costs constant time on
// average.
bool ShiftRows(Context& ctx, ArrayBlock& array, uint32_t at, int shift) {
    const size_t width = ColumnCount(array);
    const size_t rows = array.dims[0];
    Dimensions sizes = array.dims;
    sizes[0] += shift;
    if (shift > 0) {
        if (!ResizeArray(ctx, array, sizes)) return false;
        Value* gap = array.cells + at * width;
        memmove(gap + width, gap, (rows - at) * width * sizeof(Value));
        memset(gap, 0, width * sizeof(Value));
        return true;
    }
    Value* removed = array.cells + at * width;
    std::vector<Value> leaving(removed, removed + width);
    memmove(removed, removed + width, (rows - at - 1) * width * sizeof(Value));
    memset(array.cells + (rows - 1) * width, 0, width * sizeof(Value));
    const bool shrunk = ResizeArray(ctx, array, sizes);  // never fails
    for (Value& cell : leaving) FreeValue(ctx, cell);
    return shrunk;
}

// Removes (shift -1) or inserts (+1) the row or column at the subscript argument.
bool ChangeLines(Call& call, ArrayBlock& array, Axis axis, int shift) {
    if (axis == kRows) {
        if (!ShiftRows(call.ctx, array, call.Int(2), shift)) return false;
    } else {
        Dimensions sizes = array.dims;
        sizes[1] += shift;
        const ArrayRef reshaped = CreateMyArray(call.ctx, sizes);
        if (!reshaped) return false;
        // Without columns left, the rows become the cells of a list that has no values.
        if (sizes[1] != 0) MoveAroundColumn(array, *reshaped, call.Int(2), shift);
        ExchangeCells(array, *reshaped);
    }
    array.flags &= ~ArrayBlock::kGrowable;
    BindToOrigin(call.ctx, call.Arg(1));
    return true;
}

bool ArrayRemove(Call& call) {
    ArrayBlock* array = ElementsOf(call, 1);
    const auto axis = array ? LineAxis(call, *array, 0) : std::nullopt;
    return axis && ChangeLines(call, *array, *axis, -1) && call.Return(1);
}

bool ArrayInsert(Call& call) {
    ArrayBlock* array = ElementsOf(call, 1);
    const auto axis = array ? LineAxis(call, *array, 1) : std::nullopt;
    if (!axis) return false;
    std::optional<ValueFlags> form;
    if (call.Has(4) && !(form = RequireFillForm(call.ctx, call.Arg(4)))) return false;
    if (!ChangeLines(call, *array, *axis, +1)) return false;
    if (form) {
        // Only the new line's cells are visited, so that appending row by row stays linear.
        const uint32_t at = call.Int(2);
        const uint32_t columns = ColumnCount(*array);
        const uint32_t rows = array->dims[0];
        std::vector<Value*> inserted;
        if (*axis == kRows) {
            for (uint32_t column = 0; column < columns; ++column)
                inserted.push_back(&array->cells[at * columns + column]);
        } else {
            for (uint32_t row = 0; row < rows; ++row) inserted.push_back(&array->cells[row * columns + at]);
        }
        if (!FillCells(call.ctx, inserted, call.Arg(4), *form)) return false;
    }
    return call.Return(1);
}

bool ArrInitialize(Call& call) {
    const auto form = RequireFillForm(call.ctx, call.Arg(2));
    if (!form) return false;
    if (call.Array(1).dimensionCount == 0) return call.Fail(Error::ArrayEmpty);
    ArrayBlock* array = CellsOf(call, 1);
    if (!array) return false;
    std::vector<Value*> cells;
    for (Value& cell : array->Cells()) cells.push_back(&cell);
    if (!FillCells(call.ctx, cells, call.Arg(2), *form)) return false;
    BindToOrigin(call.ctx, call.Arg(1));
    return call.Return(1);
}

bool ArrayReverse(Call& call) {
    ArrayBlock* array = ElementsOf(call, 1);
    if (!array) return false;
    const int32_t dimension = call.Int(2);
    if (dimension < 0 || dimension > array->dimensionCount) return call.Fail(Error::DimensionOutOfRange);
    const std::span<Value> cells = array->Cells();
    if (dimension == 0 || array->dimensionCount == 1) {
        std::ranges::reverse(cells);
    } else {
        // Runs of `run` cells, `count` of them in a group, are put in reverse order within each group.
        size_t run = 1;
        for (int d = dimension; d < array->dimensionCount; ++d) run *= array->dims[d];
        const size_t count = array->dims[dimension - 1];
        for (size_t group = 0; group < cells.size(); group += run * count) {
            for (size_t low = 0, high = count - 1; low < high; ++low, --high) {
                std::swap_ranges(cells.begin() + group + low * run, cells.begin() + group + (low + 1) * run,
                                 cells.begin() + group + high * run);
            }
        }
    }
    BindToOrigin(call.ctx, call.Arg(1));
    return call.Return(1);
}

// Only the combined cell number is checked, not each subscript.
std::optional<uint32_t> CellNumber(const Call& call, const ArrayBlock& array, int first) {
    int64_t index = 0;
    for (int d = 0; d < array.dimensionCount; ++d) index = index * array.dims[d] + call.Int(first + d);
    if (index < 0 || index >= array.cellCount) return std::nullopt;
    return static_cast<uint32_t>(index);
}

bool ArraySwapElements(Call& call) {
    if (call.Array(1).dimensionCount == 0) return call.Fail(Error::ArrayEmpty);
    ArrayBlock* array = CellsOf(call, 1);
    if (!array) return false;
    const auto a = CellNumber(call, *array, 2);
    const auto b = CellNumber(call, *array, 2 + kMaxDimensions);
    if (!a || !b) return call.Fail(Error::SubscriptOutOfBounds);
    std::swap(array->cells[*a], array->cells[*b]);
    BindToOrigin(call.ctx, call.Arg(1));
    return call.Return(1);
}

}  // namespace

extern const BuiltinTable kArrayBuiltins = {
    {Keyword::ArrDimension, ArrDimension},   {Keyword::ArrInfo, ArrInfo},
    {Keyword::ArrInitialize, ArrInitialize}, {Keyword::ArrayInsert, ArrayInsert},
    {Keyword::ArrayRedim, ArrayRedim},       {Keyword::ArrayRemove, ArrayRemove},
    {Keyword::ArrayReverse, ArrayReverse},   {Keyword::ArraySwapElements, ArraySwapElements},
};

}  // namespace tav
