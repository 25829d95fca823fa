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
template <typename T>
py::array_t<T> ToArray(std::vector<T>&& values) {
    auto* owned = new std::vector<T>(std::move(values)); // handed to the capsule, which deletes it
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), owner);
}

py::tuple CategoryColumn(TCategoryColumn&& column) {
    py::list categories(column.Categories.size());
    for (size_t i = 0; i < column.Categories.size(); ++i)
        categories[i] = py::str(column.Categories[i]);
    return py::make_tuple(ToArray(std::move(column.Codes)), categories);
}

// A str of ASCII text (an address, a range end), made without decoding.
PyObject* AsciiText(std::string_view text) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (str == nullptr)
        throw py::error_already_set();
    std::memcpy(PyUnicode_DATA(str), text.data(), text.size());
    return str;
}

// A numpy array of count objects, items[i] set to the new reference objectAt(i). A new object array is
// zero-filled by numpy, so an early exception leaves it valid.
template <typename TObjectAt>
py::array ObjectArray(size_t count, TObjectAt&& objectAt) {
    py::array array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
    auto** items = static_cast<PyObject**>(array.mutable_data());
    for (size_t i = 0; i < count; ++i)
        items[i] = objectAt(i);
    return array;
}

PyObject* NewReference(PyObject* object) {
    Py_INCREF(object);
    return object;
}

// The texts as str objects, one per text, for rows to share.
std::vector<py::object> AsciiTexts(const std::vector<std::string>& texts) {
    std::vector<py::object> objects;
    objects.reserve(texts.size());
    for (const std::string& text : texts)
        objects.push_back(py::reinterpret_steal<py::object>(AsciiText(text)));
    return objects;
}

// The columns as Python values. inputs: the object array of the texts given, whose objects an address
// may share; none for numbers.
py::dict ColumnsToPython(TLocatedColumns&& columns, const std::optional<py::array>& inputArray) {
    const size_t count = columns.Located.size();
    py::dict result;
    PyObject* const* inputs = nullptr;
    if (inputArray) {
        result["input"] = *inputArray;
        inputs = static_cast<PyObject* const*>(inputArray->data());
    }
    uint64_t start = 0;
    result["address"] = ObjectArray(count, [&](size_t i) {
        const uint64_t end = columns.AddressEnds[i];
        const uint64_t from = start;
        start = end;
        switch (columns.AddressSource[i]) {
        case TAddressSource::Input:
            return NewReference(inputs[i]);
        case TAddressSource::Own:
            return AsciiText(std::string_view(columns.AddressTexts).substr(from, end - from));
        default:
            return NewReference(Py_None);
        }
    });
    // One str per segment met, shared by its rows.
    const std::vector<py::object> first = AsciiTexts(columns.First);
    const std::vector<py::object> last = AsciiTexts(columns.Last);
    const std::vector<int32_t>& segment = columns.Segment;
    const auto shared = [&segment](const std::vector<py::object>& texts) {
        return [&segment, &texts](size_t i) {
            return NewReference(segment[i] < 0 ? Py_None : texts[static_cast<size_t>(segment[i])].ptr());
        };
    };
    result["first"] = ObjectArray(count, shared(first));
    result["last"] = ObjectArray(count, shared(last));
    result["located"] = ToArray(std::move(columns.Located)).attr("view")("bool");
    result["code"] = CategoryColumn(std::move(columns.Code));
    result["registry"] = CategoryColumn(std::move(columns.Registry));
    result["date"] = ToArray(std::move(columns.Date));
    result["country"] = CategoryColumn(std::move(columns.Country));
    return result;
}

// A missing value of a column: None, or a float NaN as pandas leaves in an object column.
bool IsMissing(PyObject* item) {
    return item == Py_None || (PyFloat_Check(item) && std::isnan(PyFloat_AS_DOUBLE(item)));
}

py::dict LocateTexts(const TLoadedDatabase& database, const py::list& items) {
    const size_t count = items.size();
    // The input column holds a reference to every item, so that the texts stay alive while the lookup
    // runs without the GIL, whatever another thread does to the list meanwhile.
    const py::array inputArray = ObjectArray(count, [&](size_t i) {
        return NewReference(PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i)));
    });
    PyObject* const* objects = static_cast<PyObject* const*>(inputArray.data());
    std::vector<std::string_view> inputs(count);
    std::vector<uint8_t> isText(count);
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = objects[i];
        if (PyUnicode_Check(item)) {
            Py_ssize_t size = 0;
            // Cached in the str object, which inputArray keeps alive while the views are used.
            const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
            if (utf8 == nullptr) {
                PyErr_Clear(); // a lone surrogate: a text that is no address
                continue;
            }
            inputs[i] = std::string_view(utf8, static_cast<size_t>(size));
            isText[i] = 1;
        } else if (!IsMissing(item)) {
            throw py::type_error("addresses[" + std::to_string(i) + "] is a " + Py_TYPE(item)->tp_name +
                                 ", not a str (None or NaN stands for a missing address)");
        }
    }
    TLocatedColumns columns;
    {
        py::gil_scoped_release unlocked;
        columns = LocateColumns(database, count, [&](size_t start, size_t chunk, TInputText* texts, TLocateRow* rows) {
            for (size_t k = 0; k < chunk; ++k) {
                rows[k].Input = inputs[start + k];
                if (isText[start + k])
                    texts[k] = ClassifyInput(inputs[start + k]);
            }
        });
    }
    return ColumnsToPython(std::move(columns), inputArray);
}

py::dict LocateIPv4(const TLoadedDatabase& database, const py::array_t<uint32_t, py::array::c_style>& addresses) {
    if (addresses.ndim() != 1)
        throw py::value_error("a uint32 array of addresses must have one dimension");
    const size_t count = static_cast<size_t>(addresses.shape(0));
    const uint32_t* values = addresses.data();
    TLocatedColumns columns;
    {
        py::gil_scoped_release unlocked;
        columns = LocateColumns(database, count, [values](size_t start, size_t chunk, TInputText* texts, TLocateRow*) {
            for (size_t k = 0; k < chunk; ++k) {
                texts[k].Kind = TInputKind::Address;
                texts[k].Address = values[start + k];
            }
        });
    }
    return ColumnsToPython(std::move(columns), std::nullopt);
}

} // namespace

PYBIND11_MODULE(_ornavo, module) {
    module.doc() = "The compiled core of ornavo; use the ornavo package.";
    py::register_exception<ELoadFailure>(module, "LoadFailure", PyExc_RuntimeError);
    py::class_<TLoadedDatabase, std::shared_ptr<TLoadedDatabase>>(module, "Database")
        .def(py::init([](const std::string& path) { return std::const_pointer_cast<TLoadedDatabase>(Open(path)); }),
             py::arg("path"))
        .def_property_readonly("path", &TLoadedDatabase::Path)
        .def("locate_texts", &LocateTexts, py::arg("addresses"))
        .def("locate_ipv4", &LocateIPv4, py::arg("addresses"))
        .def("list", &ListCountry, py::arg("country"), py::arg("family") = py::none(), py::arg("cidr") = false,
             py::arg("merge") = false)
        .def("info", &DatabaseInfo);
}
