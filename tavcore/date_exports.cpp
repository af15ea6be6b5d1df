// The date parser, exported so that hosts and extenders read dates exactly as scripts do.
#include "base/calendar.h"
#include "engine/context.h"
#include "tav/host_interface.h"

namespace tav {

extern "C" int32_t __stdcall ParseYMDHMS(const char* text, int32_t* fields, int32_t mode, int32_t expand) {
    return Guarded(0, [&] {
        if (!text || !fields) return 0;
        const auto parsed = ParseYmdHms(text, static_cast<YmdMode>(mode), expand != 0);
        if (!parsed) return 0;
        const int32_t values[] = {parsed->year, parsed->month,  parsed->day,
                                  parsed->hour, parsed->minute, parsed->second};
        std::copy(std::begin(values), std::end(values), fields);
        return 1;
    });
}

}  // namespace tav
