// The header variables and the control definitions of a 6.x template, read into the records with every check.
#include "base/number_text.h"
#include "dialogs/controls.h"
#include "dialogs/template.h"
#include "engine/conversions.h"
#include "engine/system_info.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr size_t kMaxCaption = 255;
constexpr size_t kMaxProcedure = 31;
constexpr size_t kMaxDefinition = 2049;
constexpr size_t kMaxControlName = 30;
constexpr char kNotFoundText[] = "<NOT FOUND>";
constexpr int32_t kMaxDialogPixels = 0x3FFFFFFF;

bool IsDefault(std::string_view field) { return EqualsNoCase(field, "DEFAULT"); }

std::vector<std::string_view> SplitCommas(std::string_view text, size_t most) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < most) {
        const size_t comma = text.find(',', start);
        fields.push_back(Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

bool IsHexColorText(std::string_view field) {
    return !field.empty() && (field[0] == 'H' || field[0] == 'h') && IsHexString(field.substr(1));
}

// The background: at most one colour and at most one picture. A second of either is reported only if nothing
// worse follows, so it is handed back rather than raised.
bool ReadBackground(Context& ctx, DialogRecord& dialog, bool& twoOfAKind) {
    const auto value = GetDialogVar(ctx, "Background");
    if (!value) {
        dialog.backText = "DEFAULT";
        return true;
    }
    const std::string text = value->substr(0, 255);
    bool haveColor = false, havePicture = false, pictureFailed = false;
    for (const std::string_view field : SplitCommas(text, 2)) {
        if (field.empty() || IsDefault(field)) continue;
        if (field.find('|') != std::string_view::npos || IsHexColorText(field)) {
            if (haveColor) {
                twoOfAKind = true;
                continue;
            }
            const auto color = ParseDialogColor(field);
            if (!color) return DialogFail(ctx, Error::DialogBadBackgroundColor, "Background", text);
            haveColor = true;
            dialog.backColor = static_cast<int32_t>(*color);
            dialog.backBrush = GdiObject<HBRUSH>(CreateSolidBrush(*color));
            if (dialog.backText.empty()) dialog.backText = field;
            continue;
        }
        if (havePicture) {
            twoOfAKind = true;
            continue;
        }
        if (!PicturesAvailable(ctx)) continue;
        if (auto picture = LoadDialogPicture(ctx, field)) {
            havePicture = true;
            dialog.backPicture = std::move(picture);
            dialog.backText = field;
        } else {
            pictureFailed = true;
        }
    }
    if (pictureFailed && !haveColor) return DialogFail(ctx, Error::DialogBackgroundImageFailed, "Background", text);
    if (dialog.backText.empty()) dialog.backText = "DEFAULT";
    return true;
}

bool ReadMinimum(Context& ctx, DialogRecord& dialog, std::string_view suffix, int32_t size, int32_t& minimum) {
    const auto text = GetDialogVar(ctx, suffix);
    if (!text) {
        minimum = size;
        return true;
    }
    const int32_t value = StringToLong(*text);
    if (value < 0 || value > size) {
        return DialogFail(ctx, Error::DialogBadMinimumSize, {},
                          CurrentTemplateName(ctx) + std::string(suffix) + "=" + *text);
    }
    minimum = value;
    dialog.resizable = true;
    return true;
}

bool ReadDpi(Context& ctx, DialogRecord& dialog) {
    const auto text = GetDialogVar(ctx, "DPI");
    if (!text) return true;
    const auto fields = SplitCommas(*text, 3);
    constexpr int32_t kLimits[3] = {460, 40, 80};
    int32_t values[3] = {};
    bool good = fields.size() == 3;
    for (size_t i = 0; good && i < 3; ++i) {
        good = IsWholeNumberText(fields[i]) && (values[i] = StringToLong(fields[i])) > 0 && values[i] <= kLimits[i];
    }
    if (!good) {
        return DialogFail(ctx, Error::DialogBadDpi, {},
                          Format("%sDPI=`%s`", CurrentTemplateName(ctx).c_str(), text->c_str()));
    }
    dialog.templateDpi = values[0];
    dialog.templateBaseX = values[1];
    dialog.templateBaseY = values[2];
    return true;
}

bool ReadHeader(Context& ctx, DialogRecord& dialog) {
    const int32_t x = GetDialogVarInt(ctx, "x");
    const int32_t y = GetDialogVarInt(ctx, "y");
    dialog.x = x == kMissingInt ? -1 : x;
    dialog.y = y == kMissingInt ? -1 : y;
    const auto width = GetDialogVar(ctx, "width");
    const auto height = GetDialogVar(ctx, "height");
    dialog.width = width ? StringToLong(*width) : -1;
    dialog.height = height ? StringToLong(*height) : -1;
    if (dialog.width < 0 || dialog.height < 0) {
        const bool widthBad = dialog.width < 0;
        const bool present = (widthBad ? width : height).has_value();
        const std::string value = present ? LongToString(widthBad ? dialog.width : dialog.height) : "";
        return DialogFail(ctx, Error::DialogBadPlacement, {},
                          CurrentTemplateName(ctx) + (widthBad ? "Width=" : "Height=") + value);
    }

    const int32_t count = GetDialogVarInt(ctx, "NumControls");
    if (count == kMissingInt || count < 0) {
        return DialogFail(ctx, Error::DialogControlCountMissing, "NumControls",
                          count == kMissingInt ? kNotFoundText : LongToString(count));
    }
    dialog.controlCount = std::min(count, kMaxControls);
    dialog.okButton = dialog.cancelButton = dialog.controlCount;

    dialog.caption = GetDialogVarW(ctx, "Caption").value_or(L"").substr(0, kMaxCaption);
    dialog.procedure = GetDialogVar(ctx, "Procedure").value_or("").substr(0, kMaxProcedure);
    const std::string font = GetDialogVar(ctx, "Font").value_or("").substr(0, 255);

    if (const auto color = GetDialogVar(ctx, "TextColor"); color && !IsDefault(Trim(*color))) {
        const auto parsed = ParseDialogColor(Trim(*color));
        if (!parsed) return DialogFail(ctx, Error::DialogBadTextColor, "TextColor", *color);
        dialog.defaultTextColor = static_cast<int32_t>(*parsed);
    }

    bool twoOfAKind = false;
    const bool good = ReadBackground(ctx, dialog, twoOfAKind) &&
                      ReadMinimum(ctx, dialog, "MinWidth", dialog.width, dialog.minWidth) &&
                      ReadMinimum(ctx, dialog, "MinHeight", dialog.height, dialog.minHeight) && ReadDpi(ctx, dialog);
    if (!good) return false;

    const POINT last = ctx.options.lastDialogPosition;
    if (dialog.x != -1) {
        ScaleDialogUnits(dialog, &dialog.x, nullptr, nullptr, nullptr);
    } else if (last.x != -1) {
        dialog.x = MulDiv(last.x, dialog.baseUnitX, 4);
    }
    if (dialog.y != -1) {
        ScaleDialogUnits(dialog, nullptr, &dialog.y, nullptr, nullptr);
    } else if (last.y != -1) {
        dialog.y = MulDiv(last.y, dialog.baseUnitY, 8);
    }
    ScaleDialogUnits(dialog, nullptr, nullptr, &dialog.width, &dialog.height);
    ScaleDialogUnits(dialog, nullptr, nullptr, &dialog.minWidth, &dialog.minHeight);
    // No screen is this large, and the window's frame, caption and menu are added to these sizes later.
    for (int32_t* size : {&dialog.width, &dialog.height, &dialog.minWidth, &dialog.minHeight}) {
        *size = std::min(*size, kMaxDialogPixels);
    }

    if (!font.empty() && !IsDefault(Trim(font))) {
        dialog.defaultFont = ParseDialogFont(dialog, font);
        if (!dialog.defaultFont) return DialogFail(ctx, Error::DialogBadFont, "Font", font);
    }
    if (twoOfAKind)
        return DialogFail(ctx, Error::DialogBadBackground, "Background", GetDialogVar(ctx, "Background").value_or(""));
    return true;
}

// ---- One control definition

enum class Field { X, Y, Width, Height, Kind, Name, Variable, Text, Value, TabOrder, Style, Font, TextColor, Back };
constexpr int kFieldCount = 14;

constexpr uint32_t kFieldAttributes[kFieldCount] = {
    0,
    0,
    0,
    0,
    0,
    0,
    kAttrVariable | kAttrComText | kAttrMenuParent,
    kAttrText | kAttrListText | kAttrNarrowText,
    kAttrValue,
    kAttrTabOrder | kAttrMenuPosition,
    kAttrStyle,
    kAttrFont,
    kAttrTextColor,
    kAttrBackColor | kAttrPicture,
};

struct DefinitionReader {
    Context& ctx;
    DialogRecord& dialog;
    ControlRecord& control;
    int& fileLists;
    int& menuItems;
    uint32_t mask = 0;
    uint32_t seen = 0;
    bool kindSeen = false;
    bool nameSeen = false;

    bool Accepts(uint32_t bits) const { return (mask & bits) != 0; }
    bool Unsupported(Error error) const { return ctx.Fail((mask & ~seen) ? error : Error::DialogTooManyItems); }

    bool Handle(Field field, const std::string& text);
    bool ReadPlacement(Field field, const std::string& text);
    bool ReadKind(const std::string& text);
    bool ReadName(const std::string& text);
    bool ReadVariable(const std::string& text);
    bool ReadText(const std::string& text);
    bool ReadValue(const std::string& text);
    bool ReadTabOrder(const std::string& text);
    bool ReadStyle(const std::string& text);
    bool ReadFont(const std::string& text);
    bool ReadTextColor(const std::string& text);
    bool ReadBack(const std::string& text);
};

bool DefinitionReader::Handle(Field field, const std::string& text) {
    switch (field) {
        case Field::X:
        case Field::Y:
        case Field::Width:
        case Field::Height: return ReadPlacement(field, text);
        case Field::Kind: return ReadKind(text);
        case Field::Name: return ReadName(text);
        case Field::Variable: return ReadVariable(text);
        case Field::Text: return ReadText(text);
        case Field::Value: return ReadValue(text);
        case Field::TabOrder: return ReadTabOrder(text);
        case Field::Style: return ReadStyle(text);
        case Field::Font: return ReadFont(text);
        case Field::TextColor: return ReadTextColor(text);
        case Field::Back: return ReadBack(text);
    }
    return true;
}

bool DefinitionReader::ReadPlacement(Field field, const std::string& text) {
    if (text.empty()) return ctx.Fail(Error::ControlBadPlacement);
    int32_t* targets[] = {&control.x, &control.y, &control.width, &control.height};
    *targets[static_cast<int>(field)] = StringToLong(text);
    return true;
}

bool DefinitionReader::ReadKind(const std::string& text) {
    control.kind = ControlKindByName(text, dialog.format);
    if (control.kind == ControlKind::None) return ctx.Fail(Error::DialogBadControlType);
    if (control.kind == ControlKind::FileListBox && fileLists++) return ctx.Fail(Error::DialogTwoFileLists);
    if (control.kind == ControlKind::MenuBar) {
        if (dialog.menuBarRows) return ctx.Fail(Error::DialogTwoMenuBars);
        dialog.menuBarRows = 1;
        control.tabOrder = INT32_MIN;
    }
    if (control.kind == ControlKind::MenuItem) control.tabOrder = INT32_MIN + ++menuItems;
    const ControlKindRow& row = KindRow(control.kind);
    mask = row.attributes;
    control.construct = row.construct;
    kindSeen = true;
    return true;
}

bool DefinitionReader::ReadName(const std::string& text) {
    nameSeen = true;
    if (IsDefault(text)) {
        control.name = LongToString(control.number);
    } else if (text.empty()) {
        return ctx.Fail(Error::ControlNameMissing);
    } else if (text.size() > kMaxControlName) {
        return ctx.Fail(Error::ControlNameTooLong);
    } else {
        control.name = text;
    }
    control.nameHash = HashNameNoCase(control.name);
    return true;
}

bool DefinitionReader::ReadVariable(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (Accepts(kAttrVariable)) {
        if (text.empty()) return ctx.Fail(Error::ControlUnsupportedVariable);
        control.variable = text.substr(0, VARNAMESIZE);
    } else if (Accepts(kAttrComText) && !isDefault) {
        control.extraText = text;
    } else if (Accepts(kAttrMenuParent) && !isDefault) {
        if (EqualsNoCase(text, control.name)) return ctx.Fail(Error::DialogBadMenuParent);
        control.variable = text.substr(0, VARNAMESIZE);
        control.parentHash = HashNameNoCase(control.variable);
    } else if (!isDefault) {
        return ctx.Fail(Error::ControlBadVariable);
    }
    return true;
}

bool DefinitionReader::ReadText(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (!Accepts(kAttrText | kAttrListText | kAttrNarrowText)) {
        return isDefault || ctx.Fail(Error::ControlUnsupportedText);
    }
    if (isDefault) return true;
    control.hasText = true;
    if (Accepts(kAttrNarrowText)) {
        control.narrowText = text;
    } else {
        const auto wide = TryWiden(text, ctx.options.codePage);
        if (!wide) return ctx.Fail(Error::OutOfStringMemory);
        control.text = *wide;
    }
    return true;
}

bool DefinitionReader::ReadValue(const std::string& text) {
    if (!Accepts(kAttrValue)) return IsDefault(text) || Unsupported(Error::ControlUnsupportedValue);
    if (!IsWholeNumberText(text)) return ctx.Fail(Error::ControlBadValue);
    control.value = StringToLong(text);
    if (control.value == 0 && control.kind != ControlKind::PushButton && control.kind != ControlKind::PictureButton) {
        return ctx.Fail(Error::DialogBadButtonValue);
    }
    return true;
}

bool DefinitionReader::ReadTabOrder(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (!Accepts(kAttrTabOrder | kAttrMenuPosition)) return isDefault || Unsupported(Error::ControlUnsupportedValue);
    if (isDefault) return true;
    if (!IsWholeNumberText(text)) return ctx.Fail(Error::ControlBadTabOrder);
    (Accepts(kAttrMenuPosition) ? control.value : control.tabOrder) = StringToLong(text);
    return true;
}

bool DefinitionReader::ReadStyle(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (!Accepts(kAttrStyle)) return isDefault || Unsupported(Error::ControlUnsupportedValue);
    if (isDefault) return true;
    if (IsWholeNumberText(text)) {
        control.style = static_cast<uint32_t>(StringToLong(text));
    } else if (!ParseStyleConstants(text, control.style)) {
        return ctx.Fail(Error::ControlBadStyle);
    }
    return true;
}

bool DefinitionReader::ReadFont(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (!Accepts(kAttrFont)) return isDefault || Unsupported(Error::ControlUnsupportedFont);
    if (isDefault) {
        control.font = dialog.defaultFont.get();
        return true;
    }
    control.ownFont = ParseDialogFont(dialog, text);
    if (!control.ownFont) return ctx.Fail(Error::ControlBadFont);
    control.font = control.ownFont.get();
    return true;
}

bool DefinitionReader::ReadTextColor(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (!Accepts(kAttrTextColor)) return isDefault || Unsupported(Error::ControlUnsupportedTextColor);
    if (isDefault) {
        control.textColor = dialog.defaultTextColor;
    } else if (const auto color = ParseDialogColor(text)) {
        control.textColor = static_cast<int32_t>(*color);
    } else {
        return ctx.Fail(Error::ControlBadTextColor);
    }
    return true;
}

// A background colour, or for a picture control its picture.
bool DefinitionReader::ReadBack(const std::string& text) {
    const bool isDefault = IsDefault(text);
    if (Accepts(kAttrBackColor)) {
        if (isDefault) return true;
        const auto color = ParseDialogColor(text);
        if (!color) return ctx.Fail(Error::ControlBadBackColor);
        control.backColor = static_cast<int32_t>(*color);
        control.backBrush = GdiObject<HBRUSH>(CreateSolidBrush(*color));
        return true;
    }
    if (Accepts(kAttrPicture) && !isDefault) {
        if (PicturesAvailable(ctx)) {
            control.picture = LoadDialogPicture(ctx, text);
            if (control.picture) control.pictureName = text;
        }
        return true;
    }
    return isDefault || Unsupported(Error::ControlUnsupportedBackColor);
}

bool ReadDefinition(Context& ctx, DialogRecord& dialog, ControlRecord& control, std::string_view line, int& fileLists,
                    int& menuItems) {
    DefinitionReader reader{ctx, dialog, control, fileLists, menuItems};
    // A 6.1 definition has no name field: its later fields stand one place earlier. The fields up to the kind
    // are always there.
    constexpr int kNameSlot = static_cast<int>(Field::Name);
    const int fieldLimit = dialog.Is61() ? kFieldCount - 1 : kFieldCount;
    std::string field;
    size_t at = 0;
    int count = 0;
    for (;;) {
        const int slot = count < kNameSlot || !dialog.Is61() ? count : count + 1;
        const bool isText = slot == static_cast<int>(Field::Text);
        const bool tabs = isText && control.kind == ControlKind::ItemBox;
        if (!NextDialogField(field, tabs, isText, line, at)) break;
        if (++count > fieldLimit) return ctx.Fail(Error::DialogTooManyItems);
        if (!reader.Handle(static_cast<Field>(slot), field)) return false;
        reader.seen |= kFieldAttributes[slot];
    }
    const bool complete = count >= kNameSlot && (reader.mask & ~reader.seen) == 0 && (dialog.Is61() || reader.nameSeen);
    return complete || ctx.Fail(Error::ControlTooFewItems);
}

void InsertByTabOrder(std::vector<std::unique_ptr<ControlRecord>>& controls, std::unique_ptr<ControlRecord> record) {
    const auto after =
        std::ranges::upper_bound(controls, record->tabOrder, {}, [](const auto& control) { return control->tabOrder; });
    controls.insert(after, std::move(record));
}

}  // namespace

DialogRecord::~DialogRecord() {
    if (contextMenu && IsMenu(contextMenu)) DestroyMenu(contextMenu);
    if (acceleratorTable) DestroyAcceleratorTable(acceleratorTable);
    if (ctx.system->drawDibClose) {
        if (backDrawDib) ctx.system->drawDibClose(backDrawDib);
        for (const auto& control : controls) {
            if (control->drawDib) ctx.system->drawDibClose(control->drawDib);
        }
    }
}

std::unique_ptr<DialogRecord> ReadDialogHeader(Context& ctx, int32_t format) {
    auto dialog = std::make_unique<DialogRecord>(ctx);
    dialog->wide = g_system.osNtFamily;
    dialog->running = true;
    dialog->format = format;
    dialog->templateName = CurrentTemplateName(ctx);
    dialog->templateDpi = dialog->screenDpi = GetScreenDpi();
    const LONG units = GetDialogBaseUnits();
    dialog->baseUnitX = LOWORD(units);
    dialog->baseUnitY = HIWORD(units);
    if (!ReadHeader(ctx, *dialog)) return nullptr;
    return dialog;
}

bool ReadDialogControls(Context& ctx, DialogRecord& dialog) {
    dialog.controls.reserve(dialog.controlCount);
    int fileLists = 0, menuItems = 0;
    for (int n = 1; n <= dialog.controlCount; ++n) {
        auto control = std::make_unique<ControlRecord>();
        control->number = static_cast<uint16_t>(n);
        control->wide = dialog.wide;
        const std::string digits = Format("%3.3d", n);
        const auto line = GetDialogVar(ctx, digits);
        if (!line) return DialogFail(ctx, Error::DialogControlMissing, digits, kNotFoundText);
        const std::string definition = line->substr(0, kMaxDefinition);
        if (!ReadDefinition(ctx, dialog, *control, definition, fileLists, menuItems)) {
            DialogError(ctx, ctx.error.number, digits, definition);
            return false;
        }
        ScaleDialogUnits(dialog, &control->x, &control->y, &control->width, &control->height);
        InsertByTabOrder(dialog.controls, std::move(control));
    }
    // The group boxes in tab order, as they claim the controls inside them in that order.
    for (const auto& control : dialog.controls) {
        if (control->kind == ControlKind::GroupBox) dialog.groupBoxes.push_back(control.get());
    }
    dialog.accelerators.resize(menuItems);
    return true;
}

ControlRecord* FindDialogControl(Context& ctx, DialogRecord& dialog, const Value& control, int& index,
                                 int argumentNumber) {
    ScopedCell copy(ctx);
    if (!CopyValue(ctx, control, copy)) return nullptr;
    if (dialog.Is61()) {
        if (!ConvertToInt(ctx, copy, true)) {
            ctx.FailUnlessFailed(Error::NotConvertibleToNumber);
            AppendErrorInfo(ctx, LoadMyString(Msg::HintArgumentNotConverted, argumentNumber));
            return nullptr;
        }
        for (index = 0; index < dialog.Count(); ++index) {
            if (dialog[index].number == copy.integer) return &dialog[index];
        }
        DialogFail(ctx, Error::DialogBadControlNumber, {}, Format("--> %d", copy.integer));
        return nullptr;
    }
    if (!ConvertToString(ctx, copy)) {
        if (!ctx.Failed()) DialogFail(ctx, Error::NotConvertibleToString);
        return nullptr;
    }
    const std::string_view name = TextOf(ctx, copy);
    const uint32_t hash = HashNameNoCase(name);
    for (index = 0; index < dialog.Count(); ++index) {
        if (dialog[index].nameHash == hash && EqualsNoCase(dialog[index].name, name)) return &dialog[index];
    }
    DialogFail(ctx, Error::ControlBadName, {}, name);
    return nullptr;
}

}  // namespace tav
