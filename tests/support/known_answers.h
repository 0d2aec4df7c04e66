// One table of known answers per engine, each entry naming its source, and
// one list of the splits they are fed in: read by the test over every
// version of every engine (engine_versions_test.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "versions/versions.h"

struct KnownAnswer {
    const char *source;
    std::string message;
    std::string digest;  // lower-case hex; CRC-32 as its eight digits
};

// The check's answers are its reference's under the test key
// (check_reference.h), which this puts in use.
const std::vector<KnownAnswer> &known_answers(Engine engine);

// Piece sizes, cycled (0 is an empty call; SIZE_MAX the whole message in one
// call): block edges, the passes' pieces, and mixtures.
const std::vector<std::vector<size_t>> &known_answer_splits();
