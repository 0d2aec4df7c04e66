// Draws the check's key as quilk does and prints it in hex, for a test that
// runs it twice under the same clock and the same addresses.
#include <cstdio>

#include "digest/check.h"
#include "passes/check_key.h"

int main()
{
    check_key_draw();
    // Enough of it to tell two keys apart: the first NH words and the
    // polynomial's.
    for (int i = 0; i < 8; i++)
        std::printf("%08x", unsigned(CHECK_KEY.nh[i]));
    std::printf(" %016llx\n", static_cast<unsigned long long>(CHECK_KEY.r));
    return 0;
}
