// SHA-1 of a file, the first pass over it, and of a string.
#include <cstring>

#include "passes/passes.h"

int sha_file(const char *name, ShaDigest *digest, FirstPass *first)
{
    // The file opens read-only (pass_first), as for every pass: a digest
    // tool never asks for write access to its inputs.
    PassState state;
    pass_start(&state, FEED_SHA1);
    bool fed_all = false;
    PassExpected expected;
    const PassEnd end = pass_first(name, SHA_PIECE, &state, &fed_all, &expected);
    // The walk prints Can't open; the rest is reported here.
    if (end.status != PASS_OK && end.status != PASS_CANT_OPEN)
        report_pass_failure(name, end);
    if (end.status != PASS_OK)
        return end.status;

    // The five words as the engine holds them, as sha_string takes them.
    sha_final(&state.contexts.sha);
    std::memcpy(digest->word, state.contexts.sha.state, sizeof digest->word);
    if (first != nullptr) {
        first->has_every_digest = fed_all;
        first->expected = expected;
        // The other digests of the same one read.
        for (int e = 0; fed_all && e < ENGINE_COUNT; e++)
            if (e != ENGINE_SHA1 && (FEED_ALL & feed_bit(static_cast<Engine>(e))))
                engine_finish(&state, static_cast<Engine>(e), first->digest[e]);
    }
    return PASS_OK;
}

int sha_string(const char *text, ShaDigest *digest)
{
    ShaContext context;
    sha_init(&context);

    // The engine counts a call's bits in 32 bits (versions/versions.h), so
    // the string goes in calls of at most 2^28 bytes, well within that; a
    // command-line word never comes near it.
    constexpr size_t max_piece = size_t(1) << 28;
    size_t length = std::strlen(text);
    do {
        size_t piece = length < max_piece ? length : max_piece;
        sha_update(&context, reinterpret_cast<const unsigned char *>(text),
                   static_cast<uint32_t>(piece * 8));
        text += piece;
        length -= piece;
    } while (length != 0);

    sha_final(&context);
    for (int i = 0; i < 5; i++)
        digest->word[i] = context.state[i];
    return 0;
}
