// quilk with a second SHA-1 version, wrong by one bit in every block, beside
// the portable one, so that the known-answer self-test has a wrong version
// to catch: one that files could run once the race chose it, though the
// portable one is in use when -v comes first.
#include "cli/quilk.h"
#include "digest/sha1.h"
#include "versions/race.h"
#include "versions/versions.h"

namespace {

void sha_compress_broken(uint32_t *state, const unsigned char *data, size_t blocks)
{
    sha_compress_portable(state, data, blocks);
    state[4] ^= 1;
}

} // namespace

// As an accelerated version would be: it needs a feature (any bit will do).
constexpr EngineVersion BROKEN = {ENGINE_SHA1, "broken", 1u << 31, sha_compress_broken};

int main(int argc, char *argv[])
{
    engines_start(0);
    const EngineVersion *candidates[] = {portable_version(ENGINE_SHA1), &BROKEN};
    race_open(ENGINE_SHA1, candidates, 2);
    return quilk_main(argc, argv);
}
