#pragma once
// The emulator fixture lives in the test support library; tests written before it moved there
// include it by this name.
#include "support/EmulatorFixture.h"
