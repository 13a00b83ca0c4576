// Precompiled headers of the window tests: the widgets' plus the test framework.
#pragma once
#include "gui.h"
#include "test_core.h"
