/*
 * Creates the module's exception classes and turns failed opens and reads into them. addExceptions
 * has to run first, because the raising functions use the class pointers it fills in. Those
 * functions set Python's error indicator and then throw py::error_already_set, which picks the
 * exception up for pybind11 to hand to the caller, so they need the GIL.
 */
#include "errors.h"

#include <cstring>

namespace quavex::python {
namespace {

// Owned by the module, which is never unloaded once imported.
PyObject* baseError = nullptr;
PyObject* cannotOpenError = nullptr;
PyObject* notAQvxStreamError = nullptr;
PyObject* unsupportedHeaderError = nullptr;
PyObject* readError = nullptr;

// The dotted name sets the class's __module__, so tracebacks show quavex.ReadError although the
// extension is _quavex. The module gets a reference of its own; the one from the creation stays
// with the returned pointer, which keeps the class alive even if the attribute is deleted.
PyObject* addClass(py::module_& module, const char* name, const char* doc, py::tuple bases) {
    const std::string qualified = std::string("quavex.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (type == nullptr) throw py::error_already_set();
    module.add_object(name, py::reinterpret_borrow<py::object>(type));
    return type;
}

py::object handle(PyObject* type) { return py::reinterpret_borrow<py::object>(type); }

}  // namespace

void addExceptions(py::module_& module) {
    baseError = addClass(module, "Error", "Base class of the errors quavex raises.",
                         py::make_tuple(handle(PyExc_Exception)));
    // An OSError as well, so that errno, strerror and filename are there and
    // `except OSError` catches a missing file as for open().
    cannotOpenError = addClass(module, "CannotOpenError", "The source could not be opened for reading.",
                               py::make_tuple(handle(baseError), handle(PyExc_OSError)));
    notAQvxStreamError = addClass(module, "NotAQvxStreamError",
                                  "The source holds no QVX stream header (versions 4 to 7) after its tags.",
                                  py::make_tuple(handle(baseError)));
    unsupportedHeaderError = addClass(module, "UnsupportedHeaderError",
                                      "The stream's header has values the decoder refuses.",
                                      py::make_tuple(handle(baseError)));
    readError = addClass(module, "ReadError",
                         "Reading the source failed on the way; the file's OSError or the file object's exception "
                         "is the cause.",
                         py::make_tuple(handle(baseError), handle(PyExc_OSError)));
}

void raiseOpenError(OpenError error, const std::string& what, int errnoValue) {
    const std::string reason = describe(error);
    switch (error) {
        // The tuple becomes the constructor's arguments, so OSError fills errno, strerror and
        // filename from it. An errnoValue of 0 means that no system error is known, and the
        // decoder's reason stands in for the text.
        case OpenError::cannotOpenFile: {
            // OSError's (errno, strerror, filename) form, as open() raises it.
            const std::string text = errnoValue != 0 ? std::strerror(errnoValue) : reason;
            PyErr_SetObject(cannotOpenError, py::make_tuple(errnoValue, text, what).ptr());
            break;
        }
        case OpenError::notAQvxStream:
            PyErr_SetString(notAQvxStreamError, (what + ": " + reason).c_str());
            break;
        case OpenError::unsupportedHeader:
            PyErr_SetString(unsupportedHeaderError, (what + ": " + reason).c_str());
            break;
        // Takes every value not named above, OpenError::none included, so this function is only
        // for opens that failed.
        default:
            PyErr_SetString(readError, (what + ": " + reason).c_str());
            break;
    }
    throw py::error_already_set();
}

void raiseReadError(const py::object& cause) {
    // Interrupts and exits (KeyboardInterrupt, SystemExit) are no read
    // errors: they go on as they were raised.
    if (!PyObject_IsInstance(cause.ptr(), PyExc_Exception)) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(cause.ptr())), cause.ptr());
        throw py::error_already_set();
    }
    const std::string text = "reading the source failed: " + py::str(cause).cast<std::string>();
    // Built as an instance first, because the cause can only be attached to an exception object.
    // With the text as its single argument, its errno stays None.
    py::object error = handle(readError)(text);
    PyException_SetCause(error.ptr(), cause.inc_ref().ptr());  // steals the reference
    PyErr_SetObject(readError, error.ptr());
    throw py::error_already_set();
}

}  // namespace quavex::python
