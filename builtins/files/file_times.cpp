// File times: FileTimeGet, FileYmdHms, FileTimeCode, FileTimeGetEx, FileTimeSet, FileTimeSetEx and FileTimeTouch.
#include "builtins/files/file_times.h"

#include "base/calendar.h"
#include "base/file_io.h"
#include "builtins/files/file_list.h"
#include "builtins/files/open_files.h"

namespace tav {
namespace {

// A date and time of three or six fields, checked against the calendar, a two-digit year widened.
std::optional<SYSTEMTIME> ParseYmdHms(std::string_view text) {
    const auto parsed = ParseYmdHms(text, YmdMode::DateTime, true);
    // Years above 65535 are turned away because wYear holds 16 bits: 67560 would otherwise become
    // 2024.
    if (!parsed || parsed->year > 0xFFFF) return std::nullopt;
    SYSTEMTIME time{};
    time.wYear = WORD(parsed->year);
    time.wMonth = WORD(parsed->month);
    time.wDay = WORD(parsed->day);
    time.wHour = WORD(parsed->hour);
    time.wMinute = WORD(parsed->minute);
    time.wSecond = WORD(parsed->second);
    return time;
}

std::string FormatYmdHms(const Context& ctx, int year, int month, int day, int hour, int minute, int second) {
    return FormatYmdHms(YmdHms{year, month, day, hour, minute, second}, ctx.options.fourDigitYears);
}

std::string YmdHmsOf(const Context& ctx, const FileTimeInfo& info) {
    const SYSTEMTIME& t = info.local;
    if (t.wYear != 0) return FormatYmdHms(ctx, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    // The DOS date holds the years since 1980, the month and the day: 22705 is 44, 5 and 17, thus
    // 17 May 2024. The time word holds hours, minutes and two-second steps: 28079 is 13:45:30, and
    // an odd second cannot be shown.
    return FormatYmdHms(ctx, (info.dosDate >> 9) + 1980, (info.dosDate >> 5) & 15, info.dosDate & 31,
                        info.dosTime >> 11, (info.dosTime >> 5) & 63, (info.dosTime & 31) * 2);
}

const FILETIME& ChosenTime(const WIN32_FIND_DATAW& found, TimeField field) {
    switch (field) {
        case TimeField::Creation: return found.ftCreationTime;
        case TimeField::LastAccess: return found.ftLastAccessTime;
        // A selector other than creation and last access means last write. FileTimeSetOne follows
        // the same rule, so a time is read from the field it would be written to.
        default: return found.ftLastWriteTime;
    }
}

// The conversions can fail separately: a file time from 1970 has a valid local date but no DOS
// form, which starts at 1980. When even the local file time cannot be had, wYear 0 and the DOS
// defaults stand.
FileTimeInfo InfoOf(const FILETIME& time) {
    FileTimeInfo info{.time = time, .local = {}};
    FILETIME local;
    if (!FileTimeToLocalFileTime(&time, &local)) return info;
    if (!FileTimeToSystemTime(&local, &info.local)) info.local.wYear = 0;
    if (!FileTimeToDosDateTime(&local, &info.dosDate, &info.dosTime)) {
        // 33 is 1 << 5 | 1, month 1 and day 1; a plain 0 would decode to month 0 and day 0.
        info.dosDate = 33;
        info.dosTime = 0;
    }
    return info;
}

// Reads the directory entry without opening the file, so one that another program has locked can
// still be asked. Failure gives nothing and sets no error; that is left to the callers.
std::optional<WIN32_FIND_DATAW> FindEntry(std::wstring_view path) {
    const auto usable = SystemPath(path);
    if (!usable || path.empty()) return std::nullopt;
    WIN32_FIND_DATAW found;
    QuietSystemErrors quiet;
    const FindHandle search(FindFirstFileW(usable->c_str(), &found));
    if (!search) return std::nullopt;
    return found;
}

// The date and time from the [INTL] settings, for a time that the locale functions cannot show.
std::string IntlDateTimeText(const FileTimeInfo& info) {
    char separator[8], shortDate[32], timeSeparator[8], morning[16], afternoon[16];
    const int dateOrder = GetProfileIntA("intl", "iDate", 0);
    GetProfileStringA("intl", "sDate", "/", separator, sizeof separator);
    GetProfileStringA("intl", "sShortDate", "M/d/yy", shortDate, sizeof shortDate);
    const bool hours24 = GetProfileIntA("intl", "iTime", 0) == 1;
    GetProfileStringA("intl", "sTime", ":", timeSeparator, sizeof timeSeparator);
    GetProfileStringA("intl", "s1159", "AM", morning, sizeof morning);
    GetProfileStringA("intl", "s2359", "PM", afternoon, sizeof afternoon);
    const int year = (info.dosDate >> 9) + 1980, month = (info.dosDate >> 5) & 15, day = info.dosDate & 31;
    const std::string yearText = std::string_view(shortDate).find("yyy") != std::string_view::npos
                                     ? Format("%04d", year)
                                     : Format("%02d", year % 100);
    const char dateSep = separator[0] ? separator[0] : '/';
    std::string date;
    // With "/" and two year digits, 17 May 2024 becomes "24/05/17" for order 2, "17/05/24" for
    // order 1 and " 5/17/24" for the rest.
    if (dateOrder == 2) {
        date = Format("%s%c%02d%c%02d", yearText.c_str(), dateSep, month, dateSep, day);
    } else {
        const int first = dateOrder == 1 ? day : month, second = dateOrder == 1 ? month : day;
        date = Format("%2d%c%02d%c%s", first, dateSep, second, dateSep, yearText.c_str());
    }
    int hour = info.dosTime >> 11;
    const int minute = (info.dosTime >> 5) & 63;
    const char timeSep = timeSeparator[0] ? timeSeparator[0] : ':';
    if (hours24) return Format("%s  %2d%c%02d", date.c_str(), hour, timeSep, minute);
    const char* suffix = hour >= 12 ? afternoon : morning;
    // Hours 0 and 12 both show as 12, and 13 shows as 1. The suffix has to be chosen before this,
    // from the 24-hour value.
    hour = hour % 12 == 0 ? 12 : hour % 12;
    return Format("%s  %2d%c%02d%s", date.c_str(), hour, timeSep, minute, suffix);
}

// ---- Built-ins

enum class TimeForm { LocaleText, YmdHms, DosCode };

bool FileTimeRead(Call& call, TimeForm form) {
    Context& ctx = call.ctx;
    const CWStr name = call.Wide(1);
    if (form == TimeForm::LocaleText) {
        const auto text = FileDateTimeText(ctx, name, false);
        return text && call.Return(std::string_view(*text));
    }
    const auto info = GetFileTimeInfo(ctx, name);
    if (!info) return call.Fail(Error::FileTimeGetNotFound);
    // With the date above the time, codes compare in time order as integers; from 2044 on the top
    // bit is set and the code is negative. A file older than 1980 gives 33 << 16, or 2162688.
    if (form == TimeForm::DosCode) return call.Return(int32_t(uint32_t(info->dosDate) << 16 | info->dosTime));
    return call.Return(std::string_view(YmdHmsOf(ctx, *info)));
}

bool FileTimeGet(Call& call) { return FileTimeRead(call, TimeForm::LocaleText); }
bool FileYmdHms(Call& call) { return FileTimeRead(call, TimeForm::YmdHms); }
bool FileTimeCode(Call& call) { return FileTimeRead(call, TimeForm::DosCode); }

bool IsTimeField(int32_t field) { return field >= 1 && field <= 3; }

bool FileTimeGetEx(Call& call) {
    std::wstring name(call.Wide(1));
    // The prefix is taken off for the test because "\\?\" itself holds a "?". A pattern must be
    // refused, since FindFirstFileW would answer with its first match.
    if (name.empty() || HasWildcard(WithoutPrefix(name))) return call.Fail(Error::FileTimeGetNotFound);
    if (!IsTimeField(call.Int(2))) return call.Fail(Error::FileTimeBadField);
    const std::wstring_view rest = WithoutPrefix(name);
    const bool driveRoot = rest.size() == 3 && HasDrive(rest) && IsSlash(rest[2]);
    // FindFirstFileW does not accept a trailing slash, so a directory name loses it. "C:\" keeps
    // it, because "C:" alone means the current directory of that drive.
    if (!driveRoot && IsSlash(name.back())) name.pop_back();
    const auto found = FindEntry(name);
    if (!found) return call.Fail(Error::FileTimeGetNotFound);
    const FILETIME& time = ChosenTime(*found, static_cast<TimeField>(call.Int(2)));
    return call.Return(std::string_view(FileTimeToYmdHms(call.ctx, time)));
}

// Sets the chosen time of one file to the local date and time given.
bool FileTimeSetOne(Context& ctx, const std::wstring& path, std::string_view when) {
    const auto local = ParseYmdHms(when);
    if (!local) return ctx.Fail(Error::TimeDiffBadValue);
    FILETIME localTime, time;
    // The given time is local and the file system keeps UTC. The conversion uses the system's
    // current offset, as InfoOf does in the other direction, so a time set here reads back
    // unchanged while that offset holds.
    if (!SystemTimeToFileTime(&*local, &localTime) || !LocalFileTimeToFileTime(&localTime, &time))
        return ctx.Fail(Error::FileTimeSetBadTime);
    const auto usable = UsablePath(ctx, path);
    if (!usable) return false;
    const File file = File::Open(CWStr(*usable), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return ctx.Fail(Error::FileTimeTouchFailed);
    const TimeField field = ctx.files->timeSelector;
    // A null pointer leaves that time of the file as it is, so just the selected one is set.
    const bool set = SetFileTime(file.get(), field == TimeField::Creation ? &time : nullptr,
                                 field == TimeField::LastAccess ? &time : nullptr,
                                 field == TimeField::Creation || field == TimeField::LastAccess ? nullptr : &time);
    return set || ctx.Fail(Error::FileTimeTouchFailed);
}

bool SetTimes(Call& call, std::string_view when) {
    return WalkList(call, call.Wide(1), Missing::IsError,
                    [&](const std::wstring& path) { return FileTimeSetOne(call.ctx, path, when); });
}

bool FileTimeSet(Call& call) { return SetTimes(call, call.Str(2)); }

bool FileTimeSetEx(Call& call) {
    if (!IsTimeField(call.Int(3))) return call.Fail(Error::FileTimeBadField);
    TimeField& selector = call.ctx.files->timeSelector;
    selector = static_cast<TimeField>(call.Int(3));
    // The selector is context state that FileTimeSetOne and GetFileTimeInfo both read, so it is
    // set before the walk. Going back to LastWrite on every way out, a failed walk included, keeps
    // this choice from reaching later calls.
    const ScopeExit restore([&] { selector = TimeField::LastWrite; });
    return SetTimes(call, call.Str(2));
}

bool FileTimeTouch(Call& call) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The moment is taken once, before the walk, so all listed files get the same time. It goes
    // through the same parser as a script's own text.
    const std::string when =
        Format("%04d:%02d:%02d:%02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return SetTimes(call, when);
}

}  // namespace

std::optional<FileTimeInfo> GetFileTimeInfo(Context& ctx, std::wstring_view path) {
    const auto found = FindEntry(path);
    if (!found) return std::nullopt;
    FileTimeInfo info = InfoOf(ChosenTime(*found, ctx.files->timeSelector));
    // The cast has to come before the shift, as a 32-bit value cannot be shifted by 32: high 1 and
    // low 0 make 4294967296.
    info.size = uint64_t(found->nFileSizeHigh) << 32 | found->nFileSizeLow;
    return info;
}

int FileIsNewer(Context& ctx, std::wstring_view first, std::wstring_view second) {
    const auto a = GetFileTimeInfo(ctx, first);
    if (!a) return -1;
    const auto b = GetFileTimeInfo(ctx, second);
    if (!b) return -2;
    const auto milliseconds = [](const FILETIME& t) {
        // File times count steps of 100 nanoseconds, 10000 to the millisecond: 10000 and 19999
        // both become 1 and count as the same age.
        return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000;
    };
    return milliseconds(a->time) >= milliseconds(b->time) ? 1 : 0;
}

std::optional<std::string> FileDateTimeText(Context& ctx, std::wstring_view path, bool withSize) {
    const auto info = GetFileTimeInfo(ctx, path);
    if (!info) {
        ctx.Fail(Error::FileTimeGetNotFound);
        return std::nullopt;
    }
    std::string text;
    char date[80], time[80];
    // If either locale call fails, both halves come from IntlDateTimeText, so the two styles are
    // not mixed.
    if (info->local.wYear != 0 &&
        GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &info->local, nullptr, date, sizeof date) &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &info->local, nullptr, time, sizeof time)) {
        text = Format("%s  %s", date, time);
    } else {
        text = IntlDateTimeText(*info);
    }
    if (withSize) {
        // Measured through the file itself, as the copy will read it.
        const auto usable = SystemPath(path);
        text += Format("   %llu bytes", static_cast<unsigned long long>(usable ? OpenedFileSize(CWStr(*usable)) : 0));
    }
    return text;
}

std::string FileTimeToYmdHms(const Context& ctx, const FILETIME& time) { return YmdHmsOf(ctx, InfoOf(time)); }

extern const BuiltinTable kFileTimeBuiltins = {
    {Keyword::FileTimeCode, NtOnly<FileTimeCode>},   {Keyword::FileTimeGet, NtOnly<FileTimeGet>},
    {Keyword::FileTimeGetEx, NtOnly<FileTimeGetEx>}, {Keyword::FileTimeSet, NtOnly<FileTimeSet>},
    {Keyword::FileTimeSetEx, NtOnly<FileTimeSetEx>}, {Keyword::FileTimeTouch, NtOnly<FileTimeTouch>},
    {Keyword::FileYmdHms, NtOnly<FileYmdHms>},
};

}  // namespace tav
