// zolt._zolt: the engine's read interface and request runs for Python.
// The pure-Python package (zolt/__init__.py, zolt/dask.py) builds the public
// API on these calls. Every call that reaches the engine releases the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>

#include "archive_reader.h"
#include "engine_session.h"
#include "support/codes.h"

namespace py = pybind11;
using namespace pyzolt;

namespace {

// zolt.ZoltError, handed over by the package when it is imported.
py::object& error_class()
{
    // Held through a pointer that is not deleted, so no Python reference is dropped by static
    // destruction after the interpreter has shut down. Until set_error_class is called the object
    // is null.
    static py::object* cls = new py::object();  // lives as long as the interpreter
    return *cls;
}

// Reads a Python bytes object, so it has to run with the GIL held, before a caller releases it.
// None and b"" stay distinct: None leaves password unset, b"" sets an empty one.
Credentials credentials_of(const std::optional<py::bytes>& password, const std::optional<std::string>& keyExit,
                           const std::optional<std::string>& keyParm)
{
    Credentials c;
    if (password)
        c.password = std::string(*password);
    c.keyExit = keyExit;
    c.keyParm = keyParm.value_or("");
    return c;
}

// Without translate the code table is ignored and not loaded. The direction is checked first, so a
// wrong value raises ValueError before the engine is reached.
Translation translation_of(const std::optional<std::string>& translate, const std::optional<std::string>& codeTable)
{
    Translation t;
    if (!translate)
        return t;
    if (*translate != "e/a" && *translate != "a/e")
        throw py::value_error("translate must be 'e/a', 'a/e' or None");
    TranslationTables tables;
    {
        // The scope ends before the Python-facing code goes on, and a throw from the load takes
        // the GIL back as well.
        py::gil_scoped_release release;
        tables = load_translation_tables(codeTable.value_or(""));
    }
    t.enabled = true;
    t.table = *translate == "e/a" ? tables.ebcdicToAscii : tables.asciiToEbcdic;
    return t;
}

// None stands for unknown and is kept apart from real values: records is 0 for a member counted as
// empty but None for one without a count, and name is None without a header but "" for a header
// with an empty name.
py::dict member_dict(const MemberInfo& m, const MemberNames& names)
{
    auto text_or_none = [](const std::string& s) -> py::object {
        return s.empty() ? py::none() : py::object(py::str(s));
    };
    py::dict d;
    d["index"] = m.index;
    d["name"] = m.hasHeader ? py::object(py::str(m.name)) : py::none();
    d["method"] = text_or_none(names.method);
    d["encryption"] = text_or_none(names.encryption);
    d["charset"] = text_or_none(names.charset);
    d["origin"] = text_or_none(names.origin);
    d["record_format"] = text_or_none(names.recordFormat);
    d["record_size"] = m.recordSize > 0 ? py::object(py::int_(m.recordSize)) : py::none();
    d["records"] = m.counted ? py::object(py::int_(m.records)) : py::none();
    d["bytes"] = m.counted ? py::object(py::int_(m.bytes)) : py::none();
    return d;
}

// Works in two passes: the names are collected without the GIL, then the dicts are built with it,
// since Python objects may not be created while it is released. names[i] belongs to members[i].
py::list member_list(const std::vector<MemberInfo>& members)
{
    std::vector<MemberNames> names;
    {
        py::gil_scoped_release release;  // the names take the engine lock
        for (const MemberInfo& m : members)
            names.push_back(member_names(m));
    }
    py::list out;
    for (std::size_t i = 0; i < members.size(); ++i)
        out.append(member_dict(members[i], names[i]));
    return out;
}

// Records of a batch as bytes objects; with members, also each record's
// member index.
py::object batch_to_python(const RecordBatch& batch, bool withMembers)
{
    // The list is created at full length and filled by index. Each end offset is the start of the
    // next record, so ends {3, 3, 8} give records of 3, 0 and 5 bytes; an empty record keeps its
    // place.
    py::list records(batch.ends.size());
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < batch.ends.size(); ++i) {
        records[i] = py::bytes(batch.bytes.data() + start, batch.ends[i] - start);
        start = batch.ends[i];
    }
    if (!withMembers)
        return records;
    return py::make_tuple(records, py::cast(batch.members));
}

// The unknown-element notices of a cursor as (code, message, member name or
// None, count, type byte, archive record, offset) tuples.
py::list skipped_to_python(const std::vector<MemberSkippedElements>& skipped)
{
    py::list out;
    for (const MemberSkippedElements& s : skipped) {
        py::object name = s.name.empty() ? py::none() : py::object(py::str(s.name));
        // PyUnicode_DecodeUTF8 returns a new reference, which reinterpret_steal takes over.
        // "replace" turns bytes that are not valid UTF-8 into replacement characters instead of
        // raising an error.
        auto message = py::reinterpret_steal<py::str>(
            PyUnicode_DecodeUTF8(s.message.data(), static_cast<Py_ssize_t>(s.message.size()), "replace"));
        out.append(py::make_tuple(code(Msg::UnknownElements), message, name, s.notice.count, s.notice.type,
                                  s.notice.record, s.notice.offset));
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_zolt, m)
{
    m.doc() = "ZOLT engine binding: the record-level read interface and request runs.";

    // Handles EngineError alone. Other exceptions leave the lambda and go on to pybind11's other
    // translators, which turn std::out_of_range from a bad member index into IndexError.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const EngineError& e) {
            py::object cls = error_class();
            // Before the package has handed over its class there is nothing to instantiate, so the
            // text goes out as a RuntimeError without the code.
            if (!cls || cls.is_none()) {
                PyErr_SetString(PyExc_RuntimeError, e.what());
                return;
            }
            // Called with the code and the text, so the class must accept these two arguments.
            py::object error = cls(e.code(), e.what());
            PyErr_SetObject(cls.ptr(), error.ptr());
        }
    });

    m.def("set_error_class", [](py::object cls) { error_class() = std::move(cls); });
    m.def("start", [](const std::string& moduleFile) {
        py::gil_scoped_release release;
        return start_engine(moduleFile);
    });
    // Bound directly with the GIL held, as error_text takes no engine lock.
    m.def("error_text", &error_text, "The catalogue text of an engine code.");
    // A non-zero engine code is returned in the tuple with the log lines and not raised; what
    // raises EngineError is a failure to create the temporary log file.
    m.def("run", [](const std::string& request) {
        RunResult r;
        {
            py::gil_scoped_release release;
            r = run_request(request);
        }
        py::list lines;
        for (const std::string& line : r.logLines)
            lines.append(py::reinterpret_steal<py::str>(
                PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace")));
        return py::make_tuple(r.code, lines);
    });
    m.def("list_members", [](const std::string& path) {
        std::vector<MemberInfo> members;
        {
            py::gil_scoped_release release;
            members = list_members(path);
        }
        return member_list(members);
    });
    m.def(
        "count_members",
        [](const std::string& path, std::optional<py::bytes> password, std::optional<std::string> keyExit,
           std::optional<std::string> keyParm, std::int32_t threads) {
            // Converted before the GIL is released, because password is still a Python object
            // here. The copy in c is wiped when c goes out of scope.
            Credentials c = credentials_of(password, keyExit, keyParm);
            std::vector<MemberInfo> members;
            {
                py::gil_scoped_release release;
                members = count_members(path, c, threads);
            }
            return member_list(members);
        },
        py::arg("path"), py::arg("password") = py::none(), py::arg("key_exit") = py::none(),
        py::arg("key_parm") = py::none(), py::arg("threads") = 0);

    py::class_<RecordCursor>(m, "RecordCursor")
        .def(py::init([](const std::string& path, std::optional<py::bytes> password, std::optional<std::string> keyExit,
                         std::optional<std::string> keyParm, std::int32_t index, std::optional<std::string> translate,
                         std::optional<std::string> codeTable, std::int32_t threads) {
                 // Both conversions need the GIL, so they come before the release. Leaving the
                 // scope takes the GIL back first, and the Python arguments are dropped after
                 // that.
                 Credentials c = credentials_of(password, keyExit, keyParm);
                 Translation t = translation_of(translate, codeTable);
                 py::gil_scoped_release release;
                 // The default index of -1 selects every member in turn; the selection's name is
                 // left empty.
                 return std::make_unique<RecordCursor>(path, c, RecordCursor::Selection{index, {}}, t, threads);
             }),
             py::arg("path"), py::arg("password") = py::none(), py::arg("key_exit") = py::none(),
             py::arg("key_parm") = py::none(), py::arg("index") = -1, py::arg("translate") = py::none(),
             py::arg("code_table") = py::none(), py::arg("threads") = 0)
        .def(
            "next_batch",
            [](RecordCursor& c, std::size_t byteBudget, bool withMembers) {
                // Declared outside the scope so that the decoded bytes outlive the release and
                // become Python objects once the GIL is held again.
                RecordBatch batch;
                {
                    py::gil_scoped_release release;
                    batch = c.next_batch(byteBudget);
                }
                return batch_to_python(batch, withMembers);
            },
            py::arg("byte_budget") = 1 << 18, py::arg("with_members") = false)
        .def_property_readonly("finished", &RecordCursor::finished)
        .def("member_names", &RecordCursor::member_names_seen)
        .def("take_skipped",
             [](RecordCursor& c) {
                 std::vector<MemberSkippedElements> skipped;
                 {
                     py::gil_scoped_release release;  // waits for a batch another thread decodes
                     skipped = c.take_skipped();
                 }
                 return skipped_to_python(skipped);
             })
        .def("close", [](RecordCursor& c) {
            // close() may wait for a batch that another thread is decoding; holding the GIL
            // meanwhile would stall the other Python threads.
            py::gil_scoped_release release;
            c.close();
        });
}
