// The set of engine versions an engine suite runs under, chosen by
// QUILK_TEST_ENGINES before any test (tests/engine_main.cpp).
#pragma once

#include "passes/engine_table.h"

// Whether this run tests the given version directly: under "all", every
// version the processor runs; under "portable", the portable ones; under a
// feature's name, the versions that need it.
bool version_under_test(const EngineVersion *version);

// The features this run allows the engines, which engines_start was given.
extern unsigned TEST_FEATURES;
