// The compiled part of the Python package ornavo: a loaded database and its bulk locate, answering in
// numpy arrays that ornavo/__init__.py makes into a pandas DataFrame.

#include "DatabaseQueries.h"
#include "LoadedDatabase.h"
#include "LocatedColumns.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// A loader failure on its way to Python, where ornavo.Database raises ornavo.DatabaseError for it.
class ELoadFailure : public std::exception {
public:
    explicit ELoadFailure(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

std::shared_ptr<const TLoadedDatabase> Open(const std::string& path) {
    try {
        py::gil_scoped_release unlocked;
        return std::make_shared<const TLoadedDatabase>(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw ELoadFailure(e.what());
    }
}

// The vector as a numpy array that owns it, without a copy.
template <typename T, typename TAllocator>
py::array_t<T> ToArray(std::vector<T, TAllocator>&& values) {
    using TValues = std::vector<T, TAllocator>;
    auto held = std::make_unique<TValues>(std::move(values));
    TValues* owned = held.get();
    py::capsule owner(owned, [](void* p) { std::unique_ptr<TValues>(static_cast<TValues*>(p)); });
    held.release(); // the capsule owns it now
    return py::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), owner);
}

// A str of ASCII text (an address, a range end), made without decoding.
PyObject* AsciiText(std::string_view text) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (str == nullptr)
        throw py::error_already_set();
    std::memcpy(PyUnicode_DATA(str), text.data(), text.size());
    return str;
}

// The texts as str objects, one per text: ASCII when every text is (addresses), else decoded from
// UTF-8 (names).
std::vector<py::object> Texts(const TTextList& texts, bool ascii) {
    std::vector<py::object> objects;
    objects.reserve(texts.Size());
    for (size_t i = 0; i < texts.Size(); ++i)
        objects.push_back(ascii ? py::reinterpret_steal<py::object>(AsciiText(texts[i])) : py::str(texts[i]));
    return objects;
}

py::tuple CategoryColumn(TCategoryColumn&& column) {
    py::list categories(column.Categories.Size());
    for (size_t i = 0; i < column.Categories.Size(); ++i)
        categories[i] = py::str(column.Categories[i]);
    py::array codes = column.Wide.empty() ? py::array(ToArray(std::move(column.Narrow)))
                                          : py::array(ToArray(std::move(column.Wide)));
    return py::make_tuple(codes, categories);
}

// A new numpy array of count objects, zero-filled by numpy, so that it stays valid whatever part of it
// is set when an exception leaves.
py::array NewObjectArray(size_t count) {
    return py::array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
}

PyObject** ObjectItems(py::array& array) { return static_cast<PyObject**>(array.mutable_data()); }

// The object array whose item i is objects[slots[i]], or None where slots[i] is negative. Its rows share
// a few objects, so each object takes the references of all its rows in one step rather than one at a
// time, which would touch it (a cache miss among many objects) once per row. Nothing between the
// filling and the counting can raise or run Python code.
py::array SharedObjects(const TRowVector<int32_t>& slots, const std::vector<py::object>& objects) {
    py::array array = NewObjectArray(slots.size());
    PyObject** items = ObjectItems(array);
    std::vector<PyObject*> pointers(objects.size() + 1);
    for (size_t k = 0; k < objects.size(); ++k)
        pointers[k] = objects[k].ptr();
    pointers.back() = Py_None;
    std::vector<Py_ssize_t> uses(pointers.size());
    const size_t none = objects.size();
    for (size_t i = 0; i < slots.size(); ++i) {
        const size_t slot = slots[i] < 0 ? none : static_cast<size_t>(slots[i]);
        items[i] = pointers[slot];
        ++uses[slot];
    }
    // Py_SET_REFCNT leaves an immortal object (None from Python 3.12 on) as it is.
    for (size_t k = 0; k < pointers.size(); ++k)
        if (uses[k] > 0)
            Py_SET_REFCNT(pointers[k], Py_REFCNT(pointers[k]) + uses[k]);
    return array;
}

// The address column of texts: the input's own object wherever the address is written as the input is.
py::array AddressObjects(const TLocatedColumns& columns, PyObject* const* inputs) {
    const size_t count = columns.AddressSource.size();
    py::array array = NewObjectArray(count);
    PyObject** items = ObjectItems(array);
    size_t own = 0;
    for (size_t i = 0; i < count; ++i) {
        switch (columns.AddressSource[i]) {
        case TAddressSource::Input:
            Py_INCREF(inputs[i]);
            items[i] = inputs[i];
            break;
        case TAddressSource::Own:
            items[i] = AsciiText(columns.OwnAddresses[own++]);
            break;
        default:
            Py_INCREF(Py_None);
            items[i] = Py_None;
            break;
        }
    }
    return array;
}

// The columns both forms share.
py::dict CommonColumns(TLocatedColumns& columns) {
    py::dict result;
    result["located"] = ToArray(std::move(columns.Located)).attr("view")("bool");
    result["code"] = CategoryColumn(std::move(columns.Code));
    result["registry"] = CategoryColumn(std::move(columns.Registry));
    result["date"] = ToArray(std::move(columns.Date));
    result["country"] = CategoryColumn(std::move(columns.Country));
    return result;
}

// A missing value of a column: None, a float NaN as pandas leaves in an object column, or the caller's
// own missing value (pandas.NA).
bool IsMissing(PyObject* item, PyObject* missing) {
    return item == Py_None || item == missing || (PyFloat_Check(item) && std::isnan(PyFloat_AS_DOUBLE(item)));
}

// The items of a list, or of a one-dimensional object array (a pandas column's own values), in place.
std::pair<PyObject* const*, size_t> ItemsOf(const py::object& items) {
    if (PyList_Check(items.ptr()))
        return {PySequence_Fast_ITEMS(items.ptr()), static_cast<size_t>(PyList_GET_SIZE(items.ptr()))};
    if (py::isinstance<py::array>(items)) {
        const auto array = py::reinterpret_borrow<py::array>(items);
        if (array.dtype().kind() == 'O' && array.ndim() == 1 && (array.flags() & py::array::c_style) != 0)
            return {static_cast<PyObject* const*>(array.data()), static_cast<size_t>(array.shape(0))};
    }
    throw py::type_error("addresses must be a list or a one-dimensional contiguous array of objects");
}

py::dict LocateTexts(const TLoadedDatabase& database, const py::object& items, const py::object& missing) {
    const auto [given, count] = ItemsOf(items);
    // The input column holds a reference to every item, so that the texts stay alive while the lookup
    // runs without the GIL, whatever another thread does to the list or array meanwhile. Taken first,
    // with nothing allocated on the way: the UTF-8 texts below may allocate, and so run a collection
    // whose finalizers could change the caller's list.
    py::array inputArray = NewObjectArray(count);
    PyObject** inputs = ObjectItems(inputArray);
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = given[i] != nullptr ? given[i] : Py_None; // an array's unset item is none
        Py_INCREF(item);
        inputs[i] = item;
    }
    std::vector<std::string_view> texts(count);
    std::vector<uint8_t> isText(count);
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = inputs[i];
        if (PyUnicode_Check(item) && PyUnicode_IS_COMPACT_ASCII(item)) {
            // ASCII text (nearly every address): the str's own data is its UTF-8.
            texts[i] = std::string_view(static_cast<const char*>(PyUnicode_DATA(item)),
                                        static_cast<size_t>(PyUnicode_GET_LENGTH(item)));
            isText[i] = 1;
        } else if (PyUnicode_Check(item)) {
            Py_ssize_t size = 0;
            // Cached in the str object, which inputArray keeps alive while the views are used.
            const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
            if (utf8 == nullptr) {
                PyErr_Clear(); // a lone surrogate: a text that is no address
                continue;
            }
            texts[i] = std::string_view(utf8, static_cast<size_t>(size));
            isText[i] = 1;
        } else if (!IsMissing(item, missing.ptr())) {
            throw py::type_error("addresses[" + std::to_string(i) + "] is a " + Py_TYPE(item)->tp_name +
                                 ", not a str (None, NaN or pandas.NA stands for a missing address)");
        }
    }
    TLocatedColumns columns;
    {
        py::gil_scoped_release unlocked;
        columns = LocateColumns(database, count, TColumnForm::Texts,
                                [&](size_t start, size_t chunk, TInputText* kinds, TLocateRow* rows) {
                                    for (size_t k = 0; k < chunk; ++k) {
                                        rows[k].Input = texts[start + k];
                                        if (isText[start + k])
                                            kinds[k] = ClassifyInput(texts[start + k]);
                                    }
                                });
    }
    py::dict result = CommonColumns(columns);
    result["input"] = inputArray;
    result["address"] = AddressObjects(columns, inputs);
    // One str per segment met, shared by its rows.
    result["first"] = SharedObjects(columns.Segment, Texts(columns.First, true));
    result["last"] = SharedObjects(columns.Segment, Texts(columns.Last, true));
    return result;
}

py::dict LocateIPv4(const TLoadedDatabase& database, const py::array_t<uint32_t, py::array::c_style>& addresses) {
    if (addresses.ndim() != 1)
        throw py::value_error("a uint32 array of addresses must have one dimension");
    const size_t count = static_cast<size_t>(addresses.shape(0));
    const uint32_t* values = addresses.data();
    TLocatedColumns columns;
    {
        py::gil_scoped_release unlocked;
        columns = LocateColumns(database, count, TColumnForm::Numbers,
                                [values](size_t start, size_t chunk, TInputText* kinds, TLocateRow*) {
                                    for (size_t k = 0; k < chunk; ++k) {
                                        kinds[k].Kind = TInputKind::Address;
                                        kinds[k].Address = values[start + k];
                                    }
                                });
    }
    py::dict result = CommonColumns(columns);
    result["address"] = ToArray(std::move(columns.AddressNumber));
    result["first"] = ToArray(std::move(columns.FirstNumber));
    result["last"] = ToArray(std::move(columns.LastNumber));
    return result;
}

} // namespace

PYBIND11_MODULE(_ornavo, module) {
    module.doc() = "The compiled core of ornavo; use the ornavo package.";
    py::register_exception<ELoadFailure>(module, "LoadFailure", PyExc_RuntimeError);
    py::class_<TLoadedDatabase, std::shared_ptr<TLoadedDatabase>>(module, "Database")
        .def(py::init([](const std::string& path) { return std::const_pointer_cast<TLoadedDatabase>(Open(path)); }),
             py::arg("path"))
        .def_property_readonly("path", &TLoadedDatabase::Path)
        .def("locate_texts", &LocateTexts, py::arg("addresses"), py::arg("missing") = py::none())
        .def("locate_ipv4", &LocateIPv4, py::arg("addresses"))
        .def("list", &ListCountry, py::arg("country"), py::arg("family") = py::none(), py::arg("cidr") = false,
             py::arg("merge") = false)
        .def("info", &DatabaseInfo);
}
