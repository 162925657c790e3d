/* Loads a Python extension module the way CPython 3.12 does on Windows (the module's own folder
 * searched for the DLLs it needs) and looks up PyInit_orvavdf.
 *   load_module MODULE                 "PyInit_orvavdf found", or "LoadLibrary failed: error N"
 *   load_module MODULE --init VERSION  also calls it with the stand-in python312.dll answering
 *                                      VERSION to Py_GetVersion; prints what it returned */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

typedef void *(*InitFunction)(void);

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2 && !(argc == 4 && wcscmp(argv[2], L"--init") == 0)) {
        fprintf(stderr, "usage: load_module MODULE [--init VERSION]\n");
        return 2;
    }
    HMODULE module = LoadLibraryExW(argv[1], NULL,
                                    LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    if (!module) {
        printf("LoadLibrary failed: error %lu\n", GetLastError());
        return 1;
    }
    InitFunction init = (InitFunction)(void (*)(void))GetProcAddress(module, "PyInit_orvavdf");
    if (!init) {
        printf("PyInit_orvavdf not found: error %lu\n", GetLastError());
        return 1;
    }
    printf("PyInit_orvavdf found\n");
    fflush(stdout);
    if (argc == 4) {
        SetEnvironmentVariableW(L"ORVANE_STANDIN_PYTHON_VERSION", argv[3]);
        void *created = init();
        printf("PyInit_orvavdf returned %s\n", created ? "a module" : "NULL");
    }
    return 0;
}
