/* A stand-in python312.dll for loading orvavdf under Wine, where no Windows CPython is at hand.
 * It exports every name the module imports (the generated part: data as zeroed storage, each
 * function reporting its call and ending the process), and answers the two calls of pybind11's
 * version check: Py_GetVersion gives ORVANE_STANDIN_PYTHON_VERSION, PyErr_Format prints the error
 * the module raises. */
#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

void orvane_standin_called(const char *name)
{
    printf("stand-in: %s called\n", name);
    fflush(stdout);
    ExitProcess(3);
}

__declspec(dllexport) const char *Py_GetVersion(void)
{
    static char version[64];
    if (!GetEnvironmentVariableA("ORVANE_STANDIN_PYTHON_VERSION", version, sizeof version))
        lstrcpyA(version, "0.0");
    return version;
}

__declspec(dllexport) void *PyErr_Format(void *exception, const char *format, ...)
{
    va_list args;
    (void)exception;
    va_start(args, format);
    printf("PyErr_Format: ");
    vprintf(format, args);
    printf("\n");
    fflush(stdout);
    va_end(args);
    return NULL;
}
