// FileCompare: 0 for equal files, else the sign says which is newer and the size whether they differ in length
// (2) or in content (1); 3 and -3 when only one exists, 4 when neither does.
#include "base/file_io.h"
#include "builtins/files/file_list.h"
#include "builtins/files/file_times.h"

namespace tav {
namespace {

constexpr size_t kCompareBlock = 1024;

// The contents differ; nothing, with the error of the file that failed, when one cannot be read.
std::optional<bool> ContentsDiffer(Context& ctx, const std::wstring& first, const std::wstring& second) {
    const File a = File::OpenToRead(CWStr(first));
    if (!a) return ctx.Fail(Error::FileCompareFirstFailed), std::nullopt;
    const File b = File::OpenToRead(CWStr(second));
    if (!b) return ctx.Fail(Error::FileCompareSecondFailed), std::nullopt;
    char blockA[kCompareBlock], blockB[kCompareBlock];
    for (;;) {
        const auto countA = a.Read(blockA, sizeof blockA);
        if (!countA) return ctx.Fail(Error::FileCompareFirstFailed), std::nullopt;
        const auto countB = b.Read(blockB, sizeof blockB);
        if (!countB) return ctx.Fail(Error::FileCompareSecondFailed), std::nullopt;
        if (*countA != *countB || memcmp(blockA, blockB, *countA) != 0) return true;
        if (*countA == 0) return false;
    }
}

bool FileCompare(Call& call) {
    Context& ctx = call.ctx;
    const auto first = UsablePath(ctx, call.Wide(1));
    const auto second = UsablePath(ctx, call.Wide(2));
    if (!first || !second) return false;
    const bool firstExists = FileExists(*first) != Presence::Absent;
    const bool secondExists = FileExists(*second) != Presence::Absent;
    if (!firstExists || !secondExists) return call.Return(firstExists ? 3 : secondExists ? -3 : 4);
    const auto a = GetFileTimeInfo(ctx, *first), b = GetFileTimeInfo(ctx, *second);
    if (!a) return call.Fail(Error::FileCompareFirstFailed);
    if (!b) return call.Fail(Error::FileCompareSecondFailed);
    const int sign = FileIsNewer(ctx, *first, *second) == 1 ? 1 : -1;
    if (a->size != b->size) return call.Return(2 * sign);
    const auto differ = ContentsDiffer(ctx, *first, *second);
    if (!differ) return false;
    return call.Return(*differ ? sign : 0);
}

}  // namespace

extern const BuiltinTable kFileCompareBuiltins = {
    {Keyword::FileCompare, NtOnly<FileCompare>},
};

}  // namespace tav
