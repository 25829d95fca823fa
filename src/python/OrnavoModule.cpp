// The compiled part of the Python package ornavo: a loaded database and its bulk locate, answering in
// numpy arrays that ornavo/__init__.py makes into a pandas DataFrame.

#include "DatabaseQueries.h"
#include "LoadedDatabase.h"
#include "LocatedColumns.h"
#include "OrnavoVersion.h"
#include "lookup/LookupEngine.h"
#include "rows/RowFieldText.h"
#include "base/Exception.h"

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

// A loader failure on its way to Python, where ornavo.Database raises ornavo.DatabaseError for it (or
// its FileNotFoundError or PermissionError kind, by the system's error number when the file could not
// be opened; 0 when it could).
class ELoadFailure : public std::exception {
public:
    ELoadFailure(std::string message, int error) : FMessage(std::move(message)), FError(error) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    int Error() const { return FError; }

private:
    std::string FMessage;
    int FError;
};

std::shared_ptr<const TLoadedDatabase> Open(const std::string& path) {
    try {
        py::gil_scoped_release unlocked;
        return std::make_shared<const TLoadedDatabase>(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const EFOpenError& e) {
        throw ELoadFailure(e.what(), e.Error());
    } catch (const std::exception& e) {
        throw ELoadFailure(e.what(), 0);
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

// A category column's codes, over the database's fixed categories.
py::array CategoryCodes(TCategoryColumn&& column) {
    return column.Wide.empty() ? py::array(ToArray(std::move(column.Narrow))) : py::array(ToArray(std::move(column.Wide)));
}

// The texts of a fixed category set, as str objects.
py::list CategoryTexts(const TFixedCategory& category) {
    py::list texts(category.Texts().Size());
    for (size_t i = 0; i < category.Texts().Size(); ++i)
        texts[i] = py::str(category.Texts()[i]);
    return texts;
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

// The address column of texts: wherever the address is written as the input is, the str the text came
// from (the input itself, or the str of an address object), else a new str of the text (bytes).
py::array AddressObjects(const TLocatedColumns& columns, PyObject* const* textObjects,
                         const std::vector<std::string_view>& texts) {
    const size_t count = columns.AddressSource.size();
    py::array array = NewObjectArray(count);
    PyObject** items = ObjectItems(array);
    size_t own = 0;
    for (size_t i = 0; i < count; ++i) {
        switch (columns.AddressSource[i]) {
        case TAddressSource::Input:
            if (textObjects[i] != nullptr) {
                Py_INCREF(textObjects[i]);
                items[i] = textObjects[i];
            } else {
                items[i] = AsciiText(texts[i]); // an address as written is ASCII
            }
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
    result["code"] = CategoryCodes(std::move(columns.Code));
    result["registry"] = CategoryCodes(std::move(columns.Registry));
    result["date"] = ToArray(std::move(columns.Date));
    result["country"] = CategoryCodes(std::move(columns.Country));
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

// Reads the text of an input item: a str (its UTF-8), bytes (as they are), or an address object of
// the ipaddress module (its str). None, NaN and the caller's missing value stand for no input; any
// other object raises TypeError.
class TItemTexts {
public:
    explicit TItemTexts(PyObject* missing) : FMissing(missing) {}

    // True with text set for an item that has one; textObject is then the str whose text it is (the
    // item, or the str of an address object, kept here), or null for bytes. False for a missing item
    // and for a str with no UTF-8 form (a lone surrogate: a text that is no address). name names the
    // item in the message of a TypeError.
    template <typename TName>
    bool Read(PyObject* item, std::string_view& text, PyObject*& textObject, const TName& name) {
        textObject = nullptr;
        if (PyUnicode_Check(item)) {
            if (!StrText(item, text))
                return false;
            textObject = item;
            return true;
        }
        if (PyBytes_Check(item)) {
            text = std::string_view(PyBytes_AS_STRING(item), static_cast<size_t>(PyBytes_GET_SIZE(item)));
            return true;
        }
        if (IsMissing(item, FMissing))
            return false;
        if (IsAddressObject(item)) {
            PyObject* str = PyObject_Str(item);
            if (str == nullptr)
                throw py::error_already_set();
            FHeld.push_back(py::reinterpret_steal<py::object>(str));
            if (!StrText(str, text))
                return false;
            textObject = str;
            return true;
        }
        throw py::type_error(name() + " is a " + Py_TYPE(item)->tp_name +
                             ", not a str, bytes or ipaddress address (None, NaN or pandas.NA stands for a "
                             "missing address)");
    }

private:
    static bool StrText(PyObject* str, std::string_view& text) {
        if (PyUnicode_IS_COMPACT_ASCII(str)) {
            // ASCII text (nearly every address): the str's own data is its UTF-8.
            text = std::string_view(static_cast<const char*>(PyUnicode_DATA(str)),
                                    static_cast<size_t>(PyUnicode_GET_LENGTH(str)));
            return true;
        }
        Py_ssize_t size = 0;
        // Cached in the str object, which the caller keeps alive while the text is used.
        const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
        if (utf8 == nullptr) {
            PyErr_Clear();
            return false;
        }
        text = std::string_view(utf8, static_cast<size_t>(size));
        return true;
    }

    bool IsAddressObject(PyObject* item) {
        if (!FAddressTypes) {
            const py::module_ ipaddress = py::module_::import("ipaddress");
            FAddressTypes = py::make_tuple(ipaddress.attr("IPv4Address"), ipaddress.attr("IPv6Address"));
        }
        const int is = PyObject_IsInstance(item, FAddressTypes.ptr());
        if (is < 0)
            throw py::error_already_set();
        return is == 1;
    }

    PyObject* const FMissing;
    py::object FAddressTypes;
    std::vector<py::object> FHeld; // the str of each address object read
};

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
    std::vector<PyObject*> textObjects(count);
    TItemTexts reader(missing.ptr());
    for (size_t i = 0; i < count; ++i)
        isText[i] = reader.Read(inputs[i], texts[i], textObjects[i],
                                [i] { return "addresses[" + std::to_string(i) + "]"; });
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
    result["address"] = AddressObjects(columns, textObjects.data(), texts);
    // One str per segment met, shared by its rows.
    result["first"] = SharedObjects(columns.Segment, Texts(columns.First, true));
    result["last"] = SharedObjects(columns.Segment, Texts(columns.Last, true));
    return result;
}

// missing: none, or per address whether it stands for no input (a masked or out-of-range value).
py::dict LocateIPv4(const TLoadedDatabase& database, const py::array_t<uint32_t, py::array::c_style>& addresses,
                    const std::optional<py::array_t<bool, py::array::c_style>>& missing) {
    if (addresses.ndim() != 1)
        throw py::value_error("a uint32 array of addresses must have one dimension");
    const size_t count = static_cast<size_t>(addresses.shape(0));
    if (missing && (missing->ndim() != 1 || static_cast<size_t>(missing->shape(0)) != count))
        throw py::value_error("the missing mask must have one value per address");
    const uint32_t* values = addresses.data();
    const bool* skipped = missing ? missing->data() : nullptr;
    TLocatedColumns columns;
    {
        py::gil_scoped_release unlocked;
        columns = LocateColumns(database, count, TColumnForm::Numbers,
                                [values, skipped](size_t start, size_t chunk, TInputText* kinds, TLocateRow*) {
                                    for (size_t k = 0; k < chunk; ++k) {
                                        if (skipped != nullptr && skipped[start + k])
                                            continue; // stays Malformed: a row with no address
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

// A loaded database with what its Python answers share: the str objects of its fixed categories and
// the type of lookup's answers.
class TPyDatabase {
public:
    // locationType: a tuple subclass of seven fields (ornavo.Location); missing: the caller's own missing
    // value (pandas.NA).
    TPyDatabase(const std::string& path, py::object locationType, py::object missing)
        : FLoaded(Open(path)), FLocationType(std::move(locationType)), FMissing(std::move(missing)),
          FCodes(CategoryTexts(FLoaded->Categories().Code)),
          FRegistries(CategoryTexts(FLoaded->Categories().Registry)),
          FCountries(CategoryTexts(FLoaded->Categories().Country)) {
        if (!PyType_Check(FLocationType.ptr()) ||
            !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(FLocationType.ptr()), &PyTuple_Type))
            throw py::type_error("the location type must be a subclass of tuple");
    }

    const TLoadedDatabase& Loaded() const { return *FLoaded; }
    py::tuple Categories() const { return py::make_tuple(FCodes, FRegistries, FCountries); }

    py::dict LocateTexts(const py::object& items) const { return ::LocateTexts(*FLoaded, items, FMissing); }

    // The fields of the row of one address, as locate gives them for texts, in a Location; None when the
    // address is not located (or is no address, or is missing).
    py::object Lookup(py::handle item) const {
        TItemTexts reader(FMissing.ptr());
        std::string_view text;
        PyObject* textObject = nullptr;
        if (!reader.Read(item.ptr(), text, textObject, [] { return std::string("the address"); }))
            return py::none();
        TInputText input = ClassifyInput(text);
        if (input.Kind != TInputKind::Address)
            return py::none();
        TLocateRow row;
        row.Input = text;
        const TLoadedDatabase& loaded = *FLoaded;
        loaded.Engine().LocateMany(&input, &row, 1);
        if (!row.Located())
            return py::none();
        auto* type = reinterpret_cast<PyTypeObject*>(FLocationType.ptr());
        PyObject* tuple = type->tp_alloc(type, 7);
        if (tuple == nullptr)
            throw py::error_already_set();
        const py::object location = py::reinterpret_steal<py::object>(tuple);
        const TRowSegment segment = SegmentOf(row);
        const TDatabaseCategories& categories = loaded.Categories();
        PyTuple_SET_ITEM(tuple, 0, row.AsWritten && textObject != nullptr ? Own(textObject) : FieldText(row, TRowField::Address));
        PyTuple_SET_ITEM(tuple, 1, Category(FCodes, categories.Code.CodeOf(TDatabaseCategories::CodeKey(segment.Code))));
        PyTuple_SET_ITEM(tuple, 2, Category(FRegistries, categories.Registry.CodeOf(TDatabaseCategories::RegistryKey(segment.Center))));
        PyTuple_SET_ITEM(tuple, 3, FieldText(row, TRowField::First));
        PyTuple_SET_ITEM(tuple, 4, FieldText(row, TRowField::Last));
        PyObject* date = PyLong_FromUnsignedLong(segment.Date);
        if (date == nullptr)
            throw py::error_already_set();
        PyTuple_SET_ITEM(tuple, 5, date);
        PyTuple_SET_ITEM(tuple, 6, Category(FCountries, categories.Country.CodeOf(TDatabaseCategories::CountryKey(segment.Country))));
        return location;
    }

private:
    static PyObject* Own(PyObject* object) {
        Py_INCREF(object);
        return object;
    }
    static PyObject* Category(const py::list& texts, int32_t code) {
        if (code < 0)
            return Own(Py_None); // never met: the fixed categories hold every text a row shows
        return Own(PyList_GET_ITEM(texts.ptr(), code));
    }
    // An address field: ASCII text.
    static PyObject* FieldText(const TLocateRow& row, TRowField field) {
        struct TOut {
            char* At;
            void Put(char c) { *At++ = c; }
            void Append(std::string_view text) { At = std::copy(text.begin(), text.end(), At); }
            void AppendAddress(TIPv4 address) { At += WriteIPv4Text(address, At); }
            void AppendIPv6(TIPv6 address) { At += WriteIPv6Text(address, At); }
            void AppendNumber(uint64_t) {}
        };
        char text[IPv6TextMax + 16];
        TOut out{text};
        WriteRowField<TTsvText>(out, row, field);
        return AsciiText(std::string_view(text, static_cast<size_t>(out.At - text)));
    }

    std::shared_ptr<const TLoadedDatabase> FLoaded;
    py::object FLocationType;
    py::object FMissing;
    py::list FCodes, FRegistries, FCountries;
};

} // namespace

PYBIND11_MODULE(_ornavo, module) {
    module.doc() = "The compiled core of ornavo; use the ornavo package.";
    module.attr("__version__") = ORNAVO_VERSION_TEXT;
    // LoadFailure(message, errno): errno the system's error number when the file could not be opened, else 0.
    static py::exception<ELoadFailure> loadFailure(module, "LoadFailure", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised)
                std::rethrow_exception(raised);
        } catch (const ELoadFailure& e) {
            PyErr_SetObject(loadFailure.ptr(), py::make_tuple(e.what(), e.Error()).ptr());
        }
    });
    py::class_<TPyDatabase>(module, "Database")
        .def(py::init<const std::string&, py::object, py::object>(), py::arg("path"), py::arg("location_type"),
             py::arg("missing"))
        .def("categories", &TPyDatabase::Categories)
        .def("locate_texts", &TPyDatabase::LocateTexts, py::arg("addresses"))
        .def(
            "locate_ipv4",
            [](const TPyDatabase& database, const py::array_t<uint32_t, py::array::c_style>& addresses,
               const std::optional<py::array_t<bool, py::array::c_style>>& missing) {
                return LocateIPv4(database.Loaded(), addresses, missing);
            },
            py::arg("addresses"), py::arg("missing") = py::none())
        .def("lookup", &TPyDatabase::Lookup, py::arg("address"))
        .def(
            "list",
            [](const TPyDatabase& database, const std::string& country, std::optional<int> family, bool cidr,
               bool merge) { return ListCountry(database.Loaded(), country, family, cidr, merge); },
            py::arg("country"), py::arg("family") = py::none(), py::arg("cidr") = false, py::arg("merge") = false)
        .def("info", [](const TPyDatabase& database) { return DatabaseInfo(database.Loaded()); });
}
