#pragma once

#include "common/KelSourceLineInfo.h"

/**
    The fixed location of a throw site: a unit name and a line, both written as literals
    at the site. Never __FILE__ or __LINE__: the locations are part of the logged texts.
*/
#define KEL_LOCATION(unit, line) ::kel::SourceLineInfo("" unit, static_cast<unsigned long>(line))

/** Raises a kel::Exception with a message at a fixed location (logged once, as every exception). */
#define KEL_THROW(message, unit, line) throw ::kel::Exception((message), KEL_LOCATION(unit, line), true, false)
