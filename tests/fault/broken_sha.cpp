// Linked into a test build of quilk with -Wl,--wrap for sha_final: every
// SHA-1 digest comes out with the lowest bit of its last word flipped, so
// the known-answer self-test has a wrong engine to catch.
#include "digest/sha1.h"

extern "C" int __real__Z9sha_finalP10ShaContext(ShaContext *context);

extern "C" int __wrap__Z9sha_finalP10ShaContext(ShaContext *context)
{
    int result = __real__Z9sha_finalP10ShaContext(context);
    context->state[4] ^= 1;
    return result;
}
