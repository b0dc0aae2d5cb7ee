#include "processsetup.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void PrepareProcess()
{
    // Software rendering only: the window needs no OpenGL, and some X servers (remote,
    // virtual) fail to provide it. Loading the GL stack alone would cost tens of megabytes.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

#ifdef __GLIBC__
    // A flood passes through buffers of a few hundred kilobytes that live for one pass of
    // the event loop. glibc would raise its mapping threshold after the first of them and
    // keep the rest in the heap, where freed memory stays with the process; a fixed
    // threshold gives every large buffer back to the system as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
