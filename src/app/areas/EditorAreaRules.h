#pragma once

// The editor area's rules that need no window: where the link commands of the Help menu lead.

#include "app/MainActionRules.h"

// The addresses the link commands open (null for any other command).
const char* LinkAddress(TActionId id);
