// Zelta C++ demo firmware: the run-time support a freestanding C++ program
// needs once it has virtual destructors, pure virtuals and global objects.
// There is no heap: nothing here is ever expected to run, except the
// destructor registration, which has no exit to honour.
#include <stddef.h>

#include "crt_init.h"

void operator delete(void *) noexcept
{
}

void operator delete(void *, size_t) noexcept
{
}

extern "C" {

void *__dso_handle = nullptr;

void __cxa_pure_virtual()
{
    crt_halt();
}

int __cxa_atexit(void (*)(void *), void *, void *)
{
    return 0;
}

int __aeabi_atexit(void *, void (*)(void *), void *)
{
    return 0;
}

} // extern "C"
