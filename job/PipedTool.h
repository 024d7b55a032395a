#pragma once

// The piped runner is one of the media tool runners.
#include "media/ToolRun.h"
