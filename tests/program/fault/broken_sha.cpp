// quilk whose SHA-1 is wrong by one bit in every block, so that the
// known-answer self-test has a wrong engine to catch. The broken version is
// put in use after start-up; with the portable versions alone nothing is
// ever measured, so nothing puts another in its place.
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

int main(int argc, char *argv[])
{
    engines_start(0);
    SHA1_IN_USE = sha_compress_broken;
    return quilk_main(argc, argv);
}
