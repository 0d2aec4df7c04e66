// How a pass's failure is reported on standard error.
#include <cerrno>

#include "output/print.h"
#include "passes/passes.h"

// EWOULDBLOCK is put down to a lease only when the open failed; from a read it gets the system's
// text.
void report_pass_failure(const char *name, PassEnd end)
{
    // Tested first: PASS_CHANGED carries error 0, which the last branch would report as EIO.
    if (end.status == PASS_CHANGED)
        report(name, "file changed while being read");
    else if (end.status == PASS_CANT_OPEN && end.error == EWOULDBLOCK)
        report(name, "another process held the file (a lease) and did not let it go in time");
    else
        report_error(name, end.error != 0 ? end.error : EIO);
}
