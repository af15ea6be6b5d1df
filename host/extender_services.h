// The services that a host or an extender reaches through the block of every call: script variables, array
// elements, arrays and error notes. Each locks the context for its length and never leaves a script error behind.
#pragma once

#include "tav/extender_interface.h"

namespace tav {

// Fills in the addresses of the services.
void AttachServices(ExtenderServices& block);

}  // namespace tav
