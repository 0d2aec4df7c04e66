// A test-only LD_PRELOAD library that gives quilk the faults no ordinary file
// shows. It watches the file named by QUILK_FAULT_FILE (the name exactly as
// quilk opens it) and counts its opens and closes; each pass opens it once.
//
//   QUILK_FAULT_OPEN=K            the K-th open of the file gets the read fault
//   QUILK_FAULT_READ_AFTER=N      ...which delivers N bytes, then fails with EIO
//   QUILK_FAULT_REMOVE_AFTER=K    the file is removed once its K-th close is done
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    const char *file = nullptr;
    long open_number = 0;
    long read_after = -1;
    long remove_after = 0;

    long opens = 0;
    FILE *faulty = nullptr;  // the stream that gets the read fault
    long delivered = 0;
    bool failed = false;
};

Fault fault;

long env_number(const char *name, long otherwise)
{
    const char *text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : otherwise;
}

template <typename F>
F next(const char *symbol)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

__attribute__((constructor)) void configure()
{
    fault.file = std::getenv("QUILK_FAULT_FILE");
    fault.open_number = env_number("QUILK_FAULT_OPEN", 0);
    fault.read_after = env_number("QUILK_FAULT_READ_AFTER", -1);
    fault.remove_after = env_number("QUILK_FAULT_REMOVE_AFTER", 0);
}

// The watched stream for which the remove happens, when it is closed.
FILE *closing = nullptr;

} // namespace

extern "C" FILE *fopen(const char *name, const char *mode)
{
    static auto real = next<FILE *(*)(const char *, const char *)>("fopen");
    FILE *stream = real(name, mode);
    if (stream != nullptr && fault.file != nullptr && std::strcmp(name, fault.file) == 0) {
        fault.opens++;
        if (fault.opens == fault.open_number && fault.read_after >= 0) {
            fault.faulty = stream;
            fault.delivered = 0;
            fault.failed = false;
        }
        if (fault.opens == fault.remove_after)
            closing = stream;
    }
    return stream;
}

extern "C" size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    static auto real = next<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
    if (stream != fault.faulty || size != 1)
        return real(buffer, size, count, stream);
    if (fault.failed) {
        errno = EIO;
        return 0;
    }
    long room = fault.read_after - fault.delivered;
    if (room <= 0) {
        fault.failed = true;
        errno = EIO;
        return 0;
    }
    size_t asked = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
    size_t got = real(buffer, 1, asked, stream);
    fault.delivered += static_cast<long>(got);
    return got;
}

extern "C" int ferror(FILE *stream)
{
    static auto real = next<int (*)(FILE *)>("ferror");
    if (stream == fault.faulty && fault.failed)
        return 1;
    return real(stream);
}

extern "C" int fclose(FILE *stream)
{
    static auto real = next<int (*)(FILE *)>("fclose");
    if (stream == fault.faulty)
        fault.faulty = nullptr;
    int result = real(stream);
    if (stream == closing) {
        closing = nullptr;
        unlink(fault.file);
    }
    return result;
}
