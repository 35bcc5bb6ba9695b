#pragma once
// The command log helpers live in the test support library; tests written before they moved
// there include them by this name.
#include "support/CommandLog.h"
