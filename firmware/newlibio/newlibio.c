/* newlibio.c: a program on newlib's stdio. It defines the system calls
 * newlib needs, and newlib's own objects declare the same names (_close,
 * _read, _write, ...) from their headers: each such function has one
 * defining unit here and declarations in many others. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern char __heap_start[];
extern char __heap_end[];

static char *heap_top = __heap_start;
volatile char newlibio_out[256];
volatile unsigned newlibio_out_len;

void *_sbrk(ptrdiff_t increment)
{
    char *previous = heap_top;
    if (increment < 0 || __heap_end - heap_top < increment) {
        errno = ENOMEM;
        return (void *)-1;
    }
    heap_top += increment;
    return previous;
}

int _write(int fd, const void *buffer, size_t count)
{
    const char *p = buffer;
    if (fd != 1 && fd != 2) {
        errno = EBADF;
        return -1;
    }
    for (size_t i = 0; i < count; i++)
        newlibio_out[newlibio_out_len++ % sizeof newlibio_out] = p[i];
    return (int)count;
}

int _read(int fd, void *buffer, size_t count)
{
    (void)fd;
    (void)buffer;
    (void)count;
    return 0;
}

int _open(const char *path, int flags, ...)
{
    (void)path;
    (void)flags;
    errno = ENOENT;
    return -1;
}

int _close(int fd)
{
    (void)fd;
    errno = EBADF;
    return -1;
}

off_t _lseek(int fd, off_t offset, int whence)
{
    (void)fd;
    (void)offset;
    (void)whence;
    return 0;
}

int _fstat(int fd, struct stat *st)
{
    (void)fd;
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR;
    return 0;
}

int _isatty(int fd)
{
    return fd <= 2;
}

int _getpid(void)
{
    return 1;
}

int _kill(int pid, int signal)
{
    (void)pid;
    (void)signal;
    errno = EINVAL;
    return -1;
}

void _exit(int status)
{
    (void)status;
    for (;;) {
    }
}

int main(void)
{
    char text[32];
    snprintf(text, sizeof text, "%d-%s", 42, "io");
    printf("%s %ld\n", text, strtol("7f", NULL, 16));
    fflush(stdout);
    FILE *f = fopen("missing", "r");
    if (f)
        fclose(f);
    for (;;) {
    }
    return 0;
}
