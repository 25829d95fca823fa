// The compiled part of the Python package ornavo: a loaded database and its bulk locate, answering in
// numpy arrays that ornavo/__init__.py makes into a pandas DataFrame.

#include "DatabaseQueries.h"
#include "LoadedDatabase.h"
#include "LocatedColumns.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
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

// The columns as Python values; inputs[i] is the object the address text of a row may be.
py::dict ColumnsToPython(TLocatedColumns&& columns, const py::list* inputs) {
    const size_t count = columns.Located.size();
    py::list addresses(count);
    uint64_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t end = columns.AddressEnds[i];
        switch (columns.AddressSource[i]) {
        case TAddressSource::Input:
            addresses[i] = (*inputs)[i];
            break;
        case TAddressSource::Own:
            addresses[i] = py::str(columns.AddressTexts.data() + start, end - start);
            break;
        case TAddressSource::None:
            addresses[i] = py::none();
            break;
        }
        start = end;
    }
    py::dict result;
    result["located"] = ToArray(std::move(columns.Located)).attr("astype")("bool");
    result["address"] = addresses;
    result["code"] = CategoryColumn(std::move(columns.Code));
    result["registry"] = CategoryColumn(std::move(columns.Registry));
    result["first"] = CategoryColumn(std::move(columns.First));
    result["last"] = CategoryColumn(std::move(columns.Last));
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
    std::vector<std::string_view> inputs(count);
    std::vector<TInputText> texts(count);
    std::vector<uint8_t> isText(count);
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i));
        if (PyUnicode_Check(item)) {
            Py_ssize_t size = 0;
            // Cached in the str object, which the list keeps alive while the views are used.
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
        for (size_t i = 0; i < count; ++i)
            if (isText[i])
                texts[i] = ClassifyInput(inputs[i]);
        columns = LocateColumns(database, inputs, texts);
    }
    return ColumnsToPython(std::move(columns), &items);
}

py::dict LocateIPv4(const TLoadedDatabase& database,
                    const py::array_t<uint32_t, py::array::c_style>& addresses) {
    if (addresses.ndim() != 1)
        throw py::value_error("a uint32 array of addresses must have one dimension");
    const size_t count = static_cast<size_t>(addresses.shape(0));
    const uint32_t* values = addresses.data();
    std::vector<std::string_view> inputs(count);
    std::vector<TInputText> texts(count);
    TLocatedColumns columns;
    {
        py::gil_scoped_release unlocked;
        for (size_t i = 0; i < count; ++i) {
            texts[i].Kind = TInputKind::Address;
            texts[i].Address = values[i];
        }
        columns = LocateColumns(database, inputs, texts);
    }
    return ColumnsToPython(std::move(columns), nullptr);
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
