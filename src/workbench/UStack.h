#pragma once

// The process-wide log stack and its switch (the ini file's "Log" setting turns it on).

#include "workbench/ULIFO.h"

class QObject;

// A non-owning stack of objects, for the whole run.
TLIFO<QObject>& LogStack();
void EnableLogStack(bool enabled);
bool LogStackEnabled();
