// quilk with a second SHA-1 version, wrong by one bit in every block, beside
// the portable one, so that the known-answer self-test has a wrong version
// to catch: one that files could run once the race chose it, though the
// portable one is in use when -v comes first. With QUILK_BROKEN_FUSED set,
// the second version's compression is right and only its fused call
// (beside the check, as a regular file's pass runs it) is wrong.
#include <cstdlib>

#include "cli/quilk.h"
#include "digest/check.h"
#include "digest/sha1.h"
#include "versions/race.h"
#include "versions/versions.h"

namespace {

void sha_compress_broken(uint32_t *state, const unsigned char *data, size_t blocks)
{
    sha_compress_portable(state, data, blocks);
    state[4] ^= 1;
}

// The fused contract kept for the check (at a 64-byte boundary, as
// check_update takes the same bytes), broken for SHA-1.
void sha_check_broken(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    check_update(check, data, 64 * blocks);
    sha_compress_broken(state, data, blocks);
}

} // namespace

// As an accelerated version would be: it needs a feature (any bit will do).
constexpr EngineVersion BROKEN = {ENGINE_SHA1, "broken", 1u << 31, sha_compress_broken};
constexpr EngineVersion BROKEN_FUSED = {ENGINE_SHA1, "broken fused", 1u << 31, sha_compress_portable,
                                        sha_check_broken};

int main(int argc, char *argv[])
{
    engines_start(0);
    const EngineVersion *candidates[] = {portable_version(ENGINE_SHA1),
                                         std::getenv("QUILK_BROKEN_FUSED") != nullptr ? &BROKEN_FUSED : &BROKEN};
    race_open(ENGINE_SHA1, candidates, 2);
    return quilk_main(argc, argv);
}
