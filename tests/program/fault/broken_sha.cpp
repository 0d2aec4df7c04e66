// quilk with SHA-1 versions wrong by one bit in every block, so that the
// known-answer self-test has wrong versions to catch: ones that files could
// run once the race chose them. QUILK_BROKEN says which:
//   (unset)  the portable version, then one wrong in its compression
//   fused    the portable version, then one wrong only in its call fused
//            with the check (as a regular file's pass runs it)
//   first    a portable version wrong in its compression, then a right one
//   two      the portable version, then two wrong ones, each its own way
//   both     the portable version, then one wrong in its compression and,
//            another way, in its fused call
//   in-use   no race: the version in use one wrong in its compression,
//            which -v does not choose among (it is no candidate)
#include <cstdlib>
#include <cstring>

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

void sha_compress_broken_otherwise(uint32_t *state, const unsigned char *data, size_t blocks)
{
    sha_compress_portable(state, data, blocks);
    state[4] ^= 2;
}

void sha_compress_broken_early(uint32_t *state, const unsigned char *data, size_t blocks)
{
    sha_compress_portable(state, data, blocks);
    state[0] ^= 1;
}

// The fused contract kept for the check (at a 64-byte boundary, as
// check_update takes the same bytes), broken for SHA-1.
void sha_check_broken(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    check_update(check, data, 64 * blocks);
    sha_compress_broken(state, data, blocks);
}

void sha_check_broken_early(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    check_update(check, data, 64 * blocks);
    sha_compress_broken_early(state, data, blocks);
}

} // namespace

// As an accelerated version would be: it needs a feature (any bit will do).
constexpr unsigned SOME_FEATURE = 1u << 31;
constexpr EngineVersion BROKEN = {ENGINE_SHA1, "broken", SOME_FEATURE, sha_compress_broken};
constexpr EngineVersion BROKEN_OTHERWISE = {ENGINE_SHA1, "broken otherwise", SOME_FEATURE,
                                            sha_compress_broken_otherwise};
constexpr EngineVersion BROKEN_FUSED = {ENGINE_SHA1, "broken fused", SOME_FEATURE, sha_compress_portable,
                                        sha_check_broken};
constexpr EngineVersion BROKEN_BOTH = {ENGINE_SHA1, "broken both ways", SOME_FEATURE, sha_compress_broken,
                                       sha_check_broken_early};
constexpr EngineVersion BROKEN_PORTABLE = {ENGINE_SHA1, "broken portable", 0, sha_compress_broken_early};
constexpr EngineVersion RIGHT = {ENGINE_SHA1, "right", SOME_FEATURE, sha_compress_portable};

int main(int argc, char *argv[])
{
    engines_start(0);
    const char *which = std::getenv("QUILK_BROKEN");
    const auto is = [&](const char *name) { return which != nullptr && std::strcmp(which, name) == 0; };
    const EngineVersion *portable = portable_version(ENGINE_SHA1);
    const EngineVersion *compress[] = {portable, &BROKEN};
    const EngineVersion *fused[] = {portable, &BROKEN_FUSED};
    const EngineVersion *first[] = {&BROKEN_PORTABLE, &RIGHT};
    const EngineVersion *two[] = {portable, &BROKEN, &BROKEN_OTHERWISE};
    const EngineVersion *both[] = {portable, &BROKEN_BOTH};
    if (is("in-use"))
        use_version(&BROKEN);
    else if (is("both"))
        race_open(ENGINE_SHA1, both, 2);
    else if (is("fused"))
        race_open(ENGINE_SHA1, fused, 2);
    else if (is("first"))
        race_open(ENGINE_SHA1, first, 2);
    else if (is("two"))
        race_open(ENGINE_SHA1, two, 3);
    else
        race_open(ENGINE_SHA1, compress, 2);
    return quilk_main(argc, argv);
}
