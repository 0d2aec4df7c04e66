// The check (digest/check.h) computed straight from its definition, for the
// tests to compare every version with: no buffering, no vectors, and
// arithmetic modulo 2^127 - 1 on 32-bit limbs, apart from the engine's own.
#pragma once

#include <string>

#include "digest/check.h"

// The check of message under key, as 32 lower-case hex digits.
std::string check_reference(const CheckKey &key, const std::string &message);

// A fixed key for tests that need to know it.
void use_test_check_key();
