// _zolt_testpack: the project's archive packer for the Python tests, so that
// they make archives of every method and cipher from records they choose.
// Built into the test tree only; the installed package has no packer.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/write/archive_pack.h"

namespace py = pybind11;

namespace {

struct MethodName {
    const char* name;
    int code;
};
constexpr MethodName kMethods[] = {{"cx8", archive::kMethodCX8}, {"cx7", archive::kMethodCX7},
                                   {"vr8", archive::kMethodVR8}, {"adc", archive::kMethodADC},
                                   {"ndc", 4},                   {"dc8", archive::kMethodDC8}};
constexpr MethodName kEncryptions[] = {
    {"none", archive::kEncryptNone}, {"own", archive::kEncryptOwn}, {"aes", archive::kEncryptAes}};

template <std::size_t N>
int code_of(const MethodName (&table)[N], const std::string& name)
{
    for (const auto& entry : table)
        if (name == entry.name)
            return entry.code;
    throw py::value_error("unknown name: " + name);
}

}  // namespace

PYBIND11_MODULE(_zolt_testpack, m)
{
    m.def(
        "pack",
        [](const std::string& path, const py::list& members, const std::string& method, const std::string& encryption,
           const std::string& password, const std::string& charset, bool security) {
            archive::PackOptions options;
            options.method = code_of(kMethods, method);
            options.encryption = code_of(kEncryptions, encryption);
            options.password = password;
            options.charset = charset == "ebcdic" ? archive::kCharsetEbcdic : archive::kCharsetAscii;
            options.security = security;
            std::vector<archive::PackMember> packed;
            for (const py::handle item : members) {
                py::dict d = py::reinterpret_borrow<py::dict>(item);
                archive::PackMember p;
                p.name = d["name"].cast<std::string>();
                for (const py::handle record : d["records"]) {
                    std::string bytes = record.cast<std::string>();
                    p.records.emplace_back(bytes.begin(), bytes.end());
                }
                p.recordFormat = d.contains("record_format") ? d["record_format"].cast<int>() : 0;
                p.recordSize = d.contains("record_size") ? d["record_size"].cast<std::uint32_t>() : 0;
                packed.push_back(std::move(p));
            }
            std::vector<std::uint8_t> image;
            if (int rc = archive::pack_archive(options, packed, image); rc != 0)
                throw std::runtime_error("packing failed with code " + std::to_string(rc));
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (out == nullptr)
                throw std::runtime_error("cannot write " + path);
            bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
            ok = std::fclose(out) == 0 && ok;
            if (!ok)
                throw std::runtime_error("cannot write " + path);
        },
        py::arg("path"), py::arg("members"), py::arg("method"), py::arg("encryption") = "none",
        py::arg("password") = "", py::arg("charset") = "ebcdic", py::arg("security") = false);
}
