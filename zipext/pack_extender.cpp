// tavzip: the zip extender. Its three functions check their arguments in a fixed order, hand the work to the
// Info-ZIP libraries and answer with the library's return code and messages.
#include <windows.h>

#include "zipext/archive_drivers.h"
#include "zipext/framework/ext_param.h"
#include "zipext/pack_messages.h"

namespace tav::ext {
namespace {

constexpr size_t kMaxPathLength = 260;
constexpr size_t kMaxPassword = 80;
constexpr size_t kUnlimited = static_cast<size_t>(-1);

constexpr std::string_view kZipLetters = " SDlLjRrgkmuFfod0123456789";
constexpr std::string_view kUnzipLetters = " tudjoCfla";

bool Has(std::string_view options, char letter) { return options.find(letter) != std::string_view::npos; }

// The handlers share one pattern: wrap the arguments in CExtParam by position, counted from 1,
// refuse at the first failed check, do the work, keep the text in text_ and return it. Because the
// first failure answers, the order of the checks decides which message a call with several
// mistakes gets.
class CTavPack : public CTavExtender {
public:
    ExtenderFunctionEntry* GetFunctionTable() override;

    int32_t QueryDescription(char* buffer, int32_t size) override {
        char name[kNameSize - 1];
        // Read with LoadStringA because LoadMessage builds the language file's section from name_:
        // the name must be in place before the description, number 1002, is loaded.
        name_ = LoadStringA(g_module, kMsgExtenderName, name, sizeof name) > 0 ? name : "";
        char description[kDescriptionSize];
        LoadMessage(kMsgExtenderDescription, description, sizeof description);
        description_ = description;
        return CTavExtender::QueryDescription(buffer, size);
    }

    int32_t Initialize(HWND owner, HINSTANCE host, uint32_t* slotWord, char* errorText, int32_t size) override {
        OSVERSIONINFOA system{sizeof system};
        GetVersionExA(&system);
        // Windows 2000 is NT version 5.0, so NT 4 stops here, before the base class is
        // initialized.
        if (system.dwPlatformId != VER_PLATFORM_WIN32_NT || system.dwMajorVersion < 5) {
            if (errorText && size > 0) LoadStringA(g_module, kMsgNeedsWindows2000, errorText, size);
            return -1;
        }
        return CTavExtender::Initialize(owner, host, slotWord, errorText, size);
    }

    // 0 asks for the version, 1 and 2 for the number of functions and constants in the table, and
    // other values are taken as message numbers: 1 gives 3 with the present table, 133 gives the
    // text of kMsgNoFiles.
    int32_t VersionInfo(HWND, HINSTANCE, uint32_t*, ExtenderValue* arguments, int32_t count) {
        try {
            CExtParam request(1, arguments, count);
            if (!request.IsInteger()) return ReturnMessage(kAnswerMinorError, request.error);
            switch (request.value) {
                case 0: return ReturnInt(static_cast<int32_t>(version_));
                case 1: return ReturnInt(RowsOfKind(KW_FUNCTION));
                case 2: return ReturnInt(RowsOfKind(KW_CONSTANT));
                default: break;
            }
            // The buffer has to be grown first: given no buffer or no size, LoadMessage would
            // write to its own fallback and the text would not arrive here.
            GrowWorkBuffer(kMessageSize, false);
            LoadMessage(request.value, work(), static_cast<int32_t>(workSize()));
            text_ = work();
            return ReturnString(text_.c_str());
        } catch (...) {
            return ReturnCaughtError();
        }
    }

    int32_t ZipFilesFunction(HWND, HINSTANCE, uint32_t*, ExtenderValue* arguments, int32_t count) {
        try {
            CExtParam options(1, arguments, count), zipFile(2, arguments, count), files(3, arguments, count),
                excludes(4, arguments, count), password(5, arguments, count);
            if (!options.CheckOptionLetters(kZipLetters)) return Refuse(options.error);
            const std::string_view letters = options.Text();
            if (Has(letters, 'R') && Has(letters, 'r')) return Refuse(kMsgBothRecursions);
            if (!zipFile.CheckLength(1, kMaxPathLength, kMsgBadZipFileName)) return Refuse(zipFile.error);
            // With "o" an empty list passes. With "F" the list becomes the words after "-O" in
            // ZipFiles, hence the different message when it is empty.
            if (!files.CheckLength(Has(letters, 'o') ? 0 : 1, kUnlimited,
                                   Has(letters, 'F') ? kMsgRepairNeedsOutput : kMsgNoFiles)) {
                return Refuse(files.error);
            }
            if (excludes.IsAllFiles()) return Refuse(kMsgExcludeAllFiles);
            if (excludes.error) return Refuse(excludes.error);
            // An omitted password stays nullopt and ZipFiles leaves encryption off. One that is
            // given must have 1 to 80 characters, so an empty one is refused and not taken as no
            // password.
            std::optional<std::string_view> secret;
            if (password.Has(CExtParam::kPresent)) {
                if (!password.CheckLength(1, kMaxPassword, kMsgBadPassword)) return Refuse(password.error);
                secret = password.Text();
            }
            text_ = ZipFiles(letters, zipFile.Text(), files.Text(), excludes.Text(), secret);
            return ReturnString(text_.c_str());
        } catch (...) {
            return ReturnCaughtError();
        }
    }

    int32_t UnzipFilesFunction(HWND, HINSTANCE, uint32_t*, ExtenderValue* arguments, int32_t count) {
        try {
            CExtParam options(1, arguments, count), zipFile(2, arguments, count), files(3, arguments, count),
                excludes(4, arguments, count), target(5, arguments, count), password(6, arguments, count);
            if (!options.CheckOptionLetters(kUnzipLetters)) return Refuse(options.error);
            const std::string_view letters = options.Text();
            if (!zipFile.CheckLength(1, kMaxPathLength, kMsgBadZipFileName)) return Refuse(zipFile.error);
            // With "t" or "u" the list may be empty; UnzipFiles then reads it as "*", every entry.
            if (!files.CheckLength(Has(letters, 't') || Has(letters, 'u') ? 0 : 1, kUnlimited, kMsgNoFiles)) {
                return Refuse(files.error);
            }
            if (excludes.IsAllFiles()) return Refuse(kMsgExcludeAllFiles);
            if (excludes.error) return Refuse(excludes.error);
            // An empty target is allowed: UnzipFiles passes a null directory for it.
            if (!target.CheckLength(0, kMaxPathLength, kMsgTargetTooLong)) return Refuse(target.error);
            std::optional<std::string_view> secret;
            if (password.Has(CExtParam::kPresent)) {
                if (!password.CheckLength(1, kMaxPassword, kMsgBadPassword)) return Refuse(password.error);
                secret = password.Text();
            }
            // UnzipFiles takes the files before the archive, the reverse of ZipFiles. Both are
            // string_view, so swapping them would still compile.
            text_ = UnzipFiles(letters, files.Text(), zipFile.Text(), excludes.Text(), target.Text(), secret);
            return ReturnString(text_.c_str());
        } catch (...) {
            return ReturnCaughtError();
        }
    }

private:
    static constexpr size_t kMessageSize = 2048;

    int32_t Refuse(uint32_t message) { return ReturnMessage(kAnswerMinorError, static_cast<int32_t>(message)); }

    // Each comparison adds 1 or 0. The walk stops only at the kEndOfTable row, so the table must
    // keep that row last.
    int32_t RowsOfKind(int32_t kind) {
        int32_t rows = 0;
        for (const ExtenderFunctionEntry* row = GetFunctionTable(); row->id != ExtenderFunctionEntry::kEndOfTable;
             ++row) {
            rows += row->kind == kind;
        }
        return rows;
    }

    // A member and not a local, so that the pointer given to ReturnString stays valid after the
    // handler returns, until the next result replaces it.
    std::string text_;  // the result being handed back
};

// Converting a method pointer of a derived class to one of its base needs an explicit cast. The
// result may be called only on an object that really is a CTavPack.
template <class Handler>
constexpr ExtenderHandler As(Handler handler) {
    return static_cast<ExtenderHandler>(handler);
}

// One hex digit for each argument: five for zzipfiles and six for zunzipfiles, the positions their
// handlers read.
constexpr uint64_t kStrings5 = 0x11111, kStrings6 = 0x111111;

// The two numbers of ArgumentCounts add up to the positions a handler reads, 4 + 1 = 5 for
// zzipfiles, where the last is the password that is tested for presence. A new argument changes
// the counts, the type digits and the handler together.
ExtenderFunctionEntry g_functions[] = {
    {0, KW_FUNCTION, AT_INT, ArgumentCounts(1, 0), 0, "zversioninfo", As(&CTavPack::VersionInfo)},
    {1, KW_FUNCTION, kStrings5, ArgumentCounts(4, 1), 0, "zzipfiles", As(&CTavPack::ZipFilesFunction)},
    {2, KW_FUNCTION, kStrings6, ArgumentCounts(5, 1), 0, "zunzipfiles", As(&CTavPack::UnzipFilesFunction)},
    {ExtenderFunctionEntry::kEndOfTable, 0, 0, 0, 0, "", nullptr},
};

ExtenderFunctionEntry* CTavPack::GetFunctionTable() { return g_functions; }

CTavPack g_pack;

}  // namespace
}  // namespace tav::ext
