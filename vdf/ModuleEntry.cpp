// Python finds an extension's initialisation function by the file's name, PyInit_orvavdf, but
// chiavdf's binding defines PyInit_chiavdf (the module keeps the name "chiavdf" inside, as the
// daemon expects). Forwarding keeps the upstream file untouched.
#include <Python.h>

extern "C" PyObject* PyInit_chiavdf();

PyMODINIT_FUNC PyInit_orvavdf()
{
    return PyInit_chiavdf();
}
