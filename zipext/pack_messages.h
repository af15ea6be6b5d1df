// The numbers of tavzip's own strings; each message's text begins with its number.
#pragma once

#include <cstdint>

namespace tav::ext {

enum PackMessage : int32_t {
    kMsgBadZipFileName = 132,
    kMsgNoFiles = 133,
    kMsgWarningsTooLong = 134,
    kMsgExcludeAllFiles = 135,
    kMsgInvalidParameter = 137,
    kMsgBadPassword = 139,
    kMsgTargetTooLong = 140,
    kMsgRepairNeedsOutput = 141,
    kMsgBothRecursions = 142,
    kMsgExtenderName = 1001,
    kMsgExtenderDescription = 1002,
    kMsgNeedsWindows2000 = 1008,
};

}  // namespace tav::ext
