/* The public header of libtarnwick_com.so compiles as C (C99, pedantic): the C face is
 * usable from C programs and foreign-function interfaces, not only from C++. */
#include "tarnwick_com.h"

static int32_t OnWriteMsg(void *user, const char *msg)
{
    (void)user;
    (void)msg;
    return 0;
}

int32_t tarnwick_com_header_check(INorvalisTarnwick *object)
{
    TNorvalisTarnwickEventCallbacks callbacks = {0, OnWriteMsg, 0, 0, 0};
    char *message = 0;
    int32_t status = NorvalisTarnwick_ConnectEvents(object, &callbacks);
    if (status == ntsOK)
        status = NorvalisTarnwick_GetResultMsg(object, &message);
    NorvalisTarnwick_FreeString(message);
    return status;
}
