// What the MD5 and MD4 engines share: the context set-up. The byte routines
// are inline, in md.h.
#include "digest/md.h"

void md_init(MdContext *context)
{
    // RFC 1321 section 3.3; RFC 1320 uses the same words.
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count[0] = 0;
    context->count[1] = 0;
}
