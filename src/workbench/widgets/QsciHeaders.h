#pragma once

// QScintilla's headers use the "slots" and "signals" keywords, which the project switches off
// (QT_NO_KEYWORDS): include them through this header.

#ifndef slots
#define TAVREL_QSCI_SLOTS
#define slots Q_SLOTS
#endif
#ifndef signals
#define TAVREL_QSCI_SIGNALS
#define signals Q_SIGNALS
#endif

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#ifdef TAVREL_QSCI_SLOTS
#undef slots
#undef TAVREL_QSCI_SLOTS
#endif
#ifdef TAVREL_QSCI_SIGNALS
#undef signals
#undef TAVREL_QSCI_SIGNALS
#endif
